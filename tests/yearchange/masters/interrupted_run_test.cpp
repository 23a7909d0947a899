// Transfer Masters cut short or failing on the way: the process killed at points of a real run
// (during and after the file copy, in the roll, in the balance rows, while the built file is
// written, after it got its name), the disk full, and what earlier runs left in the company
// folder. Whatever happens, the new year's name carries a complete database or nothing, the old
// year is untouched, nothing is left beside them, and the next run succeeds; in either storage
// format, each cut short by its own engine's means.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/storage/storage.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/faults.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/scripted_window.h"
#include "tests/fixtures/verify_check.h"
#include "tests/yearchange/masters/masters_support.h"
#include "yearchange/masters/masters.h"

namespace {

using fixtures::Message;
using masters_test::Count;
using masters_test::FilesIn;
using masters_test::kConfirm;
using masters_test::kCreated;
using masters_test::kNowTransfer;
using masters_test::kPassed;
using masters_test::kTransferred;

const Message kAlreadyCreated{"Database for the year 2020_2021 has already been created...", 0};

const std::vector<std::string> kNewYearTables = {
    "ACC_BALANCE_2020_2021",      "ACC_DETAILS_2020_2021", "ACC_MASTER_2020_2021",
    "Cheque_Register_2020_2021",  "ITEMS_2020_2021",       "REFERENCE_2020_2021",
    "TAX_CLASS_MASTER_2020_2021", "Vouchers_2020_2021",    "Z_PATCH_HISTORY_52_700"};

class InterruptedRun : public fixtures::OnEachFormat {
 protected:
  static void TearDownTestSuite() { originals_.clear(); }

  void SetUp() override { Fresh(); }

  // The filled company of this format, made once for all tests.
  fixtures::DataFolder& Original() {
    std::unique_ptr<fixtures::DataFolder>& original = originals_[format()];
    if (!original) {
      original = std::make_unique<fixtures::DataFolder>(format());
      masters_test::AddFilledCompany(*original);
    }
    return *original;
  }

  // A new copy of the filled company in a folder of its own.
  void Fresh() {
    owned_ = std::make_unique<fixtures::DataFolder>(format());
    oldPath_ = masters_test::CopyCompany(Original(), folder());
    newPath_ = folder().DatabasePath("ABC", 2020, 2021);
    companyFolder_ = folder().dataFolder() + "ABC";
    oldBytes_ = fixtures::ReadFileBytes(oldPath_);
    auto old = folder().Open("ABC", 2019, 2020);
    ledgers_ = Count(*old, "ACC_MASTER_2019_2020", " where AM_GrpFlag='L'");
    accounts_ = Count(*old, "ACC_MASTER_2019_2020");
  }

  fixtures::DataFolder& folder() { return *owned_; }

  // Transfer Masters in this process, every question answered Yes.
  std::vector<Message> Run() {
    app::ProgramState state = folder().State("ABC");
    fixtures::ScriptedWindow window;
    window.AnswerYesToAll();
    yearchange::TransferMasters(state, window);
    return window.Messages();
  }

  // Transfer Masters in a child process that `arrange` prepares (and may kill).
  fixtures::ChildEnd RunInChild(const std::function<void()>& arrange,
                                const std::string& killAtStatus = "\x01 none") {
    return fixtures::RunInChild([&] {
      arrange();
      app::ProgramState state = folder().State("ABC");
      fixtures::KillingWindow window(killAtStatus);
      yearchange::TransferMasters(state, window);
    });
  }

  void ExpectCompleteNewYear() {
    {
      auto db = folder().Open("ABC", 2020, 2021);
      EXPECT_EQ(masters_test::SortedTables(*db), kNewYearTables);
      EXPECT_EQ(Count(*db, "ACC_MASTER_2020_2021"), accounts_);
      EXPECT_EQ(Count(*db, "ACC_BALANCE_2020_2021"), 12 * ledgers_);
      EXPECT_EQ(Count(*db, "REFERENCE_2020_2021"), 0);
    }
    app::ProgramState state = folder().State("ABC");
    EXPECT_TRUE(fixtures::Verifies(state));
  }

