// Index pages: every entry of every index in the fixtures points at a live row and equals the
// key our encoder builds from that row, and equality lookups found through the index pages
// return exactly the rows a scan finds while reading only a few pages.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "data/jet/database.h"
#include "data/jet/index_key.h"
#include "data/jet/index_reader.h"
#include "data/jet/new_table.h"
#include "data/jet/vtab.h"
#include "jet_test_support.h"
#include "tests/fixtures/jet_file_check.h"

namespace {

class IndexEntriesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(IndexEntriesTest, EntriesMatchRowsAndKeyEncoding) {
  auto db = jet::Database::Open(jet_test::FixturePath(GetParam()), "");
  size_t checkedKeys = 0;
  for (const jet::CatalogObject* object : db->catalog().Tables(false)) {
    const jet::TableDef& def = db->Table(object->name);
    std::map<int64_t, std::vector<jet::Value>> rows;
    for (jet::RowCursor cursor = db->Scan(def); cursor.Next();) {
      rows[cursor.rowId().Packed()] = cursor.GetAll();
    }
    for (const jet::RealIndexDef& index : def.realIndexes) {
      SCOPED_TRACE(def.name + " index " + std::to_string(index.number));
      std::vector<jet::IndexEntry> entries = jet::IndexReader(db->file(), def, index).AllEntries();
      if (!index.ignoreNulls()) {
        EXPECT_EQ(entries.size(), rows.size());
      }
      std::set<int64_t> seen;
      for (size_t i = 0; i < entries.size(); ++i) {
        const jet::IndexEntry& entry = entries[i];
        auto row = rows.find(entry.row.Packed());
        ASSERT_NE(row, rows.end()) << "entry " << i << " points at no live row";
        EXPECT_TRUE(seen.insert(entry.row.Packed()).second) << "row indexed twice";
        if (i > 0) {
          EXPECT_TRUE(std::lexicographical_compare(entries[i - 1].key.begin(),
                                                   entries[i - 1].key.end(), entry.key.begin(),
                                                   entry.key.end()) ||
                      entries[i - 1].key == entry.key)
              << "entries out of order at " << i;
        }
        std::vector<jet::Value> keyValues;
        for (const jet::IndexColumn& ic : index.columns)
          keyValues.push_back(row->second[ic.position]);
        std::vector<uint8_t> key;
        if (jet::BuildIndexKey(def, index, keyValues, key)) {
          if (key != entry.key && jet_test::IsJackcessSharpSKey(GetParam(), keyValues)) continue;
          EXPECT_EQ(jet_test::Hex(key.data(), key.size()),
                    jet_test::Hex(entry.key.data(), entry.key.size()))
              << "entry " << i;
          ++checkedKeys;
        }
      }
    }
  }
  EXPECT_GT(checkedKeys, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IndexEntriesTest,
                         ::testing::Values("adox_jet4.mdb", "compIndexTestV2000.mdb", "company.mdb",
                                           "delColTestV2000.mdb", "encoded.mdb",
                                           "testUnicodeCompV2003.mdb", "types.mdb"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           return name.substr(0, name.find('.'));
                         });

// Through the virtual tables: `column = ?` for every value the column holds returns the rows a
// forced scan returns, and is answered by an index lookup.
struct Lookup {
  const char* mdb;
  const char* table;
  std::vector<const char*> columns;  // equality on each, in this order
  // Every value converts to an exact key (no non-ASCII text, no zero doubles), so no lookup may
  // fall back to a scan.
  bool allKeyable;
};

std::ostream& operator<<(std::ostream& out, const Lookup& l) {
  return out << l.mdb << " " << l.table;
}

class IndexLookupTest : public ::testing::TestWithParam<Lookup> {};

std::vector<int64_t> Rowids(sqlite3* db, const std::string& sql,
                            const std::vector<sqlite3_value*>& args) {
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  for (size_t i = 0; i < args.size(); ++i)
    sqlite3_bind_value(statement, static_cast<int>(i + 1), args[i]);
  std::vector<int64_t> ids;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
    ids.push_back(sqlite3_column_int64(statement, 0));
  EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST_P(IndexLookupTest, EqualityLookupMatchesScanAndUsesIndex) {
  const Lookup& lookup = GetParam();
  auto database = jet::Database::Open(jet_test::FixturePath(lookup.mdb), "");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  jet::AttachVirtualTables(db.get(), *database);

  std::string table = std::string("\"") + lookup.table + "\"";
  std::string columns, indexed, scanned;
  for (size_t i = 0; i < lookup.columns.size(); ++i) {
    std::string c = std::string("\"") + lookup.columns[i] + "\"";
    columns += (i ? ", " : "") + c;
    indexed += std::string(i ? " AND " : "") + c + " = ?";
    scanned +=
        std::string(i ? " AND " : "") + "+" + c + " = ?";  // '+' hides the column from xBestIndex
  }
  // Every distinct value (or combination), thinned to about 150 so the test stays quick.
  std::vector<std::vector<sqlite3_value*>> samples;
  sqlite3_stmt* distinct = nullptr;
  std::string sql = "SELECT DISTINCT " + columns + " FROM " + table;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &distinct, nullptr), SQLITE_OK);
  while (sqlite3_step(distinct) == SQLITE_ROW) {
    std::vector<sqlite3_value*> args;
    for (size_t i = 0; i < lookup.columns.size(); ++i) {
      args.push_back(sqlite3_value_dup(sqlite3_column_value(distinct, static_cast<int>(i))));
    }
    samples.push_back(std::move(args));
  }
  sqlite3_finalize(distinct);
  ASSERT_GT(samples.size(), 1u);
  size_t stride = samples.size() / 150 + 1;

