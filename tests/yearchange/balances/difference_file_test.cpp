// Rows appended to Difference.csv: column order from the header, the file's line ending and
// character set, CSV quoting, and the errors that end a run.
#include "yearchange/common/difference_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "app/errors.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/runtime_error.h"
#include "tests/yearchange/balances/balances_test_support.h"

namespace {

using fixtures::DataFolder;
using fixtures::ReadFileBytes;

yearchange::Money Amount(double amount) {
  return yearchange::Money::FromDouble(amount);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(DifferenceFile, AppendsOneRowPerCallAfterTheExistingLines) {
  DataFolder folder;
  folder.WriteDifferenceFile();
  const std::string header = folder.ReadDifferenceFile();
  const auto company = yearchange::CompanyYears::Of(folder.State("NTR"));

  yearchange::Write_Difference_Entry(company, 1, 101, "Cash in Hand", Amount(1500.5), "D",
                                     "...Record Not Found...");
  yearchange::Write_Difference_Entry(company, 2, 32767, "Bank", Amount(0.1), "C", "BANK");

  EXPECT_EQ(folder.ReadDifferenceFile(), header +
                                             "NTR,1,101,Cash in Hand,1500.5,D,...Record Not "
                                             "Found...\r\n"
                                             "NTR,2,32767,Bank,0.1,C,BANK\r\n");
}

TEST(DifferenceFile, AmountsAreWrittenInFull) {
  struct Case {
    yearchange::Money amount;
    const char* written;
  };
  const Case cases[] = {
      {Amount(1234567890123.4568), "1234567890123.4568"},  // not 1234567890123.46
      {Amount(0.1 + 0.2), "0.3"},
      {Amount(600), "600"},
      {yearchange::Money::TenThousandths(-1), "-0.0001"},
      {yearchange::Money::TenThousandths(INT64_MAX), "922337203685477.5807"},
  };
  DataFolder folder;
  folder.WriteDifferenceFile();
  std::string expected = folder.ReadDifferenceFile();
  const auto company = yearchange::CompanyYears::Of(folder.State("NTR"));
  for (const Case& c : cases) {
    yearchange::Write_Difference_Entry(company, 1, 5, "Cash", c.amount, "D", "Cash");
    expected += std::string("NTR,1,5,Cash,") + c.written + ",D,Cash\r\n";
  }
  EXPECT_EQ(folder.ReadDifferenceFile(), expected);
}

// Each case: the file as the user keeps it, one call, and the bytes the call must append.
struct LayoutCase {
  const char* what;
  std::string before;
  std::string name;
  std::string sign;
  std::string newName;
  std::string appended;
};

class DifferenceFileLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(DifferenceFileLayout, RowFollowsTheFile) {
  const LayoutCase& c = GetParam();
  DataFolder folder;
  WriteBytes(folder.DifferencePath(), c.before);

  yearchange::Write_Difference_Entry(yearchange::CompanyYears::Of(folder.State("ABC")), 3, -7,
                                     c.name, Amount(-1234.25), c.sign, c.newName);

  EXPECT_EQ(folder.ReadDifferenceFile(), c.before + c.appended) << c.what;
}

const std::string kHeader =
    "CMP_ShortName,AM_RecNo,AM_AccId,AM_AccName,AM_ClosingBal,AM_ClosingBalSign,AM_NewName";

INSTANTIATE_TEST_SUITE_P(
    Cases, DifferenceFileLayout,
    testing::Values(
        LayoutCase{"columns in another order, quoted, any case, with a further column, LF",
                   "\"AM_NewName\",Remarks,am_accid,CMP_SHORTNAME,AM_RecNo,AM_ClosingBalSign, "
                   "AM_ClosingBal ,AM_AccName\n",
                   "Cash", "D", "Cash A/c", "Cash A/c,,-7,ABC,3,D,-1234.25,Cash\n"},
        LayoutCase{"commas, quotes, line breaks and edge blanks are quoted the CSV way",
                   kHeader + "\r\n", "Sharma, \"R\" & Sons", "", "Line1\r\nLine2 ",
                   "ABC,3,-7,\"Sharma, \"\"R\"\" & Sons\",-1234.25,,\"Line1\r\nLine2 \"\r\n"},
        LayoutCase{"Windows-1252 file: UTF-8 names are converted, unknown characters become ?",
                   kHeader + "\r\n", "Caf\xC3\xA9 \xE2\x82\xAC", "D", "\xE4\xB8\xAD",
                   "ABC,3,-7,Caf\xE9 \x80,-1234.25,D,?\r\n"},
        LayoutCase{"UTF-8 file with a byte-order mark keeps UTF-8",
                   "\xEF\xBB\xBF" + kHeader + "\r\n", "Caf\xC3\xA9", "D", "\xE4\xB8\xAD",
                   "ABC,3,-7,Caf\xC3\xA9,-1234.25,D,\xE4\xB8\xAD\r\n"},
        LayoutCase{"last row without its line ending: the new row starts on a line of its own",
                   kHeader + "\r\nABC,1,5,Old,10,D,Older", "A", "D", "B",
                   "\r\nABC,3,-7,A,-1234.25,D,B\r\n"},
        LayoutCase{"header alone without a line ending", kHeader, "A", "D", "B",
                   "\r\nABC,3,-7,A,-1234.25,D,B\r\n"},
        LayoutCase{"last row cut after its CR", kHeader + "\r\nABC,1,5,Old,10,D,Older\r", "A", "D",
                   "B", "\nABC,3,-7,A,-1234.25,D,B\r\n"}),
    balances_test::CaseName<LayoutCase>);

TEST(DifferenceFile, MissingFileIsFileNotFoundAndIsNotCreated) {
  DataFolder folder;
  const app::RuntimeError error = fixtures::RuntimeErrorOf([&] {
    yearchange::Write_Difference_Entry(yearchange::CompanyYears::Of(folder.State("ABC")), 1, 1, "A",
                                       Amount(1), "D", "B");
  });
  EXPECT_EQ(error.number(), app::err::kFileNotFound);
  EXPECT_NE(error.description().find("Difference.csv"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.DifferencePath()));
}

TEST(DifferenceFile, MissingColumnIsNamedAndTheFileStaysAsItWas) {
  DataFolder folder;
  const std::string before =
      "CMP_ShortName,AM_RecNo,AM_AccId,AM_AccName,AM_ClosingBal,AM_ClosingBalSign\r\n";
  WriteBytes(folder.DifferencePath(), before);
  const app::RuntimeError error = fixtures::RuntimeErrorOf([&] {
    yearchange::Write_Difference_Entry(yearchange::CompanyYears::Of(folder.State("ABC")), 1, 1, "A",
                                       Amount(1), "D", "B");
  });
  EXPECT_EQ(error.number(), 3265);
  EXPECT_NE(error.description().find("AM_NewName"), std::string::npos) << error.description();
  EXPECT_EQ(folder.ReadDifferenceFile(), before);

  WriteBytes(folder.DifferencePath(), "");
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] {
              yearchange::Write_Difference_Entry(yearchange::CompanyYears::Of(folder.State("ABC")),
                                                 1, 1, "A", Amount(1), "D", "B");
            }).number(),
            3265);
  EXPECT_EQ(folder.ReadDifferenceFile(), "");
}

TEST(DifferenceFile, AFolderInPlaceOfTheFileIsAnAccessError) {
  DataFolder folder;
  std::filesystem::create_directory(folder.DifferencePath());
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] {
              yearchange::Write_Difference_Entry(yearchange::CompanyYears::Of(folder.State("ABC")),
                                                 1, 1, "A", Amount(1), "D", "B");
            }).number(),
            app::err::kPathFileAccess);
}

}  // namespace
