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

TEST(ConnectionText, BuiltExactlyAndParsedBack) {
  const std::string text = data::CompanyConnectionText("/d/ABC/ABC_2019_2020.mdb", "p;w=d!");
  EXPECT_EQ(text,
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/ABC/ABC_2019_2020.mdb;Jet "
            "OLEDB:Database Password=p;w=d!");
  const data::ConnectionTextParts parts = data::ParseConnectionText(text);
  EXPECT_EQ(parts.provider, "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(parts.dataSource, "/d/ABC/ABC_2019_2020.mdb");
  EXPECT_EQ(parts.password, "p;w=d!");  // the password runs to the end of the text
}

// A data folder may hold the characters that separate and quote the parts of a connection text;
// the path must still reach the engine whole, and a plain path is written as it always was.
TEST(ConnectionText, QuotesPathsThatHoldSeparatorsOrQuotes) {
  struct Case {
    std::string path;
    std::string dataSourceText;  // as the connection text carries it
  };
  const Case cases[] = {
      {"/d/ABC/ABC_2019_2020.mdb", "/d/ABC/ABC_2019_2020.mdb"},
      {"/d/My Data/ABC/ABC_2019_2020.mdb", "/d/My Data/ABC/ABC_2019_2020.mdb"},
      {"/d/a;b/ABC/ABC_2019_2020.mdb", "\"/d/a;b/ABC/ABC_2019_2020.mdb\""},
      {"/d/x=y/ABC.mdb", "\"/d/x=y/ABC.mdb\""},
      {"/d/O'Neil/ABC.mdb", "\"/d/O'Neil/ABC.mdb\""},
      {"/d/\"q\";/ABC.mdb", "'/d/\"q\";/ABC.mdb'"},
      {"/d/'a' \"b\";/ABC.mdb", "\"/d/'a' \"\"b\"\";/ABC.mdb\""},
      {" /d/lead/ABC.mdb", "\" /d/lead/ABC.mdb\""},
      {"/d/trail/ABC.mdb ", "\"/d/trail/ABC.mdb \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string text = data::CompanyConnectionText(c.path, "p;w=d!");
    EXPECT_EQ(text, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + c.dataSourceText +
                        ";Jet OLEDB:Database Password=p;w=d!");
    const data::ConnectionTextParts parts = data::ParseConnectionText(text);
    EXPECT_EQ(parts.provider, "Microsoft.Jet.OLEDB.4.0");
    EXPECT_EQ(parts.dataSource, c.path);
    EXPECT_EQ(parts.password, "p;w=d!");
  }
}

TEST(ConnectionText, OpensACompanyDatabaseInAFolderWithSeparatorsInItsName) {
  fixtures::DataFolder folder;
  // Windows allows no '"' in a name.
  const std::string name =
      platform::Separator() == '/' ? "Vorda;Data=\"2019\" 'old'" : "Vorda;Data='2019' old";
  const std::string dataFolder = platform::JoinPath(folder.root(), name) + platform::Separator();
  const std::string path = data::CompanyDatabasePath(dataFolder, "ABC", 2019, 2020);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::copy_file(folder.CreateDatabase("ABC", 2019, 2020), path);

  data::Connection connection;
  connection.Open(data::CompanyConnectionText(path, fixtures::kPassword));
  EXPECT_TRUE(connection.IsOpen());
  const std::vector<std::string> tables = connection.ListTables();
  EXPECT_NE(std::find(tables.begin(), tables.end(), "ACC_MASTER_2019_2020"), tables.end());
}

}  // namespace
