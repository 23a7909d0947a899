#include "ui/zco_file.h"

#include <gtest/gtest.h>

#include "app/errors.h"
#include "company_folders.h"

namespace {

using ui_test::TempFolder;
using ui_test::ZcoBytes;

TEST(CompanyInfoFile, ReadsSeventeenFieldsInOrder) {
  std::initializer_list<std::string> fields = {"North Traders",
                                               "NTR",
                                               "3",
                                               "4",
                                               "5",
                                               "6",
                                               "7",
                                               "8",
                                               "9",
                                               "10",
                                               "11",
                                               "12",
                                               "13",
                                               "14",
                                               "15",
                                               "16",
                                               "17"};
  const app::CompanyInfo info = ui::Parse_Company_Info(ZcoBytes(fields));
  EXPECT_EQ(info.CompanyName(), "North Traders");
  EXPECT_EQ(info.CompanyCode(), "NTR");
  EXPECT_EQ(info.fields[16], "17");
}

TEST(CompanyInfoFile, FieldsPastTheEndAreEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string field2;
  };
  const Case cases[] = {
      {"ends after the second field", ZcoBytes({"North Traders", "NTR"}), "NTR"},
      {"ends inside the third count", ZcoBytes({"North Traders", "NTR"}) + "\x05", "NTR"},
      // A field cut short keeps the bytes that are there.
      {"second field cut short", ZcoBytes({"North Traders"}) + std::string("\x03\x00NT", 4), "NT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const app::CompanyInfo info = ui::Parse_Company_Info(c.bytes);
    EXPECT_EQ(info.CompanyName(), "North Traders");
    EXPECT_EQ(info.CompanyCode(), c.field2);
    for (size_t i = 2; i < info.fields.size(); ++i)
      EXPECT_EQ(info.fields[i], "") << i;
  }
}

TEST(CompanyInfoFile, TextIsWindows1252) {
  const app::CompanyInfo info =
      ui::Parse_Company_Info(ZcoBytes({"Caf\xE9 \x80 Traders", "ABC", "\x93quoted\x94"}));
  EXPECT_EQ(info.CompanyName(), "Café € Traders");
  EXPECT_EQ(info.fields[2], "“quoted”");
}

TEST(CompanyInfoFile, CountIsLittleEndian) {
  const std::string longName(300, 'N');
  const app::CompanyInfo info = ui::Parse_Company_Info(ZcoBytes({longName, "ABC"}));
  EXPECT_EQ(info.CompanyName(), longName);
  EXPECT_EQ(info.CompanyCode(), "ABC");
}

TEST(CompanyInfoFile, MissingFileIsNoRecordAndUnreadableFileRaises) {
  TempFolder data;
  EXPECT_FALSE(ui::Read_Company_Info_File((data.path() / "ABC" / "ABC.zco").string()));

  data.AddCompany("ABC", {"North Traders", "ABC"});
  const auto info = ui::Read_Company_Info_File((data.path() / "ABC" / "ABC.zco").string());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->CompanyName(), "North Traders");

  // A file of that name that cannot be opened for reading.
  data.AddFolder("DEF/DEF.zco");
  try {
    ui::Read_Company_Info_File((data.path() / "DEF" / "DEF.zco").string());
    FAIL() << "no error raised";
  } catch (const app::RuntimeError& error) {
    EXPECT_EQ(error.number(), app::err::kPathFileAccess);
    EXPECT_EQ(error.description(), "Path/File access error");
  }
}

}  // namespace
