// The steps of Transfer Masters on their own: the hidden buttons cmdCreateDB and cmdTrsfrAcct,
// the table-name rules of the roll, and the monthly balance rows; each in either storage format.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/window_port.h"
#include "data/connection.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/scripted_window.h"
#include "tests/fixtures/verify_check.h"
#include "tests/yearchange/masters/masters_support.h"
#include "yearchange/masters/masters.h"

namespace {

using data::ColumnType;
using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::Message;
using fixtures::T;
using fixtures::WindowEvent;
using masters_test::Count;
using masters_test::FilesIn;
using masters_test::kCreated;
using masters_test::kNowTransfer;
using masters_test::kTransferred;

std::vector<int64_t> LedgerIds(data::Connection& connection, const std::string& table) {
  std::vector<int64_t> ids;
  for (const auto& row :
       fixtures::Query(connection, "Select AM_AccId from " + table + " where AM_GrpFlag='L'")) {
    ids.push_back(row[0].integer());
  }
  return ids;
}

class CreateDatabaseButton : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, CreateDatabaseButton, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(CreateDatabaseButton, MissingOldYearFileIsReportedAndNothingIsMade) {
  fixtures::DataFolder folder(format());
  folder.AddCompany("ABC", "Company ABC");
  app::ProgramState state = folder.State("ABC");
  fixtures::ScriptedWindow window;

  yearchange::CreateDatabase(state, window);

