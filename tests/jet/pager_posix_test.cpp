// The pager on Linux: a file made immutable for real is opened for reading and refuses changes;
// commits replace the file as a whole while other processes read and write it (two writers
// exclude each other across the rename, a reader process never sees a mixture or an error); the
// file keeps its permissions, and a symbolic link to it stays one.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "data/jet/database.h"
#include "tests/fixtures/jet_file_check.h"
#include "tests/jet/jet_test_support.h"

namespace {

using jet::OpenMode;
using jet_test::FixturePath;
using jet_test::ReadFileBytes;
using jet_test::TempFile;

constexpr uint32_t kAccountRows = 306;  // ACC_MASTER_2019_2020 of company.mdb

TEST(Pager, AnImmutableFileIsOpenedForReading) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const int fd = ::open(copy.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "this file system keeps no immutable flag";
  }
  const int before = flags;
  flags |= FS_IMMUTABLE_FL;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "only the superuser makes a file immutable";
  }
  {
    const int writable = ::open(copy.path().c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_LT(writable, 0);
    EXPECT_EQ(errno, EPERM);
    if (writable >= 0) ::close(writable);
  }
  jet_test::ExpectReadOnlyOpen(copy.path());
  ::ioctl(fd, FS_IOC_SETFLAGS, &before);
  ::close(fd);
}

// A process that runs `work` and exits 0, or 1 when it throws (or a check in it fails).
pid_t Start(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = work();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Deletes `count` rows of the accounts, `perTransaction` at a time, each transaction waiting its
// turn while another writer has the file.
bool DeleteAccounts(const std::string& path, int count, int perTransaction) {
  auto database = jet::Database::Open(path, "", OpenMode::kJournal);
  for (int done = 0; done < count;) {
    try {
      database->Begin();
    } catch (const jet::Error& e) {
      if (e.kind() != jet::Error::Kind::InUse) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const jet::TableDef& accounts = database->Table("ACC_MASTER_2019_2020");
    std::vector<jet::RowId> rows;
    for (jet::RowCursor c = database->Scan(accounts);
         c.Next() && std::ssize(rows) < perTransaction;) {
      rows.push_back(c.rowId());
    }
    for (jet::RowId row : rows)
      database->DeleteRow(accounts, row);
    database->Commit();
    done += perTransaction;
  }
  return true;
}

// Rows of the accounts as a connection sees them; a connection opened earlier looks first.
uint32_t CountAccounts(jet::Database& database) {
  database.RefreshIfChanged();
  uint32_t rows = 0;
  for (jet::RowCursor c = database.Scan(database.Table("ACC_MASTER_2019_2020")); c.Next();)
    ++rows;
  return rows;
}

// Two processes delete rows at once, each transaction reading the table first: without a lock
// that holds across the rename, both would delete the same rows from the same state.
TEST(Pager, TwoWriterProcessesTakeTurnsAcrossReplacements) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const pid_t first = Start([&] { return DeleteAccounts(copy.path(), 30, 1); });
  const pid_t second = Start([&] { return DeleteAccounts(copy.path(), 30, 1); });
  EXPECT_EQ(ExitCode(first), 0);
  EXPECT_EQ(ExitCode(second), 0);
  auto database = jet::Database::Open(copy.path(), "", OpenMode::kReadOnly);
  EXPECT_EQ(CountAccounts(*database), kAccountRows - 60);
  fixtures::ExpectSoundJetFile(copy.path());
}

// While another process commits, again and again, transactions that delete two rows each:
// every reader finds a state some commit left (an even number of rows gone), never a mixture
// and never an error — a connection opened before, one opened anew each time, and mdb-export.
TEST(Pager, AReaderProcessSeesEachCommitWholeOrNotAtAll) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  auto early = jet::Database::Open(copy.path(), "", OpenMode::kReadOnly);
  EXPECT_EQ(CountAccounts(*early), kAccountRows);
  constexpr int kDeleted = 80;
  const pid_t writer = Start([&] { return DeleteAccounts(copy.path(), kDeleted, 2); });
  std::set<uint32_t> seen;
  int exports = 0;
  for (;;) {
    int status = 0;
    const bool done = ::waitpid(writer, &status, WNOHANG) == writer;
    if (done) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    seen.insert(CountAccounts(*early));
    seen.insert(CountAccounts(*jet::Database::Open(copy.path(), "", OpenMode::kReadOnly)));
    if (exports < 5) {
      // Rows ended by a mark no text holds, the header line included.
      const fixtures::ProgramOutput out =
          fixtures::RunProgram({"mdb-export", "-R", "<row>", copy.path(), "ACC_MASTER_2019_2020"});
      EXPECT_EQ(out.status, 0) << out.err;
      uint32_t marks = 0;
      for (size_t at = out.out.find("<row>"); at != std::string::npos;
           at = out.out.find("<row>", at + 1)) {
        ++marks;
      }
      seen.insert(marks - 1);
      ++exports;
    }
    if (done) break;
  }
  for (uint32_t rows : seen) {
    EXPECT_TRUE(rows <= kAccountRows && (kAccountRows - rows) % 2 == 0) << rows << " rows";
  }
  EXPECT_EQ(CountAccounts(*early), kAccountRows - kDeleted);
  fixtures::ExpectSoundJetFile(copy.path());
}

// The new file has the old one's mode (and group, where this user may give it); a symbolic link
// to the database still leads to it, and the file it leads to is the one that changed.
TEST(Pager, ACommitKeepsThePermissionsAndTheLinks) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  ASSERT_EQ(::chmod(copy.path().c_str(), 0640), 0);
  const std::string link = copy.dir() + "/link.mdb";
  std::filesystem::create_symlink(copy.path(), link);
  struct stat before {};
  ASSERT_EQ(::stat(copy.path().c_str(), &before), 0);
  DeleteAccounts(link, 2, 2);
  struct stat after {};
  ASSERT_EQ(::stat(copy.path().c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // another file under the name
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  auto database = jet::Database::Open(copy.path(), "", OpenMode::kReadOnly);
  EXPECT_EQ(CountAccounts(*database), kAccountRows - 2);
}

}  // namespace
