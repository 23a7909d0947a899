// Creating Jet files and tables: a new database written by our engine, compared structure by
// structure and page by page with the empty database the Jet engine made (adox_jet4.mdb); tables
// created from designs laid out as Access lays them out, the company's tables among them, filled
// with rows, copied and dropped; designs outside Jet's limits refused before anything is written.
// Every file written is checked with jetcheck, mdb-tables, mdb-export and mdb-schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/index_reader.h"
#include "data/jet/new_database.h"
#include "data/jet/new_table.h"
#include "data/jet/usage_map.h"
#include "tests/fixtures/jet_file_check.h"
#include "tests/jet/jet_test_support.h"
#include "tools/builder/company_database.h"

namespace {

using jet::ColumnType;
using jet::OpenMode;
using jet::Value;
using jet_test::FixturePath;
using jet_test::ReadFileBytes;
using jet_test::TempFile;

// A folder of its own for files a test creates.
class Folder {
 public:
  Folder() : temp_(std::vector<uint8_t>{}) { std::filesystem::remove(temp_.path()); }
  std::string Path(const std::string& name) const { return temp_.dir() + "/" + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.dir()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempFile temp_;
};

// Fails the test unless mdb-schema prints the file's schema, naming each of `tables`.
void ExpectSchemaPrinted(const std::string& path, const std::vector<std::string>& tables) {
  fixtures::ProgramOutput schema = fixtures::RunProgram({"mdb-schema", path});
  EXPECT_EQ(schema.status, 0) << schema.err;
  for (const std::string& table : tables) {
    EXPECT_NE(schema.out.find("CREATE TABLE [" + table + "]"), std::string::npos)
        << table << " missing from mdb-schema:\n"
        << schema.out;
  }
}

// One line per fact of a definition that Jet reads, so two definitions compare line by line.
std::vector<std::string> Describe(const jet::TableDef& def) {
  std::vector<std::string> lines;
  auto hex = [](unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return std::string(buf);
  };
  lines.push_back("table type " + hex(def.tableType) + ", " + std::to_string(def.rowCount) +
                  " rows, max columns " + std::to_string(def.maxColumns) + ", variable slots " +
                  std::to_string(def.variableSlots) + ", autonumber " +
                  std::to_string(def.lastAutoNumber) + ", owned map " +
                  std::to_string(def.ownedPages.page) + ":" + std::to_string(def.ownedPages.row) +
                  ", free map " + std::to_string(def.freeSpacePages.page) + ":" +
                  std::to_string(def.freeSpacePages.row));
  for (const jet::ColumnDef& c : def.columns) {
    lines.push_back("column " + std::to_string(c.number) + " " + c.name + " " +
                    jet::ColumnTypeName(c.type) + " length " + std::to_string(c.length) +
                    " flags " + hex(c.flags) + " extra " + hex(c.extraFlags) +
                    (c.isFixed() ? " fixed@" + std::to_string(c.fixedOffset)
                                 : " slot " + std::to_string(c.varSlot)) +
                    " sort " + hex(c.collationLcid) + "/" + std::to_string(c.collationVersion) +
                    (c.type == ColumnType::Numeric
                         ? " decimal " + std::to_string(c.precision) + "," + std::to_string(c.scale)
                         : ""));
  }
  for (const jet::RealIndexDef& index : def.realIndexes) {
    std::string line = "real index " + std::to_string(index.number) + " (";
    for (const jet::IndexColumn& ic : index.columns)
      line += std::to_string(ic.columnNumber) + (ic.ascending ? " " : " desc ");
    lines.push_back(line + ") flags " + hex(index.flags) + " root " +
                    std::to_string(index.rootPage) + " map " + std::to_string(index.pages.page) +
                    ":" + std::to_string(index.pages.row) + " distinct keys " +
                    std::to_string(index.distinctKeys));
  }
  for (const jet::LogicalIndexDef& index : def.indexes) {
    lines.push_back("index " + std::to_string(index.number) + " " + index.name + " real " +
                    std::to_string(index.realIndex) + " kind " + std::to_string(index.kind) +
                    " foreign " + std::to_string(index.foreignKeyRole) + "/" +
                    std::to_string(index.foreignIndex) + "/" + std::to_string(index.foreignTable) +
                    " bytes 21,22 " + hex(index.cascadeUpdates) + "," + hex(index.cascadeDeletes));
  }
  for (const jet::LongValueColumnMaps& lv : def.longValueMaps) {
    lines.push_back("long values of column " + std::to_string(lv.columnNumber) + " maps " +
                    std::to_string(lv.ownedPages.page) + ":" + std::to_string(lv.ownedPages.row) +
                    ", " + std::to_string(lv.freeSpacePages.page) + ":" +
                    std::to_string(lv.freeSpacePages.row));
  }
  std::sort(
      lines.begin() + 1 +
          static_cast<ptrdiff_t>(def.columns.size() + def.realIndexes.size() + def.indexes.size()),
      lines.end());
  return lines;
}

std::vector<std::string> RowsAsText(const jet::Database& db, const jet::TableDef& table,
                                    const std::set<std::string>& skipColumns = {}) {
  std::vector<std::string> rows;
  for (jet::RowCursor cursor = db.Scan(table); cursor.Next();) {
    std::string line;
    for (const jet::ColumnDef& c : table.columns) {
      if (skipColumns.contains(c.name)) continue;
      line += jet::ToDisplayString(cursor.Get(c)) + " | ";
    }
    rows.push_back(line);
  }
  return rows;
}

// Design builders.
jet::NewColumn Col(const std::string& name, ColumnType type, uint16_t size = 0) {
  jet::NewColumn c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}
jet::NewColumn AutoNumber(const std::string& name) {
  jet::NewColumn c = Col(name, ColumnType::Long);
  c.autoNumber = true;
  return c;
}
jet::NewColumn DecimalCol(const std::string& name, uint8_t precision, uint8_t scale) {
  jet::NewColumn c = Col(name, ColumnType::Numeric);
  c.precision = precision;
  c.scale = scale;
  return c;
}
jet::NewColumn Uncompressed(jet::NewColumn c) {
  c.compressedUnicode = false;
  return c;
}
struct IndexRules {
  bool unique = false;
  bool primaryKey = false;
  bool ignoreNulls = false;
};
jet::NewIndex Idx(const std::string& name, std::vector<std::string> columns,
                  IndexRules rules = {}) {
  jet::NewIndex index;
  index.name = name;
  for (std::string& column : columns) {
    jet::NewIndexColumn key;
    key.descending = column.ends_with(" DESC");
    if (key.descending) column.resize(column.size() - 5);
    key.name = column;
    index.columns.push_back(key);
  }
  index.unique = rules.unique;
  index.primaryKey = rules.primaryKey;
  index.ignoreNulls = rules.ignoreNulls;
  return index;
}
jet::NewTable Design(const std::string& name, std::vector<jet::NewColumn> columns,
                     std::vector<jet::NewIndex> indexes = {}) {
  jet::NewTable design;
  design.name = name;
  design.columns = std::move(columns);
  design.indexes = std::move(indexes);
  return design;
}

// Every entry of a real index as "key bytes -> page:slot".
std::vector<std::string> Entries(const jet::Database& db, const jet::TableDef& def, size_t index) {
  std::vector<std::string> entries;
  for (const jet::IndexEntry& entry :
       jet::IndexReader(db.file(), def, def.realIndexes[index]).AllEntries()) {
    entries.push_back(jet_test::Hex(entry.key.data(), entry.key.size()) + " -> " +
                      std::to_string(entry.row.page) + ":" + std::to_string(entry.row.slot));
  }
  return entries;
}

// --- a new database --------------------------------------------------------------------------

TEST(JetNewDatabase, HoldsWhatTheJetEngineWritesIntoAnEmptyDatabase) {
  Folder folder;
  const std::string path = folder.Path("new.mdb");
  jet::CreateDatabaseFile(path, "");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"new.mdb"}) << "a temporary file was left";

