// The JETGENERAL collation: ORDER BY over the virtual tables lists rows in the order of the
// files' own text indexes, texts compare as Jet compares them (case and accents folded, hyphens
// and apostrophes only breaking ties), and the order is total even for texts Jet cannot key.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "data/jet/collation.h"
#include "data/jet/database.h"
#include "data/jet/general_legacy.h"
#include "data/jet/index_reader.h"
#include "data/jet/vtab.h"
#include "jet_test_support.h"

namespace {

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Connection OpenMemory() {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  Connection db(raw, sqlite3_close);
  jet::RegisterJetCollation(db.get());
  return db;
}

std::vector<int64_t> QueryIds(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(db);
  std::vector<int64_t> ids;
  while (sqlite3_step(statement) == SQLITE_ROW)
    ids.push_back(sqlite3_column_int64(statement, 0));
  sqlite3_finalize(statement);
  return ids;
}

struct IndexedText {
  const char* mdb;
  const char* table;
  const char* column;  // the only column of a text index
};

std::ostream& operator<<(std::ostream& out, const IndexedText& t) {
  return out << t.mdb << " " << t.table << "." << t.column;
}

class CollationOrderTest : public ::testing::TestWithParam<IndexedText> {};

// Rows with equal keys sit in row-id order in the index, hence the second sort key.
TEST_P(CollationOrderTest, OrderByEqualsTheIndexOrder) {
  const IndexedText& t = GetParam();
  auto database = jet::Database::Open(jet_test::FixturePath(t.mdb), "");
  Connection db = OpenMemory();
  jet::AttachVirtualTables(db.get(), *database);

  const jet::TableDef& def = database->Table(t.table);
  const jet::ColumnDef* column = def.FindColumn(t.column);
  ASSERT_NE(column, nullptr);
  const jet::RealIndexDef* index = nullptr;
  for (const jet::RealIndexDef& candidate : def.realIndexes) {
    if (candidate.columns.size() == 1 && candidate.columns[0].position == column->position) {
      index = &candidate;
    }
  }
  ASSERT_NE(index, nullptr);
  std::vector<int64_t> indexOrder;
  for (const jet::IndexEntry& entry : jet::IndexReader(database->file(), def, *index).AllEntries())
    indexOrder.push_back(entry.row.Packed());

  std::vector<int64_t> sqlOrder =
      QueryIds(db.get(), std::string("SELECT rowid FROM \"") + t.table + "\" ORDER BY \"" +
                             t.column + "\" COLLATE " + jet::kJetCollationName + ", rowid");
  ASSERT_EQ(sqlOrder.size(), indexOrder.size());
  EXPECT_EQ(sqlOrder, indexOrder);
  // The virtual tables declare the collation for their text columns: a plain ORDER BY, as the
  // program writes it, gives the same order.
  EXPECT_EQ(QueryIds(db.get(), std::string("SELECT rowid FROM \"") + t.table + "\" ORDER BY \"" +
                                   t.column + "\", rowid"),
            indexOrder);
}

const IndexedText kIndexedTexts[] = {
    // Access 2003: ASCII, Finnish, Cyrillic, Greek, Japanese, control characters, Latin-1.
    {"testUnicodeCompV2003.mdb", "Table", "Unicode"},
    {"types.mdb", "AllTypes", "TextC"},
    {"company.mdb", "ACC_MASTER_2019_2020", "AM_AccName"},
    {"company.mdb", "ITEMS_2019_2020", "IM_ItemName"},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, CollationOrderTest, ::testing::ValuesIn(kIndexedTexts));

int Sign(int v) {
  return (v > 0) - (v < 0);
}

struct Comparison {
  const char* a;
  const char* b;
  int expected;  // sign of CompareJetText(a, b)
};

const Comparison kComparisons[] = {
    {"É", "é", 0},
    {"Café Himalaya", "CAFÉ HIMALAYA", 0},
    {"ÄÖÜ straße", "äöü STRASSE", 0},                    // ß is ss
    {"Großbäckerei Müller", "Grossbäckerei Müller", 0},  // also before an accent
    {"Мир", "мИР", 0},
    {"abc", "abc   ", 0},  // trailing spaces do not count
    {" abc", "abc", -1},   // leading ones do
    {"ab", "a-b", -1},     // a hyphen counts only after the letters ...
    {"a-b", "abc", -1},    // ... so a-b sorts with ab
    {"aa", "a-b", -1},     //
    {"ab", "a'b", -1},     // apostrophes alike
    {"e", "é", -1},        // accents after the plain letter
    {"é", "f", -1},        //
    {"éa", "eb", -1},      // letters first, accents only between equal letters
    {"Zoë", "zoe", 1},     //
    {"", "-", -1},         //
    {"a"
     "\xF0\x9F\x98\x80",
     "a", 1},  // beyond U+FFFF: left out of keys, breaks the tie
};

TEST(CollationTest, ComparesAsJetDoes) {
  for (const Comparison& c : kComparisons) {
    EXPECT_EQ(Sign(jet::CompareJetText(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(jet::CompareJetText(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(CollationTest, SqlUsesItForComparisonsAndGrouping) {
  Connection db = OpenMemory();
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db.get(),
                         "CREATE TABLE t(name TEXT COLLATE JETGENERAL);"
                         "INSERT INTO t VALUES ('CAFÉ HIMALAYA'), ('Café Himalaya'), ('ab'),"
                         " ('a-b'), ('AB'), ('abc  '), ('abc'), ('Éclair'), ('eclair');",
                         nullptr, nullptr, &error),
            SQLITE_OK)
      << (error ? error : "");
  EXPECT_EQ(QueryIds(db.get(), "SELECT COUNT(*) FROM t WHERE name = 'café himalaya'"),
            std::vector<int64_t>{2});
  EXPECT_EQ(QueryIds(db.get(), "SELECT COUNT(*) FROM (SELECT DISTINCT name FROM t)"),
            std::vector<int64_t>{6});
  // ab, AB (equal) < a-b < abc < Café < eclair < Éclair
  EXPECT_EQ(QueryIds(db.get(), "SELECT rowid FROM t ORDER BY name, rowid"),
            (std::vector<int64_t>{3, 5, 4, 6, 7, 1, 2, 9, 8}));
}

// Whatever the texts, the comparison is a total order that agrees with the keys, also where the
// quick comparison of letters alone decides.
TEST(CollationTest, IsATotalOrderAgreeingWithTheKeys) {
  const std::vector<std::string> texts = {"",
                                          " ",
                                          "-",
                                          "'",
                                          "a",
                                          "A",
                                          "a ",
                                          " a",
                                          "á",
                                          "Á",
                                          "a\xCC\x81",
                                          "\xCC\x81"
                                          "a",
                                          "ab",
                                          "a-b",
                                          "ab-",
                                          "a'b",
                                          "aB",
                                          "abc",
                                          "b",
                                          "ß",
                                          "ss",
                                          "SS",
                                          "ß-",
                                          "ss-",
                                          "Æ",
                                          "ae",
                                          "Ǆ",
                                          "dž",
                                          "Ω",
                                          "ω",
                                          "ώ",
                                          "Мир",
                                          "ぁ",
                                          "あ",
                                          "ア",
                                          "漢字",
                                          "\t",
                                          "\x01",
                                          "a\xF0\x9F\x98\x80",
                                          "a\xF0\x9F\x98\x81",
                                          "\xF0\x9F\x98\x80",
                                          "bad\xFF",
                                          std::string(300, 'z'),
                                          std::string(255, 'z') + "y"};
  auto key = [](const std::string& text) {
    std::vector<uint8_t> k;
    jet::AppendLegacyTextKey(text, true, k);
    return k;
  };
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      int ab = Sign(jet::CompareJetText(a, b));
      ASSERT_EQ(ab, -Sign(jet::CompareJetText(b, a))) << a << " / " << b;
      std::vector<uint8_t> ka = key(a), kb = key(b);
      if (ka != kb) {
        EXPECT_EQ(ab, ka < kb ? -1 : 1) << a << " / " << b;
      }
      for (const std::string& c : texts) {
        int bc = Sign(jet::CompareJetText(b, c));
        if (ab <= 0 && bc <= 0) {
          EXPECT_LE(jet::CompareJetText(a, c), 0) << a << " / " << b << " / " << c;
        }
        if (ab == 0 && bc == 0) {
          EXPECT_EQ(jet::CompareJetText(a, c), 0) << a << " / " << b << " / " << c;
        }
      }
    }
  }
}

}  // namespace
