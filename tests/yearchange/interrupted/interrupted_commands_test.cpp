// The commands that change an existing year database, cut short by a kill: in the middle of
// their work, and while their commit writes the file. The next open finds the file as it was
// before the command, nothing is left beside it, and the command runs again to its end. The
// bill-wise transfer writes both years: killed between its two commits, the new year has the
// run and the old year not its marks, and running it again puts both right. In either storage
// format, each cut short by its own engine's means.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/storage/storage.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/faults.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/scripted_window.h"
#include "tests/yearchange/masters/masters_support.h"
#include "yearchange/balances/ledger_balances.h"
#include "yearchange/balances/stock_transfer.h"
#include "yearchange/billwise/transfer_opening.h"
#include "yearchange/clearing/delete_transaction_data.h"
#include "yearchange/masters/masters.h"

namespace {

using Command = app::Outcome (*)(app::ProgramState&, app::WindowPort&);

// Answers Yes, ticks "Transfer Account Balances" and chooses all accounts; kills its process at
// the status text given (never when it is empty).
class Window : public fixtures::KillingWindow {
 public:
  explicit Window(const std::string& killAtStatus = "\x01 never")
      : fixtures::KillingWindow(killAtStatus) {
    ticked = true;
    groupEntries = 1;
    selectedGroup = 0;
    selectedAccount = 0;
  }
};

class InterruptedCommand : public fixtures::OnEachFormat {
 protected:
  static void TearDownTestSuite() { originals_.clear(); }

  // The filled company ABC with the new year Transfer Masters made, once per format.
  fixtures::DataFolder& Original() {
    std::unique_ptr<fixtures::DataFolder>& original = originals_[format()];
    if (!original) {
      original = std::make_unique<fixtures::DataFolder>(format());
      masters_test::AddFilledCompany(*original);
      app::ProgramState state = original->State("ABC");
      fixtures::ScriptedWindow window;
      window.AnswerYesToAll();
      yearchange::TransferMasters(state, window);
      EXPECT_EQ(window.Messages().back().text, "Accounts Successfully Transferred...");
    }
    return *original;
  }

  void SetUp() override { Fresh(); }

  void Fresh() {
    folder_ = std::make_unique<fixtures::DataFolder>(format());
    masters_test::CopyCompany(Original(), *folder_);
    std::filesystem::copy_file(Original().DatabasePath("ABC", 2020, 2021), NewPath());
    folder_->WriteDifferenceFile();
    oldBefore_ = fixtures::ReadFileBytes(OldPath());
    newBefore_ = fixtures::ReadFileBytes(NewPath());
  }

  std::string OldPath() const { return folder_->DatabasePath("ABC", 2019, 2020); }
  std::string NewPath() const { return folder_->DatabasePath("ABC", 2020, 2021); }
  std::vector<std::string> Files() const {
    return masters_test::FilesIn(folder_->dataFolder() + "ABC");
  }

  // Opens both years once, as the next run would: a journal left by the kill is played back.
  void OpenBothYears() {
    for (const int16_t year : {2019, 2020}) {
      auto db = folder_->Open("ABC", year, static_cast<int16_t>(year + 1));
      db->ListTables();
      fixtures::Scalar(*db, "Select Count(*) from ACC_MASTER_" + std::to_string(year) + "_" +
                                std::to_string(year + 1));
    }
  }

  fixtures::ChildEnd RunInChild(Command command, const std::function<void()>& arrange,
                                const std::string& killAtStatus) {
    return fixtures::RunInChild([&] {
      arrange();
      app::ProgramState state = folder_->State("ABC");
      Window window(killAtStatus);
      command(state, window);
    });
  }

  // The bill-wise transfer in a child killed at the first write to the old year's file (for a Jet
  // file, to the copy its commit is made in), that is once the new year's commit is complete. Both
  // formats' faults tell the files apart by their paths.
  fixtures::ChildEnd KillBillWiseAtTheOldYearsFirstWrite() {
    const std::string oldPath = OldPath();
    const data::StorageFormat storageFormat = format();
    return RunInChild(
        yearchange::TransferOpeningBillWise,
        [&] {
          static fixtures::FormatFaults faults(storageFormat);
          faults.KillAfterWrites(0, oldPath);
        },
        "\x01 never");
  }

  app::Outcome Run(Command command) {
    app::ProgramState state = folder_->State("ABC");
    Window window;
    const app::Outcome outcome = command(state, window);
    if (state.sharedConnection) state.sharedConnection->Close();
    return outcome;
  }

