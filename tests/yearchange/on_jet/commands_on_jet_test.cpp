// The commands on a user's real Jet 4 company file. The engine reads Jet files and does not write
// them yet: whatever only reads runs as on any company, and a run that would write stops with the
// engine's clear error, leaving the user's files as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/list_box.h"
#include "data/connection.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/lists.h"
#include "tests/fixtures/scripted_window.h"
#include "yearchange/balances/filters.h"
#include "yearchange/masters/masters.h"

namespace {

using fixtures::Message;

class OnJet : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddCompany("VRD", "Vorda Retail");
    oldPath_ = folder_.AddJetDatabase("VRD", 2019, 2020, "company-pw.mdb");
    state_ = folder_.State("VRD", "Vorda Retail");
    state_.databasePassword = fixtures::kJetCompanyPassword;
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

TEST_F(OnJet, TransferMastersStopsCleanlyWhereTheEngineCannotWrite) {
  const std::string before = fixtures::ReadFileBytes(oldPath_);
  window_.Answer({app::vbYes});
  yearchange::TransferMasters(state_, window_);
  const std::vector<Message> expected = {
      {"Are you sure you want to run this utility ?", 36},
      {"Exe is successfully updated to 5.2.755 or higher", 64},
      {"Database successfully created...", 0},
      {"Now System will transfer the Master Accounts in the New Year....\r\nPress OK to continue",
       0},
      {"Err_Trsfr : Error No : -2147217837 Error Desc : Writing to a Jet database file is not "
       "supported yet (copy of table 'ACC_MASTER_2019_2020' to 'ACC_MASTER_2020_2021').",
       0},
  };
  EXPECT_EQ(window_.Messages(), expected);
  // The half-made new year is gone, so that the command can run again once the engine writes;
  // the user's file is untouched.
  EXPECT_FALSE(std::filesystem::exists(folder_.DatabasePath("VRD", 2020, 2021)));
  EXPECT_EQ(fixtures::ReadFileBytes(oldPath_), before);
  EXPECT_FALSE(state_.sharedConnection->IsOpen());
  // Nor is anything left of the copy it was built in.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.dataFolder() + "VRD"))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"VRD.zco", "VRD_2019_2020.mdb"}));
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

}  // namespace
