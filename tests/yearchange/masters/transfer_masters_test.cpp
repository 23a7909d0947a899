// Transfer Masters from the press of its button: the checks that stop it, a full run on realistic
// data, a second run, and a roll that fails after the new-year file was made; each on a company
// in either storage format.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/window_port.h"
#include "data/company_paths.h"
#include "data/connection.h"
#include "data/jet/database.h"
#include "data/recordset.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/scripted_window.h"
#include "tests/fixtures/verify_check.h"
#include "tests/yearchange/masters/masters_support.h"
#include "yearchange/masters/masters.h"

namespace {

using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::Message;
using fixtures::T;
using masters_test::Count;
using masters_test::FilesIn;
using masters_test::kConfirm;
using masters_test::kCreated;
using masters_test::kNowTransfer;
using masters_test::kPassed;
using masters_test::kTransferred;

const Message kGeneral{"Please update exe 5.2.755 and run all the patches and then try again.", 16};

// Notes, at every message, whether the new-year file is there.
class FileWatchingWindow : public fixtures::ScriptedWindow {
 public:
  explicit FileWatchingWindow(std::string path) : path_(std::move(path)) {}
  int MsgBox(const std::string& text, int code) override {
    newFileAtMessage.push_back(std::filesystem::exists(path_));
    return ScriptedWindow::MsgBox(text, code);
  }
  std::vector<bool> newFileAtMessage;

 private:
  std::string path_;
};

class TransferMastersTest : public fixtures::OnEachFormat {
 protected:
  TransferMastersTest() : folder_(format()) {}

  void SetUp() override {
    oldPath_ = masters_test::AddFilledCompany(folder_);
    newPath_ = folder_.DatabasePath("ABC", 2020, 2021);
    companyFolder_ = folder_.dataFolder() + "ABC";
    state_ = folder_.State("ABC");
  }

  fixtures::DataFolder folder_;
  std::string oldPath_;
  std::string newPath_;
  std::string companyFolder_;
  app::ProgramState state_;
};

class TransferMastersChecks : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, TransferMastersChecks, fixtures::EachFormat(),
                         fixtures::FormatTestName);