  static std::map<data::StorageFormat, std::unique_ptr<fixtures::DataFolder>> originals_;
  std::unique_ptr<fixtures::DataFolder> folder_;
  std::string oldBefore_;
  std::string newBefore_;
};

std::map<data::StorageFormat, std::unique_ptr<fixtures::DataFolder>> InterruptedCommand::originals_;

INSTANTIATE_TEST_SUITE_P(Formats, InterruptedCommand, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(InterruptedCommand, KilledCommandLeavesBothYearsAsTheyWere) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  struct Case {
    std::string name;
    Command command;
    std::string killAtStatus;  // or empty, with killAtWrite
    int killAtWrite = -1;      // writes to the new-year file itself before the kill
  };
  fixtures::FormatFaults faults(format());
  const std::vector<Case> cases = {
      {"Transfer Balances in its run", yearchange::TransferBalances, "Transferring Bal : 5 Of"},
      {"Transfer Balances in its commit", yearchange::TransferBalances, "", 1},
      {"Transfer Stock in its run", yearchange::TransferStock, "Transferring Stock : 5 Of"},
      {"Transfer Stock in its commit", yearchange::TransferStock, "", 1},
      {"Transfer Opening (Bill-Wise) in its run", yearchange::TransferOpeningBillWise,
       "Transferring Bal : 5 Of"},
      {"Transfer Accounts in the balance rows", yearchange::TransferAccounts, "Acc Bal : 10 Of"},
      {"Transfer Accounts in its commit", yearchange::TransferAccounts, "", 3},
      {"Delete Transaction Data in its commit", yearchange::DeleteTransactionData, "", 0},
  };
  const std::vector<std::string> files = Files();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Fresh();
    if (test.command == yearchange::DeleteTransactionData) {
      // Something to delete: the bill-wise transfer's references.
      ASSERT_EQ(Run(yearchange::TransferOpeningBillWise), app::Outcome::Done);
      newBefore_ = fixtures::ReadFileBytes(NewPath());
      oldBefore_ = fixtures::ReadFileBytes(OldPath());
    }
    const std::string newPath = NewPath();
    const fixtures::ChildEnd end = RunInChild(
        test.command,
        [&] {
          if (test.killAtWrite >= 0) faults.KillAfterWrites(test.killAtWrite, newPath);
        },
        test.killAtStatus.empty() ? "\x01 never" : test.killAtStatus);
    ASSERT_TRUE(end.killed) << "exit code " << end.exitCode;

    // The file is as it was for any reader: a Jet commit killed before its rename leaves only
    // the copy it was making, which this open removes; SQLite's journal is played back by it.
    OpenBothYears();
    EXPECT_TRUE(fixtures::ReadFileBytes(NewPath()) == newBefore_);
    EXPECT_TRUE(fixtures::ReadFileBytes(OldPath()) == oldBefore_);
    EXPECT_EQ(Run(test.command), app::Outcome::Done);
    EXPECT_EQ(Files(), files);
  }
}

// Killed after the new year's commit and before the old year's: the new year holds the carried
// references, the old year's vouchers are not marked. A new run removes what the first carried,
// carries the bills again and marks every voucher with the id its bill has now.
TEST_P(InterruptedCommand, BillWiseKilledBetweenItsCommitsIsMendedByTheNextRun) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  ASSERT_TRUE(KillBillWiseAtTheOldYearsFirstWrite().killed);
  OpenBothYears();
  EXPECT_TRUE(fixtures::ReadFileBytes(OldPath()) == oldBefore_);
  auto newYear = folder_->Open("ABC", 2020, 2021);
  auto oldYear = folder_->Open("ABC", 2019, 2020);
  const std::string carriedSql =
      "Select R_VoucherId from REFERENCE_2020_2021 where R_VoucherId<0 order by R_VoucherId";
  const auto carriedFirst = fixtures::Query(*newYear, carriedSql);
  ASSERT_FALSE(carriedFirst.empty());
  EXPECT_TRUE(
      fixtures::Query(*oldYear, "Select V_Id from Vouchers_2019_2020 where V_Extra5 is not null")
          .empty());

  EXPECT_EQ(Run(yearchange::TransferOpeningBillWise), app::Outcome::Done);
  const auto carried = fixtures::Query(*newYear, carriedSql);
  EXPECT_EQ(carried.size(), carriedFirst.size());
  std::set<std::string> ids;
  for (const auto& row : carried)
    ids.insert(row[0].ToText());
  std::set<std::string> marks;
  for (const auto& row : fixtures::Query(
           *oldYear, "Select V_Extra5 from Vouchers_2019_2020 where V_Extra5 is not null")) {
    marks.insert(row[0].ToText());
  }
  EXPECT_EQ(marks, ids);
}

}  // namespace
