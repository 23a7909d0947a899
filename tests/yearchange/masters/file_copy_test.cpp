// The file operations behind Create Database: exact bytes, never over an existing file, nothing
// half-written left behind, and errors that say what failed where.
#include "yearchange/masters/file_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/errors.h"
#include "app/text_codec.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/faults.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/runtime_error.h"
#include "tests/yearchange/masters/masters_support.h"

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(CopyFileExclusive, CopiesEveryByteAndLeavesNothingElse) {
  fixtures::DataFolder folder;
  const std::string dir = folder.root() + "/copy";
  std::filesystem::create_directories(dir);
  std::string bytes;
  for (int i = 0; i < (3 << 20) + 17; ++i)  // more than one buffer, every byte value
    bytes.push_back(static_cast<char>((i * 7919) & 0xFF));
  WriteBytes(dir + "/old.mdb", bytes);

  yearchange::CopyFileExclusive(dir + "/old.mdb", dir + "/new.mdb");

  EXPECT_EQ(fixtures::ReadFileBytes(dir + "/new.mdb"), bytes);
  EXPECT_EQ(masters_test::FilesIn(dir), (std::vector<std::string>{"new.mdb", "old.mdb"}));
}

TEST(CopyFileExclusive, FailuresLeaveWhatWasThere) {
  fixtures::DataFolder folder;
  const std::string dir = folder.root() + "/copy";
  std::filesystem::create_directories(dir + "/sub");
  WriteBytes(dir + "/old.mdb", "old year");
  WriteBytes(dir + "/new.mdb", "earlier new year");
  struct Case {
    const char* name;
    std::string source;
    std::string target;
    int32_t number;
    std::string description;
  };
  const Case cases[] = {
      {"target exists", dir + "/old.mdb", dir + "/new.mdb", 58, "File already exists"},
      {"target is a folder", dir + "/old.mdb", dir + "/sub", 58, "File already exists"},
      {"source missing", dir + "/gone.mdb", dir + "/other.mdb", app::err::kFileNotFound,
       "File not found"},
      {"source is a folder", dir + "/sub", dir + "/other.mdb", app::err::kPathFileAccess,
       "Path/File access error: is a directory (" + dir + "/sub)"},
      {"target folder missing", dir + "/old.mdb", dir + "/nowhere/new.mdb",
       app::err::kPathFileAccess,
       "Path/File access error: no such file or directory (" + dir + "/nowhere/new.mdb)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const app::RuntimeError error =
        fixtures::RuntimeErrorOf([&] { yearchange::CopyFileExclusive(test.source, test.target); });
    EXPECT_EQ(error.number(), test.number);
    EXPECT_EQ(error.description(), test.description);
    EXPECT_EQ(masters_test::FilesIn(dir), (std::vector<std::string>{"new.mdb", "old.mdb", "sub"}));
    EXPECT_EQ(fixtures::ReadFileBytes(dir + "/new.mdb"), "earlier new year");
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/sub"));
  }
}

// A write that the file system refuses half-way (here the process's file size limit, as a full
// disk would) reports error 75 with the system's reason and the file, and removes the part copy.
TEST(CopyFileExclusive, RefusedWriteRemovesThePartCopy) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  fixtures::DataFolder folder;
  const std::string dir = folder.root() + "/copy";
  std::filesystem::create_directories(dir);
  WriteBytes(dir + "/old.mdb", std::string(1 << 20, 'x'));
  const fixtures::ChildEnd end = fixtures::RunInChild([&] {
    fixtures::LimitFileSize(64 << 10, false);
    const app::RuntimeError error = fixtures::RuntimeErrorOf(
        [&] { yearchange::CopyFileExclusive(dir + "/old.mdb", dir + "/new.mdb"); });
    const bool reported =
        error.number() == app::err::kPathFileAccess &&
        error.description() == "Path/File access error: file too large (" + dir + "/new.mdb)";
    if (!reported) std::fprintf(stderr, "%s\n", error.description().c_str());
    if (!reported) throw error;
  });
  EXPECT_FALSE(end.killed);
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(masters_test::FilesIn(dir), (std::vector<std::string>{"old.mdb"}));
}

