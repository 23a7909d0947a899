// The database layer on a company database in either storage format: opening, errors, and the Jet
// behaviours the program's statements rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/errors.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/storage/sqlite_storage.h"
#include "data/storage/statement.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/runtime_error.h"
#include "tools/builder/company_database.h"

namespace {

using data::Value;
using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::T;

class Layer : public fixtures::OnEachFormat {
 protected:
  Layer() : folder_(format()) {}

  void SetUp() override {
    path_ = folder_.CreateDatabase("ABC", 2019, 2020);
    connection_ = folder_.Open("ABC", 2019, 2020);
    fixtures::InsertAccount(*connection_, 2019, 2020, {1, "Cash", "L", 10, 2, "A", D(100), T("D")});
    fixtures::InsertAccount(*connection_, 2019, 2020, {2, "bank", "L", 10, 2, "A", kNull, kNull});
    fixtures::InsertAccount(*connection_, 2019, 2020, {3, "Assets", "G", 0, 1, "A"});
  }

  fixtures::DataFolder folder_;
  std::string path_;
  std::unique_ptr<data::Connection> connection_;
};

INSTANTIATE_TEST_SUITE_P(Formats, Layer, fixtures::EachFormat(), fixtures::FormatTestName);

TEST_P(Layer, OpensOnlyWithTheRightPasswordAndNeverShowsIt) {
  for (const std::string& wrong : {std::string(""), std::string("fixture#2019-pass01"),
                                   std::string(fixtures::kPassword) + "x"}) {
    data::Connection connection;
    const app::RuntimeError error =
        fixtures::RuntimeErrorOf([&] { connection.OpenFile(path_, wrong); });
    EXPECT_EQ(error.number(), app::err::kDbWrongPassword);
    EXPECT_EQ(error.description().find(fixtures::kPassword), std::string::npos);
    if (!wrong.empty()) {
      EXPECT_EQ(error.description().find(wrong), std::string::npos);
    }
    EXPECT_FALSE(connection.IsOpen());
  }
  // The password is not in the file in the clear.
  EXPECT_EQ(fixtures::ReadFileBytes(path_).find(fixtures::kPassword), std::string::npos);
}

TEST_P(Layer, RefusesFilesThatAreNoDatabase) {
  const std::string text = folder_.root() + "/notes.mdb";
  std::ofstream(text) << "these are not the tables you are looking for";
  const std::string cases[] = {folder_.root() + "/missing.mdb", text, folder_.root()};
  const char* expected[] = {"Could not find file", "Unrecognized database format",
                            "Unrecognized database format"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    data::Connection connection;
    const app::RuntimeError error =
        fixtures::RuntimeErrorOf([&] { connection.OpenFile(cases[i], fixtures::kPassword); });
    EXPECT_EQ(error.number(), app::err::kDbFailure) << cases[i];
    EXPECT_NE(error.description().find(expected[i]), std::string::npos) << error.description();
  }
  EXPECT_EQ(
      fixtures::RuntimeErrorOf([&] { connection_->OpenFile(path_, fixtures::kPassword); }).number(),
      3705);
}

TEST_P(Layer, NamesAndTextCompareWithoutCase) {
  // The same table under two spellings; text '=' and order by ignore letter case.
  EXPECT_EQ(fixtures::Scalar(*connection_,
                             "Select Count(*) from Acc_Master_2019_2020 where "
                             "am_grpflag='l'")
                .integer(),
            2);
  const auto rows = fixtures::Query(
      *connection_,
      "Select AM_AccId from ACC_MASTER_2019_2020 where AM_AccName = ? order by AM_AccName",
      {T("BANK")});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].integer(), 2);
  const auto ordered = fixtures::Query(*connection_,
                                       "Select AM_AccName from [ACC_MASTER_2019_2020] order by "
                                       "AM_AccName");
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0][0].text(), "Assets");
  EXPECT_EQ(ordered[1][0].text(), "bank");
  EXPECT_EQ(ordered[2][0].text(), "Cash");
}

