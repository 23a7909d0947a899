// The database layer over a real Jet 4 file: the program's queries and statements run unchanged;
// a statement that fails changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/errors.h"
#include "data/company_paths.h"
#include "data/connection.h"
#include "data/jet/database.h"
#include "data/jet/relationships.h"
#include "data/jet/vtab.h"
#include "data/recordset.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/jet_linked_table.h"
#include "tests/fixtures/runtime_error.h"
#include "tools/builder/company_database.h"

namespace {

using data::Value;
using fixtures::T;

int ErrorNumber(const std::function<void()>& action, std::string* description = nullptr) {
  const app::RuntimeError error = fixtures::RuntimeErrorOf(action);
  if (description) *description = error.description();
  return error.number();
}

class JetLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ =
        folder_.AddJetDatabase("VRD", 2019, 2020, "company-pw.mdb", fixtures::kJetCompanyPassword);
    connection_.OpenFile(path_, fixtures::kJetCompanyPassword);
  }
  fixtures::DataFolder folder_;
  std::string path_;
  data::Connection connection_;
};

TEST_F(JetLayer, OpensWithThePasswordOnly) {
  for (const std::string wrong : {"", "vrd!2019#yc-pass_01", "Vrd!2019#Yc-Pass_02"}) {
    data::Connection connection;
    std::string description;
    EXPECT_EQ(ErrorNumber([&] { connection.OpenFile(path_, wrong); }, &description),
              app::err::kDbWrongPassword);
    EXPECT_EQ(description.find("Vrd!"), std::string::npos);
  }
  const auto tables = connection_.ListTables();
  EXPECT_EQ(tables.size(), 10u);
  EXPECT_EQ(tables.front(), "ACC_MASTER_2019_2020");
  for (const std::string& table : tables)
    EXPECT_NE(table.substr(0, 4), "MSys");
}

TEST_F(JetLayer, RunsTheProgramsQueries) {
  // The group filter's query: names compared and ordered without case, rows counted on opening.
  data::Recordset groups;
  groups.Open(
      "Select * from Acc_Master_2019_2020 where AM_GrpFlag='g' and AM_AccType in "
      "('A','L') and AM_LevelNo>0 order by AM_AccName",
      connection_);
  EXPECT_EQ(groups.RecordCount(), 20);
  EXPECT_EQ(groups.Field("AM_AccName").text(), "Bank Accounts");
  groups.MoveNext();
  EXPECT_EQ(groups.Field("AM_AccName").text(), "Capital Account");
  groups.MoveNext();
  EXPECT_EQ(groups.Field("AM_AccName").text(), "Cash-in-Hand");
  EXPECT_EQ(groups.Field("AM_Active"), Value::Boolean(true));
  EXPECT_EQ(groups.Field("AM_CreatedOn").kind(), Value::Kind::Date);
  groups.Close();

  // The patch check, a sum with a bound parameter, an empty minimum.
  const auto patch =
      fixtures::Query(connection_, "Select * from Z_PATCH_HISTORY_52_700 where P_Id=28");
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(patch[0][1], T("5.2.755"));
  EXPECT_EQ(patch[0][2], T("Patch Successfully Applied..."));
  EXPECT_EQ(
      fixtures::Scalar(connection_, "Select Sum(R_CrAmt) from REFERENCE_2019_2020 where R_RefId=?",
                       {fixtures::I(5)}),
      fixtures::D(3090));
  EXPECT_TRUE(fixtures::Scalar(connection_,
                               "Select Min(R_VoucherId) from REFERENCE_2019_2020 "
                               "where R_VoucherId<0")
                  .IsNull());
  EXPECT_EQ(fixtures::Scalar(connection_,
                             "Select Count(*) from ACC_MASTER_2019_2020 where "
                             "AM_AccName = ?",
                             {T("CASH-IN-HAND")})
                .integer(),
            1);
}

