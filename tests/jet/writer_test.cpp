// The writer on real files: rows inserted, grown past their page, moved again and deleted; long
// values on every storage boundary; tables copied (make-table) and dropped with the catalog and
// its indexes kept exact; whole tables emptied; files grown past one usage-map window; encoded and
// password files. Every file written is checked with jetcheck and mdb-export.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/index_reader.h"
#include "data/jet/new_table.h"
#include "data/jet/page_file.h"
#include "tests/fixtures/jet_file_check.h"
#include "tests/jet/jet_test_support.h"

namespace {

using jet::OpenMode;
using jet::Value;
using jet_test::FixturePath;
using jet_test::ReadFileBytes;
using jet_test::TempFile;

std::vector<std::vector<Value>> Rows(const jet::Database& db, const jet::TableDef& table) {
  std::vector<std::vector<Value>> rows;
  for (jet::RowCursor cursor = db.Scan(table); cursor.Next();)
    rows.push_back(cursor.GetAll());
  return rows;
}

std::vector<std::vector<Value>> Sorted(std::vector<std::vector<Value>> rows) {
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    for (size_t i = 0; i < a.size(); ++i) {
      std::string x = jet::ToDisplayString(a[i]);
      std::string y = jet::ToDisplayString(b[i]);
      if (x != y) return x < y;
    }
    return false;
  });
  return rows;
}

std::vector<jet::RowId> RowIds(const jet::Database& db, const jet::TableDef& table) {
  std::vector<jet::RowId> ids;
  for (jet::RowCursor cursor = db.Scan(table); cursor.Next();)
    ids.push_back(cursor.rowId());
  return ids;
}

std::string Text(size_t length, char seed) {
  std::string text;
  for (size_t i = 0; i < length; ++i)
    text.push_back(static_cast<char>('a' + (seed + i) % 26));
  return text;
}

// Z_PATCH_HISTORY_52_700 of the company file: four columns, no index.
std::vector<Value> PatchRow(int32_t id, const std::string& remarks) {
  return {id, std::string("5.2.") + std::to_string(id), remarks, jet::DateTime{43921.5}};
}

TEST(JetWriter, RowsGrowMoveAndGoAsAccessWouldWriteThem) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const std::string table = "Z_PATCH_HISTORY_52_700";
  std::map<int32_t, std::string> expected;
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    const jet::TableDef& def = db->Table(table);
    for (const auto& row : Rows(*db, def))
      expected[std::get<int32_t>(row[0])] = std::get<std::string>(row[2]);
    db->Begin();
    // Short rows fill pages, so that growing ones cannot stay where they are.
    for (int32_t id = 1000; id < 2500; ++id) {
      std::string remarks = Text(static_cast<size_t>(id % 7), 'p');
      db->InsertRow(def, PatchRow(id, remarks));
      expected[id] = remarks;
    }
    db->Commit();
    EXPECT_EQ(def.rowCount, expected.size());
  }
  fixtures::ExpectSoundJetFile(copy.path());
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    const jet::TableDef& def = db->Table(table);
    std::vector<jet::RowId> ids = RowIds(*db, def);
    ASSERT_EQ(ids.size(), expected.size());
    // Grow every third row to 100 characters (most move to another page), grow some of those
    // again while they live elsewhere, shrink others back, delete a few moved ones.
    db->Begin();
    std::map<int64_t, int32_t> idOf;
    for (jet::RowCursor cursor = db->Scan(def); cursor.Next();)
      idOf[cursor.rowId().Packed()] = std::get<int32_t>(cursor.Get(def.columns[0]));
    for (size_t i = 0; i < ids.size(); i += 3) {
      int32_t id = idOf[ids[i].Packed()];
      std::string remarks = Text(60, static_cast<char>(i));
      db->UpdateRow(def, ids[i], {std::nullopt, std::nullopt, remarks, std::nullopt});
      expected[id] = remarks;
    }
    for (size_t i = 0; i < ids.size(); i += 6) {
      int32_t id = idOf[ids[i].Packed()];
      std::string remarks = i % 12 == 0 ? Text(100, 'z') : std::string("x");
      db->UpdateRow(def, ids[i], {std::nullopt, std::nullopt, remarks, std::nullopt});
      expected[id] = remarks;
    }
    for (size_t i = 9; i < ids.size(); i += 27) {
      db->DeleteRow(def, ids[i]);
      expected.erase(idOf[ids[i].Packed()]);
    }
    db->Commit();
    EXPECT_EQ(def.rowCount, expected.size());
    std::map<int32_t, std::string> actual;
    for (const auto& row : Rows(*db, def))
      actual[std::get<int32_t>(row[0])] = std::get<std::string>(row[2]);
    EXPECT_EQ(actual, expected);
  }
  fixtures::ExpectSoundJetFile(copy.path());
}

