// Delete Transaction Data on a new-year database in either storage format: transaction tables
// emptied, masters kept whatever the case of their names, tables of other years and without a year
// left alone, the year Transfer Masters made proved by verify once emptied again, and a run that
// fails leaves every table as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data/company_paths.h"
#include "data/storage/storage.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/faults.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/scripted_window.h"
#include "tests/fixtures/verify_check.h"
#include "tools/demo/demo_data.h"
#include "yearchange/clearing/delete_transaction_data.h"
#include "yearchange/masters/masters.h"

namespace {

using fixtures::D;
using fixtures::I;
using fixtures::T;

int64_t Rows(data::Connection& connection, const std::string& table) {
  return fixtures::Scalar(connection, "Select Count(*) from [" + table + "]").ToInt32();
}

// One row in every table of a 2020-21 database, as a database that already holds data has them.
void FillEveryTable(data::Connection& connection) {
  fixtures::InsertAccount(connection, 2020, 2021, {101, "Cash"});
  fixtures::InsertRow(connection, "ACC_DETAILS_2020_2021", {"AD_AccId"}, {I(101)});
  fixtures::InsertRow(connection, "ACC_BALANCE_2020_2021", {"AB_AccId", "AB_Period"},
                      {I(101), T("202004")});
  fixtures::InsertRow(connection, "TAX_CLASS_MASTER_2020_2021", {"TC_Id", "TC_Name"},
                      {I(1), T("GST 5%")});
  fixtures::InsertRow(connection, "ITEMS_2020_2021", {"IM_ItemId", "IM_ItemName"},
                      {I(10), T("Steel Rod")});
  fixtures::InsertRow(connection, "REFERENCE_2020_2021", {"R_VoucherId", "R_AccId", "R_DrAmt"},
                      {I(-1), I(101), D(600)});
  fixtures::InsertRow(connection, "Vouchers_2020_2021", {"V_Id"}, {I(5)});
  fixtures::InsertRow(connection, "Cheque_Register_2020_2021", {"CR_Id"}, {I(1)});
  fixtures::InsertRow(connection, "Z_PATCH_HISTORY_52_700", {"P_Id"}, {I(28)});
}

class DeleteTransactionData : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, DeleteTransactionData, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(DeleteTransactionData, EmptiesTransactionTablesAndKeepsMastersWhateverTheirCase) {
  fixtures::DataFolder folder(format());
  folder.AddCompany("ABC", "Alpha");
  folder.CreateDatabase("ABC", 2020, 2021);
  {
    auto connection = folder.Open("ABC", 2020, 2021);
    FillEveryTable(*connection);
    // Masters spelled in mixed and lower case, a table of the old year left in the file, and a
    // name of exactly ten characters that ends in the year text.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"ITEMS_2020_2021", "Items_2020_2021"},
             {"ACC_DETAILS_2020_2021", "acc_details_2020_2021"},
             {"Cheque_Register_2020_2021", "CHEQUE_REGISTER_2020_2021"}}) {
      // Names differ only in case for the engine, so the rename goes through a third name.
      connection->Execute("SELECT * INTO [Renaming] FROM [" + from + "]");
      connection->Execute("DROP Table [" + from + "]");
      connection->Execute("SELECT * INTO [" + to + "] FROM [Renaming]");
      connection->Execute("DROP Table [Renaming]");
    }
    connection->Execute("SELECT * INTO [REFERENCE_2019_2020] FROM [REFERENCE_2020_2021]");
    connection->Execute("SELECT * INTO [V2020_2021] FROM [Vouchers_2020_2021]");
  }

  app::ProgramState state = folder.State("ABC");
  fixtures::ScriptedWindow window;
  yearchange::DeleteTransactionData(state, window);

  EXPECT_EQ(window.Messages(), (std::vector<fixtures::Message>{{"Process Complete...", 0}}));
  std::vector<std::string> statuses = window.StatusTexts(2);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Successfully Deleted data from transacion tables...");
  statuses.pop_back();
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<std::string>{
                          "Deleting : ACC_BALANCE_2020_2021", "Deleting : ACC_MASTER_2020_2021",
                          "Deleting : CHEQUE_REGISTER_2020_2021", "Deleting : Items_2020_2021",
                          "Deleting : REFERENCE_2020_2021", "Deleting : TAX_CLASS_MASTER_2020_2021",
                          "Deleting : Vouchers_2020_2021", "Deleting : acc_details_2020_2021"}));

  ASSERT_TRUE(state.sharedConnection->IsOpen());  // left open on the new year
  data::Connection& connection = *state.sharedConnection;
  for (const char* kept : {"ACC_MASTER_2020_2021", "acc_details_2020_2021", "ACC_BALANCE_2020_2021",
                           "TAX_CLASS_MASTER_2020_2021", "Items_2020_2021", "REFERENCE_2019_2020",
                           "V2020_2021", "Z_PATCH_HISTORY_52_700"}) {
    EXPECT_EQ(Rows(connection, kept), 1) << kept;
  }
  for (const char* emptied :
       {"REFERENCE_2020_2021", "Vouchers_2020_2021", "CHEQUE_REGISTER_2020_2021"}) {
    EXPECT_EQ(Rows(connection, emptied), 0) << emptied;
  }
}