TEST_F(JetLayer, LooksAccountsUpThroughTheIndex) {
  jet::ResetVirtualTableStats();
  const auto rows =
      fixtures::Query(connection_, "Select AM_AccName from ACC_MASTER_2019_2020 where AM_AccId=4");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], T("Capital Account"));
  EXPECT_GE(jet::GetVirtualTableStats().indexLookups, 1u);
  EXPECT_EQ(jet::GetVirtualTableStats().fullScans, 0u);
}

// The statements the year change writes, on the user's file: each reaches the file, and the file
// stays sound for jetcheck and mdb-export (checked when the folder goes).
TEST_F(JetLayer, TheProgramsStatementsWriteTheFile) {
  connection_.Execute("SELECT * INTO [ACC_MASTER_2020_2021] FROM [ACC_MASTER_2019_2020]");
  connection_.Execute("Update ACC_MASTER_2020_2021 set AM_OpeningBal=0, AM_ClosingBal=0");
  connection_.Execute("SELECT * INTO [Vouchers_2020_2021] FROM [Vouchers_2019_2020]");
  connection_.Execute("DELETE * FROM [Vouchers_2020_2021]");
  connection_.Execute("DROP Table [Vouchers_2019_2020]");
  connection_.ExecuteBatch("Insert into Z_PATCH_HISTORY_52_700 values (?,?,'',0)",
                           {{fixtures::I(5000), T("5.2.901")}, {fixtures::I(5001), T("5.2.903")}});
  data::Recordset accounts;
  accounts.Open("Select * from ACC_MASTER_2020_2021", connection_);
  accounts.AddNew();
  accounts.SetField("AM_AccId", fixtures::I(999));
  accounts.SetField("AM_Address", T(std::string(5000, 'n')));
  accounts.Update();
  accounts.Close();

  EXPECT_EQ(fixtures::Scalar(connection_, "Select count(*) from ACC_MASTER_2020_2021").integer(),
            307);
  EXPECT_EQ(fixtures::Scalar(connection_,
                             "Select max(abs(AM_OpeningBal)) + max(abs(AM_ClosingBal)) "
                             "from ACC_MASTER_2020_2021")
                .number(),
            0.0);
  EXPECT_EQ(fixtures::Scalar(connection_, "Select count(*) from Vouchers_2020_2021").integer(), 0);
  EXPECT_EQ(ErrorNumber([&] { fixtures::Scalar(connection_, "Select * from Vouchers_2019_2020"); }),
            app::err::kDbNoSuchTable);
  EXPECT_EQ(
      fixtures::Scalar(connection_, "Select count(*) from Z_PATCH_HISTORY_52_700 where P_Id>=5000")
          .integer(),
      2);
  EXPECT_EQ(
      fixtures::Scalar(connection_,
                       "Select length(AM_Address) from ACC_MASTER_2020_2021 where AM_AccId=999")
          .integer(),
      5000);
}

// A statement that fails part-way (a value too long on a later row, a duplicate primary key on a
// later row) and a name already taken all leave the file exactly as it was.
TEST_F(JetLayer, AFailingStatementLeavesTheFileAlone) {
  const std::string before = fixtures::ReadFileBytes(path_);
  const std::pair<std::string, int32_t> statements[] = {
      {"Update ACC_MASTER_2019_2020 set AM_AccType = case when AM_AccId = 200 then 'XYZ' else "
       "'A' end",
       app::err::kDbFailure},
      {"Update ACC_MASTER_2019_2020 set AM_AccId = 5 where AM_AccId > 100", app::err::kDbFailure},
      {"SELECT * INTO [acc_master_2019_2020] FROM [ITEMS_2019_2020]", app::err::kDbTableExists},
      {"CREATE TABLE t (a INTEGER)", app::err::kDbNotSupported},
  };
  for (const auto& [statement, number] : statements) {
    std::string description;
    EXPECT_EQ(ErrorNumber([&] { connection_.Execute(statement); }, &description), number)
        << statement << ": " << description;
  }
  EXPECT_EQ(fixtures::Scalar(connection_,
                             "Select count(*) from ACC_MASTER_2019_2020 where AM_AccType='A'")
                .integer(),
            fixtures::Scalar(connection_,
                             "Select count(*) from ACC_MASTER_2019_2020 where "
                             "AM_AccType='A'")
                .integer());
  connection_.Close();
  EXPECT_EQ(fixtures::ReadFileBytes(path_), before);
}