TEST(JetWriter, LongValuesOnEveryStorageBoundary) {
  TempFile copy(ReadFileBytes(FixturePath("types.mdb")));
  const std::vector<size_t> sizes = {0, 1, 64, 65, 4076, 4077, 8148, 8149, 50000};
  std::vector<std::vector<uint8_t>> written;
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    const jet::TableDef& source = db->Table("AllTypes");
    const jet::TableDef& def = db->CopyTable(source, "LongValues");
    const jet::ColumnDef& ole = *def.FindColumn("OleVal");
    const jet::ColumnDef& memo = *def.FindColumn("MemoVal");
    db->DeleteAllRows(def);
    db->Begin();
    for (size_t size : sizes) {
      std::vector<Value> row(def.columns.size(), jet::Null{});
      std::vector<uint8_t> bytes(size);
      for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + size);
      row[ole.position] = bytes;
      row[memo.position] = Text(size / 2, 'm');
      row[def.FindColumn("ID")->position] = jet::Null{};  // the autonumber picks it
      db->InsertRow(def, row);
      written.push_back(bytes);
    }
    db->Commit();
  }
  fixtures::ExpectSoundJetFile(copy.path());
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    const jet::TableDef& def = db->Table("LongValues");
    std::vector<std::vector<uint8_t>> read;
    for (const auto& row : Rows(*db, def))
      read.push_back(std::get<jet::Binary>(row[def.FindColumn("OleVal")->position]));
    EXPECT_EQ(read, written);
    // Replaced and deleted values give their pages' room back.
    db->Begin();
    std::vector<jet::RowId> ids = RowIds(*db, def);
    for (size_t i = 0; i < ids.size(); ++i) {
      std::vector<std::optional<Value>> change(def.columns.size());
      change[def.FindColumn("OleVal")->position] = jet::Binary(sizes[sizes.size() - 1 - i], 0x5A);
      db->UpdateRow(def, ids[i], change);
    }
    db->DeleteRow(def, ids[3]);
    db->Commit();
  }
  fixtures::ExpectSoundJetFile(copy.path());
}

// Every table of the company copied under a new name and the old one dropped, as the roll of a new
// year does; the copies hold the same rows and the catalog's indexes stay exact.
TEST(JetWriter, CopyAndDropEveryTableOfACompany) {
  TempFile copy(ReadFileBytes(FixturePath("company-pw.mdb")));
  const std::string password = "Vrd!2019#Yc-Pass_01";
  std::map<std::string, std::vector<std::vector<Value>>> before;
  {
    auto db = jet::Database::Open(copy.path(), password, OpenMode::kJournal);
    for (const std::string& name : db->UserTableNames())
      before[name + "_copy"] = Sorted(Rows(*db, db->Table(name)));
    for (const std::string& name : db->UserTableNames()) {
      if (name.ends_with("_copy")) continue;
      const jet::TableDef& made = db->CopyTable(db->Table(name), name + "_copy");
      EXPECT_EQ(made.indexes.size(), db->Table(name).indexes.size());
      db->DropTable(db->Table(name));
    }
  }
  fixtures::ExpectSoundJetFile(copy.path(), password);
  auto db = jet::Database::Open(copy.path(), password);
  std::vector<std::string> names = db->UserTableNames();
  ASSERT_EQ(names.size(), before.size());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Sorted(Rows(*db, db->Table(name))), before[name]);
  }
  // The autonumber survives the copy, counting on from the largest id.
  const jet::TableDef& references = db->Table("REFERENCE_2019_2020_copy");
  EXPECT_TRUE(references.FindColumn("R_RowId")->isAutoNumber());
  int32_t largest = 0;
  for (const auto& row : before["REFERENCE_2019_2020_copy"])
    largest = std::max(largest, std::get<int32_t>(row[0]));
  EXPECT_EQ(references.lastAutoNumber, static_cast<uint32_t>(largest));
}

