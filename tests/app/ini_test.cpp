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

TEST(IniWrite, ReportsAFailedWrite) {
  EXPECT_FALSE(app::Write_INI_Value("/nonexistent/folder/Telvar.ini", "S", "K", "V"));
}

}  // namespace
