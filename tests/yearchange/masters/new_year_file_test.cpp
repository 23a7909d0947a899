// The new-year file under construction: the temporary names this program owns, the clearing of
// what interrupted runs left, and the rename into place that takes no journal along.
#include "yearchange/masters/new_year_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/errors.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/process.h"
#include "tests/yearchange/masters/masters_support.h"

namespace {

using masters_test::FilesIn;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(NewYearFile, OnlyThisProgramsTemporaryNamesAreRecognised) {
  const std::string tag = "0123456789abcdef";
  const struct {
    std::string name;
    bool temporary;
  } cases[] = {
      {"ABC_2020_2021.mdb.yc-new-" + tag + ".tmp", true},
      {"ABC_2020_2021.mdb.yc-new-" + tag + ".tmp-journal", true},
      {"ABC_2020_2021.mdb.yc-new-" + tag + ".tmp-wal", true},
      {"ABC_2020_2021.mdb.yc-new-" + tag + ".tmp-shm", true},
      {"ABC_2020_2021.mdb.yc-new-" + tag + ".tmp.yc-journal", true},
      {"ABC_2020_2021.mdb.yc-new-" + tag + ".ldb", true},
      {"ABC_2020_2021.mdb.yc-new-" + tag + ".lock", true},
      {"ABC_2020_2021.mdb.yc-new-" + tag + ".lock-journal", false},
      {"ABC_2020_2021.mdb.yc-copy-" + tag + ".tmp", true},
      {"ABC_2020_2021.mdb.yc-copy-" + tag + ".tmp-journal", true},
      {"ABC_2020_2021.mdb", false},
      {"ABC_2020_2021.mdb-journal", false},
      {"ABC_2020_2021.mdb.yc-new-0123456789ABCDEF.tmp", false},
      {"ABC_2020_2021.mdb.yc-new-0123456789abcde.tmp", false},
      {"ABC_2020_2021.mdb.yc-new-" + tag + ".tmp.bak", false},
      {"ABC_2020_2021.mdb.yc-new-" + tag + ".mdb", false},
      {".yc-new-" + tag + ".tmp", false},
      {"notes.txt", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(yearchange::IsTemporaryFileName(test.name), test.temporary) << test.name;
  }
}

TEST(NewYearFile, LeftoversAreRemovedAndEverythingElseIsKept) {
  fixtures::DataFolder folder;
  const std::string dir = folder.dataFolder() + "ABC";
  std::filesystem::create_directories(dir + "/ABC_2020_2021.mdb.yc-new-00000000deadbeef.tmp");
  const std::vector<std::string> kept = {
      "ABC.zco",
      "ABC_2019_2020.mdb",
      "ABC_2019_2020.mdb-journal",     // its database's own: SQLite replays it
      "ABC_2019_2020.mdb.yc-journal",  // the same for the Jet engine
      "ABC_2020_2021.mdb.bak",
      "Report-journal",  // not a company database's
      "notes.txt",
  };
  const std::vector<std::string> leftovers = {
      "ABC_2020_2021.mdb.yc-new-0123456789abcdef.tmp",
      "ABC_2020_2021.mdb.yc-new-0123456789abcdef.tmp-journal",
      "ABC_2020_2021.mdb.yc-copy-fedcba9876543210.tmp",
      "ABC_2020_2021.mdb-journal",     // of a database that is not there
      "ABC_2018_2019.mdb.yc-journal",  // the same
      "ABC_2020_2021.mdb-wal",
  };
  for (const auto& names : {kept, leftovers}) {
    for (const std::string& name : names)
      WriteBytes(dir + "/" + name, name);
  }

  yearchange::RemoveLeftovers(dir);

  std::vector<std::string> expected = kept;
  expected.push_back("ABC_2020_2021.mdb.yc-new-00000000deadbeef.tmp");  // a folder: not ours
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(dir), expected);
}

// Another run building its new year in the same folder owns its files while it lives: a later
// run's clearing keeps them, in this process and in another one; once that run is gone (here
// killed), they are leftovers like any other.
TEST(NewYearFile, FilesOfALiveRunAreKept) {
  fixtures::DataFolder folder;
  const std::string dir = folder.root();
  const std::string finalPath = dir + "/ABC_2020_2021.mdb";
  const auto tempNames = [&] {
    std::vector<std::string> names;
    for (const std::string& name : FilesIn(dir)) {
      if (yearchange::IsTemporaryFileName(name)) names.push_back(name);
    }
    return names;
  };
  {
    yearchange::NewYearFile live(finalPath);
    WriteBytes(live.path(), "being built");
    WriteBytes(live.path() + ".yc-journal", "its engine's");
    const std::vector<std::string> owned = tempNames();
    ASSERT_EQ(owned.size(), 3u);  // the file, its journal and its lock file

    yearchange::RemoveLeftovers(dir);
    EXPECT_EQ(tempNames(), owned);
    if (fixtures::kChildProcesses) {
      const fixtures::ChildEnd end =
          fixtures::RunInChild([&] { yearchange::RemoveLeftovers(dir); });
      EXPECT_EQ(end.exitCode, 0);
      EXPECT_EQ(tempNames(), owned);
    }
    live.Place();
  }
  EXPECT_TRUE(tempNames().empty());
  EXPECT_EQ(fixtures::ReadFileBytes(finalPath), "being built");

  if (!fixtures::kChildProcesses) return;
  const fixtures::ChildEnd killed = fixtures::RunInChild([&] {
    yearchange::NewYearFile building(dir + "/ABC_2021_2022.mdb");
    WriteBytes(building.path(), "cut short");
    fixtures::EndProcessNow();
  });
  ASSERT_TRUE(killed.killed);
  EXPECT_EQ(tempNames().size(), 2u);
  yearchange::RemoveLeftovers(dir);
  EXPECT_TRUE(tempNames().empty());
}

TEST(NewYearFile, PlacingTakesNoJournalAlongAndNeverReplaces) {
  fixtures::DataFolder folder;
  const std::string dir = folder.root();
  const std::string finalPath = dir + "/ABC_2020_2021.mdb";
  {
    yearchange::NewYearFile file(finalPath);
    EXPECT_TRUE(
        yearchange::IsTemporaryFileName(std::filesystem::path(file.path()).filename().string()));
    EXPECT_EQ(file.NamingFinalFile("cannot write (" + file.path() + ")"),
              "cannot write (" + finalPath + ")");
    WriteBytes(file.path(), "new year");
    WriteBytes(file.path() + "-journal", "built beside it");
    WriteBytes(finalPath + "-journal", "stale");
    WriteBytes(finalPath + ".yc-journal", "stale");

    file.Place();

    EXPECT_TRUE(file.placed());
  }
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"ABC_2020_2021.mdb", "data", "program"}));
  EXPECT_EQ(fixtures::ReadFileBytes(finalPath), "new year");

  // The name taken meanwhile: its journal is its own and stays; the temporary file goes when the
  // build is given up.
  WriteBytes(finalPath + "-journal", "the existing file's");
  {
    yearchange::NewYearFile file(finalPath);
    WriteBytes(file.path(), "second build");
    try {
      file.Place();
      ADD_FAILURE() << "placed over an existing file";
    } catch (const app::RuntimeError& error) {
      EXPECT_EQ(error.number(), app::err::kFileAlreadyExists);
    }
    EXPECT_FALSE(file.placed());
  }
  EXPECT_EQ(FilesIn(dir),
            (std::vector<std::string>{"ABC_2020_2021.mdb", "ABC_2020_2021.mdb-journal", "data",
                                      "program"}));
  EXPECT_EQ(fixtures::ReadFileBytes(finalPath), "new year");
}

}  // namespace