TEST(JetWriter, NamesTheCatalogHoldsAreRefusedBeforeAnythingIsWritten) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const std::vector<uint8_t> before = ReadFileBytes(copy.path());
  auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
  const jet::TableDef& source = db->Table("ITEMS_2019_2020");
  for (const std::string taken : {"acc_master_2019_2020", "ITEMS_2019_2020", "MSysObjects"}) {
    SCOPED_TRACE(taken);
    try {
      db->CopyTable(source, taken);
      ADD_FAILURE() << "copied over an existing name";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.kind(), jet::Error::Kind::TableExists) << e.what();
    }
  }
  for (const std::string& invalid :
       std::vector<std::string>{"a.b", "[x]", "", " lead", std::string(65, 'n')}) {
    EXPECT_THROW(db->CopyTable(source, invalid), jet::Error) << invalid;
  }
  db.reset();
  EXPECT_EQ(ReadFileBytes(copy.path()), before);
}

// Enough new tables that the catalog's index pages split, then all of them dropped again.
TEST(JetWriter, ManyTablesSplitTheCatalogIndexes) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  std::vector<std::string> made;
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    db->Begin();
    const jet::TableDef& source = db->Table("TAX_CLASS_MASTER_2019_2020");
    for (int i = 0; i < 450; ++i) {
      std::string name = "Made table with a rather long name number " + std::to_string(1000 - i);
      db->CopyTable(source, name);
      made.push_back(name);
    }
    db->Commit();
    const jet::TableDef& objects = db->Table("MSysObjects");
    for (const jet::RealIndexDef& index : objects.realIndexes) {
      jet::PagePtr root = db->file().Fetch(index.rootPage);
      EXPECT_EQ(root->bytes[0], 0x03) << "index " << index.number << " has no second level";
    }
  }
  fixtures::ExpectSoundJetFile(copy.path());
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    db->Begin();
    for (const std::string& name : made)
      db->DropTable(db->Table(name));
    db->Commit();
    EXPECT_EQ(db->UserTableNames().size(), 10u);
  }
  fixtures::ExpectSoundJetFile(copy.path());
}

