#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "app/mdl_global.h"
#include "data/connection.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/faults.h"

namespace {

struct StartupCase {
  const char* name;
  std::string settings;
  std::string expectedDataFolder;
};

class Startup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(Startup, ChoosesTheDataFolderByUseOpenPath) {
  fixtures::DataFolder folder;
  std::ofstream(folder.programFolder() + "/Telvar.ini", std::ios::binary) << GetParam().settings;
  app::ProgramState state;
  app::Main(state, folder.programFolder());
  EXPECT_EQ(state.DatabasePath, GetParam().expectedDataFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Startup,
    ::testing::Values(
        StartupCase{"D", "[Login]\r\nDatabasePath=D:\\Data\\\r\nUseOpenPath=D\r\n", "D:\\Data\\"},
        StartupCase{
            "L_with_last_path",
            "[Login]\r\nDatabasePath=D:\\Data\\\r\nUseOpenPath=L\r\nLastDatabasePath=E:\\\r\n",
            "E:\\"},
        StartupCase{"L_without_last_path_is_empty",
                    "[Login]\r\nDatabasePath=D:\\Data\\\r\nUseOpenPath=L\r\n", ""},
        StartupCase{
            "lower_case_l_is_not_L",
            "[Login]\r\nDatabasePath=D:\\Data\\\r\nUseOpenPath=l\r\nLastDatabasePath=E:\\\r\n",
            "D:\\Data\\"},
        StartupCase{"absent_use_open_path", "[Login]\r\nDatabasePath=D:\\Data\\\r\n",
                    "D:\\Data\\"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Startup, WritesFinYearOnlyWhenTheSectionHoldsNoKey) {
  const std::string kept[] = {
      "[Login]\r\nDatabasePassword=Secret\r\n[FinYear]\r\nOther=1\r\n",
      "[FinYear]\r\nYear1=2021\r\nYear2=2022\r\n",
  };
  for (const std::string& settings : kept) {
    fixtures::DataFolder folder;
    const std::string path = folder.programFolder() + "/Telvar.ini";
    std::ofstream(path, std::ios::binary) << settings;
    app::ProgramState state;
    app::Main(state, folder.programFolder());
    EXPECT_EQ(fixtures::ReadFileBytes(path), settings);
    EXPECT_EQ(state.Year1, 2019);
    EXPECT_EQ(state.Year2, 2020);
  }
}

TEST(Startup, WithoutSettingsFileCreatesOneHoldingOnlyFinYear) {
  fixtures::DataFolder folder;
  app::ProgramState state;
  app::Main(state, folder.programFolder());
  EXPECT_EQ(state.DatabasePath, "");
  EXPECT_EQ(state.databasePassword, "");
  EXPECT_EQ(fixtures::ReadFileBytes(folder.programFolder() + "/Telvar.ini"),
            "[FinYear]\r\nYear1=2018\r\nYear2=2019\r\n");
  // Start-up opens no database: the first command that needs the shared connection makes it.
  EXPECT_TRUE(!state.sharedConnection || !state.sharedConnection->IsOpen());
}

TEST(Startup, GoesOnWhenTheSettingsFileCannotBeWritten) {
  app::ProgramState state;
  app::Main(state, "/nonexistent/program/folder");
  EXPECT_EQ(state.settingsFilePath, "/nonexistent/program/folder/Telvar.ini");
  EXPECT_EQ(state.Year1, 2019);
  EXPECT_TRUE(!state.sharedConnection || !state.sharedConnection->IsOpen());
}

// A pipe or a device named Telvar.ini is not read: start-up goes on at once, as without a
// settings file, and writes nothing over it. (Reading a pipe waits for a writer; reading
// /dev/zero never ends.)
TEST(Startup, ASettingsFileThatIsNoFileDoesNotHoldItUp) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a link to a device",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fixtures::DataFolder folder;
    const std::string path = folder.programFolder() + "/Telvar.ini";
    test.make(path);
    const fixtures::ChildEnd end = fixtures::RunInChild([&] {
      ::alarm(10);  // a start-up that waits is ended, and fails the test
      app::ProgramState state;
      app::Main(state, folder.programFolder());
      if (state.DatabasePath != "" || state.databasePassword != "" || state.Year1 != 2019) {
        throw std::runtime_error("settings read from what is no settings file");
      }
    });
    EXPECT_FALSE(end.killed) << "signal " << end.signal;
    EXPECT_EQ(end.exitCode, 0);
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_FALSE(S_ISREG(after.st_mode)) << "nothing was written in its place";
  }
}

TEST(Startup, ReadsThePassword) {
  fixtures::DataFolder folder;
  std::ofstream(folder.programFolder() + "/Telvar.ini", std::ios::binary)
      << "[Login]\r\nDatabasePassword= Vrd!2019#Yc-Pass_01 \r\n";
  app::ProgramState state;
  app::Main(state, folder.programFolder());
  EXPECT_EQ(state.databasePassword, "Vrd!2019#Yc-Pass_01");
}

}  // namespace