  jet::ResetVirtualTableStats();
  size_t values = 0;
  for (size_t k = 0; k < samples.size(); ++k) {
    const std::vector<sqlite3_value*>& args = samples[k];
    if (k % stride == 0) {
      bool anyNull = false;
      for (sqlite3_value* v : args)
        anyNull = anyNull || sqlite3_value_type(v) == SQLITE_NULL;
      uint64_t scansBefore = jet::GetVirtualTableStats().fullScans;
      std::vector<int64_t> viaIndex =
          Rowids(db.get(), "SELECT rowid FROM " + table + " WHERE " + indexed, args);
      if (lookup.allKeyable) {
        EXPECT_EQ(jet::GetVirtualTableStats().fullScans, scansBefore) << "lookup scanned";
      }
      std::vector<int64_t> viaScan =
          Rowids(db.get(), "SELECT rowid FROM " + table + " WHERE " + scanned, args);
      EXPECT_EQ(viaIndex, viaScan);
      if (!anyNull) {
        EXPECT_FALSE(viaIndex.empty());
      }
      ++values;
    }
    for (sqlite3_value* v : args)
      sqlite3_value_free(v);
  }
  // Values that can't be keyed exactly (non-ASCII text, zero) fall back to scans, the rest not.
  if (lookup.allKeyable) {
    EXPECT_EQ(jet::GetVirtualTableStats().indexLookups, values);
  } else {
    EXPECT_GE(jet::GetVirtualTableStats().indexLookups, 1u);
  }
}

const Lookup kLookups[] = {
    {"company.mdb", "ACC_MASTER_2019_2020", {"AM_AccId"}, true},
    {"company.mdb", "ACC_MASTER_2019_2020", {"AM_AccName"}, false},
    {"company.mdb", "ACC_BALANCE_2019_2020", {"AB_AccId"}, true},
    {"company.mdb", "ACC_BALANCE_2019_2020", {"AB_AccId", "AB_Period"}, true},
    {"company.mdb", "REFERENCE_2019_2020", {"R_AccId"}, true},
    {"company.mdb", "REFERENCE_2019_2020", {"R_VoucherId"}, true},
    {"company.mdb", "ACC_DETAILS_2019_2020", {"AD_AccId"}, true},
    {"company.mdb", "ITEMS_2019_2020", {"IM_ItemName"}, false},
    {"compIndexTestV2000.mdb", "Table1", {"CD_AGENTE"}, true},
    {"types.mdb", "AllTypes", {"ID"}, true},
    {"types.mdb", "AllTypes", {"DoubleVal"}, false},
    {"types.mdb", "AllTypes", {"DateVal"}, false},
    {"types.mdb", "AllTypes", {"TextC"}, false},
    {"testUnicodeCompV2003.mdb", "Table", {"Unicode"}, false},
};

INSTANTIATE_TEST_SUITE_P(Lookups, IndexLookupTest, ::testing::ValuesIn(kLookups));

// A keyed lookup in the 200,000-row table reads a handful of pages, not its 2,000 data pages.
TEST(IndexLookupTest, LookupInBigTableReadsFewPages) {
  auto database = jet::Database::Open(jet_test::FixturePath("big.mdb"), "");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  jet::AttachVirtualTables(db.get(), *database);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT L_Code FROM Ledger200k WHERE L_Id = ?", -1,
                               &statement, nullptr),
            SQLITE_OK);
  for (int id : {1, 99999, 150000, 200000}) {
    database->ResetPageStats();
    sqlite3_bind_int(statement, 1, id);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_reset(statement);
    EXPECT_LE(database->pageStats().fetches, 8u) << id;
  }
  sqlite3_bind_int(statement, 1, 200001);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
}

