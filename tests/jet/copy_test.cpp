// Make-table ("SELECT * INTO"): a copy keeps the source's primary key, its indexes and its
// columns' properties, on files Access, Jackcess and this engine wrote, with deleted columns and
// prefix-compressed indexes among them. mdb-schema (mdbtools) reads the copy's keys, defaults and
// Required flags back as the source's; jetcheck rebuilds every entry of the bulk-built indexes
// from the rows; text indexes list their rows in the order of the JETGENERAL collation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/jet/collation.h"
#include "data/jet/database.h"
#include "data/jet/index_reader.h"
#include "tests/fixtures/jet_file_check.h"
#include "tests/fixtures/process.h"
#include "tests/jet/jet_test_support.h"

namespace {

using jet::OpenMode;
using jet::Value;
using jet_test::FixturePath;
using jet_test::ReadFileBytes;
using jet_test::TempFile;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The table as mdb-schema prints it for PostgreSQL: columns with NOT NULL and DEFAULT, the
// primary key and every index; the table's name as `shownAs`.
std::string Schema(const std::string& path, const std::string& table, const std::string& shownAs) {
  fixtures::ProgramOutput out =
      fixtures::RunProgram({"mdb-schema", "--indexes", "--default-values", "--not-null",
                            "--not-empty", "--no-relations", "-T", table, path, "postgres"});
  EXPECT_EQ(out.status, 0) << out.err;
  std::string text = out.out;
  const std::string from = Lower(table);
  const std::string to = Lower(shownAs);
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What a table's definition says of its keys, by column name: one line per logical index.
std::vector<std::string> Keys(const jet::TableDef& def) {
  std::vector<std::string> keys;
  for (const jet::LogicalIndexDef& index : def.indexes) {
    const jet::RealIndexDef& real = def.RealIndexOf(index);
    std::string line = index.name + (index.isPrimaryKey() ? " primary" : "") + " flags " +
                       std::to_string(real.flags) + ":";
    for (const jet::IndexColumn& column : real.columns)
      line += " " + def.columns[column.position].name + (column.ascending ? "" : " desc");
    keys.push_back(line);
  }
  return keys;
}

// Every index led by a text column lists its rows in the collation's order.
void ExpectTextIndexesInCollationOrder(const jet::Database& db, const jet::TableDef& def) {
  for (const jet::RealIndexDef& index : def.realIndexes) {
    const jet::ColumnDef& column = def.columns[index.columns[0].position];
    if (column.type != jet::ColumnType::Text) continue;
    std::vector<std::string> texts;
    for (const jet::IndexEntry& entry : jet::IndexReader(db.file(), def, index).AllEntries()) {
      Value value = db.ReadRow(def, entry.row)->Get(column);
      texts.push_back(jet::IsNull(value) ? std::string() : std::get<std::string>(value));
    }
    for (size_t i = 1; i < texts.size(); ++i) {
      int order = jet::CompareJetText(texts[i - 1], texts[i]);
      EXPECT_TRUE(index.columns[0].ascending ? order <= 0 : order >= 0)
          << def.name << ": '" << texts[i - 1] << "' before '" << texts[i] << "'";
    }
  }
}

struct Case {
  const char* fixture;
  const char* password;
};

class CopyKeepsKeys : public testing::TestWithParam<Case> {};

// Every user table copied whole and copied empty; the copies' keys equal the source's, the whole
// copy's indexes hold every row, the empty one's take new rows.
TEST_P(CopyKeepsKeys, EveryTableOfTheFile) {
  const Case& c = GetParam();
  TempFile copy(ReadFileBytes(FixturePath(c.fixture)));
  std::vector<std::string> names;
  // mdbtools takes an index's column numbers for positions: it misreads the indexes of a table
  // with deleted columns (not so the copy, whose columns are numbered afresh).
  std::vector<std::string> readableByMdbTools;
  {
    auto db = jet::Database::Open(copy.path(), c.password, OpenMode::kJournal);
    names = db->UserTableNames();
    db->Begin();
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const jet::TableDef& source = db->Table(name);
      if (source.maxColumns == source.columns.size()) readableByMdbTools.push_back(name);
      const jet::TableDef& whole = db->CopyTable(source, name + "_whole");
      const jet::TableDef& empty =
          db->CopyTable(source, name + "_empty", jet::Database::CopyRows::kStructureOnly);
      EXPECT_EQ(Keys(whole), Keys(source));
      EXPECT_EQ(Keys(empty), Keys(source));
      for (size_t i = 0; i < whole.realIndexes.size(); ++i) {
        EXPECT_EQ(whole.realIndexes[i].distinctKeys > 0, whole.rowCount > 0) << i;
        EXPECT_EQ(empty.realIndexes[i].distinctKeys, 0u);
      }
      ExpectTextIndexesInCollationOrder(*db, whole);
    }
    db->Commit();
    // The empty copies' indexes follow the rows put into them.
    db->Begin();
    for (const std::string& name : names) {
      const jet::TableDef& source = db->Table(name);
      const jet::TableDef& empty = db->Table(name + "_empty");
      for (jet::RowCursor rows = db->Scan(source); rows.Next();)
        db->InsertRow(empty, rows.GetAll());
    }
    db->Commit();
  }
  fixtures::ExpectSoundJetFile(copy.path(), c.password);
  if (std::string(c.password).empty()) {  // mdb-schema takes no password
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::string whole = Schema(copy.path(), name + "_whole", name + "_whole");
      EXPECT_EQ(Schema(copy.path(), name + "_empty", name + "_whole"), whole);
      if (std::find(readableByMdbTools.begin(), readableByMdbTools.end(), name) !=
          readableByMdbTools.end()) {
        EXPECT_EQ(Schema(copy.path(), name, name + "_whole"), whole);
      }
    }
  }
  // Lookups in the copies go through their indexes and find what a scan finds.
  auto db = jet::Database::Open(copy.path(), c.password);
  for (const std::string& name : names) {
    const jet::TableDef& whole = db->Table(name + "_whole");
    for (const jet::RealIndexDef& index : whole.realIndexes) {
      for (jet::RowCursor rows = db->Scan(whole); rows.Next();) {
        std::vector<Value> key{rows.Get(whole.columns[index.columns[0].position])};
        std::optional<jet::RowCursor> seek = db->Seek(whole, index, key);
        if (!seek) continue;
        bool hit = false;
        while (seek->Next())
          hit = hit || seek->rowId() == rows.rowId();
        EXPECT_TRUE(hit) << name << " index " << index.number;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CopyKeepsKeys,
                         testing::Values(Case{"company.mdb", ""},
                                         Case{"company-pw.mdb", "Vrd!2019#Yc-Pass_01"},
                                         Case{"types.mdb", ""}, Case{"compIndexTestV2000.mdb", ""},
                                         Case{"delColTestV2000.mdb", ""},
                                         Case{"testUnicodeCompV2003.mdb", ""}),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.fixture;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A table of 200,000 rows: its indexes are built bottom up, several levels deep, with leaves
// filled from the left, so the copy's trees take no more pages than the source's.
TEST(CopyKeepsKeys, ALargeTableGetsItsTreesBuiltInBulk) {
  TempFile copy(ReadFileBytes(FixturePath("big.mdb")));
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    const jet::TableDef& source = db->Table("Ledger200k");
    const jet::TableDef& made = db->CopyTable(source, "Ledger200k_copy");
    ASSERT_EQ(Keys(made), Keys(source));
    for (size_t i = 0; i < made.realIndexes.size(); ++i) {
      const jet::RealIndexDef& index = made.realIndexes[i];
      EXPECT_EQ(db->file().Fetch(index.rootPage)->bytes[0], 0x03) << "index " << i;
      EXPECT_LE(jet::UsageMap::Read(db->file(), index.pages).pages().size(),
                jet::UsageMap::Read(db->file(), source.realIndexes[i].pages).pages().size())
          << "index " << i;
      EXPECT_EQ(index.distinctKeys, source.realIndexes[i].distinctKeys) << "index " << i;
    }
    ExpectTextIndexesInCollationOrder(*db, made);
  }
  fixtures::ExpectSoundJetFile(copy.path());
}

// The catalog row's properties of a table (LvProp).
std::vector<uint8_t> Properties(const jet::Database& db, const jet::TableDef& table) {
  const jet::TableDef& objects = db.Table("MSysObjects");
  for (jet::RowCursor rows = db.Scan(objects); rows.Next();) {
    if (rows.Get(*objects.FindColumn("Id")) == Value(static_cast<int32_t>(table.tdefPage))) {
      Value properties = rows.Get(*objects.FindColumn("LvProp"));
      return jet::IsNull(properties) ? std::vector<uint8_t>() : std::get<jet::Binary>(properties);
    }
  }
  return {};
}

// Properties (default values, Required, captions, the table's own...) come with the copy; the
// table's GUID, its identity, does not: one record of 8 bytes and the 16 of the GUID.
TEST(CopyKeepsKeys, PropertiesComeAlong) {
  struct PropertiesCase {
    const char* fixture;
    const char* table;
    size_t guidBytes;
  };
  for (const PropertiesCase& c : {PropertiesCase{"delColTestV2000.mdb", "Table1", 24},
                                  PropertiesCase{"testUnicodeCompV2003.mdb", "Table", 24}}) {
    SCOPED_TRACE(c.fixture);
    TempFile copy(ReadFileBytes(FixturePath(c.fixture)));
    {
      auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
      const jet::TableDef& source = db->Table(c.table);
      const jet::TableDef& made = db->CopyTable(source, std::string(c.table) + " copy");
      const std::vector<uint8_t> before = Properties(*db, source);
      ASSERT_FALSE(before.empty());
      EXPECT_EQ(Properties(*db, made).size() + c.guidBytes, before.size());
    }
    // The columns as mdb-schema reads them (its indexes of a table with deleted columns are off).
    auto columns = [&](const std::string& table) {
      std::string schema = Schema(copy.path(), table, c.table);
      return schema.substr(0, schema.find("-- CREATE INDEXES"));
    };
    EXPECT_EQ(columns(std::string(c.table) + " copy"), columns(c.table));
    fixtures::ExpectSoundJetFile(copy.path());
  }
  TempFile copy(ReadFileBytes(FixturePath("compIndexTestV2000.mdb")));
  EXPECT_NE(Schema(copy.path(), "Table1", "Table1").find("DEFAULT 0"), std::string::npos);
}

}  // namespace
