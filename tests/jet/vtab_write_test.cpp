// Writing through the virtual tables: values keep exactly what the file stores when a statement
// does not set them (money, decimals, GUIDs, long values never pass through REAL or TEXT), values
// given are converted as Jet converts them, and Jet's errors stop a statement with the file as it
// was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/vtab.h"
#include "tests/fixtures/jet_file_check.h"
#include "tests/jet/jet_test_support.h"

namespace {

using jet::OpenMode;
using jet_test::FixturePath;
using jet_test::ReadFileBytes;
using jet_test::TempFile;

struct CloseSqlite {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

class VtabWrite : public ::testing::Test {
 protected:
  // types.mdb's AllTypes, copied without its indexes so that every statement may change rows.
  void SetUp() override {
    {
      auto db = jet::Database::Open(file_.path(), "", OpenMode::kJournal);
      db->CopyTable(db->Table("AllTypes"), "Copied");
    }
    Connect();
  }
  // Whatever a test wrote, the file is one that Jet's readers accept.
  void TearDown() override {
    sql_.reset();
    database_.reset();
    fixtures::ExpectSoundJetFile(file_.path());
  }
  void Connect() {
    sql_.reset();
    database_ = jet::Database::Open(file_.path(), "", OpenMode::kJournal);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    sql_.reset(raw);
    tables_ = &jet::AttachVirtualTables(sql_.get(), *database_);
  }
  // SQLite's result code; the engine's error kind when the engine refused.
  int Exec(const std::string& statement, std::optional<jet::Error>* engineError = nullptr) {
    int rc = sqlite3_exec(sql_.get(), statement.c_str(), nullptr, nullptr, nullptr);
    std::optional<jet::Error> error = tables_->TakeError();
    if (engineError) *engineError = error;
    return rc;
  }
  // Every row's stored bytes for the columns other than `except`, by row id.
  std::map<int64_t, std::vector<std::string>> StoredBytes(const std::string& except) {
    const jet::TableDef& def = database_->Table("Copied");
    std::map<int64_t, std::vector<std::string>> rows;
    for (jet::RowCursor cursor = database_->Scan(def); cursor.Next();) {
      std::vector<std::string> columns;
      for (const jet::ColumnDef& c : def.columns) {
        if (c.name == except) continue;
        columns.push_back(jet::ToDisplayString(cursor.Get(c)));
      }
      rows[cursor.rowId().Packed()] = columns;
    }
    return rows;
  }