// The new year Transfer Masters made, with vouchers posted into it, emptied again: it is the year
// Transfer Masters left, as verify proves.
TEST_P(DeleteTransactionData, EmptiedNewYearIsTheOneTransferMastersMade) {
  fixtures::DataFolder folder(format());
  folder.AddCompany("ABC", "Alpha");
  folder.CreateDatabase("ABC", 2019, 2020);
  {
    auto old = folder.Open("ABC", 2019, 2020);
    demo::CompanySize size;
    size.ledgers = 20;
    size.items = 6;
    size.bills = 20;
    size.settlements = 10;
    demo::FillCompany(*old, 2019, 2020, size, 5);
  }
  app::ProgramState state = folder.State("ABC", "Alpha");
  {
    fixtures::ScriptedWindow masters;
    masters.AnswerYesToAll();
    ASSERT_EQ(yearchange::TransferMasters(state, masters), app::Outcome::Done);
    state.sharedConnection->Close();
  }
  {
    auto posted = folder.Open("ABC", 2020, 2021);
    fixtures::InsertRow(*posted, "Vouchers_2020_2021", {"V_Id", "V_Type"}, {I(1), T("Sales")});
    fixtures::InsertRow(*posted, "REFERENCE_2020_2021", {"R_VoucherId", "R_AccId", "R_DrAmt"},
                        {I(1), I(101), D(600)});
    fixtures::InsertRow(*posted, "Cheque_Register_2020_2021", {"CR_Id"}, {I(1)});
  }
  fixtures::ScriptedWindow window;
  ASSERT_EQ(yearchange::DeleteTransactionData(state, window), app::Outcome::Done);
  EXPECT_TRUE(fixtures::Verifies(state));
}

TEST_P(DeleteTransactionData, TablesStillNamedWithTheOldYearAreNotTouched) {
  // A copied file whose tables were not yet rolled forward: nothing carries the new year's name.
  fixtures::DataFolder folder(format());
  folder.AddCompany("ABC", "Alpha");
  folder.CreateDatabase("ABC", 2019, 2020);
  std::filesystem::copy_file(folder.DatabasePath("ABC", 2019, 2020),
                             folder.DatabasePath("ABC", 2020, 2021));
  {
    auto connection = folder.Open("ABC", 2020, 2021);
    fixtures::InsertRow(*connection, "REFERENCE_2019_2020", {"R_VoucherId"}, {I(7)});
  }
  app::ProgramState state = folder.State("ABC");
  fixtures::ScriptedWindow window;
  yearchange::DeleteTransactionData(state, window);

  EXPECT_EQ(window.StatusTexts(2),
            (std::vector<std::string>{"Successfully Deleted data from transacion tables..."}));
  EXPECT_EQ(window.Messages(), (std::vector<fixtures::Message>{{"Process Complete...", 0}}));
  EXPECT_EQ(Rows(*state.sharedConnection, "REFERENCE_2019_2020"), 1);
}

TEST_P(DeleteTransactionData, MissingNewYearFileShowsOnlyTheNotCreatedMessage) {
  fixtures::DataFolder folder(format());
  folder.AddCompany("ABC", "Alpha");
  folder.CreateDatabase("ABC", 2019, 2020);
  app::ProgramState state = folder.State("ABC");
  fixtures::ScriptedWindow window;
  yearchange::DeleteTransactionData(state, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<fixtures::Message>{
                {"Database for the year 2020_2021 not created...\r\nPlease created the database "
                 "ABC_2020_2021.mdb and then run this utility...",
                 0}}));
  EXPECT_TRUE(window.StatusTexts(2).empty());
  EXPECT_FALSE(state.sharedConnection->IsOpen());
}