  auto ours = jet::Database::Open(path, "");
  auto jets = jet::Database::Open(FixturePath("adox_jet4.mdb"), "");
  EXPECT_TRUE(ours->UserTableNames().empty());

  // The system tables, column by column and index by index, at the same pages.
  for (const char* name : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}) {
    SCOPED_TRACE(name);
    const jet::TableDef& mine = ours->Table(name);
    const jet::TableDef& theirs = jets->Table(name);
    EXPECT_EQ(mine.tdefPages, theirs.tdefPages);
    EXPECT_EQ(Describe(mine), Describe(theirs));
    EXPECT_EQ(RowsAsText(*ours, mine), RowsAsText(*jets, theirs));
    for (size_t i = 0; i < mine.realIndexes.size(); ++i) {
      EXPECT_EQ(Entries(*ours, mine, i), Entries(*jets, theirs, i)) << "real index " << i;
    }
  }
  EXPECT_EQ(ours->header().collationLcid, 0x0409);
  EXPECT_EQ(ours->header().collationVersion, 0);
  EXPECT_EQ(ours->header().codePage, 1252);
  EXPECT_EQ(ours->header().encodingKey, 0u);

  // The header, the global map, the map rows and the data pages byte for byte. The definitions
  // differ only where Jet leaves leftovers of its memory (fixed offsets of variable columns,
  // index bytes 42-45) and in the order it stores column descriptors (by name); index pages in
  // whether entries share a prefix (both are Jet's format; the entries are compared above).
  std::vector<uint8_t> mineBytes = ReadFileBytes(path);
  std::vector<uint8_t> theirBytes = ReadFileBytes(FixturePath("adox_jet4.mdb"));
  ASSERT_EQ(mineBytes.size(), theirBytes.size());
  for (size_t page = 0; page < mineBytes.size() / jet::kPageSize; ++page) {
    if (page >= 2 && page <= 5) continue;
    if (page >= 7 && page <= 13) {
      // Index pages: type, table and links.
      auto begin = static_cast<ptrdiff_t>(page * jet::kPageSize);
      EXPECT_TRUE(std::equal(mineBytes.begin() + begin, mineBytes.begin() + begin + 2,
                             theirBytes.begin() + begin) &&
                  std::equal(mineBytes.begin() + begin + 4, mineBytes.begin() + begin + 24,
                             theirBytes.begin() + begin + 4))
          << "index page " << page;
      continue;
    }
    auto begin = static_cast<ptrdiff_t>(page * jet::kPageSize);
    EXPECT_TRUE(std::equal(mineBytes.begin() + begin, mineBytes.begin() + begin + jet::kPageSize,
                           theirBytes.begin() + begin))
        << "page " << page << " differs from the Jet engine's";
  }
  for (size_t page = 2; page <= 5; ++page) {
    // Page type, free space, next page and stream length agree too.
    auto begin = static_cast<ptrdiff_t>(page * jet::kPageSize);
    EXPECT_TRUE(std::equal(mineBytes.begin() + begin, mineBytes.begin() + begin + 12,
                           theirBytes.begin() + begin))
        << "definition page " << page;
  }

  fixtures::ExpectSoundJetFile(path);
  ExpectSchemaPrinted(path, {});
}

