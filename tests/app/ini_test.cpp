#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/ini.h"
#include "tests/fixtures/data_folder.h"

namespace {

struct ReadCase {
  const char* name;
  std::string content;  // bytes of the settings file
  std::string section;
  std::optional<std::string> key;
  std::string defaultValue;
  std::string expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, ReadsLikeThePrivateProfileReader) {
  const ReadCase& c = GetParam();
  fixtures::DataFolder folder;
  const std::string path = folder.programFolder() + "/Telvar.ini";
  std::ofstream(path, std::ios::binary) << c.content;
  EXPECT_EQ(app::Read_INI_Value(path, c.section, c.key, c.defaultValue), c.expected);
}

const std::string kLongValue(2000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"names_without_case", "[login]\r\ndatabasepath=D:\\Data\\\r\n", "Login",
                 "DatabasePath", "", "D:\\Data\\"},
        ReadCase{"blanks_around_value_removed", "[Login]\r\nUseOpenPath =   L  \r\n", "Login",
                 "UseOpenPath", "", "L"},
        ReadCase{"absent_key_gives_default", "[Login]\r\nA=1\r\n", "Login", "B", "dflt", "dflt"},
        ReadCase{"key_of_another_section_not_seen", "[Other]\r\nB=1\r\n[Login]\r\nA=1\r\n", "Login",
                 "B", "", ""},
        ReadCase{"key_names_of_a_section",
                 "[FinYear]\r\nYear1=2021\r\nYear2 = 2022\r\n[X]\r\nZ=1\r\n", "FinYear",
                 std::nullopt, "", std::string("Year1\0Year2", 11)},
        ReadCase{"no_key_names_in_empty_section", "[FinYear]\r\n; comment\r\n[X]\r\nZ=1\r\n",
                 "FinYear", std::nullopt, "", ""},
        ReadCase{"missing_section_no_key_names", "[X]\r\nZ=1\r\n", "FinYear", std::nullopt, "", ""},
        ReadCase{"long_value_cut_to_1023", "[S]\r\nK=" + kLongValue + "\r\n", "S", "K", "",
                 std::string(1023, 'x')},
        ReadCase{"quotes_removed", "[S]\r\nK=\"a b \"\r\n", "S", "K", "", "a b "},
        ReadCase{"code_page_1252", "[S]\r\nK=Caf\xE9 \x80\r\n", "S", "K", "",
                 "Caf\xC3\xA9 \xE2\x82\xAC"},
        ReadCase{"first_of_twin_sections", "[S]\r\nK=1\r\n[S]\r\nK=2\r\n", "S", "K", "", "1"},
        ReadCase{"unix_line_ends", "[S]\nK=v\n", "S", "K", "", "v"},
        ReadCase{"comment_is_not_a_key", "[S]\r\n;K=1\r\n", "S", "K", "none", "none"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(IniRead, MissingFileGivesDefault) {
  EXPECT_EQ(app::Read_INI_Value("/nonexistent/Telvar.ini", "Login", "DatabasePath", "d"), "d");
}

TEST(IniWrite, CreatesFileAndSectionKeepsOtherLinesAndReplacesKeys) {
  fixtures::DataFolder folder;
  const std::string path = folder.programFolder() + "/Telvar.ini";
  ASSERT_TRUE(app::Write_INI_Value(path, "FinYear", "Year1", "2018"));
  ASSERT_TRUE(app::Write_INI_Value(path, "FinYear", "Year2", "2019"));
  EXPECT_EQ(fixtures::ReadFileBytes(path), "[FinYear]\r\nYear1=2018\r\nYear2=2019\r\n");

  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << "; product settings\r\n[Login]\r\nDatabasePath=D:\\Data\\\r\n\r\n[Other]\r\nX=1\r\n";
  ASSERT_TRUE(app::Write_INI_Value(path, "login", "UseOpenPath", "L"));
  ASSERT_TRUE(app::Write_INI_Value(path, "LOGIN", "databasepath", "E:\\"));
  EXPECT_EQ(fixtures::ReadFileBytes(path),
            "; product settings\r\n[Login]\r\ndatabasepath=E:\\\r\nUseOpenPath=L\r\n\r\n[Other]\r\n"
            "X=1\r\n");
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Telvar.ini holds the company database password: writing the FinYear section must not open it
// to other users, nor give it to whoever runs the program.
TEST(IniWrite, KeepsThePermissionBitsAndTheOwner) {
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}}) {
    SCOPED_TRACE(mode);
    fixtures::DataFolder folder;
    const std::string path = folder.programFolder() + "/Telvar.ini";
    std::ofstream(path, std::ios::binary) << "[Login]\r\nDatabasePassword=secret\r\n";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    // Only the superuser can hand the file to another user, as an installer may have done.
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
    }

