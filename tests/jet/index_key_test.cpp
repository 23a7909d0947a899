// Index keys: every entry of every index of every test database, system tables included, is
// rebuilt from its row and must equal the stored bytes; text keys follow Access's General
// (legacy) rules where they go beyond the test databases; keys of every type order like their
// values in both directions; columns in other sort orders are named, not keyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/jet/collation.h"
#include "data/jet/database.h"
#include "data/jet/general_legacy.h"
#include "data/jet/index_key.h"
#include "data/jet/index_reader.h"
#include "jet_test_support.h"
#include "tests/fixtures/jet_file_check.h"

namespace {

// "7F 4A 01 00", as Jet format notes write keys.
std::string HexOf(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::string Describe(const jet::ColumnDef& column, bool ascending) {
  return std::string(jet::ColumnTypeName(column.type)) + (ascending ? "" : " DESC");
}

// Re-encodes every entry of every index of `db` from the row it points at, stopping at the
// first difference. Counts the entries and collects the column kinds ("TEXT",
// "SHORT_DATE_TIME DESC" ...) whose non-NULL values were compared.
void ExpectEveryEntryReencodes(const jet::Database& db, const std::string& fixture, size_t& entries,
                               std::set<std::string>& kinds, size_t& jackcessKeys) {
  for (const jet::CatalogObject* object : db.catalog().Tables(false)) {
    const jet::TableDef& def = db.Table(object->name);
    std::map<int64_t, std::vector<jet::Value>> rows;
    for (jet::RowCursor cursor = db.Scan(def); cursor.Next();)
      rows[cursor.rowId().Packed()] = cursor.GetAll();
    for (const jet::RealIndexDef& index : def.realIndexes) {
      for (const jet::IndexEntry& entry : jet::IndexReader(db.file(), def, index).AllEntries()) {
        auto row = rows.find(entry.row.Packed());
        ASSERT_NE(row, rows.end()) << def.name << " index " << index.number;
        std::vector<jet::Value> values;
        std::string shown;
        for (const jet::IndexColumn& ic : index.columns) {
          values.push_back(row->second[ic.position]);
          shown += (shown.empty() ? "" : ", ") + jet::ToDisplayString(values.back());
          if (!jet::IsNull(values.back())) {
            kinds.insert(Describe(def.columns[ic.position], ic.ascending));
          }
        }
        std::vector<uint8_t> key;
        ASSERT_TRUE(jet::BuildIndexKey(def, index, values, key))
            << def.name << " index " << index.number << ": no key for (" << shown << ")";
        ++entries;
        if (key != entry.key && jet_test::IsJackcessSharpSKey(fixture, values)) {
          ++jackcessKeys;
          continue;
        }
        ASSERT_EQ(HexOf(key), HexOf(entry.key))
            << def.name << " index " << index.number << " (" << shown << ")";
      }
    }
  }
}

struct KeyFixture {
  const char* mdb;
  const char* password;
  std::vector<std::string> kinds;  // column kinds the file must exercise
  size_t jackcessKeys = 0;         // entries keyed as Jackcess keys ß, not as Access does
};

std::ostream& operator<<(std::ostream& out, const KeyFixture& f) {
  return out << f.mdb;
}

class FixtureKeysTest : public ::testing::TestWithParam<KeyFixture> {};

// Access-made files (Access 2000/2003 and the Jet engine through ADOX) must match byte for byte,
// and so do the Jackcess-written ones (types, company, company-pw, big) but in two known places:
// where an unprintable character (hyphen, apostrophe, control character) after ß, Æ or Þ is
// recorded, Jackcess counting those letters once and Access twice, and the accent slots of ß
// before a letter without an accent, one for Jackcess and two for Access (see TextKeyTest).
// types.mdb holds one text of the second kind; those entries are counted, not compared.
TEST_P(FixtureKeysTest, EveryIndexEntryIsRebuiltFromItsRow) {
  const KeyFixture& fixture = GetParam();
  auto db = jet::Database::Open(jet_test::FixturePath(fixture.mdb), fixture.password);
  size_t entries = 0;
  std::set<std::string> kinds;
  size_t jackcessKeys = 0;
  ExpectEveryEntryReencodes(*db, fixture.mdb, entries, kinds, jackcessKeys);
  EXPECT_GT(entries, 0u);
  EXPECT_EQ(jackcessKeys, fixture.jackcessKeys);
  for (const std::string& kind : fixture.kinds)
    EXPECT_TRUE(kinds.count(kind))
        << kind << " not exercised; seen: " << ::testing::PrintToString(kinds);
}

const KeyFixture kKeyFixtures[] = {
    // Access 2003: Latin-1, Cyrillic, polytonic Greek, Japanese and control characters.
    {"testUnicodeCompV2003.mdb", "", {"TEXT", "LONG"}},
    {"compIndexTestV2000.mdb", "", {"LONG DESC", "TEXT"}},
    {"delTestV2000.mdb", "", {"TEXT", "LONG"}},
    {"delColTestV2000.mdb", "", {"LONG"}},
    {"fixedNumericTestV2000.mdb", "", {"TEXT"}},
    {"overflowTestV2000.mdb", "", {"TEXT"}},
    {"adox_jet4.mdb", "", {"TEXT", "LONG"}},
    {"encoded.mdb", "", {"TEXT", "LONG"}},
    {"encoded-decoded.mdb", "", {"TEXT", "LONG"}},
    {"types.mdb", "", {"TEXT", "SHORT_DATE_TIME DESC", "DOUBLE", "LONG"}, 1},  // "Straße ..."
    {"company.mdb", "", {"TEXT", "LONG"}},
    {"company-pw.mdb", "Vrd!2019#Yc-Pass_01", {"TEXT", "LONG"}},
    {"big.mdb", "", {"LONG"}},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureKeysTest, ::testing::ValuesIn(kKeyFixtures),
                         [](const ::testing::TestParamInfo<KeyFixture>& param) {
                           std::string name = param.param.mdb;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The large company file (1.9 million index entries) is kept packed outside the repository; set
// JET_LARGE_COMPANY_MDB to the unpacked large-company.mdb to include it.
TEST(FixtureKeysTest, LargeCompanyWhenAvailable) {
  const char* path = std::getenv("JET_LARGE_COMPANY_MDB");
  if (!path || !*path) GTEST_SKIP() << "JET_LARGE_COMPANY_MDB is not set";
  auto db = jet::Database::Open(path, "Bench#2019-Pass0001");
  size_t entries = 0;
  std::set<std::string> kinds;
  size_t jackcessKeys = 0;
  ExpectEveryEntryReencodes(*db, "large-company.mdb", entries, kinds, jackcessKeys);
  EXPECT_EQ(entries, 1891471u);
}

// --- Text keys beyond what the test databases hold ---------------------------------------

std::string TextKey(const std::string& text, bool ascending = true) {
  std::vector<uint8_t> key;
  EXPECT_TRUE(jet::AppendLegacyTextKey(text, ascending, key)) << text;
  return HexOf(key);
}

struct TextCase {
  const char* text;
  const char* key;  // without the flag byte
  const char* why;
};

// Keys Access itself wrote (Northwind), and the counting rules around letters that expand.
const TextCase kTextCases[] = {
    {"Chef Anton's Cajun Seasoning",
     "4D 57 51 53 07 4A 62 6D 64 62 6B 07 4D 4A 5B 6F 62 07 6B 51 4A 6B 64 62 59 62 55 01 01 01 01 "
     "80 2F 06 80 00",
     "an apostrophe counts only after the letters, at its position"},
    {"Côte de Blaye", "4D 64 6D 51 07 4F 51 07 4C 5E 4A 76 51 01 02 12 00",
     "accent bytes up to the last accented letter"},
    {"a-b", "4A 4C 01 01 01 01 80 0B 06 82 00", "a hyphen is unprintable"},
    {"Nuß-Nougat", "62 6F 6B 6B 62 64 6F 55 4A 6D 01 01 01 01 80 17 06 82 00",
     "Access records the hyphen after ß as the fifth letter (Jackcess: 80 13)"},
    {"Plutzer Lebensmittelgroßmärkte AG",
     "66 5E 6F 6D 78 51 69 07 5E 51 4C 51 62 6B 60 59 6D 6D 51 5E 55 69 64 6B 6B 60 4A 69 5C 6D "
     "51 07 4A 55 01 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 "
     "02 13 00",
     "Access puts ä's accent after 26 slots: 23 letters, two for ß, one for m"},
    {"ßà", "6B 6B 4A 01 02 0F 00",
     "before an accented letter ß takes one slot (Access 2003's keys)"},
    {"Æ-é", "4A 51 51 01 02 0E 01 01 01 80 0F 06 82 00",
     "Æ is two letters before an unprintable but one accent slot"},
    {"Þé", "6D 57 51 01 02 0E 00", "Þ takes one accent slot"},
    {"e\xCC\x81", "51 01 0E 00", "a combining acute accent raises the accent byte like é"},
    {"\xC7\x84\xC3\xA9", "4F 78 51 01 02 14 0E 00", "Ǆ has an accent byte for each of its letters"},
    {"  x  ", "07 07 75 01 00", "leading spaces count, trailing ones do not"},
    {"", "01 00", "an empty text"},
};

TEST(TextKeyTest, KeysFollowAccessRules) {
  for (const TextCase& c : kTextCases)
    EXPECT_EQ(TextKey(c.text), c.key) << c.text << ": " << c.why;
}

TEST(TextKeyTest, SharpSIsSsForTheAccentsToo) {
  EXPECT_EQ(TextKey("Großbäckerei Müller"), TextKey("Grossbäckerei Müller"));
  EXPECT_EQ(TextKey("PLUTZER LEBENSMITTELGROSSMÄRKTE AG"),
            TextKey("Plutzer Lebensmittelgroßmärkte AG"));
}

TEST(TextKeyTest, CaseAndAccentsBeyondAsciiFoldAsJetDoes) {
  EXPECT_EQ(TextKey("CAFÉ HIMALAYA"), TextKey("Café Himalaya"));
  EXPECT_EQ(TextKey("МИР"), TextKey("мир"));
  EXPECT_EQ(TextKey("ΚΎΚΛΩΠΑ"), TextKey("κύκλωπα"));
  EXPECT_EQ(TextKey("e\xCC\x81t\xC3\xA9"), TextKey("été"));
  EXPECT_NE(TextKey("ete"), TextKey("été"));
}

TEST(TextKeyTest, OnlyTheFirst255UnitsWithoutTrailingSpacesAreKeyed) {
  const std::string a255(255, 'a');
  EXPECT_EQ(TextKey(a255 + "bcd"), TextKey(a255));
  // Spaces that end the keyed part are dropped even when text follows beyond it.
  EXPECT_EQ(TextKey(std::string(253, 'a') + "  b"), TextKey(std::string(253, 'a')));
  // A character beyond U+FFFF past the limit does not matter ...
  std::vector<uint8_t> key;
  EXPECT_TRUE(jet::AppendLegacyTextKey(a255 + "\xF0\x9F\x98\x80", true, key));
  EXPECT_EQ(HexOf(key), TextKey(a255));
  // ... and of one that straddles it only the first half counts.
  key.clear();
  EXPECT_TRUE(jet::AppendLegacyTextKey(std::string(254, 'a') + "\xF0\x9F\x98\x80", true, key));
  EXPECT_EQ(HexOf(key), TextKey(std::string(254, 'a') + "\xF0\x9F\x98\x81"));
  EXPECT_NE(HexOf(key), TextKey(std::string(254, 'a')));
  // Units, not bytes: 255 two-byte characters are all keyed.
  std::string e255;
  for (int i = 0; i < 255; ++i)
    e255 += "\xC3\xA9";
  EXPECT_NE(TextKey(e255), TextKey(e255.substr(0, 254 * 2)));
}

TEST(TextKeyTest, TextJetCannotKeyIsRefused) {
  jet::ColumnDef text;
  text.type = jet::ColumnType::Text;
  text.collationLcid = 0x0409;
  for (const std::string value : {"bad \xFF byte", "\xED\xA0\x80"}) {
    std::vector<uint8_t> key;
    EXPECT_FALSE(jet::AppendIndexKey(text, true, value, key)) << value;
  }
}

// Each half of a character beyond U+FFFF is one weight of two inline bytes and takes an accent
// slot of 3F: the keys another writer that follows Access's files (Jackcess) stores.
TEST(TextKeyTest, CharactersBeyondTheBasicPlaneAreKeyedByTheirSurrogates) {
  jet::ColumnDef text;
  text.type = jet::ColumnType::Text;
  text.collationLcid = 0x0409;
  const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600: D83D DE00
  const std::pair<std::string, const char*> cases[] = {
      {"a" + grin + "b", "7F 4A B0 3F B6 FC 4C 01 02 3F 3F 00"},
      {"Smile " + grin, "7F 6B 60 59 5E 51 07 B0 3F B6 FC 01 02 02 02 02 02 02 3F 3F 00"},
      {grin, "7F B0 3F B6 FC 01 3F 3F 00"},
      {"x" + grin + "\xF0\x9F\x98\x81y", "7F 75 B0 3F B6 FC B0 3F B6 FD 76 01 02 3F 3F 3F 3F 00"},
  };
  for (const auto& [value, expected] : cases) {
    std::vector<uint8_t> key;
    ASSERT_TRUE(jet::AppendIndexKey(text, true, value, key)) << value;
    EXPECT_EQ(HexOf(key), expected) << value;
  }
  // Low surrogates skip second bytes 00 and 01 (U+10000 is D800 DC00, U+10008 D800 DC08).
  auto inlineOf = [&](const std::string& value) {
    std::vector<uint8_t> key;
    jet::AppendIndexKey(text, true, value, key);
    return HexOf(std::vector<uint8_t>(key.begin() + 1, key.begin() + 5));
  };
  EXPECT_EQ(inlineOf("\xF0\x90\x80\x80"), "B0 02 B4 F8");
  EXPECT_EQ(inlineOf("\xF0\x90\x80\x87"), "B0 02 B4 FF");
  EXPECT_EQ(inlineOf("\xF0\x90\x80\x88"), "B0 02 B5 02");
  EXPECT_EQ(inlineOf("\xF4\x8F\xBF\xBF"), "B4 01 B8 FF");  // U+10FFFF: DBFF DFFF
}

// Rows with such characters in an indexed text column are written, the file stays sound, and a
// lookup finds them in any letter case.
TEST(TextKeyTest, RowsBeyondTheBasicPlaneAreWrittenAndFound) {
  jet_test::TempFile copy(jet_test::ReadFileBytes(jet_test::FixturePath("types.mdb")));
  const std::vector<std::string> texts = {"Smile \xF0\x9F\x98\x80", "\xF0\x9F\x8E\x89 party",
                                          "Gro\xC3\x9F \xF0\x9F\x98\x81 M\xC3\xBCller"};
  {
    auto db = jet::Database::Open(copy.path(), "", jet::OpenMode::kJournal);
    const jet::TableDef& table = db->Table("AllTypes");
    db->Begin();
    int32_t id = 500;
    for (const std::string& text : texts) {
      std::vector<jet::Value> row(table.columns.size(), jet::Null{});
      row[table.FindColumn("ID")->position] = id++;
      row[table.FindColumn("TextC")->position] = text;
      row[table.FindColumn("BoolVal")->position] = false;
      db->InsertRow(table, row);
    }
    db->Commit();
  }
  fixtures::ExpectSoundJetFile(copy.path());
  auto db = jet::Database::Open(copy.path(), "");
  const jet::TableDef& table = db->Table("AllTypes");
  const jet::ColumnDef& textColumn = *table.FindColumn("TextC");
  const jet::RealIndexDef* byText = nullptr;
  for (const jet::RealIndexDef& index : table.realIndexes) {
    if (index.columns.size() == 1 && index.columns[0].position == textColumn.position)
      byText = &index;
  }
  ASSERT_NE(byText, nullptr);
  for (const std::string& text : {texts[0], std::string("SMILE \xF0\x9F\x98\x80"), texts[2]}) {
    std::vector<jet::Value> key{text};
    std::optional<jet::RowCursor> found = db->Seek(table, *byText, key);
    ASSERT_TRUE(found) << text;
    size_t hits = 0;
    while (found->Next())
      hits += jet::CompareJetText(std::get<std::string>(found->Get(textColumn)), text) == 0;
    EXPECT_EQ(hits, 1u) << text;
  }
}

// A lookup of a text holding a character whose key is not sure seeks only what every key of an
// equal text starts with: the inline bytes before that character, without spaces ending them.
TEST(TextKeyTest, LookupKeysStopBeforeAnUnsureCharacter) {
  jet::TableDef def;
  def.columns.resize(1);
  def.columns[0].type = jet::ColumnType::Text;
  def.columns[0].collationLcid = 0x0409;
  jet::RealIndexDef index;
  index.columns = {jet::IndexColumn{0, 0, true}};
  struct Case {
    std::string text;
    std::string twin;  // equal in the General order
    bool exact;
    const char* key;  // flag byte included; empty: the whole key
  };
  const Case cases[] = {
      {"Müller", "MÜLLER", true, ""},
      {"Straße", "STRASSE", false, "7F 6B 6D 69 4A"},
      {"Bad Ærø", "BAD ÆRØ", false, "7F 4C 4A 4F"},
      {"e\xCC\x81"
       "clair",
       "\xC3\x89"
       "CLAIR",
       false, "7F 51"},
      {"かな", "かな", false, "7F"},
      {"x\xF0\x9F\x98\x80", "X\xF0\x9F\x98\x80", false, "7F 75"},
      {"bad \xFF byte", "BAD \xFF BYTE", false, "7F 4C 4A 4F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<jet::Value> values{c.text};
    std::vector<uint8_t> key;
    bool exact = false;
    ASSERT_TRUE(jet::BuildLookupKey(def, index, values, key, exact));
    EXPECT_EQ(exact, c.exact);
    for (const std::string& text : {c.text, c.twin}) {
      std::vector<uint8_t> whole{0x7F};
      jet::AppendLegacyTextKey(text, true, whole);
      if (c.exact) {
        EXPECT_EQ(HexOf(key), HexOf(whole));
      } else {
        EXPECT_EQ(HexOf(key), c.key);
        EXPECT_TRUE(std::equal(key.begin(), key.end(), whole.begin())) << HexOf(whole);
      }
    }
  }
  // Complemented bytes give no start to narrow by: a descending index is not used then.
  index.columns[0].ascending = false;
  std::vector<jet::Value> unsure{std::string("Bad Ærø")};
  std::vector<uint8_t> key;
  bool exact = false;
  EXPECT_FALSE(jet::BuildLookupKey(def, index, unsure, key, exact));
}

// Descending text keys reverse the order of ascending ones, also where one text is the start
// of another.
TEST(TextKeyTest, DescendingKeysReverseTheOrder) {
  const std::vector<std::string> ascending = {"",    "-",   "0",  "a",  "ab", "a-b", "ab-",
                                              "abc", "b",   "e",  "é",  "ée", "f",   "z",
                                              "Ω",   "Мир", "ぁ", "あ", "漢"};
  for (size_t i = 1; i < ascending.size(); ++i) {
    SCOPED_TRACE(ascending[i - 1] + " < " + ascending[i]);
    std::vector<uint8_t> a, b, da, db;
    jet::AppendLegacyTextKey(ascending[i - 1], true, a);
    jet::AppendLegacyTextKey(ascending[i], true, b);
    jet::AppendLegacyTextKey(ascending[i - 1], false, da);
    jet::AppendLegacyTextKey(ascending[i], false, db);
    EXPECT_LT(a, b);
    EXPECT_GT(da, db);
  }
}

// --- Every type, both directions ---------------------------------------------------------

jet::Decimal MakeDecimal(bool negative, uint32_t low, uint32_t high = 0) {
  jet::Decimal d;
  d.negative = negative;
  d.words = {0, 0, high, low};
  d.scale = 2;
  return d;
}

jet::Guid MakeGuid(std::vector<std::pair<size_t, uint8_t>> bytes) {
  jet::Guid g;
  for (auto [at, value] : bytes)
    g.bytes[at] = value;
  return g;
}

struct OrderCase {
  jet::ColumnType type;
  std::vector<jet::Value> ascending;  // strictly increasing in Jet's order
  // The order of a descending index where it is not simply the reverse.
  std::optional<std::vector<jet::Value>> descending = std::nullopt;
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c) {
  return out << jet::ColumnTypeName(c.type);
}

class KeyOrderTest : public ::testing::TestWithParam<OrderCase> {};

// Keys in index order strictly increase: NULL first in an ascending index and last in a
// descending one.
TEST_P(KeyOrderTest, KeysOrderLikeValuesInBothDirections) {
  const OrderCase& c = GetParam();
  jet::ColumnDef column;
  column.type = c.type;
  column.scale = 2;
  column.collationLcid = 0x0409;
  bool nullable = c.type != jet::ColumnType::Boolean;  // a Jet boolean is never NULL
  for (bool ascending : {true, false}) {
    std::vector<jet::Value> order = c.ascending;
    if (!ascending) {
      order =
          c.descending.value_or(std::vector<jet::Value>(c.ascending.rbegin(), c.ascending.rend()));
    }
    if (nullable) order.insert(ascending ? order.begin() : order.end(), jet::Null{});
    std::vector<uint8_t> previous;
    for (size_t i = 0; i < order.size(); ++i) {
      std::vector<uint8_t> key;
      ASSERT_TRUE(jet::AppendIndexKey(column, ascending, order[i], key))
          << jet::ToDisplayString(order[i]);
      if (i > 0) {
        EXPECT_LT(previous, key) << (ascending ? "" : "DESC ") << jet::ToDisplayString(order[i - 1])
                                 << " before " << jet::ToDisplayString(order[i]);
      }
      previous = std::move(key);
    }
  }
}

using jet::ColumnType;
const OrderCase kOrderCases[] = {
    {ColumnType::Boolean, {true, false}},  // Access's True is -1
    {ColumnType::Byte, {uint8_t{0}, uint8_t{1}, uint8_t{127}, uint8_t{128}, uint8_t{255}}},
    {ColumnType::Integer, {int16_t{-32768}, int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{32767}}},
    {ColumnType::Long,
     {std::numeric_limits<int32_t>::min(), int32_t{-1}, int32_t{0}, int32_t{1},
      std::numeric_limits<int32_t>::max()}},
    {ColumnType::Currency,
     {jet::Currency{std::numeric_limits<int64_t>::min()}, jet::Currency{-10000}, jet::Currency{0},
      jet::Currency{1}, jet::Currency{std::numeric_limits<int64_t>::max()}}},
    {ColumnType::Single,
     {-std::numeric_limits<float>::infinity(), -3.4e38f, -1.5f, -1e-45f, 0.0f, 1e-45f, 1.5f,
      3.4e38f}},
    {ColumnType::Double, {-1e300, -1.0, -1e-300, 0.0, 4.9e-324, 1.0, 1e300}},
    {ColumnType::DateTime,
     {jet::DateTime{-36522.521}, jet::DateTime{-1.25}, jet::DateTime{0}, jet::DateTime{43921.5},
      jet::DateTime{2958465.99}}},
    // Jet 4 keeps negative decimals ahead of the others in a descending index too (Microsoft
    // KB 837148; Access 2007 changed the rule for its own format).
    {ColumnType::Numeric,
     {MakeDecimal(true, 0, 5), MakeDecimal(true, 2), MakeDecimal(true, 1), MakeDecimal(false, 0),
      MakeDecimal(false, 1), MakeDecimal(false, 0xFFFFFFFF), MakeDecimal(false, 0, 1)},
     std::vector<jet::Value>{MakeDecimal(true, 1), MakeDecimal(true, 2), MakeDecimal(true, 0, 5),
                             MakeDecimal(false, 0, 1), MakeDecimal(false, 0xFFFFFFFF),
                             MakeDecimal(false, 1), MakeDecimal(false, 0)}},
    // Field order is big-endian: the stored bytes 0-3 are the first field, little-endian.
    {ColumnType::Guid,
     {MakeGuid({}), MakeGuid({{15, 1}}), MakeGuid({{8, 1}}), MakeGuid({{6, 1}}), MakeGuid({{0, 1}}),
      MakeGuid({{3, 1}})}},
    {ColumnType::Binary,
     {jet::Binary{0x00}, jet::Binary{0x00, 0x00}, jet::Binary{0x00, 0x01}, jet::Binary{0x01},
      jet::Binary(8, 0x01), jet::Binary(9, 0x01), jet::Binary{0x01, 0x02}, jet::Binary{0xFF}}},
    {ColumnType::Text,
     {std::string(""), std::string("0"), std::string("a"), std::string("ab"), std::string("a-b"),
      std::string("b"), std::string("é"), std::string("Ω")}},
    {ColumnType::Memo, {std::string("a"), std::string(300, 'a') + "b", std::string("b")}},
};

INSTANTIATE_TEST_SUITE_P(Types, KeyOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& param) {
                           return std::string(jet::ColumnTypeName(param.param.type));
                         });

TEST(KeyOrderTest, ValuesThatCannotBeKeyedAreRefused) {
  jet::ColumnDef numeric;
  numeric.type = ColumnType::Numeric;
  numeric.scale = 4;
  jet::ColumnDef binary;
  binary.type = ColumnType::Binary;
  jet::ColumnDef ole;
  ole.type = ColumnType::Ole;
  jet::ColumnDef number;
  number.type = ColumnType::Long;
  std::vector<uint8_t> key;
  EXPECT_FALSE(jet::AppendIndexKey(numeric, true, MakeDecimal(false, 1), key)) << "scale 2 in 4";
  EXPECT_FALSE(jet::AppendIndexKey(binary, true, jet::Binary{}, key)) << "empty binary";
  EXPECT_FALSE(jet::AppendIndexKey(ole, true, jet::Binary{1}, key)) << "OLE";
  EXPECT_FALSE(jet::AppendIndexKey(number, true, std::string("1"), key)) << "text in a Long";
}

// --- Sort orders ---------------------------------------------------------------------------

TEST(SortOrderTest, OnlyGeneralLegacyTextIsKeyedAndOthersAreNamed) {
  struct Case {
    ColumnType type;
    uint16_t lcid;
    uint8_t version;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {ColumnType::Text, 0x0409, 0, std::nullopt},
      {ColumnType::Memo, 0x0409, 0, std::nullopt},
      {ColumnType::Text, 0x0000, 0, std::nullopt},  // writers that leave the LCID out
      {ColumnType::Text, 0x0419, 0, "Cyrillic (LCID 0x0419)"},
      {ColumnType::Memo, 0x041D, 0, "Swedish/Finnish (LCID 0x041D)"},
      {ColumnType::Text, 0x0406, 0, "Norwegian/Danish (LCID 0x0406)"},
      {ColumnType::Text, 0x0409, 1, "General, Access 2010 and later (LCID 0x0409, version 1)"},
      {ColumnType::Text, 0x040C, 0, "French (LCID 0x040C)"},
      {ColumnType::Text, 0x1234, 0, "Unknown sort order (LCID 0x1234)"},
      {ColumnType::Long, 0x041D, 0, std::nullopt},  // Access writes the LCID on every column
  };
  for (const Case& c : cases) {
    jet::ColumnDef column;
    column.type = c.type;
    column.collationLcid = c.lcid;
    column.collationVersion = c.version;
    EXPECT_EQ(jet::UnsupportedSortOrder(column), c.name) << c.lcid;
    jet::Value value =
        c.type == ColumnType::Long ? jet::Value(int32_t{7}) : jet::Value(std::string("Abc"));
    std::vector<uint8_t> key;
    EXPECT_EQ(jet::AppendIndexKey(column, true, value, key), !c.name.has_value()) << c.lcid;
    // NULL needs no sort order.
    key.clear();
    EXPECT_TRUE(jet::AppendIndexKey(column, true, jet::Null{}, key));
  }
}

}  // namespace