// A table our writer keys as Access does, with names whose keys are sure and names holding
// characters whose keys are not: an "=" lookup finds each row in any letter case through the
// index, which narrows the search where it is not sure of the key, and the collation decides.
TEST(IndexLookupTest, TextLookupsFindTheRowWhateverTheEngineIsSureOf) {
  struct Name {
    const char* stored;
    const char* sought;  // the same name as Jet compares it
  };
  const Name kNames[] = {
      {"Plutzer Lebensmittelgroßmärkte AG", "PLUTZER LEBENSMITTELGROSSMÄRKTE AG"},
      {"Großbäckerei Müller", "grossbäckerei müller"},
      {"Ærøskøbing Æbler", "ærøskøbing æbler"},  // Æ: a letter that expands, not sure
      {"Bad Ærø", "BAD ÆRØ"},
      {"e\xCC\x81"
       "clair",
       "\xC3\xA9"
       "clair"},                 // a combining accent, then é itself
      {"かな漢字", "かな漢字"},  // kana
      {"Suppliers\xE2\x81\xA0Ltd", "SUPPLIERS\xE2\x81\xA0LTD"},  // a code point Jet ignores
  };
  jet_test::TempFile file(jet_test::ReadFileBytes(jet_test::FixturePath("adox_jet4.mdb")));
  {
    auto db = jet::Database::Open(file.path(), "", jet::OpenMode::kJournal);
    jet::NewTable design;
    design.name = "Suppliers";
    design.columns = {{"Id", jet::ColumnType::Long}, {"Name", jet::ColumnType::Text, 60}};
    design.indexes = {{"Name", {{"Name"}}}};
    const jet::TableDef& def = db->CreateTable(design);
    int32_t id = 0;
    for (const Name& name : kNames)
      db->InsertRow(def, {jet::Value(++id), jet::Value(std::string(name.stored))});
    // The entry Access stores for the first name: ä's accent after 26 slots (ß takes two).
    std::vector<jet::IndexEntry> entries =
        jet::IndexReader(db->file(), def, def.realIndexes[0]).AllEntries();
    auto plutzer = std::find_if(entries.begin(), entries.end(), [](const jet::IndexEntry& e) {
      return e.key.size() > 2 && e.key[1] == 0x66;  // P
    });
    ASSERT_NE(plutzer, entries.end());
    std::vector<uint8_t> accents(plutzer->key.end() - 29, plutzer->key.end());
    std::vector<uint8_t> expected{0x01};
    expected.insert(expected.end(), 26, 0x02);
    expected.insert(expected.end(), {0x13, 0x00});
    EXPECT_EQ(accents, expected);
  }
  fixtures::ExpectSoundJetFile(file.path());

  auto database = jet::Database::Open(file.path(), "");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  jet::AttachVirtualTables(db.get(), *database);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT Id FROM Suppliers WHERE Name = ?", -1, &statement,
                               nullptr),
            SQLITE_OK);
  auto idsOf = [&](const std::string& name) {
    sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<int> ids;
    while (sqlite3_step(statement) == SQLITE_ROW)
      ids.push_back(sqlite3_column_int(statement, 0));
    sqlite3_reset(statement);
    return ids;
  };
  jet::ResetVirtualTableStats();
  int id = 0;
  for (const Name& name : kNames) {
    ++id;
    EXPECT_EQ(idsOf(name.stored), std::vector<int>{id}) << name.stored;
    EXPECT_EQ(idsOf(name.sought), std::vector<int>{id}) << name.sought;
  }
  EXPECT_EQ(idsOf("Grossbäckerei Mueller"), std::vector<int>{});
  EXPECT_EQ(idsOf("Bad \xF0\x9F\x98\x80"), std::vector<int>{});  // beyond U+FFFF: narrowed too
  sqlite3_finalize(statement);
  EXPECT_EQ(jet::GetVirtualTableStats().fullScans, 0u);
  EXPECT_EQ(jet::GetVirtualTableStats().indexLookups, 2 * std::size(kNames) + 2);
}

}  // namespace
