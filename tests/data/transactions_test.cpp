// Transactions of the database layer on either storage format, a file shared with others and a
// file being built alike: what runs between Begin and Commit reaches the file whole, or nothing of
// it does; copies keep their autonumber; a full disk reads as error 75 with the file's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/errors.h"
#include "data/connection.h"
#include "data/jet/error.h"
#include "data/recordset.h"
#include "data/storage/errors.h"
#include "data/storage/storage.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/faults.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/runtime_error.h"

namespace {

using data::FileUse;
using data::Value;
using fixtures::D;
using fixtures::I;
using fixtures::T;

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Transactions : public fixtures::CasesOnEachFormat<FileUse> {
 protected:
  Transactions() : folder_(format()) {}

  void SetUp() override {
    path_ = folder_.CreateDatabase("ABC", 2019, 2020);
    auto setUp = folder_.Open("ABC", 2019, 2020);
    fixtures::InsertAccount(*setUp, 2019, 2020, {1, "Cash", "L", 10, 2, "A", D(100), T("D")});
    fixtures::InsertAccount(*setUp, 2019, 2020, {2, "Bank", "L", 10, 2, "A", D(50), T("C")});
    for (int voucher : {11, 12, 13}) {
      fixtures::InsertRow(*setUp, "REFERENCE_2019_2020", {"R_VoucherId", "R_AccId"},
                          {I(voucher), I(1)});
    }
  }

  std::unique_ptr<data::Connection> Open() {
    auto connection = std::make_unique<data::Connection>();
    connection->OpenFile(path_, fixtures::kPassword, testCase());
    return connection;
  }

  // Changes of every kind the commands make.
  static void ChangeEverything(data::Connection& db) {
    db.Execute("Update ACC_MASTER_2019_2020 set AM_OpeningBal=7");
    fixtures::InsertAccount(db, 2019, 2020, {3, "Suspense"});
    db.Execute("SELECT * INTO [ACC_MASTER_2020_2021] FROM [ACC_MASTER_2019_2020]");
    db.Execute("SELECT * INTO [REFERENCE_2020_2021] FROM [REFERENCE_2019_2020]");
    db.Execute("DELETE * FROM [REFERENCE_2020_2021]");
    db.Execute("DROP Table [REFERENCE_2019_2020]");
    db.Execute("Delete from Vouchers_2019_2020");
  }

  fixtures::DataFolder folder_;
  std::string path_;
};

TEST_P(Transactions, RollbackCloseOrDestructionLeaveTheFileAsItWas) {
  const std::string before = fixtures::ReadFileBytes(path_);
  const std::vector<std::string> filesBefore = FilesIn(folder_.dataFolder() + "ABC");
  const std::vector<std::pair<const char*, std::function<void(std::unique_ptr<data::Connection>&)>>>
      ends = {
          {"rollback",
           [](auto& db) {
             db->RollbackTransaction();
             EXPECT_FALSE(db->InTransaction());
           }},
          {"close", [](auto& db) { db->Close(); }},
          {"destruction", [](auto& db) { db.reset(); }},
      };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    auto db = Open();
    db->BeginTransaction();
    EXPECT_TRUE(db->InTransaction());
    ChangeEverything(*db);
    end(db);
    EXPECT_TRUE(fixtures::ReadFileBytes(path_) == before);
    EXPECT_EQ(FilesIn(folder_.dataFolder() + "ABC"), filesBefore);
  }
}

TEST_P(Transactions, CommitBringsEveryChangeAndLeavesNothingBeside) {
  {
    auto db = Open();
    db->BeginTransaction();
    ChangeEverything(*db);
    db->CommitTransaction();
    EXPECT_FALSE(db->InTransaction());
    db->FlushToDisk();
  }
  auto other = folder_.Open("ABC", 2019, 2020);
  EXPECT_EQ(fixtures::Scalar(*other, "Select Count(*) from ACC_MASTER_2020_2021").integer(), 3);
  EXPECT_EQ(
      fixtures::Scalar(*other, "Select Sum(AM_OpeningBal) from ACC_MASTER_2019_2020").number(), 14);
  EXPECT_EQ(fixtures::Scalar(*other, "Select Count(*) from REFERENCE_2020_2021").integer(), 0);
  const auto tables = other->ListTables();
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "REFERENCE_2019_2020"), 0);
  EXPECT_EQ(FilesIn(folder_.dataFolder() + "ABC"), (std::vector<std::string>{"ABC_2019_2020.mdb"}));
}

