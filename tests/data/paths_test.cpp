#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/int16.h"
#include "data/company_paths.h"
#include "data/connection.h"
#include "platform/os.h"
#include "tests/fixtures/data_folder.h"

namespace {

// The data folder as the settings file gives it: "/srv/Data/" here, "C:\Vorda\Data\" or a share
// on Windows, whose separator joins the company folder and its file.
TEST(CompanyPaths, DataFolderIsAPlainPrefix) {
  const std::string sep(1, platform::Separator());
  std::vector<std::string> roots = {sep == "/" ? "/srv/Data" : "C:\\Vorda\\Data"};
  if (sep == "\\") roots.push_back("\\\\server\\share\\Vorda");
  for (const std::string& root : roots) {
    SCOPED_TRACE(root);
    EXPECT_EQ(data::CompanyDatabasePath(root + sep, "ABC", 2019, 2020),
              root + sep + "ABC" + sep + "ABC_2019_2020.mdb");
    EXPECT_EQ(data::CompanyDatabasePath(root + sep, "ABC", 2020, 2021),
              root + sep + "ABC" + sep + "ABC_2020_2021.mdb");
    // Without its trailing separator the data folder runs into the company code.
    EXPECT_EQ(data::CompanyDatabasePath(root, "ABC", 2019, 2020),
              root + "ABC" + sep + "ABC_2019_2020.mdb");
    // No company chosen yet.
    EXPECT_EQ(data::CompanyDatabasePath(root + sep, "", 2019, 2020),
              root + sep + sep + "_2019_2020.mdb");
  }
}

TEST(CompanyPaths, YearNames) {
  EXPECT_EQ(data::YearSuffix(2019, 2020), "_2019_2020");
  EXPECT_EQ(data::YearText(2019, 2020), "2019_2020");
  EXPECT_EQ(data::YearTable("ACC_MASTER", 2020, 2021), "ACC_MASTER_2020_2021");
}

// A data folder may hold ';', '=', quotes and blanks in its name; the path still reaches the
// engine whole.
TEST(CompanyPaths, OpensACompanyDatabaseInAFolderWithSeparatorsInItsName) {
  fixtures::DataFolder folder;
  // Windows allows no '"' in a name.
  const std::string name =
      platform::Separator() == '/' ? "Vorda;Data=\"2019\" 'old'" : "Vorda;Data='2019' old";
  const std::string dataFolder = platform::JoinPath(folder.root(), name) + platform::Separator();
  const std::string path = data::CompanyDatabasePath(dataFolder, "ABC", 2019, 2020);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::copy_file(folder.CreateDatabase("ABC", 2019, 2020), path);

  data::Connection connection;
  connection.OpenFile(path, fixtures::kPassword);
  EXPECT_TRUE(connection.IsOpen());
  const std::vector<std::string> tables = connection.ListTables();
  EXPECT_NE(std::find(tables.begin(), tables.end(), "ACC_MASTER_2019_2020"), tables.end());
}

}  // namespace
