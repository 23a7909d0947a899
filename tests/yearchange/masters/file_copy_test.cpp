// The whole-file copy behind Create Database: exact bytes, never over an existing file, nothing
// half-written left behind.
#include "yearchange/masters/file_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/errors.h"
#include "tests/fixtures/data_folder.h"
#include "tests/yearchange/masters/masters_support.h"

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int32_t ErrorNumberOf(const std::string& source, const std::string& target) {
  try {
    yearchange::CopyFileNoOverwrite(source, target);
  } catch (const app::RuntimeError& error) {
    return error.number();
  }
  return 0;
}

TEST(CopyFileNoOverwrite, CopiesEveryByteAndLeavesNothingElse) {
  fixtures::DataFolder folder;
  const std::string dir = folder.root() + "/copy";
  std::filesystem::create_directories(dir);
  std::string bytes;
  for (int i = 0; i < (3 << 20) + 17; ++i)  // more than one buffer, every byte value
    bytes.push_back(static_cast<char>((i * 7919) & 0xFF));
  WriteBytes(dir + "/old.mdb", bytes);

  yearchange::CopyFileNoOverwrite(dir + "/old.mdb", dir + "/new.mdb");

  EXPECT_EQ(fixtures::ReadFileBytes(dir + "/new.mdb"), bytes);
  EXPECT_EQ(masters_test::FilesIn(dir), (std::vector<std::string>{"new.mdb", "old.mdb"}));
}

TEST(CopyFileNoOverwrite, FailuresLeaveWhatWasThere) {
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
  };
  const Case cases[] = {
      {"target exists", dir + "/old.mdb", dir + "/new.mdb", 58},
      {"target is a folder", dir + "/old.mdb", dir + "/sub", 58},
      {"source missing", dir + "/gone.mdb", dir + "/other.mdb", app::err::kFileNotFound},
      {"source is a folder", dir + "/sub", dir + "/other.mdb", app::err::kPathFileAccess},
      {"target folder missing", dir + "/old.mdb", dir + "/nowhere/new.mdb",
       app::err::kPathFileAccess},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(ErrorNumberOf(test.source, test.target), test.number);
    EXPECT_EQ(masters_test::FilesIn(dir), (std::vector<std::string>{"new.mdb", "old.mdb", "sub"}));
    EXPECT_EQ(fixtures::ReadFileBytes(dir + "/new.mdb"), "earlier new year");
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/sub"));
  }
}

}  // namespace