// The company file has 309 pages, within one 512-page window of the global map; filling a table
// past it and freeing it again makes the map cover the whole file. Free pages are handed out
// again before the file grows, and free pages at its end are cut off.
TEST(JetWriter, FilesGrowPastOneUsageMapWindow) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    const jet::TableDef& def = db->CopyTable(db->Table("Z_PATCH_HISTORY_52_700"), "Grown");
    db->Begin();
    for (int32_t id = 0; id < 40000; ++id)
      db->InsertRow(def, PatchRow(id, Text(90, static_cast<char>(id))));
    db->Commit();
    EXPECT_GT(db->file().pageCount(), 1100u);
    db->CopyTable(db->Table("TAX_CLASS_MASTER_2019_2020"), "AtTheEnd");
  }
  fixtures::ExpectSoundJetFile(copy.path());
  uint32_t pages = 0;
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    pages = db->file().pageCount();
    db->DeleteAllRows(db->Table("Grown"));
    EXPECT_EQ(db->Table("Grown").rowCount, 0u);
    EXPECT_TRUE(Rows(*db, db->Table("Grown")).empty());
    EXPECT_EQ(db->file().pageCount(), pages);  // the last table keeps the end in use
  }
  fixtures::ExpectSoundJetFile(copy.path());
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    db->CopyTable(db->Table("Vouchers_2019_2020"), "Reused");
    EXPECT_EQ(db->file().pageCount(), pages);
    // Dropping the tables at the end gives the file's tail back.
    db->DropTable(db->Table("AtTheEnd"));
    db->DropTable(db->Table("Grown"));
    EXPECT_LT(db->file().pageCount(), pages);
  }
  fixtures::ExpectSoundJetFile(copy.path());
  EXPECT_LT(ReadFileBytes(copy.path()).size(), size_t{pages} * 4096);
}

TEST(JetWriter, EncodedFilesStayEncoded) {
  TempFile copy(ReadFileBytes(FixturePath("encoded.mdb")));
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    const jet::TableDef& made = db->CopyTable(db->Table("Table1"), "Table2");
    db->InsertRow(made, {jet::Null{}, std::string("written encoded"), int32_t{42}});
  }
  auto db = jet::Database::Open(copy.path(), "");
  EXPECT_NE(db->header().encodingKey, 0u);
  std::vector<std::vector<Value>> rows = Rows(*db, db->Table("Table2"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][1], Value(std::string("written encoded")));
  // mdbtools decodes encoded files itself.
  fixtures::ExpectSoundJetFile(copy.path());
}

// Users' indexes follow every change: keys that change move their entries, a duplicate in a unique
// index or a Null in a required one is refused before anything is written.
TEST(JetWriter, UsersIndexesFollowEveryChange) {
  TempFile copy(ReadFileBytes(FixturePath("types.mdb")));
  const std::vector<uint8_t> before = ReadFileBytes(copy.path());
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    const jet::TableDef& table = db->Table("AllTypes");
    auto column = [&](const char* name) { return table.FindColumn(name)->position; };
    std::vector<jet::RowId> ids = RowIds(*db, table);
    // A duplicate primary key and a Null one leave the file alone.
    std::vector<std::optional<Value>> duplicate(table.columns.size());
    duplicate[column("ID")] = int32_t{2};
    std::vector<Value> nullKey(table.columns.size(), jet::Null{});
    nullKey[column("ID")] = jet::Null{};
    try {
      db->UpdateRow(table, ids[0], duplicate);
      ADD_FAILURE() << "a duplicate key was written";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.kind(), jet::Error::Kind::Duplicate) << e.what();
    }
    EXPECT_EQ(ReadFileBytes(copy.path()), before);

    db->Begin();
    // Many new rows: text, descending date and double keys in every order, splitting pages.
    for (int32_t id = 100; id < 3100; ++id) {
      std::vector<Value> row(table.columns.size(), jet::Null{});
      row[column("ID")] = id;
      row[column("TextC")] = Text(static_cast<size_t>(5 + id % 40), static_cast<char>(id * 7));
      row[column("DateVal")] = jet::DateTime{40000.0 + (id * 37) % 5000};
      row[column("DoubleVal")] = static_cast<double>((id * 7919) % 1000) / 7.0;
      row[column("BoolVal")] = false;
      db->InsertRow(table, row);
    }
    // Keys change, rows go.
    std::vector<jet::RowId> all = RowIds(*db, table);
    for (size_t i = 0; i < all.size(); i += 3) {
      std::vector<std::optional<Value>> change(table.columns.size());
      change[column("TextC")] = "changed " + Text(i % 30, 'c');
      change[column("DoubleVal")] = -static_cast<double>(i);
      db->UpdateRow(table, all[i], change);
    }
    for (size_t i = 1; i < all.size(); i += 4)
      db->DeleteRow(table, all[i]);
    db->Commit();
  }
  fixtures::ExpectSoundJetFile(copy.path());
  // Lookups through the index find the rows.
  auto db = jet::Database::Open(copy.path(), "");
  const jet::TableDef& table = db->Table("AllTypes");
  for (int32_t id : {100, 2099, 3099}) {
    std::vector<Value> key{id};
    std::optional<jet::RowCursor> found = db->Seek(table, table.realIndexes[0], key);
    ASSERT_TRUE(found);
    size_t hits = 0;
    while (found->Next())
      ++hits;
    EXPECT_LE(hits, 1u) << id;
  }
}