  void ExpectOnlyTheTwoYears() {
    EXPECT_EQ(FilesIn(companyFolder_),
              (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb", "ABC_2020_2021.mdb"}));
    EXPECT_EQ(fixtures::ReadFileBytes(oldPath_), oldBytes_);
  }

  static std::map<data::StorageFormat, std::unique_ptr<fixtures::DataFolder>> originals_;
  std::unique_ptr<fixtures::DataFolder> owned_;
  std::string oldPath_;
  std::string newPath_;
  std::string companyFolder_;
  std::string oldBytes_;
  int64_t ledgers_ = 0;
  int64_t accounts_ = 0;
};

std::map<data::StorageFormat, std::unique_ptr<fixtures::DataFolder>> InterruptedRun::originals_;

INSTANTIATE_TEST_SUITE_P(Formats, InterruptedRun, fixtures::EachFormat(), fixtures::FormatTestName);

// Killed before the new year was complete: no new year under its name, the old year untouched,
// and the next run clears the remains away and makes the new year.
TEST_P(InterruptedRun, KilledBeforeTheEndLeavesNoNewYearAndTheNextRunSucceeds) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string killAtStatus;
    int signal = fixtures::kKilledSignal;
  };
  fixtures::FormatFaults faults(format());
  const std::vector<Case> cases = {
      {"during the file copy",
       [] {
         // The file size limit stops the copy half-way as a kill would.
         fixtures::LimitFileSize(64 << 10, true);
       },
       "\x01 none", fixtures::kFileTooLargeSignal},
      {"after the file copy", [] {}, "Database successfully created."},
      {"in the roll of the references", [] {}, "Copying : REFERENCE_2019_2020"},
      {"in the balance rows", [] {}, "Acc Bal : 10 Of"},
      {"while the built file is written", [&faults] { faults.KillAfterWrites(5, ".tmp"); },
       "\x01 none"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Fresh();
    const fixtures::ChildEnd end = RunInChild(test.arrange, test.killAtStatus);
    ASSERT_TRUE(end.killed) << "exit code " << end.exitCode;
    EXPECT_EQ(end.signal, test.signal);
    EXPECT_FALSE(std::filesystem::exists(newPath_));
    EXPECT_EQ(fixtures::ReadFileBytes(oldPath_), oldBytes_);

    EXPECT_EQ(Run(),
              (std::vector<Message>{kConfirm, kPassed, kCreated, kNowTransfer, kTransferred}));
    ExpectCompleteNewYear();
    ExpectOnlyTheTwoYears();
  }
}

// Killed once the new year had its name: it is complete, and the next run finds it there.
TEST_P(InterruptedRun, KilledAfterTheRenameLeavesACompleteNewYear) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  const fixtures::ChildEnd end = RunInChild([] {}, "Accounts successfully transferred.");
  ASSERT_TRUE(end.killed);
  ExpectCompleteNewYear();
  ExpectOnlyTheTwoYears();
  EXPECT_EQ(Run(), (std::vector<Message>{kConfirm, kPassed, kAlreadyCreated}));
}

// A full disk while the built file is written: the error report names the cause and the new
// year's file, nothing is left behind, and the run succeeds once there is room again.
TEST_P(InterruptedRun, FullDiskEndsWithTheCauseAndLeavesNothing) {
  {
    fixtures::FormatFaults faults(format());
    faults.FailWritesAfter(3, ".tmp");
    EXPECT_EQ(Run(), (std::vector<Message>{
                         kConfirm,
                         kPassed,
                         kCreated,
                         kNowTransfer,
                         {"Err_Trsfr : Error No : 75 Error Desc : Path/File access error: no space "
                          "left on device (" +
                              newPath_ + ")",
                          0}}));
  }
  EXPECT_EQ(FilesIn(companyFolder_), (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb"}));
  EXPECT_EQ(fixtures::ReadFileBytes(oldPath_), oldBytes_);

  EXPECT_EQ(Run(), (std::vector<Message>{kConfirm, kPassed, kCreated, kNowTransfer, kTransferred}));
  ExpectCompleteNewYear();
  ExpectOnlyTheTwoYears();
}

// The copy refused half-way (the file size limit standing in for a full disk): Create Database
// reports the cause with the new year's file and removes its part copy.
TEST_P(InterruptedRun, RefusedCopyEndsWithTheCauseAndLeavesNothing) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  const fixtures::ChildEnd end = fixtures::RunInChild([&] {
    fixtures::LimitFileSize(64 << 10, false);
    app::ProgramState state = folder().State("ABC");
    fixtures::ScriptedWindow window;
    window.AnswerYesToAll();
    yearchange::TransferMasters(state, window);
    fixtures::LimitFileSize(0, false);
    const std::vector<Message> expected = {
        kConfirm,
        kPassed,
        {"Err_CreateDB : Error No : 75 Error Desc : Path/File access error: file too large (" +
             newPath_ + ")",
         0}};
    if (window.Messages() != expected) {
      for (const Message& message : window.Messages())
        std::fprintf(stderr, "%s\n", message.text.c_str());
      throw std::runtime_error("other messages");
    }
  });
  EXPECT_FALSE(end.killed);
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(FilesIn(companyFolder_), (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb"}));
}

// What a change cut short left under the new year's name, for a database that has gone since: a
// journal SQLite would apply to the new file as its own, the copy a Jet commit was made in. The
// run removes it before the new year takes the name, and the new year is sound.
TEST_P(InterruptedRun, StaleJournalUnderTheNewName) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  // A transaction on another database at that name, cut short by a kill once some of its changed
  // pages reached the disk (SQLite writes them beside its journal before the commit when asked
  // to, the Jet engine into the copy in its commit).
  const bool jet = format() == data::StorageFormat::kJet;
  fixtures::DataFolder other(format());
  other.AddCompany("ABC", "Other");
  std::filesystem::copy_file(other.CreateDatabase("ABC", 2020, 2021), newPath_);
  const fixtures::ChildEnd end = fixtures::RunInChild([&] {
    std::optional<fixtures::FaultyEnv> env;
    if (jet) env.emplace();
    auto db = folder().Open("ABC", 2020, 2021);
    db->BeginTransaction();
    for (int i = 1; i <= 300; ++i) {
      fixtures::InsertAccount(*db, 2020, 2021, {i, "Account " + std::to_string(i)});
    }
    db->Execute("Delete from ACC_MASTER_2020_2021");
    if (jet) {
      env->KillAfterWrites(3, newPath_);
      db->CommitTransaction();
    } else {
      db->FlushToDisk();  // the changed pages reach the file, the journal beside it
    }
    fixtures::EndProcessNow();
  });
  ASSERT_TRUE(end.killed);
  std::filesystem::remove(newPath_);
  if (jet) {
    ASSERT_EQ(FilesIn(companyFolder_).size(), 3u);  // the .zco, the old year and the copy
  } else {
    ASSERT_TRUE(std::filesystem::exists(newPath_ + "-journal"));
  }

  EXPECT_EQ(Run(), (std::vector<Message>{kConfirm, kPassed, kCreated, kNowTransfer, kTransferred}));
  ExpectCompleteNewYear();
  ExpectOnlyTheTwoYears();
  // A Jet file is checked by jetcheck and mdb-export when its folder goes.
  if (!jet) {
    auto db = folder().Open("ABC", 2020, 2021);
    EXPECT_EQ(fixtures::Scalar(*db, "PRAGMA integrity_check").TextOrEmpty(), "ok");
  }
}

// What runs of this program left in the folder goes; the user's files and the journals of
// existing databases stay.
TEST_P(InterruptedRun, LeftoversOfEarlierRunsAreRemovedAtTheStart) {
  const std::vector<std::string> leftovers = {
      "ABC_2020_2021.mdb.yc-copy-0123456789abcdef.tmp",
      "ABC_2020_2021.mdb.yc-new-fedcba9876543210.tmp",
      "ABC_2020_2021.mdb.yc-new-fedcba9876543210.tmp-journal",
      "ABC_2020_2021.mdb.yc-journal",
  };
  for (const std::string& name : leftovers) {
    std::filesystem::copy_file(oldPath_, companyFolder_ + "/" + name);
  }
  std::filesystem::copy_file(oldPath_, companyFolder_ + "/ABC_2019_2020.mdb.bak");

  EXPECT_EQ(Run(), (std::vector<Message>{kConfirm, kPassed, kCreated, kNowTransfer, kTransferred}));
  EXPECT_EQ(FilesIn(companyFolder_),
            (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb", "ABC_2019_2020.mdb.bak",
                                      "ABC_2020_2021.mdb"}));
  ExpectCompleteNewYear();
}

// Two runs on one company at once: the earlier one waits at its box after the copy while the
// later one runs to the end. The later run's clearing leaves the earlier run's files alone, so
// the earlier run ends on the name the later one took ("File already exists", 58), not on its own
// copy gone missing, and nothing of it is left.
TEST_P(InterruptedRun, ConcurrentRunKeepsTheOtherRunsFiles) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  class LaterRunAtTheBox : public fixtures::ScriptedWindow {
   public:
    explicit LaterRunAtTheBox(std::function<std::vector<Message>()> run) : run_(std::move(run)) {
      AnswerYesToAll();
    }
    int MsgBox(const std::string& text, int code) override {
      if (text == kNowTransfer.text) {
        laterRun = fixtures::RunInChild([&] {
          if (run_() !=
              std::vector<Message>{kConfirm, kPassed, kCreated, kNowTransfer, kTransferred}) {
            throw std::runtime_error("the later run failed");
          }
        });
      }
      return ScriptedWindow::MsgBox(text, code);
    }
    fixtures::ChildEnd laterRun{true};

   private:
    std::function<std::vector<Message>()> run_;
  };
  app::ProgramState state = folder().State("ABC");
  LaterRunAtTheBox window([this] { return Run(); });

  EXPECT_EQ(yearchange::TransferMasters(state, window), app::Outcome::Failed);

  EXPECT_FALSE(window.laterRun.killed);
  EXPECT_EQ(window.laterRun.exitCode, 0);
  const std::vector<Message> messages = window.Messages();
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[4],
            (Message{"Err_Trsfr : Error No : 58 Error Desc : File already exists", 0}));
  state.sharedConnection.reset();
  ExpectCompleteNewYear();
  ExpectOnlyTheTwoYears();
}

}  // namespace
