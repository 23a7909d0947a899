// The commands on a user's real Jet 4 company file, run as on any company: the files they write
// pass jetcheck and mdb-export (checked when the data folder goes), hold what the same run leaves
// in the SQLite format, and make a new year that verify proves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/list_box.h"
#include "data/connection.h"
#include "data/storage/storage.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/faults.h"
#include "tests/fixtures/lists.h"
#include "tests/fixtures/scripted_window.h"
#include "tests/fixtures/verify_check.h"
#include "yearchange/balances/filters.h"
#include "yearchange/balances/ledger_balances.h"
#include "yearchange/balances/stock_transfer.h"
#include "yearchange/billwise/transfer_opening.h"
#include "yearchange/clearing/delete_transaction_data.h"
#include "yearchange/masters/masters.h"

namespace {

using fixtures::Message;

class OnJet : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddCompany("VRD", "Vorda Retail");
    oldPath_ =
        folder_.AddJetDatabase("VRD", 2019, 2020, "company-pw.mdb", fixtures::kJetCompanyPassword);
    state_ = folder_.State("VRD", "Vorda Retail");
  }

  // The same company in the SQLite format, in a folder of its own.
  struct SqliteTwin {
    fixtures::DataFolder folder{data::StorageFormat::kSqlite};
    app::ProgramState state;
  };
  static std::unique_ptr<SqliteTwin> MakeSqliteTwin() {
    auto twin = std::make_unique<SqliteTwin>();
    twin->folder.AddCompany("VRD", "Vorda Retail");
    twin->folder.AddSqliteCopyOfJetDatabase("VRD", 2019, 2020, "company-pw.mdb",
                                            fixtures::kJetCompanyPassword);
    twin->state = twin->folder.State("VRD", "Vorda Retail");
    return twin;
  }

  // Every table and row of the year in this folder's file equals the twin's.
  void ExpectSameTables(const fixtures::DataFolder& twin, int16_t year1, int16_t year2) {
    data::Connection jet;
    jet.OpenFile(folder_.DatabasePath("VRD", year1, year2), fixtures::kJetCompanyPassword);
    data::Connection sqlite;
    sqlite.OpenFile(twin.DatabasePath("VRD", year1, year2), fixtures::kJetCompanyPassword);
    const auto jetTables = fixtures::TablesAndRows(jet);
    const auto sqliteTables = fixtures::TablesAndRows(sqlite);
    ASSERT_EQ(jetTables.size(), sqliteTables.size());
    for (const auto& [name, rows] : sqliteTables) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(jetTables.contains(name));
      EXPECT_EQ(jetTables.at(name), rows);
    }
  }

  fixtures::DataFolder folder_;
  std::string oldPath_;
  app::ProgramState state_;
  fixtures::ScriptedWindow window_;
};

TEST_F(OnJet, PatchCheckPassesOnTheUsersFile) {
  EXPECT_TRUE(yearchange::Validate_Exe_Version(state_, window_));
  EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(OnJet, WrongPasswordIsReportedByThePatchCheck) {
  state_.databasePassword = "vrd!2019#yc-pass_01";
  window_.Answer({app::vbYes});
  yearchange::TransferMasters(state_, window_);
  const auto messages = window_.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1], (Message{"Err_Validate_Exe_Version _ Error No : -2147217843 Error Desc : "
                                  "Not a valid password.",
                                  0}));
  EXPECT_EQ(messages[2].text,
            "Please update exe 5.2.755 and run all the patches and then try again.");
}