TEST_P(DeleteTransactionData, FailureEndsWithTheErrorReport) {
  fixtures::DataFolder folder(format());
  folder.AddCompany("ABC", "Alpha");
  folder.CreateDatabase("ABC", 2020, 2021);
  app::ProgramState state = folder.State("ABC");
  state.databasePassword = "wrong";
  fixtures::ScriptedWindow window;
  yearchange::DeleteTransactionData(state, window);

  EXPECT_EQ(
      window.Messages(),
      (std::vector<fixtures::Message>{
          {"Err_5Delete_Trans : Error No : -2147217843 Error Desc : Not a valid password.", 0}}));
  EXPECT_EQ(window.StatusTexts(2),
            std::vector<std::string>{
                "The database password does not open " + folder.DatabasePath("ABC", 2020, 2021) +
                ": check DatabasePassword in section Login of " + state.settingsFilePath});
}

// A full disk when the emptied tables are written: the report names the cause and the file, and
// every table keeps its rows.
TEST_P(DeleteTransactionData, FullDiskLeavesEveryTableAsItWas) {
  fixtures::DataFolder folder(format());
  folder.AddCompany("ABC", "Alpha");
  const std::string path = folder.CreateDatabase("ABC", 2020, 2021);
  {
    auto db = folder.Open("ABC", 2020, 2021);
    FillEveryTable(*db);
  }
  const std::string before = fixtures::ReadFileBytes(path);
  {
    fixtures::FormatFaults faults(format());
    faults.FailWritesAfter(0, "/ABC_2020_2021.mdb");
    app::ProgramState state = folder.State("ABC");
    fixtures::ScriptedWindow window;
    yearchange::DeleteTransactionData(state, window);
    EXPECT_EQ(window.Messages(),
              (std::vector<fixtures::Message>{
                  {"Err_5Delete_Trans : Error No : 75 Error Desc : Path/File access error: no "
                   "space left on device (" +
                       path + ")",
                   0}}));
    ASSERT_TRUE(state.sharedConnection->IsOpen());
    EXPECT_FALSE(state.sharedConnection->InTransaction());
    state.sharedConnection->Close();
  }
  auto db = folder.Open("ABC", 2020, 2021);
  for (const char* table : {"REFERENCE_2020_2021", "Vouchers_2020_2021"}) {
    EXPECT_EQ(Rows(*db, table), 1) << table;
  }
  db->Close();
  EXPECT_TRUE(fixtures::ReadFileBytes(path) == before);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.dataFolder() + "ABC"))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"ABC.zco", "ABC_2020_2021.mdb"}));
}

}  // namespace

namespace {

// A table that cannot be emptied after others were: the report, and every table keeps its rows.
// Only the SQLite format lets a test make one table refuse its delete (a trigger); a Jet file
// refuses a change only where the file itself stands against it.
TEST(DeleteTransactionDataOnSqlite, FailureHalfWayLeavesEveryTableAsItWas) {
  fixtures::DataFolder folder(data::StorageFormat::kSqlite);
  folder.AddCompany("ABC", "Alpha");
  const std::string path = folder.CreateDatabase("ABC", 2020, 2021);
  {
    auto db = folder.Open("ABC", 2020, 2021);
    FillEveryTable(*db);
    db->Execute(
        "CREATE TRIGGER keep_cheques BEFORE DELETE ON Cheque_Register_2020_2021 BEGIN "
        "SELECT RAISE(ABORT, 'cheques are kept'); END");
  }
  const std::string before = fixtures::ReadFileBytes(path);
  app::ProgramState state = folder.State("ABC");
  fixtures::ScriptedWindow window;

  yearchange::DeleteTransactionData(state, window);

  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages()[0].text.rfind("Err_5Delete_Trans : Error No : -2147467259 Error "
                                            "Desc : ",
                                            0),
            0u)
      << window.Messages()[0].text;
  EXPECT_NE(window.Messages()[0].text.find("cheques are kept"), std::string::npos);
  EXPECT_EQ(window.Status(2), "Deleting : Cheque_Register_2020_2021");
  ASSERT_TRUE(state.sharedConnection->IsOpen());
  EXPECT_FALSE(state.sharedConnection->InTransaction());
  for (const char* table : {"REFERENCE_2020_2021", "Vouchers_2020_2021"}) {
    EXPECT_EQ(Rows(*state.sharedConnection, table), 1) << table;
  }
  state.sharedConnection->Close();
  EXPECT_TRUE(fixtures::ReadFileBytes(path) == before);
}

}  // namespace