TEST(JetNewDatabase, OpensWithItsPasswordOnly) {
  Folder folder;
  const std::string twenty = "Vrd!2020#Yc-Pass_012";  // the longest a password can be
  for (const std::string& password :
       {std::string("Vrd!2019#Yc-Pass_01"), twenty, std::string("Jahr\xC3\xA4nderung")}) {
    SCOPED_TRACE(password);
    const std::string path = folder.Path("pw" + std::to_string(password.size()) + ".mdb");
    jet::CreateDatabaseFile(path, password);
    auto db = jet::Database::Open(path, password);
    EXPECT_EQ(db->UserTableNames(), std::vector<std::string>{});
    for (const std::string& wrong :
         {std::string(""), password + "x", std::string("vrd!2019#yc-pass_01")}) {
      try {
        jet::Database::Open(path, wrong);
        ADD_FAILURE() << "opened with '" << wrong << "'";
      } catch (const jet::Error& e) {
        EXPECT_EQ(e.kind(), jet::Error::Kind::WrongPassword);
        EXPECT_EQ(std::string(e.what()).find(password), std::string::npos);
      }
    }
    fixtures::ExpectSoundJetFile(path, password);
    ExpectSchemaPrinted(path, {});
  }
  // Page 0 differs from a file without a password only in the masked password bytes.
  jet::CreateDatabaseFile(folder.Path("none.mdb"), "");
  std::vector<uint8_t> plain = ReadFileBytes(folder.Path("none.mdb"));
  std::vector<uint8_t> protectedFile = ReadFileBytes(folder.Path("pw19.mdb"));
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i >= 0x42 && i < 0x42 + 38) continue;
    ASSERT_EQ(plain[i], protectedFile[i]) << "byte " << i;
  }

  try {
    jet::CreateDatabaseFile(folder.Path("long.mdb"), twenty + "3");
    ADD_FAILURE() << "a 21-character password was taken";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::TooLong);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path("long.mdb")));
}

TEST(JetNewDatabase, NeverTakesTheNameOfAnExistingFileAndLeavesNothingWhenItFails) {
  Folder folder;
  const std::string path = folder.Path("taken.mdb");
  { std::ofstream(path) << "the user's own file"; }
  try {
    jet::CreateDatabaseFile(path, "");
    ADD_FAILURE() << "an existing file was replaced";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::Io);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFileBytes(path).size(), std::string("the user's own file").size());

  const std::string missing = folder.Path("no such folder/new.mdb");
  EXPECT_THROW(jet::CreateDatabaseFile(missing, ""), jet::Error);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"taken.mdb"});

  // A new database may be read and written by whoever may use any new file there.
  jet::CreateDatabaseFile(folder.Path("new.mdb"), "");
  EXPECT_EQ(std::filesystem::status(folder.Path("new.mdb")).permissions(),
            std::filesystem::status(path).permissions());
}

// --- tables ----------------------------------------------------------------------------------