// The roll of the new year on the user's own file, checked by jetcheck and mdb-export, gives the
// same tables and rows as the same company in the SQLite format.
TEST_F(OnJet, TransferMastersMakesTheNewYearAsOnTheSqliteFormat) {
  const std::string before = fixtures::ReadFileBytes(oldPath_);
  window_.Answer({app::vbYes});
  yearchange::TransferMasters(state_, window_);
  const std::vector<Message> expected = {
      {"Are you sure you want to run this utility ?", 36},
      {"Exe is successfully updated to 5.2.755 or higher", 64},
      {"Database successfully created...", 0},
      {"Now System will transfer the Master Accounts in the New Year....\r\nPress OK to continue",
       0},
      {"Accounts Successfully Transferred...", 0},
  };
  EXPECT_EQ(window_.Messages(), expected);
  EXPECT_EQ(fixtures::ReadFileBytes(oldPath_), before);
  const std::string newPath = folder_.DatabasePath("VRD", 2020, 2021);
  if (state_.sharedConnection) state_.sharedConnection->Close();

  std::unique_ptr<SqliteTwin> twin = MakeSqliteTwin();
  fixtures::ScriptedWindow sqliteWindow;
  sqliteWindow.Answer({app::vbYes});
  yearchange::TransferMasters(twin->state, sqliteWindow);
  EXPECT_EQ(sqliteWindow.Messages(), expected);
  if (twin->state.sharedConnection) twin->state.sharedConnection->Close();
  ExpectSameTables(twin->folder, 2020, 2021);
  EXPECT_TRUE(fixtures::Verifies(state_));
  EXPECT_TRUE(fixtures::Verifies(twin->state));
  {
    data::Connection onJet;
    onJet.OpenFile(newPath, fixtures::kJetCompanyPassword);
    const auto tables = fixtures::TablesAndRows(onJet);
    EXPECT_TRUE(tables.contains("ACC_MASTER_2020_2021"));
    EXPECT_FALSE(tables.contains("ACC_MASTER_2019_2020"));
  }
  // Nothing is left of the copy the new year was built in.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.dataFolder() + "VRD"))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"VRD.zco", "VRD_2019_2020.mdb", "VRD_2020_2021.mdb"}));
}

// Every command of the testers' build, in the order a user runs them, on the user's Jet file and on
// the same company in the SQLite format: the same messages and the same rows in both years, and a
// year that verifies once the bills are carried.
TEST_F(OnJet, EveryCommandWritesTheUsersFileAsItWritesTheSqliteFormat) {
  std::unique_ptr<SqliteTwin> twin = MakeSqliteTwin();
  folder_.WriteDifferenceFile();
  twin->folder.WriteDifferenceFile();

  auto runAll = [](app::ProgramState& state) {
    std::vector<Message> messages;
    auto run = [&](auto command) {
      fixtures::ScriptedWindow window;
      window.AnswerYesToAll();
      window.ticked = true;
      window.groupEntries = 6;
      window.selectedGroup = 0;
      command(state, window);
      for (const Message& message : window.Messages())
        messages.push_back(message);
      if (state.sharedConnection) state.sharedConnection->Close();
    };
    run([](app::ProgramState& s, app::WindowPort& w) { yearchange::TransferMasters(s, w); });
    run([](app::ProgramState& s, app::WindowPort& w) { yearchange::TransferBalances(s, w); });
    run([](app::ProgramState& s, app::WindowPort& w) { yearchange::TransferStock(s, w); });
    run([](app::ProgramState& s, app::WindowPort& w) {
      yearchange::TransferOpeningBillWise(s, w);
    });
    EXPECT_TRUE(fixtures::Verifies(state));
    run([](app::ProgramState& s, app::WindowPort& w) { yearchange::DeleteTransactionData(s, w); });
    // Run last, Delete Transaction Data takes the carried bills away again: verify says so.
    EXPECT_EQ(fixtures::FailingChecks(state), std::vector<std::string>{"Bills carried"});
    return messages;
  };
  const std::vector<Message> onJet = runAll(state_);
  const std::vector<Message> onSqlite = runAll(twin->state);
  EXPECT_EQ(onJet, onSqlite);
  ASSERT_FALSE(onJet.empty());
  EXPECT_EQ(onJet.back(), (Message{"Process Complete...", 0}));
  for (const char* success :
       {"Accounts Successfully Transferred...", "Balances Successfully Transferred...",
        "Stock Successfully Transferred..."}) {
    EXPECT_NE(std::find(onJet.begin(), onJet.end(), Message{success, 0}), onJet.end()) << success;
  }

  EXPECT_EQ(folder_.ReadDifferenceFile(), twin->folder.ReadDifferenceFile());

  for (const auto& [year1, year2] : {std::pair<int16_t, int16_t>{2019, 2020}, {2020, 2021}}) {
    SCOPED_TRACE(std::to_string(year1));
    ExpectSameTables(twin->folder, year1, year2);
  }
}