TEST_P(Layer, SelectIntoCopiesColumnsTypesRowsAndKeys) {
  connection_->Execute("SELECT * INTO [Acc_Master_2020_2021] FROM [ACC_MASTER_2019_2020]");
  data::Recordset copy;
  copy.Open("Select * from ACC_MASTER_2020_2021 order by AM_AccId", *connection_);
  EXPECT_EQ(copy.RecordCount(), 3);
  EXPECT_EQ(copy.FieldCount(), 14);
  EXPECT_EQ(copy.FieldName(0), "AM_AccId");
  EXPECT_EQ(copy.Field("am_accname").text(), "Cash");
  EXPECT_EQ(copy.Field(6).kind(), Value::Kind::Double);
  copy.MoveNext();
  EXPECT_TRUE(copy.Field("AM_ClosingBal").IsNull());
  copy.Close();
  // Text still compares without case in the copy, and its primary key came along: a second row
  // with an id it holds is refused as in the old year, a new id is not.
  EXPECT_EQ(fixtures::Scalar(*connection_,
                             "Select Count(*) from ACC_MASTER_2020_2021 where "
                             "AM_AccName='CASH'")
                .integer(),
            1);
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] {
              fixtures::InsertAccount(*connection_, 2020, 2021, {1, "Cash again"});
            }).number(),
            app::err::kDbFailure);
  fixtures::InsertAccount(*connection_, 2020, 2021, {4, "Cash again"});
  if (format() == data::StorageFormat::kSqlite) {
    // The same indexes, named after the new table.
    auto indexes = [&](const std::string& table) {
      std::vector<std::string> found;
      for (const auto& row : fixtures::Query(*connection_,
                                             "Select sql from sqlite_master where type='index' "
                                             "and tbl_name=? order by name",
                                             {T(table)})) {
        std::string sql = row[0].TextOrEmpty();
        for (size_t at; (at = sql.find(table)) != std::string::npos;)
          sql.replace(at, table.size(), "T");
        found.push_back(sql);
      }
      return found;
    };
    EXPECT_EQ(indexes("Acc_Master_2020_2021"), indexes("ACC_MASTER_2019_2020"));
    EXPECT_FALSE(indexes("Acc_Master_2020_2021").empty());
  }
  // A second copy onto an existing name fails, as does a copy of a missing table.
  EXPECT_EQ(
      fixtures::RuntimeErrorOf([&] {
        connection_->Execute("SELECT * INTO [ACC_MASTER_2020_2021] FROM [ACC_MASTER_2019_2020]");
      }).number(),
      app::err::kDbTableExists);
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] {
              connection_->Execute("SELECT * INTO [X] FROM [Nothing_2019_2020]");
            }).number(),
            app::err::kDbNoSuchTable);
  connection_->Execute("DROP Table [ACC_MASTER_2019_2020]");
  const auto tables = connection_->ListTables();
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "ACC_MASTER_2019_2020"), 0);
  EXPECT_EQ(tables.back(), "Acc_Master_2020_2021");
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "yc_security"), 0);
}