// The company's table definitions as CREATE TABLE designs: Text sizes in characters, one Long
// AutoNumber, primary keys and plain indexes by column name.
jet::NewTable DesignOf(const data::TableSchema& schema) {
  jet::NewTable design;
  design.name = schema.name;
  for (const data::ColumnSchema& column : schema.columns) {
    jet::NewColumn c;
    c.name = column.name;
    c.type = column.type;
    c.size = static_cast<uint16_t>(column.size);
    c.autoNumber = column.autoNumber;
    design.columns.push_back(c);
  }
  for (const data::IndexSchema& index : schema.indexes) {
    design.indexes.push_back(
        Idx(index.name, index.columns, {.unique = index.unique, .primaryKey = index.primaryKey}));
  }
  return design;
}

std::string Letters(size_t length, size_t seed) {
  std::string text;
  for (size_t i = 0; i < length; ++i)
    text.push_back(static_cast<char>('a' + (seed * 7 + i) % 26));
  return text;
}

// Row `i` of a table: a value of every column's type, Nulls here and there (never in a key of a
// primary key), memos on every storage form (inline, one long-value row, a chain).
std::vector<Value> SampleRow(const jet::TableDef& def, size_t i,
                             const std::set<uint16_t>& keyColumns) {
  std::vector<Value> row;
  for (const jet::ColumnDef& c : def.columns) {
    if (c.isAutoNumber()) {
      row.push_back(jet::Null{});
      continue;
    }
    if (!keyColumns.contains(c.number) && (i + c.number) % 5 == 0 &&
        c.type != ColumnType::Boolean) {
      row.push_back(jet::Null{});
      continue;
    }
    switch (c.type) {
      case ColumnType::Long:
        row.push_back(static_cast<int32_t>(i + 1 + 1000 * c.number));
        break;
      case ColumnType::Integer:
        row.push_back(static_cast<int16_t>(i % 300));
        break;
      case ColumnType::Double:
        row.push_back(static_cast<double>(i) * 1.25 - 40);
        break;
      case ColumnType::Currency:
        row.push_back(jet::Currency{static_cast<int64_t>(i) * 12345});
        break;
      case ColumnType::Boolean:
        row.push_back(i % 2 == 0);
        break;
      case ColumnType::DateTime:
        row.push_back(jet::DateTime{43922.0 + static_cast<double>(i) + 0.5});
        break;
      case ColumnType::Text: {
        std::string text = std::to_string(i) + "-" + Letters(c.maxChars(), i);
        text.resize(std::min<size_t>(text.size(), c.maxChars()));
        row.push_back(text);
        break;
      }
      case ColumnType::Memo:
        row.push_back(Letters(i % 7 == 0 ? 9000 : i % 3 == 0 ? 2000 : 20, i));
        break;
      default:
        ADD_FAILURE() << "no sample for " << jet::ColumnTypeName(c.type);
        row.push_back(jet::Null{});
    }
  }
  return row;
}

std::set<uint16_t> PrimaryKeyColumns(const jet::TableDef& def) {
  std::set<uint16_t> columns;
  for (const jet::LogicalIndexDef& index : def.indexes) {
    if (!index.isPrimaryKey()) continue;
    for (const jet::IndexColumn& ic : def.RealIndexOf(index).columns)
      columns.insert(ic.columnNumber);
  }
  return columns;
}