// The accounting product writes the old year in place while its lock file lies beside it: a
// copy then could catch a change half-way, so none is begun. The lock file is found in either
// letter case, as Windows finds it.
TEST(CopyFileExclusive, RefusedWhileTheProductHasTheSourceOpen) {
  fixtures::DataFolder folder;
  const std::string dir = folder.root() + "/copy";
  std::filesystem::create_directories(dir);
  WriteBytes(dir + "/ABC_2019_2020.mdb", "old year");
  for (const std::string lockFile : {"ABC_2019_2020.ldb", "abc_2019_2020.LDB"}) {
    SCOPED_TRACE(lockFile);
    WriteBytes(dir + "/" + lockFile, "");
    const app::RuntimeError error = fixtures::RuntimeErrorOf([&] {
      yearchange::CopyFileExclusive(dir + "/ABC_2019_2020.mdb", dir + "/ABC_2020_2021.mdb");
    });
    EXPECT_EQ(error.number(), app::err::kDbFailure);
    // Where names ignore case the file answers to the name asked for.
    const std::string named = error.description().substr(
        std::min(error.description().size(), error.description().rfind("its lock file ") + 14));
    EXPECT_TRUE(app::EqualsIgnoreAsciiCase(named, lockFile + " is present).")) << named;
    EXPECT_EQ(error.description().substr(0, error.description().size() - named.size()),
              "Could not use '" + dir +
                  "/ABC_2019_2020.mdb'; file already in use (the accounting program has it "
                  "open: its lock file ");
    std::vector<std::string> files = {lockFile, "ABC_2019_2020.mdb"};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(masters_test::FilesIn(dir), files);
    std::filesystem::remove(dir + "/" + lockFile);
  }
}

// The copy is the old year's successor: its permissions, not those of a new file (ownership and
// access control lists are the platform's CopyPermissions, tested with it).
TEST(CopyFileExclusive, CopyKeepsTheOriginalsPermissions) {
  namespace fs = std::filesystem;
  fixtures::DataFolder folder;
  const std::string dir = folder.root() + "/copy";
  fs::create_directories(dir);
  WriteBytes(dir + "/old.mdb", "old year");
  WriteBytes(dir + "/plain", "");
  // Read-only for everyone is what both platforms can tell apart from a new file's permissions.
  fs::permissions(dir + "/old.mdb",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const fs::perms wanted = fs::status(dir + "/old.mdb").permissions();
  ASSERT_NE(wanted, fs::status(dir + "/plain").permissions());

  yearchange::CopyFileExclusive(dir + "/old.mdb", dir + "/new.mdb");

  EXPECT_EQ(fs::status(dir + "/new.mdb").permissions(), wanted);
  EXPECT_EQ(fixtures::ReadFileBytes(dir + "/new.mdb"), "old year");
  fs::permissions(dir + "/new.mdb", fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(dir + "/old.mdb", fs::perms::owner_write, fs::perm_options::add);
}

TEST(RenameNoReplace, RenamesButNeverReplaces) {
  fixtures::DataFolder folder;
  const std::string dir = folder.root() + "/rename";
  std::filesystem::create_directories(dir);
  WriteBytes(dir + "/built.tmp", "new year");
  WriteBytes(dir + "/taken.mdb", "someone else's");

  EXPECT_EQ(fixtures::RuntimeErrorOf([&] {
              yearchange::RenameNoReplace(dir + "/built.tmp", dir + "/taken.mdb");
            }).number(),
            58);
  EXPECT_EQ(fixtures::ReadFileBytes(dir + "/taken.mdb"), "someone else's");

  yearchange::RenameNoReplace(dir + "/built.tmp", dir + "/new.mdb");
  EXPECT_EQ(masters_test::FilesIn(dir), (std::vector<std::string>{"new.mdb", "taken.mdb"}));
  EXPECT_EQ(fixtures::ReadFileBytes(dir + "/new.mdb"), "new year");
}

}  // namespace