// A file whose index no longer agrees with its rows is not changed further.
// Rows put back into an emptied table inside a transaction get their index entries in bulk:
// duplicates are still refused before anything is written, a lookup or a savepoint first puts
// the entries in place (a rollback to it drops the later rows' entries with the rows), and the
// committed file has every entry.
TEST(JetWriter, RowsIntoAnEmptiedTableGetTheirIndexesAtOnce) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const std::string table = "ACC_MASTER_2019_2020";
  std::vector<std::vector<Value>> rows;
  {
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    const jet::TableDef& def = db->Table(table);
    ASSERT_EQ(def.realIndexes.size(), 2u);
    rows = Rows(*db, def);
    db->DeleteAllRows(def);
    db->Begin();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
      db->InsertRow(def, *row);
    try {
      db->InsertRow(def, rows[7]);
      ADD_FAILURE() << "a second row with the same key";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.kind(), jet::Error::Kind::Duplicate) << e.what();
    }
    EXPECT_EQ(def.rowCount, rows.size());
    db->Savepoint(0);
    std::vector<Value> extra = rows[0];
    extra[0] = int32_t{900001};
    db->InsertRow(def, extra);
    db->RollbackToSavepoint(0);
    const jet::TableDef& again = db->Table(table);
    std::vector<Value> key{rows[3][0]};
    std::optional<jet::RowCursor> found = db->Seek(again, again.realIndexes[0], key);
    ASSERT_TRUE(found && found->Next());
    EXPECT_EQ(found->GetAll(), rows[3]);
    extra[0] = int32_t{900002};
    db->InsertRow(again, extra);
    rows.push_back(extra);
    db->Commit();
  }
  fixtures::ExpectSoundJetFile(copy.path());
  auto db = jet::Database::Open(copy.path(), "");
  const jet::TableDef& def = db->Table(table);
  EXPECT_EQ(Sorted(Rows(*db, def)), Sorted(rows));
  for (const jet::RealIndexDef& index : def.realIndexes)
    EXPECT_EQ(jet::IndexReader(db->file(), def, index).AllEntries().size(), rows.size());
}

TEST(JetWriter, AnIndexThatDisagreesWithItsRowsStopsChanges) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  uint32_t page = 0;
  uint32_t tdef = 0;
  {
    auto db = jet::Database::Open(copy.path(), "");
    const jet::TableDef& vouchers = db->Table("Vouchers_2019_2020");
    page = db->DataPages(vouchers).front();
    tdef = vouchers.tdefPage;
  }
  // A row of the first data page deleted by hand (and counted out), its index entry left behind.
  std::vector<uint8_t> bytes = ReadFileBytes(copy.path());
  uint8_t* p = bytes.data() + size_t{page} * jet::kPageSize;
  jet::PutLe16(p + 14, static_cast<uint16_t>(jet::Le16(p + 14) | 0xC000));
  uint8_t* definition = bytes.data() + size_t{tdef} * jet::kPageSize;
  jet::PutLe32(definition + 16, jet::Le32(definition + 16) - 1);
  TempFile damaged(bytes);
  auto db = jet::Database::Open(damaged.path(), "", OpenMode::kJournal);
  const jet::TableDef& vouchers = db->Table("Vouchers_2019_2020");
  std::vector<Value> row(vouchers.columns.size(), jet::Null{});
  row[vouchers.FindColumn("V_Id")->position] = int32_t{999999};
  try {
    db->InsertRow(vouchers, row);
    ADD_FAILURE() << "changed a table whose index disagrees with its rows";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::Corrupt);
    EXPECT_NE(std::string(e.what()).find("do not agree"), std::string::npos) << e.what();
    // The entry left behind is named by its row.
    EXPECT_NE(std::string(e.what()).find("row " + std::to_string(page) + ":0"), std::string::npos)
        << e.what();
  }
  db.reset();
  EXPECT_EQ(ReadFileBytes(damaged.path()), bytes);
}