TEST_P(Layer, StatementsWithJetKeywordsAndParameters) {
  const std::string reference = "REFERENCE_2019_2020";
  fixtures::InsertRow(*connection_, reference, {"R_VoucherId", "R_AccId", "R_Cleared", "R_RefDate"},
                      {I(7), I(1), fixtures::B(false), Value::Date(43600.25)});
  fixtures::InsertRow(*connection_, reference, {"R_VoucherId", "R_AccId", "R_Cleared"},
                      {I(8), I(1), fixtures::B(true)});
  const auto rows = fixtures::Query(
      *connection_, "Select * from " + reference + " where R_AccId=1 and R_Cleared=False");
  ASSERT_EQ(rows.size(), 1u);
  data::Recordset one;
  one.Open("Select R_RefDate, R_Cleared from " + reference + " where R_VoucherId=7", *connection_);
  EXPECT_EQ(one.Field(0), Value::Date(43600.25));
  EXPECT_EQ(one.Field(1), Value::Boolean(false));
  one.Close();
  connection_->Execute("Update " + reference + " set R_DrAmt=? where R_VoucherId=?",
                       {D(600.5), I(7)});
  EXPECT_EQ(fixtures::Scalar(*connection_, "Select Sum(R_DrAmt) from " + reference).number(),
            600.5);
  EXPECT_TRUE(fixtures::Scalar(*connection_,
                               "Select Min(R_VoucherId) from " + reference + " where R_VoucherId<0")
                  .IsNull());
  connection_->Execute("DELETE * FROM [" + reference + "]");
  EXPECT_EQ(fixtures::Scalar(*connection_, "Select Count(*) from " + reference).integer(), 0);
}

TEST_P(Layer, RecordSetReadsCountsAndAddsRows) {
  data::Recordset accounts;
  accounts.Open("Select * from ACC_MASTER_2019_2020 where AM_GrpFlag='L' order by AM_AccId",
                *connection_);
  EXPECT_EQ(accounts.RecordCount(), 2);
  EXPECT_EQ(accounts.Field("AM_AccId").ToInt16(), 1);
  accounts.MoveNext();
  EXPECT_EQ(accounts.Field(0).ToInt16(), 2);
  accounts.MoveNext();
  EXPECT_TRUE(accounts.AtEnd());
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] { accounts.Field(0); }).number(),
            app::err::kNoCurrentRecord);
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] { accounts.Field("NoSuchColumn"); }).number(), 3265);
  accounts.Close();

  data::Recordset details;
  details.Open("Select * from Acc_Details_2019_2020", *connection_);
  EXPECT_TRUE(details.AtEnd());
  details.AddNew();
  details.SetField(0, I(41));
  details.SetField(3, T("Notes"));
  details.Update();
  details.AddNew();
  details.SetField("AD_Phone", T("020"));
  details.SetField("AD_AccId", I(42));
  details.Update();
  details.Close();
  const auto rows = fixtures::Query(*connection_,
                                    "Select AD_AccId, AD_Phone, AD_Notes from "
                                    "ACC_DETAILS_2019_2020 order by AD_AccId");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<Value>{I(41), kNull, T("Notes")}));
  EXPECT_EQ(rows[1], (std::vector<Value>{I(42), T("020"), kNull}));
}

TEST_P(Layer, ProviderErrors) {
  data::Recordset rows;
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] {
              rows.Open("Select * from ACC_MASTER_2018_2019", *connection_);
            }).number(),
            app::err::kDbNoSuchTable);
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] {
              rows.Open("Select * from ACC_MASTER_2019_2020 where AM_Nothing=1", *connection_);
            }).number(),
            app::err::kDbNoSuchColumn);
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] { connection_->Execute("Update where"); }).number(),
            app::err::kDbSyntax);
  EXPECT_EQ(
      fixtures::RuntimeErrorOf([&] { connection_->Execute("DROP Table [Nothing]"); }).number(),
      app::err::kDbNoSuchTable);
  EXPECT_FALSE(rows.IsOpen());
}

class Schema : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, Schema, fixtures::EachFormat(), fixtures::FormatTestName);