// A transaction on a Jet file is begun and ended like any other; one that wrote nothing leaves
// the file as it was however it ends, closing the connection inside it included.
TEST_F(JetLayer, TransactionsThatWroteNothingLeaveTheFile) {
  const std::string before = fixtures::ReadFileBytes(path_);
  connection_.BeginTransaction();
  EXPECT_TRUE(connection_.InTransaction());
  connection_.RollbackTransaction();
  EXPECT_FALSE(connection_.InTransaction());
  connection_.BeginTransaction();
  connection_.CommitTransaction();
  connection_.FlushToDisk();
  connection_.BeginTransaction();
  connection_.Close();
  EXPECT_EQ(fixtures::ReadFileBytes(path_), before);
}

// A linked table's rows live in another database: every statement that names it says so, naming
// the file, instead of calling the table missing, and leaves the file alone.
TEST_F(JetLayer, StatementsOnALinkedTableNameItsFile) {
  connection_.Close();
  fixtures::AddLinkedTable(path_, fixtures::kJetCompanyPassword,
                           {"Remote_Ledger", 6, "C:\\data\\other.mdb", ";", "Remote_Ledger"});
  const std::string before = fixtures::ReadFileBytes(path_);
  connection_.OpenFile(path_, fixtures::kJetCompanyPassword);
  EXPECT_EQ(connection_.ListTables().size(), 10u);
  const std::string refusal =
      "table 'Remote_Ledger' is linked to 'C:\\data\\other.mdb'; linked tables cannot be read "
      "(database '" +
      path_ + "')";
  const std::function<void()> statements[] = {
      [&] { data::Recordset().Open("Select * from [Remote_Ledger]", connection_); },
      [&] { data::Recordset().Open("Select count(*) from main.remote_ledger", connection_); },
      [&] { connection_.Execute("SELECT * INTO [Ledger_Copy] FROM [Remote_Ledger]"); },
      [&] { connection_.Execute("DELETE * FROM [Remote_Ledger]"); },
      [&] { connection_.Execute("DROP TABLE [Remote_Ledger]"); },
  };
  for (const auto& statement : statements) {
    std::string description;
    EXPECT_EQ(ErrorNumber(statement, &description), app::err::kDbNotSupported) << description;
    EXPECT_EQ(description, refusal);
  }
  EXPECT_EQ(ErrorNumber([&] { data::Recordset().Open("Select * from [Nowhere]", connection_); }),
            app::err::kDbNoSuchTable);
  connection_.Close();
  EXPECT_EQ(fixtures::ReadFileBytes(path_), before);
}

// A table the engine refuses to drop (one a relationship names) stays as it was, and the refusal
// gives the engine's words, not the "SQL logic error" SQLite makes of any failing drop of a
// virtual table.
TEST_F(JetLayer, DropTableRefusalGivesTheEnginesWords) {
  connection_.Close();
  {
    auto db = jet::Database::Open(path_, fixtures::kJetCompanyPassword, jet::OpenMode::kJournal);
    jet::AddRelationship(*db, {"MasterDetails",
                               "ACC_DETAILS_2019_2020",
                               {"AD_AccId"},
                               "ACC_MASTER_2019_2020",
                               {"AM_AccId"},
                               0});
  }
  connection_.OpenFile(path_, fixtures::kJetCompanyPassword);
  const std::string before = fixtures::ReadFileBytes(path_);
  for (const std::string table : {"ACC_DETAILS_2019_2020", "ACC_MASTER_2019_2020"}) {
    std::string description;
    EXPECT_EQ(ErrorNumber([&] { connection_.Execute("DROP TABLE [" + table + "]"); }, &description),
              app::err::kDbNotSupported)
        << description;
    EXPECT_EQ(description, "Cannot delete table '" + table +
                               "': it takes part in one or more relationships. Remove them "
                               "first. (database '" +
                               path_ + "')");
    EXPECT_EQ(connection_.ListTables().size(), 10u);
  }
  EXPECT_EQ(fixtures::Scalar(connection_, "Select count(*) from ACC_MASTER_2019_2020").integer(),
            306);
  connection_.Close();
  EXPECT_EQ(fixtures::ReadFileBytes(path_), before);
}