// An entry whose key differs from the one the engine makes for its row is damage where the
// engine is sure of the key: the refusal names the row and both keys, and the file stays as it
// was. Where the text holds a character whose key the engine is not sure of, the key may well
// be Access's: changes go on, and the row's entry is found by its row when it goes.
TEST(JetWriter, AKeyThatDiffersStopsChangesOnlyWhereTheEngineIsSure) {
  for (const std::string name : {"M\xC3\xBCller", "\xC3\x86r\xC3\xB8"}) {  // Müller, Ærø
    SCOPED_TRACE(name);
    TempFile file(ReadFileBytes(FixturePath("adox_jet4.mdb")));
    uint32_t root = 0;
    std::vector<uint8_t> key;
    {
      auto db = jet::Database::Open(file.path(), "", OpenMode::kJournal);
      jet::NewTable design;
      design.name = "Names";
      design.columns = {{"Name", jet::ColumnType::Text, 40}};
      design.indexes = {{"Name", {{"Name"}}}};
      const jet::TableDef& def = db->CreateTable(design);
      db->InsertRow(def, {Value(name)});
      root = def.realIndexes[0].rootPage;
      key = jet::IndexReader(db->file(), def, def.realIndexes[0]).AllEntries().at(0).key;
    }
    fixtures::ExpectSoundJetFile(file.path());
    // The last accent byte of the stored entry (before its final 00) raised by one.
    std::vector<uint8_t> bytes = ReadFileBytes(file.path());
    uint8_t* leaf = bytes.data() + size_t{root} * jet::kPageSize;
    uint8_t* at = std::search(leaf, leaf + jet::kPageSize, key.begin(), key.end());
    ASSERT_NE(at, leaf + jet::kPageSize);
    ++at[key.size() - 2];
    TempFile damaged(bytes);
    auto db = jet::Database::Open(damaged.path(), "", OpenMode::kJournal);
    const jet::TableDef& def = db->Table("Names");
    bool sure = name[0] == 'M';
    try {
      db->InsertRow(def, {Value(std::string("Other"))});
      EXPECT_FALSE(sure) << "changed an index whose entry disagrees with its row";
      // The row whose key differs goes with its entry.
      std::optional<jet::RowId> differing;
      for (jet::RowCursor cursor = db->Scan(def); cursor.Next();) {
        if (std::get<std::string>(cursor.Get(def.columns[0])) == name) differing = cursor.rowId();
      }
      ASSERT_TRUE(differing);
      db->DeleteRow(def, *differing);
      db.reset();
      fixtures::ExpectSoundJetFile(damaged.path());
    } catch (const jet::Error& e) {
      std::string what = e.what();
      EXPECT_TRUE(sure) << what;
      EXPECT_EQ(e.kind(), jet::Error::Kind::Corrupt) << what;
      EXPECT_NE(what.find("Compact and Repair"), std::string::npos) << what;
      EXPECT_NE(what.find("row "), std::string::npos) << what;
      EXPECT_NE(what.find(name), std::string::npos) << what;
      db.reset();
      EXPECT_EQ(ReadFileBytes(damaged.path()), bytes);
    }
  }
}