TEST(JetCreateTable, EveryCompanyTableInANewDatabaseTakesRows) {
  Folder folder;
  const std::string path = folder.Path("NTR_2020_2021.mdb");
  const std::string password = "Vrd!2019#Yc-Pass_01";
  jet::CreateDatabaseFile(path, password);
  std::vector<data::TableSchema> schemas = builder::CompanyTables(2020, 2021);
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::vector<Value>>> inserted;
  {
    auto db = jet::Database::Open(path, password, OpenMode::kJournal);
    db->Begin();
    for (const data::TableSchema& schema : schemas) {
      const jet::TableDef& def = db->CreateTable(DesignOf(schema));
      names.push_back(def.name);
      std::set<uint16_t> keys = PrimaryKeyColumns(def);
      for (size_t i = 0; i < 60; ++i) {
        std::vector<Value> row = SampleRow(def, i, keys);
        for (const jet::ColumnDef& c : def.columns) {
          if (c.isAutoNumber()) row[c.position] = static_cast<int32_t>(i + 1);
        }
        inserted[def.name].push_back(row);
        for (const jet::ColumnDef& c : def.columns) {
          if (c.isAutoNumber()) row[c.position] = jet::Null{};
        }
        db->InsertRow(def, row);
      }
    }
    db->Commit();
  }

  auto db = jet::Database::Open(path, password);
  EXPECT_EQ(db->UserTableNames(), names);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const jet::TableDef& def = db->Table(name);
    EXPECT_EQ(def.rowCount, 60u);
    std::vector<std::string> expected;
    for (const auto& row : inserted[name]) {
      std::string line;
      for (const Value& v : row)
        line += jet::ToDisplayString(v) + " | ";
      expected.push_back(line);
    }
    std::vector<std::string> actual = RowsAsText(*db, def);
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
    // The primary key finds its rows through the index pages.
    for (const jet::LogicalIndexDef& index : def.indexes) {
      if (!index.isPrimaryKey()) continue;
      const jet::RealIndexDef& real = def.RealIndexOf(index);
      const std::vector<Value>& row = inserted[name][17];
      std::vector<Value> key;
      for (const jet::IndexColumn& ic : real.columns)
        key.push_back(row[ic.position]);
      std::optional<jet::RowCursor> found = db->Seek(def, real, key);
      ASSERT_TRUE(found);
      ASSERT_TRUE(found->Next());
      EXPECT_EQ(jet::ToDisplayString(found->Get(def.columns[0])), jet::ToDisplayString(row[0]));
      EXPECT_FALSE(found->Next());
    }
  }
  fixtures::ExpectSoundJetFile(path, password);
  ExpectSchemaPrinted(path, names);

  // mdbtools finds every primary key and index with its columns.
  fixtures::ProgramOutput indexes =
      fixtures::RunProgram({"mdb-schema", "--indexes", path, "postgres"});
  EXPECT_EQ(indexes.status, 0) << indexes.err;
  auto lower = [](std::string text) {
    for (char& ch : text)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
  };
  for (const data::TableSchema& schema : schemas) {
    const std::string table = lower(schema.name);
    for (const data::IndexSchema& index : schema.indexes) {
      std::string columns;
      for (const std::string& column : index.columns)
        columns += (columns.empty() ? "\"" : ", \"") + lower(column) + "\"";
      std::string line = index.primaryKey ? "ALTER TABLE \"" + table + "\" ADD CONSTRAINT \"" +
                                                table + "_pkey\" PRIMARY KEY (" + columns + ");"
                                          : "CREATE INDEX \"" + table + "_" + lower(index.name) +
                                                "_idx\" ON \"" + table + "\" (" + columns + ");";
      EXPECT_NE(indexes.out.find(line), std::string::npos) << line << "\n" << indexes.out;
    }
  }
}