// A file of another Access version is refused with one sentence that names the file, the kind of
// failure once, and the version found (an Access 2010 file stores its version as 03 01 00 00).
TEST(JetLayerFormats, OtherAccessVersionsAreNamedOnce) {
  fixtures::DataFolder folder;
  const std::string path = folder.AddJetDatabase("VRD", 2019, 2020, "company.mdb", "");
  folder.LeaveUnchecked(path);  // no longer a Jet 4 file
  const std::string jet4 = fixtures::ReadFileBytes(path);
  struct Case {
    std::string versionBytes;
    const char* format;
  };
  const Case cases[] = {{std::string("\x00\x00\x00\x00", 4), "Jet 3 (Access 97)"},
                        {std::string("\x02\x00\x00\x00", 4), "ACE 12 (Access 2007)"},
                        {std::string("\x03\x01\x00\x00", 4), "ACE 14 (Access 2010)"}};
  for (const Case& c : cases) {
    std::string bytes = jet4;
    bytes.replace(0x14, 4, c.versionBytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    data::Connection connection;
    std::string description;
    EXPECT_EQ(ErrorNumber([&] { connection.OpenFile(path, ""); }, &description),
              app::err::kDbFailure);
    EXPECT_EQ(description, "database '" + path + "': unsupported database format: " + c.format +
                               "; only Jet 4 (Access 2000-2003 .mdb) databases can be read");
  }
}

// A new company database in the users' format: every table of the company schema with its keys,
// rows added through the layer, a duplicate key refused, and a file mdbtools and jetcheck accept
// (checked when the folder goes).
TEST(JetCompanyDatabase, IsCreatedInTheUsersFormat) {
  fixtures::DataFolder folder;
  folder.AddCompany("NEW", "New Company");
  const std::string path = folder.DatabasePath("NEW", 2019, 2020);
  builder::CompanyDatabaseOptions options;
  options.format = data::StorageFormat::kJet;
  builder::CreateCompanyDatabase(path, fixtures::kPassword, 2019, 2020, options);
  {
    data::Connection connection;
    connection.OpenFile(path, fixtures::kPassword);
    std::vector<std::string> expected;
    for (const data::TableSchema& table : builder::CompanyTables(2019, 2020, options))
      expected.push_back(table.name);
    EXPECT_EQ(connection.ListTables(), expected);
    for (int id = 1; id <= 300; ++id) {
      fixtures::InsertAccount(connection, 2019, 2020,
                              {id, "Account " + std::to_string(1000 - id), "L", 0, 1, "A"});
    }
    EXPECT_EQ(ErrorNumber([&] {
                fixtures::InsertAccount(connection, 2019, 2020, {7, "Again", "L", 0, 1, "A"});
              }),
              app::err::kDbFailure);
    fixtures::InsertRow(connection, "REFERENCE_2019_2020", {"R_VoucherId", "R_AccId"},
                        {fixtures::I(1), fixtures::I(7)});
    EXPECT_EQ(fixtures::Scalar(connection, "Select R_RowId from REFERENCE_2019_2020"),
              fixtures::I(1));  // the autonumber
    EXPECT_EQ(fixtures::Query(connection,
                              "Select AM_AccId from ACC_MASTER_2019_2020 where "
                              "AM_AccName = 'account 993'"),
              (std::vector<std::vector<data::Value>>{{fixtures::I(7)}}));
  }
  data::Connection wrong;
  EXPECT_EQ(ErrorNumber([&] { wrong.OpenFile(path, "not the password"); }),
            app::err::kDbWrongPassword);
}

}  // namespace