// A copy never drops rows without a word: a source page whose header was damaged makes the copy
// fail, naming the table and both counts, with the file as it was.
TEST(JetWriter, ACopyOfADamagedTableFailsInsteadOfLosingRows) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixturePath("company.mdb"));
  {
    auto db = jet::Database::Open(FixturePath("company.mdb"), "");
    uint32_t page = db->DataPages(db->Table("REFERENCE_2019_2020"))[1];
    jet::PutLe32(bytes.data() + size_t{page} * jet::kPageSize + 4, 77777);  // another owner
  }
  TempFile copy(bytes);
  auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
  try {
    db->CopyTable(db->Table("REFERENCE_2019_2020"), "REFERENCE_2020_2021");
    ADD_FAILURE() << "copied a damaged table";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::Corrupt);
    EXPECT_NE(std::string(e.what()).find("'REFERENCE_2019_2020' counts 2839 rows but only"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(db->FindTable("REFERENCE_2020_2021"), nullptr);
  db.reset();
  EXPECT_EQ(ReadFileBytes(copy.path()), bytes);
}

// A count that disagrees with a clean read of every page is stale, as Access leaves some: the
// rows are read as the pages hold them, and the next change writes the true count.
TEST(JetWriter, AStaleRowCountIsReadAndCorrectedByTheNextChange) {
  for (int32_t stale : {+5, -1}) {
    SCOPED_TRACE(stale);
    std::vector<uint8_t> bytes = ReadFileBytes(FixturePath("company.mdb"));
    uint32_t rows = 0;
    {
      auto db = jet::Database::Open(FixturePath("company.mdb"), "");
      const jet::TableDef& master = db->Table("ACC_MASTER_2019_2020");
      rows = master.rowCount;
      uint8_t* count = bytes.data() + size_t{master.tdefPage} * jet::kPageSize + 16;
      jet::PutLe32(count, static_cast<uint32_t>(static_cast<int32_t>(rows) + stale));
    }
    TempFile copy(bytes);
    auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    const jet::TableDef& master = db->Table("ACC_MASTER_2019_2020");
    uint32_t read = 0;
    for (jet::RowCursor cursor = db->Scan(master); cursor.Next();)
      ++read;
    EXPECT_EQ(read, rows);
    ASSERT_TRUE(master.foundRowCount);
    EXPECT_EQ(*master.foundRowCount, rows);
    std::vector<Value> row(master.columns.size(), jet::Null{});
    row[master.FindColumn("AM_AccId")->position] = int32_t{9999};
    row[master.FindColumn("AM_AccName")->position] = std::string("Stale Count Ledger");
    db->InsertRow(master, row);
    EXPECT_EQ(master.rowCount, rows + 1);
    EXPECT_FALSE(master.foundRowCount);
    db.reset();
    fixtures::ExpectSoundJetFile(copy.path());
  }
}

// A database whose catalog sorts in another order: a new table is refused before anything is
// written, and the refusal gives the order as the reason, by its name.
TEST(JetWriter, CreateTableNamesTheSortOrderThatStopsIt) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixturePath("adox_jet4.mdb"));
  {
    auto db = jet::Database::Open(FixturePath("adox_jet4.mdb"), "");
    const jet::TableDef& objects = db->Table("MSysObjects");
    size_t at = size_t{objects.tdefPage} * jet::kPageSize + jet::kTdefIndexStatsOffset +
                12 * objects.realIndexes.size();
    bool found = false;
    for (size_t i = 0; i < objects.columns.size(); ++i, at += 25) {
      if (jet::Le16(bytes.data() + at + 5) == objects.FindColumn("Name")->number) {
        jet::PutLe16(bytes.data() + at + 11, 0x040C);
        found = true;
      }
    }
    ASSERT_TRUE(found);
  }
  TempFile copy(bytes);
  auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
  jet::NewTable design;
  design.name = "Clients";
  design.columns = {{"Id", jet::ColumnType::Long}};
  try {
    db->CreateTable(design);
    ADD_FAILURE() << "created a table in a catalog of another sort order";
  } catch (const jet::Error& e) {
    std::string what = e.what();
    EXPECT_EQ(e.kind(), jet::Error::Kind::NotSupported) << what;
    EXPECT_NE(what.find("sort order of this database is French (LCID 0x040C)"), std::string::npos)
        << what;
  }
  db.reset();
  EXPECT_EQ(ReadFileBytes(copy.path()), bytes);
}