TEST_P(Schema, CompanyDatabaseHasTheTablesTheYearChangeUses) {
  fixtures::DataFolder folder(format());
  folder.CreateDatabase("ABC", 2019, 2020);
  builder::CompanyDatabaseOptions withoutNetFlag;
  withoutNetFlag.referenceNetFlag = false;
  folder.CreateDatabase("XYZ", 2019, 2020, withoutNetFlag);
  auto abc = folder.Open("ABC", 2019, 2020);
  auto xyz = folder.Open("XYZ", 2019, 2020);
  EXPECT_EQ(abc->ListTables(),
            (std::vector<std::string>{
                "ACC_MASTER_2019_2020", "ACC_DETAILS_2019_2020", "ACC_BALANCE_2019_2020",
                "TAX_CLASS_MASTER_2019_2020", "ITEMS_2019_2020", "REFERENCE_2019_2020",
                "Vouchers_2019_2020", "Cheque_Register_2019_2020", "Z_PATCH_HISTORY_52_700"}));
  auto columns = [](data::Connection& connection, const std::string& table) {
    data::Recordset rows;
    rows.Open("Select * from " + table, connection);
    std::vector<std::string> names;
    for (int i = 0; i < rows.FieldCount(); ++i)
      names.push_back(rows.FieldName(i));
    return names;
  };
  EXPECT_EQ(columns(*abc, "ACC_BALANCE_2019_2020").size(), 4u);
  EXPECT_EQ(columns(*abc, "ACC_MASTER_2019_2020")[0], "AM_AccId");
  EXPECT_EQ(columns(*abc, "ACC_DETAILS_2019_2020")[0], "AD_AccId");
  EXPECT_EQ(columns(*abc, "REFERENCE_2019_2020").back(), "R_NetFlag");
  EXPECT_EQ(columns(*xyz, "REFERENCE_2019_2020").back(), "R_RefType");
  EXPECT_TRUE(data::IsMasterBaseName("Items"));
  EXPECT_FALSE(data::IsMasterBaseName("REFERENCE"));
}

// A SQLite-format copy keeps what SQLite knows of a column beyond its type (NOT NULL, a default,
// literal or not, its comparison) and every index with its columns, order and comparison.
TEST(SqliteCopy, KeepsRequiredDefaultsAndIndexes) {
  fixtures::DataFolder folder(data::StorageFormat::kSqlite);
  const std::string path = folder.root() + "/copy.db";
  data::sqlite::SqliteStorage::CreateFile(path, "pw", 1);
  auto storage = data::sqlite::SqliteStorage::Open(path, "pw");
  storage
      ->Prepare(
          "CREATE TABLE \"T\" (\"id\" INTEGER NOT NULL, \"name\" TEXT COLLATE NOCASE "
          "DEFAULT 'none', \"n\" REAL DEFAULT -1.5, \"at\" TEXT DEFAULT (date('now')), "
          "PRIMARY KEY (\"id\", \"name\"))")
      .Run();
  storage->Prepare("CREATE UNIQUE INDEX \"T.byN\" ON \"T\" (\"n\" DESC, \"name\" COLLATE BINARY)")
      .Run();
  storage->Prepare("INSERT INTO \"T\" (\"id\", \"name\") VALUES (1, 'a')").Run();
  storage->CopyTable("T", "U");
  auto rows = [&](const std::string& sql) {
    std::vector<std::string> found;
    for (data::Statement query = storage->Prepare(sql); query.Step();) {
      std::string row;
      for (int i = 0; i < query.ColumnCount(); ++i)
        row += query.Column(i).TextOrEmpty() + "|";
      found.push_back(row);
    }
    return found;
  };
  EXPECT_EQ(rows("PRAGMA table_info(\"U\")"), rows("PRAGMA table_info(\"T\")"));
  EXPECT_EQ(rows("PRAGMA index_xinfo(\"U.byN\")"), rows("PRAGMA index_xinfo(\"T.byN\")"));
  EXPECT_EQ(rows("PRAGMA index_xinfo(\"sqlite_autoindex_U_1\")"),
            rows("PRAGMA index_xinfo(\"sqlite_autoindex_T_1\")"));
  EXPECT_EQ(rows("SELECT * FROM \"U\""), rows("SELECT * FROM \"T\""));
  storage->Prepare("INSERT INTO \"U\" (\"id\") VALUES (2)").Run();
  EXPECT_EQ(rows("SELECT \"name\", \"n\" FROM \"U\" WHERE \"id\" = 2"),
            std::vector<std::string>{"none|-1.5|"});
}

}  // namespace