// A copy made inside a transaction holds the source's rows as they were at the copy, whatever
// the transaction does to the source afterwards, and its autonumber goes on past them.
TEST_P(Transactions, CopiesHoldTheRowsOfTheirMomentAndKeepTheAutonumber) {
  auto db = Open();
  db->BeginTransaction();
  db->Execute("SELECT * INTO [Copied] FROM [REFERENCE_2019_2020]");
  db->Execute("SELECT * INTO [Emptied] FROM [REFERENCE_2019_2020]");
  db->Execute("DELETE * FROM [Emptied]");
  db->Execute("Update REFERENCE_2019_2020 set R_AccId=9");
  db->Execute("SELECT * INTO [CopiedAfter] FROM [REFERENCE_2019_2020]");
  db->Execute("DROP Table [REFERENCE_2019_2020]");
  db->CommitTransaction();
  EXPECT_EQ(fixtures::Query(*db, "Select R_RowId, R_VoucherId, R_AccId from Copied"),
            (std::vector<std::vector<Value>>{
                {I(1), I(11), I(1)}, {I(2), I(12), I(1)}, {I(3), I(13), I(1)}}));
  EXPECT_EQ(fixtures::Scalar(*db, "Select Sum(R_AccId) from CopiedAfter").integer(), 27);
  for (const char* table : {"Copied", "Emptied"}) {
    fixtures::InsertRow(*db, table, {"R_VoucherId"}, {I(-1)});
    EXPECT_EQ(
        fixtures::Scalar(*db, std::string("Select R_RowId from ") + table + " where R_VoucherId=-1")
            .integer(),
        4)
        << table;
  }
}

INSTANTIATE_TEST_SUITE_P(FileUses, Transactions,
                         ::testing::Combine(::testing::Values(FileUse::kShared, FileUse::kNewFile),
                                            fixtures::EachFormat()),
                         fixtures::CaseAndFormatName<FileUse>([](const auto& parameter) {
                           return parameter.param == FileUse::kShared ? "Shared" : "NewFile";
                         }));

// Outside a transaction the copy is made at once, autonumber and counter included; a table
// copied empty counts from 1.
class SelectInto : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, SelectInto, fixtures::EachFormat(), fixtures::FormatTestName);

TEST_P(SelectInto, KeepsTheAutonumberOfACopiedTable) {
  fixtures::DataFolder folder(format());
  folder.CreateDatabase("ABC", 2019, 2020);
  auto db = folder.Open("ABC", 2019, 2020);
  db->Execute("SELECT * INTO [Empty_Copy] FROM [REFERENCE_2019_2020]");
  for (int voucher : {5, 6})
    fixtures::InsertRow(*db, "REFERENCE_2019_2020", {"R_VoucherId"}, {I(voucher)});
  db->Execute("Delete from REFERENCE_2019_2020 where R_VoucherId=6");
  db->Execute("SELECT * INTO [Full_Copy] FROM [REFERENCE_2019_2020]");
  for (const char* table : {"Empty_Copy", "Full_Copy"}) {
    fixtures::InsertRow(*db, table, {"R_VoucherId"}, {I(-1)});
  }
  // Past the largest id copied (1), not the source's own counter (2).
  EXPECT_EQ(fixtures::Query(*db, "Select R_RowId, R_VoucherId from Full_Copy order by R_RowId"),
            (std::vector<std::vector<Value>>{{I(1), I(5)}, {I(2), I(-1)}}));
  EXPECT_EQ(fixtures::Query(*db, "Select R_RowId from Empty_Copy"),
            (std::vector<std::vector<Value>>{{I(1)}}));
  // Other keys come along too: the copy of the accounts refuses a second row with an id.
  db->Execute("SELECT * INTO [Accounts] FROM [ACC_MASTER_2019_2020]");
  fixtures::InsertRow(*db, "Accounts", {"AM_AccId"}, {I(1)});
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] {
              fixtures::InsertRow(*db, "Accounts", {"AM_AccId"}, {I(1)});
            }).number(),
            app::err::kDbFailure);
  EXPECT_EQ(fixtures::Scalar(*db, "Select Count(*) from Accounts").integer(), 1);
}