// Each failed check shows its own message, then the general one, and touches no file.
TEST_P(TransferMastersChecks, FailedChecksShowTwoMessagesAndTouchNoFile) {
  struct Case {
    std::string name;
    std::function<void(data::Connection&, app::ProgramState&)> arrange;
    // The message after the confirmation, or its start; "{old}" stands for the old-year path.
    std::string specific;
    int code;
    bool prefixOnly = false;
  };
  const std::string patches = "Z_PATCH_HISTORY_52_700";
  auto setPatch28 = [patches](const data::Value& version, const data::Value& remark) {
    return [=](data::Connection& c, app::ProgramState&) {
      c.Execute("Update " + patches + " set P_VesionNo=?, P_ImplementRemarks=? where P_Id=28",
                {version, remark});
    };
  };
  const std::string notRun =
      "Patch No. 28 not run in this company. Please update 5.2.755 and run Patch No 28 and try "
      "again.";
  const std::string notSuccessful =
      "Please make sure Patch No. 28 has run successfully in this company.";
  const std::string applied = "Patch Successfully Applied...";
  const std::vector<Case> cases = {
      {"no row for patch 28",
       [patches](data::Connection& c, app::ProgramState&) {
         c.Execute("Delete from " + patches + " where P_Id=28");
       },
       notRun, 16},
      {"later version", setPatch28(T("5.2.756"), T(applied)), notSuccessful, 16},
      {"version with a blank", setPatch28(T("5.2.755 "), T(applied)), notSuccessful, 16},
      {"remark with a trailing blank", setPatch28(T("5.2.755"), T(applied + " ")), notSuccessful,
       16},
      {"remark in another case", setPatch28(T("5.2.755"), T("Patch successfully applied...")),
       notSuccessful, 16},
      {"Null version", setPatch28(kNull, T(applied)), notSuccessful, 16},
      {"Null remark", setPatch28(T("5.2.755"), kNull), notSuccessful, 16},
      {"only the first of two rows is judged",
       [=](data::Connection& c, app::ProgramState& s) {
         setPatch28(T("5.2.753"), T(applied))(c, s);
         fixtures::InsertRow(c, patches, {"P_Id", "P_VesionNo", "P_ImplementRemarks"},
                             {I(28), T("5.2.755"), T(applied)});
       },
       notSuccessful, 16},
      {"old-year file missing",
       [](data::Connection& c, app::ProgramState& s) {
         c.Close();
         std::filesystem::remove(
             data::CompanyDatabasePath(s.DatabasePath, "ABC", s.Year1, s.Year2));
       },
       "File does not exist : {old}", 0},
      {"patch table missing",
       [patches](data::Connection& c, app::ProgramState&) { c.Execute("DROP Table " + patches); },
       "Err_Validate_Exe_Version _ Error No : -2147217865 Error Desc : ", 0, true},
      {"wrong password",
       [](data::Connection&, app::ProgramState& s) { s.databasePassword = "Not-the-password-1"; },
       "Err_Validate_Exe_Version _ Error No : -2147217843 Error Desc : Not a valid password.", 0},
  };
  fixtures::DataFolder original(format());
  masters_test::AddFilledCompany(original);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fixtures::DataFolder folder(format());
    const std::string oldPath = masters_test::CopyCompany(original, folder);
    app::ProgramState state = folder.State("ABC");
    {
      auto connection = folder.Open("ABC", 2019, 2020);
      test.arrange(*connection, state);
    }
    const std::vector<std::string> filesBefore = FilesIn(folder.dataFolder() + "ABC");
    const std::string bytesBefore = fixtures::ReadFileBytes(oldPath);
    fixtures::ScriptedWindow window;
    window.Answer({app::vbYes});

    yearchange::TransferMasters(state, window);

    std::string specific = test.specific;
    if (const size_t at = specific.find("{old}"); at != std::string::npos) {
      specific.replace(at, 5, oldPath);
    }
    const std::vector<Message> messages = window.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], kConfirm);
    if (test.prefixOnly) {
      EXPECT_EQ(messages[1].text.rfind(specific, 0), 0u) << messages[1].text;
      EXPECT_EQ(messages[1].code, test.code);
    } else {
      EXPECT_EQ(messages[1], (Message{specific, test.code}));
    }
    EXPECT_EQ(messages[2], kGeneral);
    EXPECT_EQ(FilesIn(folder.dataFolder() + "ABC"), filesBefore);
    EXPECT_EQ(fixtures::ReadFileBytes(oldPath), bytesBefore);
    if (test.name == std::string("wrong password")) {
      // The status panel says which file and which setting to check.
      EXPECT_EQ(window.StatusTexts(2),
                std::vector<std::string>{"The database password does not open " + oldPath +
                                         ": check DatabasePassword in section Login of " +
                                         state.settingsFilePath});
    } else {
      EXPECT_TRUE(window.StatusTexts(2).empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, TransferMastersTest, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(TransferMastersTest, YearsOtherThan2019And2020AskNothing) {
  for (const auto& [year1, year2] : {std::pair<int16_t, int16_t>{2018, 2019}, {2019, 2021}}) {
    app::ProgramState state = folder_.State("ABC");
    state.Year1 = year1;
    state.Year2 = year2;
    fixtures::ScriptedWindow window;  // no answers: a question would fail the test
    yearchange::TransferMasters(state, window);
    EXPECT_EQ(window.Messages(),
              (std::vector<Message>{{"2019_2020 _ Invalid Database Format or Invalid Year. Please "
                                     "contact System Administrator",
                                     16}}));
  }
  EXPECT_EQ(FilesIn(companyFolder_), (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb"}));
}

TEST_P(TransferMastersTest, NoAtTheConfirmationEndsSilently) {
  fixtures::ScriptedWindow window;
  window.Answer({app::vbNo});
  yearchange::TransferMasters(state_, window);
  EXPECT_EQ(window.Messages(), (std::vector<Message>{kConfirm}));
  EXPECT_TRUE(window.StatusTexts(2).empty());
  EXPECT_FALSE(std::filesystem::exists(newPath_));
}

TEST_P(TransferMastersTest, PassingRunMakesTheNewYearDatabase) {
  const std::string oldBytes = fixtures::ReadFileBytes(oldPath_);
  std::vector<int64_t> ledgerIds;
  std::vector<std::vector<data::Value>> oldAccounts, oldItems, oldDetails, oldTaxes, oldPatches;
  {
    auto old = folder_.Open("ABC", 2019, 2020);
    for (const auto& row :
         fixtures::Query(*old, "Select AM_AccId from ACC_MASTER_2019_2020 where AM_GrpFlag='L'")) {
      ledgerIds.push_back(row[0].integer());
    }
    oldAccounts = fixtures::Query(*old,
                                  "Select AM_AccId, AM_AccName, AM_GrpFlag, AM_OpeningBalSign, "
                                  "AM_ClosingBalSign, AM_Address from ACC_MASTER_2019_2020");
    oldItems = fixtures::Query(*old, "Select IM_ItemId, IM_ItemName, IM_Unit from ITEMS_2019_2020");
    oldDetails = fixtures::Query(*old, "Select * from ACC_DETAILS_2019_2020");
    oldTaxes = fixtures::Query(*old, "Select * from TAX_CLASS_MASTER_2019_2020");
    oldPatches = fixtures::Query(*old, "Select * from Z_PATCH_HISTORY_52_700");
    ASSERT_GT(Count(*old, "REFERENCE_2019_2020"), 0);
    ASSERT_GT(Count(*old, "ACC_MASTER_2019_2020", " where AM_ClosingBal <> 0"), 0);
  }
  FileWatchingWindow window(newPath_);
  window.Answer({app::vbYes});

  yearchange::TransferMasters(state_, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{kConfirm, kPassed, kCreated, kNowTransfer, kTransferred}));
  // The check passes before any file is made, and the new year has its name only once it is
  // complete.
  EXPECT_EQ(window.newFileAtMessage, (std::vector<bool>{false, false, false, false, true}));
  std::vector<std::string> status = {"Database successfully created.", "Copying Tables...."};
  for (const char* table : {"ACC_MASTER", "ACC_DETAILS", "ACC_BALANCE", "TAX_CLASS_MASTER", "ITEMS",
                            "REFERENCE", "Vouchers", "Cheque_Register"}) {
    status.push_back(std::string("Copying : ") + table + "_2019_2020");
  }
  status.push_back("Creating Acc Balances....");
  for (size_t i = 0; i < ledgerIds.size(); ++i) {
    status.push_back("Acc Bal : " + std::to_string(i) + " Of " + std::to_string(ledgerIds.size()));
  }
  status.push_back("");
  status.push_back("Accounts successfully transferred.");
  EXPECT_EQ(window.StatusTexts(2), status);
  EXPECT_EQ(window.Pointer(), app::MousePointer::Default);

  // The old year is untouched; the shared connection stays open on the new year.
  EXPECT_EQ(fixtures::ReadFileBytes(oldPath_), oldBytes);
  ASSERT_TRUE(state_.sharedConnection->IsOpen());
  const std::vector<std::string> sharedTables = state_.sharedConnection->ListTables();
  EXPECT_NE(std::find(sharedTables.begin(), sharedTables.end(), "ACC_MASTER_2020_2021"),
            sharedTables.end());
  EXPECT_EQ(FilesIn(companyFolder_),
            (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb", "ABC_2020_2021.mdb"}));

  auto db = folder_.Open("ABC", 2020, 2021);
  EXPECT_EQ(masters_test::SortedTables(*db),
            (std::vector<std::string>{
                "ACC_BALANCE_2020_2021", "ACC_DETAILS_2020_2021", "ACC_MASTER_2020_2021",
                "Cheque_Register_2020_2021", "ITEMS_2020_2021", "REFERENCE_2020_2021",
                "TAX_CLASS_MASTER_2020_2021", "Vouchers_2020_2021", "Z_PATCH_HISTORY_52_700"}));
  // Masters keep their rows; account and item balances are 0.
  EXPECT_EQ(fixtures::Query(*db,
                            "Select AM_AccId, AM_AccName, AM_GrpFlag, AM_OpeningBalSign, "
                            "AM_ClosingBalSign, AM_Address from ACC_MASTER_2020_2021"),
            oldAccounts);
  EXPECT_EQ(Count(*db, "ACC_MASTER_2020_2021", " where AM_OpeningBal = 0 and AM_ClosingBal = 0"),
            static_cast<int64_t>(oldAccounts.size()));
  EXPECT_EQ(fixtures::Query(*db, "Select IM_ItemId, IM_ItemName, IM_Unit from ITEMS_2020_2021"),
            oldItems);
  EXPECT_EQ(Count(*db, "ITEMS_2020_2021", " where IM_OpeningBal = 0 and IM_ClosingBal = 0"),
            static_cast<int64_t>(oldItems.size()));
  EXPECT_EQ(fixtures::Query(*db, "Select * from ACC_DETAILS_2020_2021"), oldDetails);
  EXPECT_EQ(fixtures::Query(*db, "Select * from TAX_CLASS_MASTER_2020_2021"), oldTaxes);
  EXPECT_EQ(fixtures::Query(*db, "Select * from Z_PATCH_HISTORY_52_700"), oldPatches);
  // Transaction tables arrive empty, with their columns.
  for (const char* table :
       {"REFERENCE_2020_2021", "Vouchers_2020_2021", "Cheque_Register_2020_2021"}) {
    EXPECT_EQ(Count(*db, table), 0) << table;
  }
  EXPECT_NO_THROW(fixtures::Query(*db, "Select R_NetFlag, R_Cleared from REFERENCE_2020_2021"));
  // Twelve zero rows per ledger account, April to March; none for groups.
  EXPECT_EQ(fixtures::Query(*db, "Select * from ACC_BALANCE_2020_2021"),
            masters_test::ZeroBalanceRows(ledgerIds));
  EXPECT_TRUE(fixtures::Verifies(state_));
}

TEST_P(TransferMastersTest, SecondRunStopsAtTheExistingFile) {
  {
    fixtures::ScriptedWindow first;
    first.AnswerYesToAll();
    yearchange::TransferMasters(state_, first);
    ASSERT_EQ(first.Messages().back(), kTransferred);
  }
  state_.sharedConnection->Close();
  const std::string newBytes = fixtures::ReadFileBytes(newPath_);
  fixtures::ScriptedWindow window;
  window.Answer({app::vbYes});

  yearchange::TransferMasters(state_, window);

  EXPECT_EQ(
      window.Messages(),
      (std::vector<Message>{
          kConfirm, kPassed, {"Database for the year 2020_2021 has already been created...", 0}}));
  EXPECT_TRUE(window.StatusTexts(2).empty());
  EXPECT_EQ(fixtures::ReadFileBytes(newPath_), newBytes);
}

// A roll that fails after Create Database made the file: the error report as always, then the
// file goes, so that the user can run the command again once the cause is mended.
TEST_P(TransferMastersTest, FailedRollRemovesTheFileThisRunMade) {
  struct Case {
    std::string name;
    std::function<void(data::Connection&)> arrange;
    std::function<void(data::Connection&)> mend;
    std::string report;
    std::string lastStatus;  // or its start
  };
  const std::vector<Case> cases = {
      {"a table of the new year already in the old file",
       [](data::Connection& c) {
         c.CreateTable({"ITEMS_2020_2021", {{"IM_ItemId", data::ColumnType::Long}}, {}});
       },
       [](data::Connection& c) { c.Execute("DROP Table ITEMS_2020_2021"); },
       "Err_Trsfr : Error No : -2147217900 Error Desc : Table 'ITEMS_2020_2021' already exists.",
       "Copying : ITEMS_2019_2020"},
      {"a ledger id beyond 16 bits",
       [](data::Connection& c) {
         fixtures::InsertAccount(c, 2019, 2020, {40000, "Suspense", "L", 10, 2, "A"});
       },
       [](data::Connection& c) {
         c.Execute("Delete from ACC_MASTER_2019_2020 where AM_AccId=40000");
       },
       "Err_Trsfr : Error No : 6 Error Desc : Overflow", "Acc Bal : "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fixtures::DataFolder folder(format());
    const std::string oldPath = masters_test::CopyCompany(folder_, folder);
    const std::string newPath = folder.DatabasePath("ABC", 2020, 2021);
    {
      auto connection = folder.Open("ABC", 2019, 2020);
      test.arrange(*connection);
    }
    const std::string oldBytes = fixtures::ReadFileBytes(oldPath);
    app::ProgramState state = folder.State("ABC");
    fixtures::ScriptedWindow window;
    window.Answer({app::vbYes});

    yearchange::TransferMasters(state, window);

    EXPECT_EQ(window.Messages(),
              (std::vector<Message>{kConfirm, kPassed, kCreated, kNowTransfer, {test.report, 0}}));
    EXPECT_EQ(window.Status(2).rfind(test.lastStatus, 0), 0u) << window.Status(2);
    EXPECT_EQ(window.Pointer(), app::MousePointer::Default);
    EXPECT_FALSE(state.sharedConnection->IsOpen());
    EXPECT_EQ(FilesIn(folder.dataFolder() + "ABC"),
              (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb"}));
    EXPECT_EQ(fixtures::ReadFileBytes(oldPath), oldBytes);

    // Once the cause is mended, the command runs again from the start.
    {
      auto connection = folder.Open("ABC", 2019, 2020);
      test.mend(*connection);
    }
    fixtures::ScriptedWindow retry;
    retry.Answer({app::vbYes});
    yearchange::TransferMasters(state, retry);
    EXPECT_EQ(retry.Messages(),
              (std::vector<Message>{kConfirm, kPassed, kCreated, kNowTransfer, kTransferred}));
    EXPECT_TRUE(std::filesystem::exists(newPath));
    EXPECT_TRUE(fixtures::Verifies(state));
  }
}

// A damaged page in the old year is met while its copy is rolled: the report names the old year
// as the damaged file, and nothing is left of the run.
TEST_P(TransferMastersTest, ADamagedOldYearIsNamedAsTheDamagedFile) {
  if (format() != data::StorageFormat::kJet) GTEST_SKIP() << "Jet pages only";
  fixtures::DataFolder folder(format());
  const std::string oldPath = masters_test::CopyCompany(folder_, folder);
  uint32_t page = 0;
  {
    auto db = jet::Database::Open(oldPath, fixtures::kPassword);
    page = db->DataPages(db->Table("ACC_MASTER_2019_2020")).front();
  }
  const std::string soundBytes = fixtures::ReadFileBytes(oldPath);
  {
    // The page's row count (bytes 12-13 of a Jet 4 data page) far past what a page can hold.
    std::fstream file(oldPath, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(page) * 4096 + 12);
    file.write("\xFF\xFF", 2);
  }
  app::ProgramState state = folder.State("ABC");
  fixtures::ScriptedWindow window;
  window.AnswerYesToAll();

  yearchange::TransferMasters(state, window);

  const std::vector<Message> messages = window.Messages();
  ASSERT_FALSE(messages.empty());
  const std::string& report = messages.back().text;
  EXPECT_EQ(report.rfind("Err_Trsfr : Error No : ", 0), 0u) << report;
  EXPECT_NE(
      report.find("copy of the old year's file " + oldPath + ": that file is the damaged one"),
      std::string::npos)
      << report;
  EXPECT_EQ(FilesIn(folder.dataFolder() + "ABC"),
            (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb"}));
  // Mended, for the check of every Jet file the folder leaves.
  std::ofstream(oldPath, std::ios::binary | std::ios::trunc) << soundBytes;
}

}  // namespace

// The outcome a front-end reports: done through to the success message, declined at No,
// refused when the new year is there already, failed when the file copy cannot be made.
TEST_P(TransferMastersTest, OutcomeSaysHowTheRunEnded) {
  {
    fixtures::ScriptedWindow window;
    window.Answer({app::vbNo});
    EXPECT_EQ(yearchange::TransferMasters(state_, window), app::Outcome::Declined);
  }
  {
    fixtures::ScriptedWindow window;
    window.AnswerYesToAll();
    EXPECT_EQ(yearchange::TransferMasters(state_, window), app::Outcome::Done);
    state_.sharedConnection->Close();
  }
  {
    fixtures::ScriptedWindow window;
    window.AnswerYesToAll();
    EXPECT_EQ(yearchange::TransferMasters(state_, window), app::Outcome::Refused);
  }
  std::filesystem::remove(newPath_);
  std::filesystem::remove(oldPath_);
  {
    fixtures::ScriptedWindow window;
    window.AnswerYesToAll();
    EXPECT_EQ(yearchange::CreateDatabase(state_, window), app::Outcome::Failed);
  }
}