    ASSERT_TRUE(app::Write_INI_Value(path, "FinYear", "Year1", "2018"));

    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(after.st_uid, 4242u);
      EXPECT_EQ(after.st_gid, 4343u);
    }
    EXPECT_EQ(fixtures::ReadFileBytes(path),
              "[Login]\r\nDatabasePassword=secret\r\n[FinYear]\r\nYear1=2018\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.programFolder()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";
  }
}

// A settings file kept elsewhere and linked beside the program: the write reaches the file the
// links end at, and the links stay links.
TEST(IniWrite, WritesThroughSymbolicLinksToTheirTarget) {
  fixtures::DataFolder folder;
  namespace fs = std::filesystem;
  fs::create_directories(folder.root() + "/shared/conf");
  const std::string target = folder.root() + "/shared/conf/Telvar.ini";
  std::ofstream(target, std::ios::binary) << "[Login]\nDatabasePath=/srv/data/\n";
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // program/Telvar.ini -> ../shared/Telvar.ini (relative) -> <root>/shared/conf/Telvar.ini
  fs::create_symlink(target, folder.root() + "/shared/Telvar.ini");
  const std::string link = folder.programFolder() + "/Telvar.ini";
  fs::create_symlink("../shared/Telvar.ini", link);

  ASSERT_TRUE(app::Write_INI_Value(link, "FinYear", "Year1", "2018"));
  ASSERT_TRUE(app::Write_INI_Value(link, "FinYear", "Year2", "2019"));

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "../shared/Telvar.ini");
  EXPECT_TRUE(fs::is_symlink(folder.root() + "/shared/Telvar.ini"));
  EXPECT_EQ(fixtures::ReadFileBytes(target),
            "[Login]\nDatabasePath=/srv/data/\n[FinYear]\nYear1=2018\nYear2=2019\n");
  EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u);
  EXPECT_EQ(app::Read_INI_Value(link, "FinYear", "Year2", ""), "2019");

  // A link that leads nowhere yet: the write creates the file it names.
  const std::string dangling = folder.programFolder() + "/Other.ini";
  fs::create_symlink(folder.root() + "/shared/Other.ini", dangling);
  ASSERT_TRUE(app::Write_INI_Value(dangling, "FinYear", "Year1", "2018"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(fixtures::ReadFileBytes(folder.root() + "/shared/Other.ini"),
            "[FinYear]\r\nYear1=2018\r\n");

  // A loop of links names no file: nothing is written.
  const std::string loop = folder.programFolder() + "/Loop.ini";
  fs::create_symlink("Loop.ini", loop);
  EXPECT_FALSE(app::Write_INI_Value(loop, "FinYear", "Year1", "2018"));
  EXPECT_TRUE(fs::is_symlink(loop));
}

// Another user's settings file that this user may not read: writing it would keep only the
// FinYear section and drop the product's settings. (The superuser reads every file.)
TEST(IniWrite, LeavesAFileItCannotReadAlone) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "the superuser can read every file";
  }
  fixtures::DataFolder folder;
  const std::string path = folder.programFolder() + "/Telvar.ini";
  std::ofstream(path, std::ios::binary) << "[Login]\r\nDatabasePath=D:\\Data\\\r\n";
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  EXPECT_FALSE(app::Write_INI_Value(path, "FinYear", "Year1", "2018"));
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(fixtures::ReadFileBytes(path), "[Login]\r\nDatabasePath=D:\\Data\\\r\n");
}

TEST(IniWrite, ReportsAFailedWrite) {
  EXPECT_FALSE(app::Write_INI_Value("/nonexistent/folder/Telvar.ini", "S", "K", "V"));
}

}  // namespace