// A full disk while a transaction's changes are written: error 75 with the cause and the
// database file, and the file as it was once the disk has room again.
class FullDisk : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, FullDisk, fixtures::EachFormat(), fixtures::FormatTestName);

TEST_P(FullDisk, IsErrorSeventyFiveAndChangesNothing) {
  fixtures::DataFolder folder(format());
  const std::string path = folder.CreateDatabase("ABC", 2019, 2020);
  const std::string before = fixtures::ReadFileBytes(path);
  // A thousand new accounts in one transaction, with the disk full after `writesBefore` more
  // writes; false when the commit went through.
  auto failsAndChangesNothing = [&](int writesBefore, const std::string& file) {
    SCOPED_TRACE(file + " after " + std::to_string(writesBefore));
    bool failed = false;
    {
      fixtures::FormatFaults faults(format());
      auto db = folder.Open("ABC", 2019, 2020);
      faults.FailWritesAfter(writesBefore, file);
      try {
        db->BeginTransaction();
        for (int id = 1; id <= 1000; ++id)
          fixtures::InsertAccount(*db, 2019, 2020, {id, "Account " + std::to_string(id)});
        db->CommitTransaction();
      } catch (const app::RuntimeError& error) {
        failed = true;
        EXPECT_EQ(error.number(), app::err::kPathFileAccess);
        EXPECT_EQ(error.description(),
                  "Path/File access error: no space left on device (" + path + ")");
      }
    }
    if (!failed) return false;
    auto db = folder.Open("ABC", 2019, 2020);
    EXPECT_EQ(fixtures::Scalar(*db, "Select Count(*) from ACC_MASTER_2019_2020").integer(), 0);
    db->Close();
    EXPECT_TRUE(fixtures::ReadFileBytes(path) == before);
    EXPECT_EQ(FilesIn(folder.dataFolder() + "ABC"),
              (std::vector<std::string>{"ABC_2019_2020.mdb"}));
    return true;
  };
  if (format() == data::StorageFormat::kSqlite) {
    // The journal or the database itself refusing a write, at once or after a few.
    EXPECT_TRUE(failsAndChangesNothing(0, "ABC_2019_2020.mdb-journal"));
    EXPECT_TRUE(failsAndChangesNothing(3, "ABC_2019_2020.mdb-journal"));
    EXPECT_TRUE(failsAndChangesNothing(0, "ABC_2019_2020.mdb"));
    EXPECT_TRUE(failsAndChangesNothing(4, "ABC_2019_2020.mdb"));
  } else {
    // The Jet engine writes only in its commit, its journal and then the database pages, and
    // counts them together: each write in turn is the one refused, until the commit goes through.
    int writes = 0;
    while (failsAndChangesNothing(writes, "")) {
      ASSERT_LT(++writes, 1000) << "the commit never went through";
    }
    EXPECT_GT(writes, 2);
  }
}

TEST(ErrorMapping, FileSystemFailuresOfBothEnginesAreErrorSeventyFive) {
  const app::RuntimeError jet = fixtures::RuntimeErrorOf([] {
    data::RaiseFromJet(jet::Error(jet::Error::Kind::Io,
                                  "cannot write the database file: No space left on device "
                                  "(/data/NTR/NTR_2020_2021.mdb)"));
  });
  EXPECT_EQ(jet.number(), 75);
  EXPECT_EQ(jet.description(),
            "Path/File access error: cannot write the database file: No space left on device "
            "(/data/NTR/NTR_2020_2021.mdb)");
  const app::RuntimeError io = fixtures::RuntimeErrorOf(
      [] { data::RaiseFromSqlite(10 | (4 << 8), "disk I/O error", "/d/a.mdb", 5); });
  EXPECT_EQ(io.number(), 75);
  EXPECT_EQ(io.description(), "Path/File access error: input/output error (/d/a.mdb)");
}

}  // namespace