TEST(JetCreateTable, LaysOutColumnsAndIndexesAsAccessDoes) {
  Folder folder;
  const std::string path = folder.Path("layout.mdb");
  jet::CreateDatabaseFile(path, "");
  auto db = jet::Database::Open(path, "", OpenMode::kJournal);

  const jet::TableDef& def = db->CreateTable(Design(
      "Ledger Entries",
      {AutoNumber("Id"), Col("Code", ColumnType::Text, 12), Col("Posted", ColumnType::Boolean),
       Col("Notes", ColumnType::Memo), Col("Amount", ColumnType::Currency),
       DecimalCol("Rate", 12, 4), Col("Raw", ColumnType::Binary, 16),
       Uncompressed(Col("Plain", ColumnType::Text, 40)), Col("When", ColumnType::DateTime),
       Col("Picture", ColumnType::Ole)},
      {Idx("PrimaryKey", {"Id"}, {.unique = true, .primaryKey = true}), Idx("Code", {"code"}),
       Idx("CodeAgain", {"Code"}), Idx("ByDateDesc", {"When DESC", "Code"}, {.unique = true}),
       Idx("Sparse", {"Plain"}, {.ignoreNulls = true})}));

  std::vector<std::string> expected = {
      "table type 0x4E, 0 rows, max columns 10, variable slots 5, autonumber 0, owned map " +
          std::to_string(def.tdefPage + 1) + ":0, free map " + std::to_string(def.tdefPage + 1) +
          ":1",
      "column 0 Id LONG length 4 flags 0x07 extra 0x00 fixed@0 sort 0x409/0",
      "column 1 Code TEXT length 24 flags 0x02 extra 0x01 slot 0 sort 0x409/0",
      "column 2 Posted BOOLEAN length 1 flags 0x03 extra 0x00 fixed@0 sort 0x409/0",
      "column 3 Notes MEMO length 0 flags 0x02 extra 0x01 slot 1 sort 0x409/0",
      "column 4 Amount MONEY length 8 flags 0x03 extra 0x00 fixed@4 sort 0x409/0",
      "column 5 Rate NUMERIC length 17 flags 0x03 extra 0x00 fixed@12 sort 0x00/0 decimal 12,4",
      "column 6 Raw BINARY length 16 flags 0x02 extra 0x00 slot 2 sort 0x409/0",
      "column 7 Plain TEXT length 80 flags 0x02 extra 0x00 slot 3 sort 0x409/0",
      "column 8 When SHORT_DATE_TIME length 8 flags 0x03 extra 0x00 fixed@29 sort 0x409/0",
      "column 9 Picture OLE length 0 flags 0x02 extra 0x00 slot 4 sort 0x409/0",
  };
  std::vector<std::string> described = Describe(def);
  ASSERT_GE(described.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(described.begin(),
                                     described.begin() + static_cast<ptrdiff_t>(expected.size())),
            expected);

  // One real index per distinct key and rule; flags as Access sets them.
  ASSERT_EQ(def.realIndexes.size(), 4u);
  EXPECT_EQ(def.realIndexes[0].flags, 0x89);
  EXPECT_EQ(def.realIndexes[1].flags, 0x80);
  EXPECT_EQ(def.realIndexes[2].flags, 0x81);
  EXPECT_FALSE(def.realIndexes[2].columns[0].ascending);
  EXPECT_TRUE(def.realIndexes[2].columns[1].ascending);
  EXPECT_EQ(def.realIndexes[3].flags, 0x82);
  std::vector<uint32_t> realOf;
  for (const jet::LogicalIndexDef& index : def.indexes) {
    realOf.push_back(index.realIndex);
    EXPECT_EQ(index.kind, index.name == "PrimaryKey" ? 1 : 0);
    EXPECT_EQ(index.cascadeUpdates, 0x04);
    EXPECT_EQ(index.cascadeDeletes, 0x04);
    EXPECT_EQ(index.foreignIndex, -1);
  }
  EXPECT_EQ(realOf, (std::vector<uint32_t>{0, 1, 1, 2, 3}));

  // Map rows on the page after the definition: owned, free space, indexes, long-value columns;
  // each root an empty leaf of this table, listed in its index's map.
  const uint32_t mapPage = def.tdefPage + 1;
  for (size_t i = 0; i < def.realIndexes.size(); ++i) {
    const jet::RealIndexDef& index = def.realIndexes[i];
    EXPECT_EQ(index.pages, (jet::UsageMapRef{static_cast<uint8_t>(2 + i), mapPage}));
    EXPECT_EQ(index.rootPage, mapPage + 1 + i);
    EXPECT_EQ(jet::MapPages(db->file(), index.pages), std::vector<uint32_t>{index.rootPage});
    jet::PagePtr root = db->file().Fetch(index.rootPage);
    EXPECT_EQ(root->bytes[0], 0x04);
    EXPECT_EQ(jet::Le16(root->bytes.data() + 2), 3616);
    EXPECT_EQ(jet::Le32(root->bytes.data() + 4), def.tdefPage);
  }
  ASSERT_EQ(def.longValueMaps.size(), 2u);
  EXPECT_EQ(def.longValueMaps[0].ownedPages, (jet::UsageMapRef{6, mapPage}));
  EXPECT_EQ(def.longValueMaps[1].freeSpacePages, (jet::UsageMapRef{9, mapPage}));

  // Its catalog row, and the permissions the Tables container gives a new table.
  EXPECT_EQ(db->UserTableNames(), std::vector<std::string>{"Ledger Entries"});
  const jet::TableDef& aces = db->Table("MSysACEs");
  std::vector<std::string> permissions;
  for (jet::RowCursor c = db->Scan(aces); c.Next();) {
    if (std::get<int32_t>(c.Get(aces.columns[0])) == static_cast<int32_t>(def.tdefPage)) {
      permissions.push_back(jet::ToDisplayString(c.Get(aces.columns[1])) + " " +
                            jet::ToDisplayString(c.Get(aces.columns[2])) + " " +
                            jet::ToDisplayString(c.Get(aces.columns[3])));
    }
  }
  EXPECT_EQ(permissions, std::vector<std::string>{"658b 1048319 false"});

  // Rows, with every index kept: a duplicate refused by the unique key over two columns.
  db->Begin();
  for (int i = 0; i < 300; ++i) {
    db->InsertRow(def, {jet::Null{}, "C" + std::to_string(i % 50), i % 3 == 0, Letters(100, i),
                        jet::Currency{i * 10000}, jet::Decimal::FromInteger(i, 12, 4).value(),
                        jet::Binary{1, 2, static_cast<uint8_t>(i)},
                        i % 4 == 0 ? Value(jet::Null{}) : Value("p" + std::to_string(i)),
                        jet::DateTime{44000.0 + i}, jet::Binary(5000, static_cast<uint8_t>(i))});
  }
  try {
    db->InsertRow(def, {jet::Null{}, "C7", false, jet::Null{}, jet::Null{}, jet::Null{},
                        jet::Null{}, jet::Null{}, jet::DateTime{44007.0}, jet::Null{}});
    ADD_FAILURE() << "a duplicate key was taken";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::Duplicate);
  }
  db->Commit();
  EXPECT_EQ(db->Table("Ledger Entries").lastAutoNumber, 300u);
  db.reset();
  fixtures::ExpectSoundJetFile(path);
  ExpectSchemaPrinted(path, {"Ledger Entries"});
}