  TempFile file_{ReadFileBytes(FixturePath("types.mdb"))};
  std::unique_ptr<jet::Database> database_;
  std::unique_ptr<sqlite3, CloseSqlite> sql_;
  jet::AttachedTables* tables_ = nullptr;
};

TEST_F(VtabWrite, ColumnsAStatementDoesNotSetKeepTheirStoredValues) {
  auto before = StoredBytes("IntVal");
  ASSERT_EQ(Exec("UPDATE Copied SET IntVal = 7"), SQLITE_OK);
  EXPECT_EQ(StoredBytes("IntVal"), before);
  // Moving rows (a long text grows them past their page) keeps them too.
  before = StoredBytes("TextU");
  ASSERT_EQ(Exec("UPDATE Copied SET TextU = printf('%.50c', 'w')"), SQLITE_OK);
  EXPECT_EQ(StoredBytes("TextU"), before);
  Connect();
  EXPECT_EQ(StoredBytes("TextU"), before);
}

TEST_F(VtabWrite, ValuesAreConvertedAsJetConvertsThem) {
  ASSERT_EQ(Exec("DELETE FROM Copied"), SQLITE_OK);
  ASSERT_EQ(Exec("INSERT INTO Copied (ID, ByteVal, IntVal, LongVal, MoneyVal, NumericVal, "
                 "DoubleVal, BoolVal, GuidVal, TextC) VALUES (NULL, 254.6, -3, '12', 1.23455, "
                 "'-1234.5', 2, 'True', '{1234ABCE-0101-4001-8001-A1B2C3D4E5F1}', 123)"),
            SQLITE_OK);
  const jet::TableDef& def = database_->Table("Copied");
  jet::RowCursor cursor = database_->Scan(def);
  ASSERT_TRUE(cursor.Next());
  auto get = [&](const char* name) { return cursor.Get(*def.FindColumn(name)); };
  EXPECT_EQ(get("ID"), jet::Value(int32_t{21}));  // the autonumber counts on from the copy's 20
  EXPECT_EQ(get("ByteVal"), jet::Value(uint8_t{255}));
  EXPECT_EQ(get("LongVal"), jet::Value(int32_t{12}));
  EXPECT_EQ(std::get<jet::Currency>(get("MoneyVal")).ToString(), "1.2346");
  EXPECT_EQ(std::get<jet::Decimal>(get("NumericVal")).ToString(), "-1234");  // scale 0, to even
  EXPECT_EQ(get("BoolVal"), jet::Value(true));
  EXPECT_EQ(std::get<jet::Guid>(get("GuidVal")).ToString(),
            "{1234ABCE-0101-4001-8001-A1B2C3D4E5F1}");
  EXPECT_EQ(get("TextC"), jet::Value(std::string("123")));
}

TEST_F(VtabWrite, TheDoubleACurrencyReadsAsIsWrittenBackAsThatAmount) {
  // A Currency value reaches SQLite as its nearest double; written back, that double is the same
  // amount wherever no other amount of four decimals has the same nearest double (below 2^39).
  // From 2.7e11 on, the double times 10,000 can round to a neighbour of the amount.
  ASSERT_EQ(Exec("DELETE FROM Copied"), SQLITE_OK);
  ASSERT_EQ(Exec("INSERT INTO Copied (ID) VALUES (1)"), SQLITE_OK);
  sqlite3_stmt* update = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(sql_.get(), "UPDATE Copied SET MoneyVal = ?", -1, &update, nullptr),
            SQLITE_OK);
  const jet::TableDef& def = database_->Table("Copied");
  for (const int64_t scaled : {int64_t{1}, int64_t{-3000}, int64_t{2999994019254451},
                               int64_t{3889566765246141}, int64_t{-5497558138879999}}) {
    SCOPED_TRACE(scaled);
    sqlite3_bind_double(update, 1, jet::Currency{scaled}.ToDouble());
    ASSERT_EQ(sqlite3_step(update), SQLITE_DONE);
    sqlite3_reset(update);
    jet::RowCursor cursor = database_->Scan(def);
    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(cursor.Get(*def.FindColumn("MoneyVal")), jet::Value(jet::Currency{scaled}));
  }
  sqlite3_finalize(update);
}

TEST_F(VtabWrite, JetsErrorsStopAStatementWithTheFileAsItWas) {
  database_.reset();
  sql_.reset();
  const std::vector<uint8_t> before = ReadFileBytes(file_.path());
  Connect();
  struct Case {
    const char* statement;
    jet::Error::Kind kind;
  };
  const Case cases[] = {
      {"UPDATE Copied SET TextC = printf('%.51c', 'x') WHERE ID = 12", jet::Error::Kind::TooLong},
      {"UPDATE Copied SET ByteVal = 256", jet::Error::Kind::OutOfRange},
      {"UPDATE Copied SET IntVal = 40000", jet::Error::Kind::OutOfRange},
      {"UPDATE Copied SET MoneyVal = 1e16", jet::Error::Kind::OutOfRange},
      {"UPDATE Copied SET LongVal = 'many'", jet::Error::Kind::TypeMismatch},
      {"UPDATE Copied SET OleVal = 'text'", jet::Error::Kind::TypeMismatch},
      {"INSERT INTO Copied (rowid, ID) VALUES (5, 5)", jet::Error::Kind::NotSupported},
      // A statement that fails part-way, after rows were already changed.
      {"UPDATE Copied SET TextC = CASE WHEN ID = 15 THEN printf('%.60c', 'y') ELSE 'short' END",
       jet::Error::Kind::TooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    std::optional<jet::Error> error;
    EXPECT_NE(Exec(c.statement, &error), SQLITE_OK);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), c.kind) << error->what();
  }
  database_.reset();
  sql_.reset();
  EXPECT_EQ(ReadFileBytes(file_.path()), before);
}

// A transaction the caller opens holds several statements; ROLLBACK undoes all of them.
TEST_F(VtabWrite, AnOpenTransactionIsUndoneWhole) {
  database_.reset();
  sql_.reset();
  const std::vector<uint8_t> before = ReadFileBytes(file_.path());
  Connect();
  database_->Begin();
  ASSERT_EQ(Exec("BEGIN"), SQLITE_OK);
  ASSERT_EQ(Exec("UPDATE Copied SET IntVal = 1"), SQLITE_OK);
  ASSERT_EQ(Exec("DELETE FROM Copied WHERE ID > 10"), SQLITE_OK);
  ASSERT_EQ(Exec("INSERT INTO Copied (ID) VALUES (NULL)"), SQLITE_OK);
  ASSERT_EQ(Exec("ROLLBACK"), SQLITE_OK);
  database_->Rollback();
  EXPECT_EQ(database_->Table("Copied").rowCount, 20u);
  database_.reset();
  sql_.reset();
  EXPECT_EQ(ReadFileBytes(file_.path()), before);
}

}  // namespace