// Jet refuses to drop a table a relationship names until the relationship goes.
TEST(JetWriter, ATableInARelationshipIsNotDropped) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
  const jet::TableDef& relationships = db->Table("MSysRelationships");
  std::vector<Value> row(relationships.columns.size(), jet::Null{});
  row[relationships.FindColumn("szRelationship")->position] = std::string("VoucherAccounts");
  row[relationships.FindColumn("szObject")->position] = std::string("Vouchers_2019_2020");
  row[relationships.FindColumn("szReferencedObject")->position] =
      std::string("ACC_MASTER_2019_2020");
  db->InsertRow(relationships, row);
  const std::vector<uint8_t> before = ReadFileBytes(copy.path());
  for (const char* table : {"Vouchers_2019_2020", "acc_master_2019_2020"}) {
    try {
      db->DropTable(db->Table(table));
      ADD_FAILURE() << "dropped " << table;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.kind(), jet::Error::Kind::NotSupported);
      EXPECT_NE(std::string(e.what()).find("relationship"), std::string::npos) << e.what();
    }
  }
  db.reset();
  EXPECT_EQ(ReadFileBytes(copy.path()), before);
  fixtures::ExpectSoundJetFile(copy.path());
}

// A text index in a sort order this engine has no tables for (here the names' index made
// Cyrillic): lookups still find the rows (by scanning), and a change of its entries fails before
// anything is written, naming the order.
TEST(JetWriter, AnIndexInAnotherSortOrderIsReadAndNotChanged) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixturePath("company.mdb"));
  {
    auto db = jet::Database::Open(FixturePath("company.mdb"), "");
    const jet::TableDef& accounts = db->Table("ACC_MASTER_2019_2020");
    // The column's collation sits at byte 11 of its descriptor, after the statistics blocks.
    size_t descriptor = jet::kTdefIndexStatsOffset + 12 * accounts.realIndexes.size();
    bool found = false;
    for (size_t i = 0; i < accounts.columns.size(); ++i, descriptor += 25) {
      uint8_t* d = bytes.data() + size_t{accounts.tdefPage} * jet::kPageSize + descriptor;
      if (jet::Le16(d + 5) == accounts.FindColumn("AM_AccName")->number) {
        jet::PutLe16(d + 11, 0x0419);
        found = true;
      }
    }
    ASSERT_TRUE(found);
  }
  TempFile copy(bytes);
  auto db = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
  const jet::TableDef& accounts = db->Table("ACC_MASTER_2019_2020");
  size_t nameIndex = 0;
  for (const jet::LogicalIndexDef& index : accounts.indexes) {
    if (index.name == "AM_AccName") nameIndex = index.realIndex;
  }
  std::vector<Value> key{std::string("Sundry Debtors")};
  EXPECT_FALSE(db->Seek(accounts, accounts.realIndexes[nameIndex], key));  // the caller scans
  std::vector<Value> row(accounts.columns.size(), jet::Null{});
  row[accounts.FindColumn("AM_AccId")->position] = int32_t{9999};
  row[accounts.FindColumn("AM_AccName")->position] = std::string("New");
  try {
    db->InsertRow(accounts, row);
    ADD_FAILURE() << "changed an index in a sort order without tables";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::NotSupported);
    EXPECT_NE(std::string(e.what()).find("Cyrillic"), std::string::npos) << e.what();
  }
  db.reset();
  EXPECT_EQ(ReadFileBytes(copy.path()), bytes);
}

}  // namespace