TEST(JetCreateTable, WorksInAFileAccessMadeAndTablesCopyAndDropAfterwards) {
  TempFile copy(ReadFileBytes(FixturePath("testUnicodeCompV2003.mdb")));
  std::vector<uint8_t> before = ReadFileBytes(copy.path());
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    db->Begin();
    const jet::TableDef& made = db->CreateTable(
        Design("Année", {Col("Nom", ColumnType::Text, 60), Col("Texte", ColumnType::Memo)},
               {Idx("Nom", {"Nom"}, {.unique = true})}));
    for (int i = 0; i < 120; ++i) {
      db->InsertRow(made, {"Écriture " + std::to_string(i), Letters(i * 50, i)});
    }
    const jet::TableDef& copied = db->CopyTable(made, "Année copie");
    EXPECT_EQ(copied.rowCount, 120u);
    db->Commit();
    db->DropTable(db->Table("Année"));
    EXPECT_EQ(db->UserTableNames(), (std::vector<std::string>{"Table", "Année copie"}));

    // Made and rolled back inside a transaction: nothing of it stays.
    db->Begin();
    db->CreateTable(Design("Brief", {Col("X", ColumnType::Long)}));
    db->Rollback();
    EXPECT_EQ(db->FindTable("Brief"), nullptr);
  }
  fixtures::ExpectSoundJetFile(copy.path());
  EXPECT_GT(ReadFileBytes(copy.path()).size(), before.size());
}

TEST(JetCreateTable, TheLargestDefinitionJetAllowsSpansPagesAndTakesRows) {
  Folder folder;
  const std::string path = folder.Path("wide.mdb");
  jet::CreateDatabaseFile(path, "");
  // 255 columns, 100 of them Memo (two map rows each), and 32 indexes of 10 columns.
  jet::NewTable design = Design("Wide", {});
  for (int i = 0; i < 255; ++i) {
    std::string name = "Column " + std::to_string(i);
    design.columns.push_back(i < 100   ? Col(name, ColumnType::Memo)
                             : i < 200 ? Col(name, ColumnType::Text, 255)
                                       : Col(name, ColumnType::Double));
  }
  for (int k = 0; k < 32; ++k) {
    std::vector<std::string> key;
    for (int c = 0; c < 10; ++c)
      key.push_back("Column " + std::to_string(200 + (k + c * 5) % 55));
    design.indexes.push_back(Idx("Index " + std::to_string(k), key));
  }
  auto db = jet::Database::Open(path, "", OpenMode::kJournal);
  db->Begin();
  const jet::TableDef& def = db->CreateTable(design);
  EXPECT_GT(def.tdefPages.size(), 1u);
  std::set<uint32_t> mapPages;
  for (const jet::LongValueColumnMaps& lv : def.longValueMaps) {
    mapPages.insert(lv.ownedPages.page);
    EXPECT_EQ(lv.ownedPages.page, lv.freeSpacePages.page);
  }
  EXPECT_GE(mapPages.size(), 4u);
  for (int i = 0; i < 40; ++i) {
    std::vector<Value> row(255, jet::Null{});
    row[static_cast<size_t>(i % 100)] =
        Letters(static_cast<size_t>(500 + 40 * i), static_cast<size_t>(i));
    row[static_cast<size_t>(100 + i)] = Letters(200, static_cast<size_t>(i));
    for (size_t c = 200; c < 255; ++c)
      row[c] = static_cast<double>(i * 1000 + static_cast<int>(c));
    db->InsertRow(def, row);
  }
  db->Commit();
  db.reset();
  fixtures::ExpectSoundJetFile(path);
  ExpectSchemaPrinted(path, {"Wide"});
}

// A design Jet cannot hold, and what the refusal says.
struct Refusal {
  const char* what;
  jet::NewTable design;
  jet::Error::Kind kind;
  const char* message;
};

jet::NewTable ManyColumns(size_t count, ColumnType type, uint16_t size = 0) {
  jet::NewTable design = Design("Wide", {});
  for (size_t i = 0; i < count; ++i)
    design.columns.push_back(Col("C" + std::to_string(i), type, size));
  return design;
}