TEST_F(OnJet, FiltersFillFromTheUsersFile) {
  app::ListBox cmbGroup;
  app::ListBox cmbAccount;
  cmbGroup.SetSelectionHandler(
      [&] { yearchange::GroupSelected(state_, window_, cmbGroup, cmbAccount); });
  yearchange::TransferBalancesClick(state_, window_, true, cmbGroup, cmbAccount);
  // Twenty groups of asset and liability type, ordered by name without regard to case.
  ASSERT_EQ(cmbGroup.ListCount(), 21);
  const auto groups = fixtures::EntriesWithItems(cmbGroup);
  EXPECT_EQ(std::vector<std::string>(groups.begin(), groups.begin() + 4),
            (std::vector<std::string>{"----- All -----=0", "Bank Accounts=13", "Capital Account=4",
                                      "Cash-in-Hand=14"}));
  EXPECT_EQ(cmbAccount.ListCount(), 228);  // all ledger accounts of types A and L
  EXPECT_FALSE(cmbAccount.Enabled());

  cmbGroup.SetText("Bank Accounts");
  EXPECT_EQ(fixtures::EntriesWithItems(cmbAccount),
            (std::vector<std::string>{"----- All -----=0", "Axis Bank - CA 9191=279",
                                      "HDFC Bank Ltd - CA 5020=277", "ICICI Bank (OD A/c)=278",
                                      "Punjab National Bank (Old A/c)=280",
                                      "State Bank of India - CA 30012=276"}));
  EXPECT_TRUE(cmbAccount.Enabled());
  EXPECT_TRUE(window_.Messages().empty());
}

// Transfer Masters on a user's Jet file cut short: killed in the roll, in the balance rows and
// while the built file is written, or failing on a full disk. The new year's name never carries
// a half-made year, the user's file is untouched, nothing is left beside it, and the next run
// makes the new year.
TEST_F(OnJet, AnInterruptedTransferMastersLeavesNothingHalfMade) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  const std::string newPath = folder_.DatabasePath("VRD", 2020, 2021);
  const std::string companyFolder = folder_.dataFolder() + "VRD";
  const std::string before = fixtures::ReadFileBytes(oldPath_);
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(companyFolder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string killAtStatus;
  };
  const std::vector<Case> cases = {
      {"in the roll of the references", [] {}, "Copying : REFERENCE_2019_2020"},
      {"in the balance rows", [] {}, "Acc Bal : 10 Of"},
      {"while the built file is written",
       [] {
         static fixtures::FaultyEnv env;
         env.KillAfterWrites(20, ".tmp");
       },
       "\x01 none"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fixtures::ChildEnd end = fixtures::RunInChild([&] {
      test.arrange();
      app::ProgramState state = state_;
      fixtures::KillingWindow window(test.killAtStatus);
      window.AnswerYesToAll();
      yearchange::TransferMasters(state, window);
    });
    ASSERT_TRUE(end.killed) << "exit code " << end.exitCode;
    EXPECT_FALSE(std::filesystem::exists(newPath));
    EXPECT_EQ(fixtures::ReadFileBytes(oldPath_), before);
  }

  {
    fixtures::ScriptedWindow full;
    full.AnswerYesToAll();
    app::ProgramState state = state_;
    {
      fixtures::FaultyEnv env;
      env.FailWritesAfter(10, ".tmp");
      yearchange::TransferMasters(state, full);
    }
    ASSERT_FALSE(full.Messages().empty());
    EXPECT_EQ(full.Messages().back(),
              (Message{"Err_Trsfr : Error No : 75 Error Desc : Path/File access error: no space "
                       "left on device (" +
                           newPath + ")",
                       0}));
    if (state.sharedConnection) state.sharedConnection->Close();
    EXPECT_FALSE(std::filesystem::exists(newPath));
  }

  window_.AnswerYesToAll();
  yearchange::TransferMasters(state_, window_);
  EXPECT_EQ(window_.Messages().back(), (Message{"Accounts Successfully Transferred...", 0}));
  if (state_.sharedConnection) state_.sharedConnection->Close();
  EXPECT_EQ(files(),
            (std::vector<std::string>{"VRD.zco", "VRD_2019_2020.mdb", "VRD_2020_2021.mdb"}));
  EXPECT_EQ(fixtures::ReadFileBytes(oldPath_), before);
  EXPECT_TRUE(fixtures::Verifies(state_));
}

}  // namespace
