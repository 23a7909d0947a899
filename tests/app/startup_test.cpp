#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "app/mdl_global.h"
#include "data/connection.h"
#include "platform/os.h"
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
  EXPECT_EQ(state.settingsFilePath,
            platform::JoinPath("/nonexistent/program/folder", "Telvar.ini"));
  EXPECT_EQ(state.Year1, 2019);
  EXPECT_TRUE(!state.sharedConnection || !state.sharedConnection->IsOpen());
}

// A write killed between making its temporary file and renaming it over the settings file leaves
// the temporary, which holds the password; start-up removes such files, and only such files.
TEST(Startup, RemovesTheTemporaryFilesOfAKilledWrite) {
  fixtures::DataFolder folder;
  const auto at = [&](const char* name) { return app::JoinPath(folder.programFolder(), name); };
  const std::string settings = "[Login]\r\nDatabasePassword=Secret\r\n[FinYear]\r\nYear1=2021\r\n";
  std::ofstream(at("Telvar.ini"), std::ios::binary) << settings;
  const char* const kept[] = {"Telvar.ini.yc-notes.txt", "Telvar.ini.yc-AbC12",
                              "Telvar.ini.yc-AbC1234", "Telvar.ini.yc-AbC_23",
                              "Other.ini.yc-AbC123"};
  for (const char* name : kept)
    std::ofstream(at(name), std::ios::binary) << settings;
  std::ofstream(at("Telvar.ini.yc-AbC123"), std::ios::binary) << settings;

  app::ProgramState state;
  app::Main(state, folder.programFolder());

  EXPECT_FALSE(std::filesystem::exists(at("Telvar.ini.yc-AbC123")));
  for (const char* name : kept)
    EXPECT_TRUE(std::filesystem::exists(at(name))) << name;
  EXPECT_EQ(fixtures::ReadFileBytes(at("Telvar.ini")), settings);
  EXPECT_EQ(state.databasePassword, "Secret");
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