std::vector<Refusal> Refusals() {
  using K = jet::Error::Kind;
  jet::NewTable one = Design("T", {Col("A", ColumnType::Long), Col("B", ColumnType::Text, 10)});
  std::vector<Refusal> cases;
  auto with = [&](auto change) {
    jet::NewTable design = one;
    change(design);
    return design;
  };
  cases.push_back({"a name the catalog holds, in other case",
                   with([](jet::NewTable& s) { s.name = "ACC_master_2019_2020"; }), K::TableExists,
                   "already exists"});
  cases.push_back({"a system table's name", with([](jet::NewTable& s) { s.name = "msysobjects"; }),
                   K::TableExists, "already exists"});
  cases.push_back({"a name of 65 characters",
                   with([](jet::NewTable& s) { s.name = std::string(65, 'N'); }), K::NotSupported,
                   "not a valid name"});
  cases.push_back({"a name with a period", with([](jet::NewTable& s) { s.name = "A.B"; }),
                   K::NotSupported, "not a valid name"});
  cases.push_back({"no columns", with([](jet::NewTable& s) { s.columns.clear(); }), K::NotSupported,
                   "at least one column"});
  cases.push_back(
      {"256 columns", ManyColumns(256, ColumnType::Long), K::NotSupported, "at most 255"});
  cases.push_back({"a fixed part larger than a row", ManyColumns(240, ColumnType::Numeric),
                   K::NotSupported, "a row holds at most 4060"});
  cases.push_back({"a column name of 65 characters",
                   with([](jet::NewTable& s) { s.columns[1].name = std::string(65, 'c'); }),
                   K::NotSupported, "not a valid column name"});
  cases.push_back({"two columns of one name",
                   with([](jet::NewTable& s) { s.columns[1].name = "a"; }), K::NotSupported,
                   "have the same name"});
  cases.push_back({"Text of 256 characters",
                   with([](jet::NewTable& s) { s.columns[1].size = 256; }), K::NotSupported,
                   "Text holds 1 to 255 characters"});
  cases.push_back({"Text of no size", with([](jet::NewTable& s) { s.columns[1].size = 0; }),
                   K::NotSupported, "Text holds 1 to 255 characters"});
  cases.push_back({"a Text AutoNumber",
                   with([](jet::NewTable& s) { s.columns[1].autoNumber = true; }), K::NotSupported,
                   "only a Long Integer column can be an AutoNumber"});
  cases.push_back({"Decimal of 29 digits",
                   with([](jet::NewTable& s) { s.columns.push_back(DecimalCol("D", 29, 0)); }),
                   K::NotSupported, "precision is 1 to 28"});
  cases.push_back({"33 indexes", with([](jet::NewTable& s) {
                     for (int i = 0; i < 33; ++i)
                       s.indexes.push_back(Idx("I" + std::to_string(i), {"A"}));
                   }),
                   K::NotSupported, "at most 32"});
  cases.push_back({"two primary keys", with([](jet::NewTable& s) {
                     s.indexes.push_back(Idx("P1", {"A"}, {.unique = true, .primaryKey = true}));
                     s.indexes.push_back(Idx("P2", {"B"}, {.unique = true, .primaryKey = true}));
                   }),
                   K::NotSupported, "at most one primary key"});
  cases.push_back({"an index of 11 columns",
                   [] {
                     jet::NewTable design = ManyColumns(11, ColumnType::Long);
                     std::vector<std::string> columns;
                     for (const jet::NewColumn& c : design.columns)
                       columns.push_back(c.name);
                     design.indexes.push_back(Idx("Eleven", columns));
                     return design;
                   }(),
                   K::NotSupported, "an index has 1 to 10"});
  cases.push_back({"an index on a missing column",
                   with([](jet::NewTable& s) { s.indexes.push_back(Idx("X", {"Z"})); }),
                   K::NotSupported, "does not have"});
  cases.push_back({"two indexes of one name", with([](jet::NewTable& s) {
                     s.indexes.push_back(Idx("X", {"A"}));
                     s.indexes.push_back(Idx("x", {"B"}));
                   }),
                   K::NotSupported, "have the same name"});
  cases.push_back({"an index on an OLE column", with([](jet::NewTable& s) {
                     s.columns.push_back(Col("O", ColumnType::Ole));
                     s.indexes.push_back(Idx("X", {"O"}));
                   }),
                   K::NotSupported, "cannot be indexed"});
  return cases;
}

TEST(JetCreateTable, RefusesWhatJetCannotHoldBeforeWritingAnything) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  std::vector<uint8_t> before = ReadFileBytes(copy.path());
  auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
  // Inside a transaction a refused statement is not undone: what it wrote would stay.
  db->Begin();
  for (const Refusal& refusal : Refusals()) {
    SCOPED_TRACE(refusal.what);
    try {
      db->CreateTable(refusal.design);
      ADD_FAILURE() << "created";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.kind(), refusal.kind) << e.what();
      EXPECT_NE(std::string(e.what()).find(refusal.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(db->file().dirtyCount(), 0u);
  }
  db->Commit();
  EXPECT_EQ(db->UserTableNames().size(), 10u);
  EXPECT_EQ(ReadFileBytes(copy.path()), before);

  // Nothing was left half-made: the same name is free for a table Jet can hold, made while
  // users' index entries may not change (creating one changes only the catalog's).
  db->CreateTable(Design("T", {Col("A", ColumnType::Long), Col("B", ColumnType::Text, 10)},
                         {Idx("PrimaryKey", {"A"}, {.unique = true, .primaryKey = true})}));
  db.reset();
  fixtures::ExpectSoundJetFile(copy.path());
}

}  // namespace
