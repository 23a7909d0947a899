#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "app/ini.h"
#include "app/state.h"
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

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, ReadsLikeThePrivateProfileReader) {
  const ReadCase& c = GetParam();
  fixtures::DataFolder folder;
  const std::string path = folder.programFolder() + "/Telvar.ini";
  std::ofstream(path, std::ios::binary) << c.content;
  EXPECT_EQ(app::Read_INI_Value(path, c.section, c.key, c.defaultValue), c.expected);
}

const std::string kLongValue(2000, 'x');

std::string Repeated(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i)
    out += text;
  return out;
}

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
        ReadCase{"long_utf8_value_cut_to_1023_characters",
                 "[S]\r\nK=" + Repeated("é", 2000) + "\r\n", "S", "K", "", Repeated("é", 1023)},
        ReadCase{"quotes_removed", "[S]\r\nK=\"a b \"\r\n", "S", "K", "", "a b "},
        ReadCase{"code_page_1252", "[S]\r\nK=Caf\xE9 \x80\r\n", "S", "K", "",
                 "Caf\xC3\xA9 \xE2\x82\xAC"},
        ReadCase{"first_of_twin_sections", "[S]\r\nK=1\r\n[S]\r\nK=2\r\n", "S", "K", "", "1"},
        ReadCase{"unix_line_ends", "[S]\nK=v\n", "S", "K", "", "v"},
        ReadCase{"comment_is_not_a_key", "[S]\r\n;K=1\r\n", "S", "K", "none", "none"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The bytes of `text` in UTF-16 after its byte order mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}
std::string Utf16Le(std::u16string_view text) {
  return Utf16(text, false);
}
std::string Utf16Be(std::u16string_view text) {
  return Utf16(text, true);
}

const std::string kUtf8Mark = "\xEF\xBB\xBF";

struct EncodingCase {
  const char* name;
  std::string bytes;  // of the settings file
  std::string databasePath;
  std::string password;
};

void PrintTo(const EncodingCase& c, std::ostream* out) {
  *out << c.name;
}

class IniEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(IniEncoding, ReadsTheFileInTheEncodingItWasWrittenIn) {
  const EncodingCase& c = GetParam();
  fixtures::DataFolder folder;
  const std::string path = app::JoinPath(folder.programFolder(), "Telvar.ini");
  std::ofstream(path, std::ios::binary) << c.bytes;
  EXPECT_EQ(app::Read_INI_Value(path, "Login", "DatabasePath", ""), c.databasePath);
  EXPECT_EQ(app::Read_INI_Value(path, "Login", "DatabasePassword", ""), c.password);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniEncoding,
    ::testing::Values(
        EncodingCase{"ascii", "[Login]\r\nDatabasePath=D:\\Data\\\r\nDatabasePassword=Secret\r\n",
                     "D:\\Data\\", "Secret"},
        EncodingCase{
            "utf8_with_mark",
            kUtf8Mark + "[Login]\r\nDatabasePath=D:\\Data\\\r\nDatabasePassword=Secret\r\n",
            "D:\\Data\\", "Secret"},
        EncodingCase{
            "utf8_with_mark_beyond_ascii",
            kUtf8Mark + "[Login]\nDatabasePath=D:\\Müller & Söhne\\\nDatabasePassword=Paß€ā\n",
            "D:\\Müller & Söhne\\", "Paß€ā"},
        EncodingCase{"utf8_without_mark",
                     "[Login]\r\nDatabasePath=D:\\Bücher\\\r\nDatabasePassword=Grüße€2019\r\n",
                     "D:\\Bücher\\", "Grüße€2019"},
        EncodingCase{"utf16_le",
                     Utf16Le(u"[Login]\r\nDatabasePath=D:\\Данные\\\r\nDatabasePassword=Kéy🔑\r\n"),
                     "D:\\Данные\\", "Kéy🔑"},
        EncodingCase{"utf16_be",
                     Utf16Be(u"[Login]\r\nDatabasePath=D:\\Данные\\\r\nDatabasePassword=Kéy🔑\r\n"),
                     "D:\\Данные\\", "Kéy🔑"},
        EncodingCase{"code_page_1252",
                     "[Login]\r\nDatabasePath=D:\\Caf\xE9\\\r\nDatabasePassword=\x80uro\xFC\r\n",
                     "D:\\Café\\", "€uroü"},
        // One byte that is no UTF-8 makes the whole file the code page's.
        EncodingCase{"utf8_beside_1252_is_1252",
                     "[Login]\r\nDatabasePath=D:\\Caf\xC3\xA9\\\r\nDatabasePassword=\xE9\r\n",
                     "D:\\Caf\xC3\x83\xC2\xA9\\", "é"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RoundTripCase {
  const char* name;
  std::string before;
  std::string after;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
  *out << c.name;
}

class IniRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The FinYear section that start-up adds, and a value beyond ASCII, go in as the file was written:
// its encoding, byte order mark and line ends; the other lines keep their bytes.
TEST_P(IniRoundTrip, WritesBackInTheEncodingRead) {
  const RoundTripCase& c = GetParam();
  fixtures::DataFolder folder;
  const std::string path = app::JoinPath(folder.programFolder(), "Telvar.ini");
  std::ofstream(path, std::ios::binary) << c.before;
  ASSERT_TRUE(app::Write_INI_Value(path, "Login", "LastUser", "Jürgen"));
  ASSERT_TRUE(app::Write_INI_Value(path, "FinYear", "Year1", "2018"));
  ASSERT_TRUE(app::Write_INI_Value(path, "FinYear", "Year2", "2019"));
  EXPECT_EQ(fixtures::ReadFileBytes(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRoundTrip,
    ::testing::Values(
        RoundTripCase{"ascii_as_code_page", "[Login]\r\nDatabasePath=D:\\Data\\\r\n",
                      "[Login]\r\nDatabasePath=D:\\Data\\\r\nLastUser=J\xFCrgen\r\n"
                      "[FinYear]\r\nYear1=2018\r\nYear2=2019\r\n"},
        // 0x81 is a byte Windows-1252 leaves unassigned: it stays as it was.
        RoundTripCase{"code_page_1252", "[Login]\r\nDatabasePath=D:\\Caf\xE9\x81\\\r\n",
                      "[Login]\r\nDatabasePath=D:\\Caf\xE9\x81\\\r\nLastUser=J\xFCrgen\r\n"
                      "[FinYear]\r\nYear1=2018\r\nYear2=2019\r\n"},
        RoundTripCase{"utf8_with_mark", kUtf8Mark + "[Login]\r\nDatabasePath=D:\\Data\\\r\n",
                      kUtf8Mark + "[Login]\r\nDatabasePath=D:\\Data\\\r\nLastUser=Jürgen\r\n"
                                  "[FinYear]\r\nYear1=2018\r\nYear2=2019\r\n"},
        RoundTripCase{"utf8_without_mark_lf", "[Login]\nDatabasePath=D:\\Bücher\\\n",
                      "[Login]\nDatabasePath=D:\\Bücher\\\nLastUser=Jürgen\n"
                      "[FinYear]\nYear1=2018\nYear2=2019\n"},
        // A surrogate half standing alone in a comment is written back as it was.
        RoundTripCase{"utf16_le_crlf",
                      Utf16Le(u"; \xDC00 🔑\r\n[Login]\r\nDatabasePath=D:\\Данные\\\r\n"),
                      Utf16Le(u"; \xDC00 🔑\r\n[Login]\r\nDatabasePath=D:\\Данные\\\r\n"
                              u"LastUser=Jürgen\r\n[FinYear]\r\nYear1=2018\r\nYear2=2019\r\n")},
        RoundTripCase{"utf16_be_lf", Utf16Be(u"[Login]\nDatabasePath=D:\\Данные\\\n"),
                      Utf16Be(u"[Login]\nDatabasePath=D:\\Данные\\\nLastUser=Jürgen\n"
                              u"[FinYear]\nYear1=2018\nYear2=2019\n")}),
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