  EXPECT_EQ(
      window.Messages(),
      (std::vector<Message>{{"Err_CreateDB : Error No : 53 Error Desc : File not found", 0}}));
  EXPECT_TRUE(window.StatusTexts(2).empty());
  EXPECT_EQ(FilesIn(folder.dataFolder() + "ABC"), (std::vector<std::string>{"ABC.zco"}));
}

// Without the questions and the patch check of Transfer Masters, the hidden button makes the
// whole new year as Transfer Masters does.
TEST_P(CreateDatabaseButton, MakesTheWholeNewYear) {
  fixtures::DataFolder folder(format());
  masters_test::AddFilledCompany(folder);
  app::ProgramState state = folder.State("ABC");
  fixtures::ScriptedWindow window;

  EXPECT_EQ(yearchange::CreateDatabase(state, window), app::Outcome::Done);

  EXPECT_EQ(window.Messages(), (std::vector<Message>{kCreated, kNowTransfer, kTransferred}));
  EXPECT_TRUE(fixtures::Verifies(state));
}

// The hidden button runs the same procedure as Transfer Masters, so a failed roll removes the file
// there too.
TEST_P(CreateDatabaseButton, FailedRollRemovesTheFileItMade) {
  fixtures::DataFolder folder(format());
  masters_test::AddFilledCompany(folder);
  {
    auto old = folder.Open("ABC", 2019, 2020);
    old->CreateTable({"Vouchers_2020_2021", {{"V_Id", ColumnType::Long}}, {}});
  }
  app::ProgramState state = folder.State("ABC");
  fixtures::ScriptedWindow window;

  yearchange::CreateDatabase(state, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{kCreated,
                                  kNowTransfer,
                                  {"Err_Trsfr : Error No : -2147217900 Error Desc : Table "
                                   "'Vouchers_2020_2021' already exists.",
                                   0}}));
  EXPECT_FALSE(state.sharedConnection->IsOpen());
  EXPECT_EQ(FilesIn(folder.dataFolder() + "ABC"),
            (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb"}));
}

class TransferAccountsButton : public fixtures::OnEachFormat {
 protected:
  TransferAccountsButton() : folder_(format()) {}

  void SetUp() override {
    oldPath_ = masters_test::AddFilledCompany(folder_);
    newPath_ = folder_.DatabasePath("ABC", 2020, 2021);
    state_ = folder_.State("ABC");
  }

  fixtures::DataFolder folder_;
  std::string oldPath_;
  std::string newPath_;
  app::ProgramState state_;
};

INSTANTIATE_TEST_SUITE_P(Formats, TransferAccountsButton, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(TransferAccountsButton, WithoutNewYearFileOnlySaysSo) {
  state_.sharedConnection->OpenFile(oldPath_, fixtures::kPassword);
  const std::vector<std::string> oldYearTables =
      masters_test::SortedTables(*state_.sharedConnection);
  fixtures::ScriptedWindow window;

  yearchange::TransferAccounts(state_, window);

  EXPECT_EQ(
      window.Messages(),
      (std::vector<Message>{{"Database for the year 2020_2021 not created...\r\nPlease created "
                             "the database ABC_2020_2021.mdb and then run this utility...",
                             0}}));
  EXPECT_TRUE(window.StatusTexts(2).empty());
  // The shared connection is not touched.
  EXPECT_TRUE(state_.sharedConnection->IsOpen());
  EXPECT_EQ(masters_test::SortedTables(*state_.sharedConnection), oldYearTables);
}

TEST_P(TransferAccountsButton, RunAgainRebuildsTheBalanceRowsWithoutDuplicates) {
  {
    fixtures::ScriptedWindow first;
    first.AnswerYesToAll();
    yearchange::TransferMasters(state_, first);
    ASSERT_EQ(first.Messages().back(), kTransferred);
  }
  std::vector<int64_t> ledgers;
  std::vector<std::string> tablesBefore;
  {
    auto db = folder_.Open("ABC", 2020, 2021);
    ledgers = LedgerIds(*db, "ACC_MASTER_2020_2021");
    tablesBefore = masters_test::SortedTables(*db);
    // Rows that must not survive: a group's row and a changed amount.
    fixtures::InsertRow(*db, "ACC_BALANCE_2020_2021", {"AB_AccId", "AB_Period"},
                        {I(10), T("202004")});
    db->Execute("Update ACC_BALANCE_2020_2021 set AB_DrAmt=5");
  }
  fixtures::ScriptedWindow window;

  yearchange::TransferAccounts(state_, window);

  EXPECT_EQ(window.Messages(), (std::vector<Message>{kTransferred}));
  std::vector<std::string> status = {"Copying Tables....", "Creating Acc Balances...."};
  for (size_t i = 0; i < ledgers.size(); ++i) {
    status.push_back("Acc Bal : " + std::to_string(i) + " Of " + std::to_string(ledgers.size()));
  }
  status.push_back("");
  status.push_back("Accounts successfully transferred.");
  EXPECT_EQ(window.StatusTexts(2), status);
  auto db = folder_.Open("ABC", 2020, 2021);
  EXPECT_EQ(masters_test::SortedTables(*db), tablesBefore);
  EXPECT_EQ(fixtures::Query(*db, "Select * from ACC_BALANCE_2020_2021"),
            masters_test::ZeroBalanceRows(ledgers));
  EXPECT_TRUE(fixtures::Verifies(state_));
}

// A new-year file that was there before the command is never removed, and a roll that fails
// half-way leaves it as it was: the tables rolled before the failing one are back under their
// old names.
TEST_P(TransferAccountsButton, FailedRollOnAnExistingFileLeavesIt) {
  std::filesystem::copy_file(oldPath_, newPath_);
  {
    auto db = folder_.Open("ABC", 2020, 2021);
    db->CreateTable({"Vouchers_2020_2021", {{"V_Id", ColumnType::Long}}, {}});
  }
  const std::string before = fixtures::ReadFileBytes(newPath_);
  fixtures::ScriptedWindow window;

  yearchange::TransferAccounts(state_, window);

  EXPECT_EQ(window.Messages(), (std::vector<Message>{{"Err_Trsfr : Error No : -2147217900 Error "
                                                      "Desc : Table 'Vouchers_2020_2021' already "
                                                      "exists.",
                                                      0}}));
  EXPECT_EQ(window.Status(2), "Copying : Vouchers_2019_2020");
  ASSERT_TRUE(std::filesystem::exists(newPath_));
  EXPECT_FALSE(state_.sharedConnection->InTransaction());
  state_.sharedConnection->Close();
  EXPECT_EQ(fixtures::ReadFileBytes(newPath_), before);
  EXPECT_EQ(masters_test::FilesIn(folder_.dataFolder() + "ABC"),
            (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb", "ABC_2020_2021.mdb"}));
  auto db = folder_.Open("ABC", 2020, 2021);
  const std::vector<std::string> tables = masters_test::SortedTables(*db);
  for (const char* table : {"ACC_MASTER_2019_2020", "REFERENCE_2019_2020", "Vouchers_2019_2020",
                            "Cheque_Register_2019_2020", "Vouchers_2020_2021"}) {
    EXPECT_NE(std::find(tables.begin(), tables.end(), table), tables.end()) << table;
  }
  for (const char* table : {"ACC_MASTER_2020_2021", "REFERENCE_2020_2021"}) {
    EXPECT_EQ(std::find(tables.begin(), tables.end(), table), tables.end()) << table;
  }
}

// Which tables are rolled and what they are called: only names of more than ten characters whose
// last nine are the year text; the stem keeps its case; masters by their base name in any case.
class CreateTablesWithYear : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, CreateTablesWithYear, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(CreateTablesWithYear, RollsTablesByTheirNames) {
  fixtures::DataFolder folder(format());
  folder.CreateDatabase("ABC", 2017, 2018);  // year tables of another year stay as they are
  auto db = folder.Open("ABC", 2017, 2018);
  auto table = [&](const std::string& name, std::vector<data::ColumnSchema> columns,
                   const std::vector<std::vector<data::Value>>& rows) {
    db->CreateTable({name, columns, {}});
    std::vector<std::string> names;
    for (const auto& column : columns)
      names.push_back(column.name);
    for (const auto& row : rows)
      fixtures::InsertRow(*db, name, names, row);
  };
  const std::vector<data::ColumnSchema> oneColumn = {{"N", ColumnType::Long}};
  table("Acc_Master_2019_2020",
        {{"AM_AccId", ColumnType::Long},
         {"AM_AccName", ColumnType::Text, 50},
         {"AM_OpeningBal", ColumnType::Double},
         {"AM_ClosingBal", ColumnType::Double}},
        {{I(1), T("Cash"), D(5), D(7)}, {I(2), T("Bank"), kNull, D(-3)}});
  table("Items_2019_2020",
        {{"IM_ItemId", ColumnType::Long},
         {"IM_OpeningBal", ColumnType::Double},
         {"IM_ClosingBal", ColumnType::Double}},
        {{I(10), D(3), D(4)}});
  table("Tax_Class_Master_2019_2020",
        {{"TC_Id", ColumnType::Long}, {"TC_Rate", ColumnType::Double}}, {{I(1), D(18)}});
  table("LOG#2019_2020", oneColumn, {{I(1)}});  // any tenth character is dropped
  table("X2019_2020", oneColumn, {{I(2)}});     // ten characters: not taken
  table(
      "\xC3\x84"
      "2019_2020",
      oneColumn, {{I(3)}});  // ten characters, eleven bytes
  table(
      "A\xC3\xA9"
      "2019_2020",
      oneColumn, {{I(4)}});  // eleven characters
  table("NOTES_2019_20200", oneColumn, {{I(5)}});
  table("Cheque_Register_2020_2021", oneColumn, {{I(6)}});  // new year already there
  const std::vector<std::string> untouched = {"X2019_2020",
                                              "\xC3\x84"
                                              "2019_2020",
                                              "NOTES_2019_20200", "Cheque_Register_2020_2021",
                                              "Vouchers_2017_2018"};
  std::vector<int64_t> untouchedCounts;
  for (const std::string& name : untouched)
    untouchedCounts.push_back(Count(*db, name));
  fixtures::InsertRow(*db, "Vouchers_2017_2018", {"V_Id"}, {I(9)});
  untouchedCounts.back() = 1;
  fixtures::ScriptedWindow window;

  yearchange::Create_Tables_With_Year(*db, window, 2019, 2020);

  EXPECT_EQ(
      window.StatusTexts(2),
      (std::vector<std::string>{"Copying : Acc_Master_2019_2020", "Copying : Items_2019_2020",
                                "Copying : Tax_Class_Master_2019_2020", "Copying : LOG#2019_2020",
                                "Copying : A\xC3\xA9"
                                "2019_2020"}));
  const std::vector<std::string> tables = db->ListTables();
  auto has = [&](const std::string& name) {
    return std::find(tables.begin(), tables.end(), name) != tables.end();
  };
  for (const char* gone :
       {"Acc_Master_2019_2020", "Items_2019_2020", "Tax_Class_Master_2019_2020", "LOG#2019_2020",
        "A\xC3\xA9"
        "2019_2020"}) {
    EXPECT_FALSE(has(gone)) << gone;
  }
  for (const char* made : {"Acc_Master_2020_2021", "Items_2020_2021", "Tax_Class_Master_2020_2021",
                           "LOG_2020_2021", "A_2020_2021"}) {
    EXPECT_TRUE(has(made)) << made;
  }
  EXPECT_EQ(fixtures::Query(*db, "Select * from Acc_Master_2020_2021"),
            (std::vector<std::vector<data::Value>>{{I(1), T("Cash"), D(0), D(0)},
                                                   {I(2), T("Bank"), D(0), D(0)}}));
  EXPECT_EQ(fixtures::Query(*db, "Select * from Items_2020_2021"),
            (std::vector<std::vector<data::Value>>{{I(10), D(0), D(0)}}));
  EXPECT_EQ(fixtures::Query(*db, "Select * from Tax_Class_Master_2020_2021"),
            (std::vector<std::vector<data::Value>>{{I(1), D(18)}}));
  EXPECT_EQ(Count(*db, "LOG_2020_2021"), 0);
  EXPECT_EQ(Count(*db, "A_2020_2021"), 0);
  for (size_t i = 0; i < untouched.size(); ++i) {
    EXPECT_EQ(Count(*db, untouched[i]), untouchedCounts[i]) << untouched[i];
  }
  EXPECT_EQ(Count(*db, "Z_PATCH_HISTORY_52_700"), 0);
}

// Tables of the new year for the balance rows, made as the roll makes them: no keys.
std::unique_ptr<data::Connection> NewYearTables(fixtures::DataFolder& folder) {
  folder.CreateDatabase("ABC", 2017, 2018);
  auto db = folder.Open("ABC", 2017, 2018);
  db->CreateTable({"ACC_MASTER_2020_2021",
                   {{"AM_AccId", ColumnType::Long},
                    {"AM_AccName", ColumnType::Text, 50},
                    {"AM_GrpFlag", ColumnType::Text, 1}},
                   {}});
  db->CreateTable({"ACC_BALANCE_2020_2021",
                   {{"AB_AccId", ColumnType::Long},
                    {"AB_Period", ColumnType::Text, 6},
                    {"AB_DrAmt", ColumnType::Double},
                    {"AB_CrAmt", ColumnType::Double}},
                   {}});
  return db;
}

void AddAccount(data::Connection& db, const data::Value& id, const std::string& flag) {
  fixtures::InsertRow(db, "ACC_MASTER_2020_2021", {"AM_AccId", "AM_AccName", "AM_GrpFlag"},
                      {id, T("Account"), T(flag)});
}

class CreateAccBalances : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, CreateAccBalances, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(CreateAccBalances, TwelveZeroRowsPerLedgerAccountInReadOrder) {
  fixtures::DataFolder folder(format());
  auto db = NewYearTables(folder);
  AddAccount(*db, I(7), "L");
  AddAccount(*db, I(3), "G");
  AddAccount(*db, I(0), "L");
  AddAccount(*db, I(-5), "L");
  for (const auto& row : std::vector<std::vector<data::Value>>{{I(3), T("201904"), D(1), D(2)},
                                                               {I(7), T("202004"), D(8), D(9)}}) {
    fixtures::InsertRow(*db, "ACC_BALANCE_2020_2021",
                        {"AB_AccId", "AB_Period", "AB_DrAmt", "AB_CrAmt"}, row);
  }
  fixtures::ScriptedWindow window;

  yearchange::Create_Acc_Balances(*db, window, 2020, 2021);

  EXPECT_EQ(fixtures::Query(*db, "Select * from ACC_BALANCE_2020_2021"),
            masters_test::ZeroBalanceRows({7, 0, -5}));
  EXPECT_EQ(window.Events(),
            (std::vector<WindowEvent>{{WindowEvent::Kind::Pointer, "", 1},
                                      {WindowEvent::Kind::Status, "Acc Bal : 0 Of 3", 2},
                                      {WindowEvent::Kind::Status, "Acc Bal : 1 Of 3", 2},
                                      {WindowEvent::Kind::Status, "Acc Bal : 2 Of 3", 2},
                                      {WindowEvent::Kind::Pointer, "", 0},
                                      {WindowEvent::Kind::Status, "", 2}}));
}

TEST_P(CreateAccBalances, NoLedgerAccountLeavesTheTableEmpty) {
  fixtures::DataFolder folder(format());
  auto db = NewYearTables(folder);
  AddAccount(*db, I(1), "G");
  fixtures::InsertRow(*db, "ACC_BALANCE_2020_2021", {"AB_AccId", "AB_Period"}, {I(1), T("202004")});
  fixtures::ScriptedWindow window;

  yearchange::Create_Acc_Balances(*db, window, 2020, 2021);

  EXPECT_EQ(Count(*db, "ACC_BALANCE_2020_2021"), 0);
  EXPECT_EQ(window.Events(), (std::vector<WindowEvent>{{WindowEvent::Kind::Pointer, "", 1},
                                                       {WindowEvent::Kind::Pointer, "", 0},
                                                       {WindowEvent::Kind::Status, "", 2}}));
}

// An id that a 16-bit integer cannot hold ends the run at that account; the rows written before
// stay, the progress text stays, and the pointer is the normal one again.
TEST_P(CreateAccBalances, IdThatCannotBeHeldStopsAtThatAccount) {
  const std::pair<data::Value, int32_t> cases[] = {{I(32768), app::err::kOverflow},
                                                   {I(-32769), app::err::kOverflow},
                                                   {kNull, app::err::kInvalidUseOfNull}};
  for (const auto& [id, number] : cases) {
    fixtures::DataFolder folder(format());
    auto db = NewYearTables(folder);
    AddAccount(*db, I(32767), "L");
    AddAccount(*db, id, "L");
    AddAccount(*db, I(9), "L");
    fixtures::ScriptedWindow window;
    try {
      yearchange::Create_Acc_Balances(*db, window, 2020, 2021);
      ADD_FAILURE() << "no error";
    } catch (const app::RuntimeError& error) {
      EXPECT_EQ(error.number(), number);
    }
    EXPECT_EQ(fixtures::Query(*db, "Select * from ACC_BALANCE_2020_2021"),
              masters_test::ZeroBalanceRows({32767}));
    EXPECT_EQ(window.Status(2), "Acc Bal : 1 Of 3");
    EXPECT_EQ(window.Pointer(), app::MousePointer::Default);
  }
}

}  // namespace
