// Verify on what the commands make: a year made by Transfer Masters, Transfer Balances, Transfer
// Stock and the bill-wise transfer passes every check; each planted fault fails exactly the check
// it belongs to; checks without their transfer do not apply; Difference.csv entries show as
// recorded; the report escapes what the files hold; both files keep every byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/window_port.h"
#include "data/storage/storage.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/scripted_window.h"
#include "yearchange/balances/ledger_balances.h"
#include "yearchange/balances/stock_transfer.h"
#include "yearchange/billwise/transfer_opening.h"
#include "yearchange/common/difference_file.h"
#include "yearchange/masters/masters.h"
#include "yearchange/verify/recorded.h"
#include "yearchange/verify/verify.h"

namespace {

using yearchange::CheckResult;

constexpr const char* kCode = "ABC";
constexpr const char* kName = "Alpha & <Sons> \"Traders\"";

// A company ABC with 2019-20 data, and what the commands make of its new year.
struct Company {
  explicit Company(data::StorageFormat format) : folder(format) {
    folder.AddCompany(kCode, kName);
    folder.WriteDifferenceFile();
    state = folder.State(kCode, kName);
  }
  // A copy of both years of another company.
  Company(data::StorageFormat format, const Company& from) : Company(format) {
    for (const int16_t year : {2019, 2020}) {
      const auto next = static_cast<int16_t>(year + 1);
      if (std::filesystem::exists(from.folder.DatabasePath(kCode, year, next))) {
        std::filesystem::copy_file(from.folder.DatabasePath(kCode, year, next),
                                   folder.DatabasePath(kCode, year, next));
      }
    }
  }

  void Fill() {
    folder.CreateDatabase(kCode, 2019, 2020);
    fixtures::FillSmallCompany(*folder.Open(kCode, 2019, 2020));
  }

  void TransferMasters() {
    fixtures::ScriptedWindow answers;
    answers.AnswerYesToAll();
    ASSERT_EQ(yearchange::TransferMasters(state, answers), app::Outcome::Done);
    CloseShared();
  }
  // Transfer Balances, Transfer Stock and the bill-wise transfer, all accounts, every answer Yes.
  void CarryEverything() {
    fixtures::ScriptedWindow answers;
    answers.AnswerYesToAll();
    answers.ticked = true;
    answers.groupEntries = 1;
    answers.selectedGroup = 0;
    answers.selectedAccount = 0;
    ASSERT_EQ(yearchange::TransferBalances(state, answers), app::Outcome::Done);
    ASSERT_EQ(yearchange::TransferStock(state, answers), app::Outcome::Done);
    ASSERT_EQ(yearchange::TransferOpeningBillWise(state, answers), app::Outcome::Done);
    CloseShared();
  }
  void CloseShared() {
    if (state.sharedConnection) state.sharedConnection->Close();
  }

  void ExecuteInNewYear(const std::string& sql) { folder.Open(kCode, 2020, 2021)->Execute(sql); }

  // Runs the command; the report it shows and writes.
  app::Outcome Verify() {
    window = fixtures::ScriptedWindow();
    return yearchange::Verify(state, window);
  }
  yearchange::VerifyReport Report() {
    fixtures::ScriptedWindow quiet;
    return yearchange::Verify_Year_Change(yearchange::CompanyYears::Of(state), kName, quiet);
  }
  std::string ReportPath() const {
    return app::JoinPath(folder.programFolder(), "YearChange-ABC-2020_2021.html");
  }

  fixtures::DataFolder folder;
  app::ProgramState state;
  fixtures::ScriptedWindow window;
};

std::map<std::string, CheckResult> Results(const yearchange::VerifyReport& report) {
  std::map<std::string, CheckResult> results;
  for (const yearchange::Check& check : report.checks)
    results[check.name] = check.result;
  return results;
}

const yearchange::Check& CheckNamed(const yearchange::VerifyReport& report,
                                    const std::string& name) {
  for (const yearchange::Check& check : report.checks) {
    if (check.name == name) return check;
  }
  throw std::runtime_error("no check " + name);
}

std::string Differences(const yearchange::VerifyReport& report) {
  std::string text;
  for (const yearchange::Check& check : report.checks) {
    for (const yearchange::RowDifference& d : check.differences)
      text += check.name + ": " + d.row + " " + d.column + " expected " + d.expected + " found " +
              d.found + "\n";
  }
  return text;
}

const std::map<std::string, CheckResult> kAllPass = {
    {"Structure", CheckResult::kPass},     {"Masters", CheckResult::kPass},
    {"Monthly rows", CheckResult::kPass},  {"Balances carried", CheckResult::kPass},
    {"Stock carried", CheckResult::kPass}, {"Bills carried", CheckResult::kPass},
};

// One company per format, carried once; every test works on a copy of its files.
class Verify : public fixtures::OnEachFormat {
 protected:
  static const Company& Carried(data::StorageFormat format) {
    static std::map<data::StorageFormat, std::unique_ptr<Company>> made;
    auto& company = made[format];
    if (!company) {
      company = std::make_unique<Company>(format);
      company->Fill();
      company->TransferMasters();
      company->CarryEverything();
    }
    return *company;
  }
};

TEST_P(Verify, ACarriedYearPassesEveryCheckAndNoByteOfEitherFileChanges) {
  Company company(format(), Carried(format()));
  const std::string oldPath = company.folder.DatabasePath(kCode, 2019, 2020);
  const std::string newPath = company.folder.DatabasePath(kCode, 2020, 2021);
  // The accounting product has both years open: reading them is still allowed.
  for (const std::string& path : {oldPath, newPath}) {
    std::ofstream(path.substr(0, path.size() - 4) + ".ldb") << "lock";
  }
  const std::string oldBytes = fixtures::ReadFileBytes(oldPath);
  const std::string newBytes = fixtures::ReadFileBytes(newPath);

  EXPECT_EQ(company.Verify(), app::Outcome::Done);
  EXPECT_EQ(fixtures::ReadFileBytes(oldPath), oldBytes);
  EXPECT_EQ(fixtures::ReadFileBytes(newPath), newBytes);

  const yearchange::VerifyReport report = company.Report();
  EXPECT_EQ(Results(report), kAllPass) << Differences(report);
  ASSERT_TRUE(report.trialBalance.has_value());
  EXPECT_GT(report.trialBalance->newDebit + report.trialBalance->newCredit, yearchange::Money());
  EXPECT_EQ(CheckNamed(report, "Bills carried").counts.find("opening references: 0"),
            std::string::npos);

  // The summary is shown with the information icon and names the report, which is written.
  const std::vector<fixtures::Message> messages = company.window.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].code, app::vbInformation);
  EXPECT_NE(messages[0].text.find("every applicable check passed"), std::string::npos);
  EXPECT_NE(messages[0].text.find("Report : " + company.ReportPath()), std::string::npos);
  EXPECT_EQ(company.window.Status(2), "Year change verified.");
  EXPECT_EQ(company.window.Pointer(), app::MousePointer::Default);
  const std::string html = fixtures::ReadFileBytes(company.ReportPath());
  EXPECT_NE(html.find("@page { size: A4"), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);  // self-contained
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

// Before the balances, the stock and the bills are carried, their checks say so.
TEST_P(Verify, ChecksOfTransfersNotRunDoNotApply) {
  Company company(format());
  company.Fill();
  company.TransferMasters();
  EXPECT_EQ(company.Verify(), app::Outcome::Done);
  const yearchange::VerifyReport report = company.Report();
  std::map<std::string, CheckResult> expected = kAllPass;
  expected["Balances carried"] = expected["Stock carried"] = expected["Bills carried"] =
      CheckResult::kNotApplicable;
  EXPECT_EQ(Results(report), expected) << Differences(report);
  EXPECT_EQ(CheckNamed(report, "Balances carried").reason,
            "the new year has no opening balances: balances are not carried yet");
  EXPECT_FALSE(report.trialBalance.has_value());
}

// Each fault planted in a carried new year fails the check it belongs to, and only that one.
struct Fault {
  const char* name;
  const char* sql;
  const char* failingCheck;
};

const Fault kFaults[] = {
    {"ChangedMasterRow",
     "Update ACC_MASTER_2020_2021 set AM_Address='moved' where AM_AccId=(Select Min(AM_AccId) "
     "from ACC_MASTER_2020_2021 where AM_GrpFlag='L')",
     "Masters"},
    {"DroppedMasterRow",
     "Delete from TAX_CLASS_MASTER_2020_2021 where TC_Id=(Select Min(TC_Id) from "
     "TAX_CLASS_MASTER_2020_2021)",
     "Masters"},
    {"ExtraTransactionRow", "Insert into Vouchers_2020_2021 (V_Id, V_Type) values (1, 'Sales')",
     "Masters"},
    {"WrongCarriedBalance",
     "Update ACC_MASTER_2020_2021 set AM_OpeningBal=AM_OpeningBal+1 where AM_AccId=(Select "
     "Min(AM_AccId) from ACC_MASTER_2020_2021 where AM_OpeningBal>0)",
     "Balances carried"},
    {"WrongOpeningStock",
     "Update ITEMS_2020_2021 set IM_OpeningBal=IM_OpeningBal+1 where IM_ItemId=(Select "
     "Min(IM_ItemId) from ITEMS_2020_2021 where IM_GrpFlag='I')",
     "Stock carried"},
    {"MissingMonthlyRow",
     "Delete from ACC_BALANCE_2020_2021 where AB_Period='202103' and AB_AccId=(Select "
     "Min(AB_AccId) from ACC_BALANCE_2020_2021)",
     "Monthly rows"},
    {"MissingReference", "Delete from REFERENCE_2020_2021 where R_VoucherId=-1", "Bills carried"},
    {"OldNamedYearTableLeft",
     "SELECT * INTO [Cheque_Register_2019_2020] FROM [Cheque_Register_2020_2021]", "Structure"},
};

std::string FaultName(const ::testing::TestParamInfo<Fault>& info) {
  return info.param.name;
}

class PlantedFault : public fixtures::CasesOnEachFormat<Fault> {};

TEST_P(PlantedFault, FailsExactlyItsCheck) {
  static std::map<data::StorageFormat, std::unique_ptr<Company>> carried;
  auto& base = carried[format()];
  if (!base) {
    base = std::make_unique<Company>(format());
    base->Fill();
    base->TransferMasters();
    base->CarryEverything();
  }
  Company company(format(), *base);
  company.ExecuteInNewYear(testCase().sql);

  EXPECT_EQ(company.Verify(), app::Outcome::Failed);
  const yearchange::VerifyReport report = company.Report();
  std::map<std::string, CheckResult> expected = kAllPass;
  expected[testCase().failingCheck] = CheckResult::kFail;
  EXPECT_EQ(Results(report), expected) << Differences(report);
  const yearchange::Check& failed = CheckNamed(report, testCase().failingCheck);
  EXPECT_FALSE(failed.differences.empty());

  const std::vector<fixtures::Message> messages = company.window.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].code, app::vbCritical);
  EXPECT_NE(messages[0].text.find(std::string(testCase().failingCheck) + " : fail"),
            std::string::npos)
      << messages[0].text;
}

INSTANTIATE_TEST_SUITE_P(Faults, PlantedFault,
                         ::testing::Combine(::testing::ValuesIn(kFaults), fixtures::EachFormat()),
                         fixtures::CaseAndFormatName<Fault>(FaultName));

// An account the new year names differently is not carried: Transfer Balances records it in
// Difference.csv, and verify shows it as recorded instead of failing, in the report too.
TEST_P(Verify, AnAccountInDifferenceCsvIsShownAsNotCarriedRecorded) {
  Company company(format());
  company.Fill();
  company.TransferMasters();
  const std::string id = fixtures::Scalar(*company.folder.Open(kCode, 2019, 2020),
                                          "Select Min(AM_AccId) from ACC_MASTER_2019_2020 where "
                                          "AM_GrpFlag='L' and AM_AccType='A' and AM_ClosingBal>0")
                             .ToText();
  company.ExecuteInNewYear(
      "Update ACC_MASTER_2020_2021 set AM_AccName='<Renamed & Co>' where "
      "AM_AccId=" +
      id);
  {
    fixtures::ScriptedWindow window;
    window.AnswerYesToAll();
    window.ticked = true;
    window.groupEntries = 1;
    window.selectedGroup = 0;
    ASSERT_EQ(yearchange::TransferBalances(company.state, window), app::Outcome::Done);
  }
  ASSERT_NE(company.folder.ReadDifferenceFile().find("<Renamed & Co>"), std::string::npos);

  EXPECT_EQ(company.Verify(), app::Outcome::Done);
  const yearchange::VerifyReport report = company.Report();
  std::map<std::string, CheckResult> expected = kAllPass;
  expected["Stock carried"] = expected["Bills carried"] = CheckResult::kNotApplicable;
  EXPECT_EQ(Results(report), expected) << Differences(report);
  const yearchange::Check& balances = CheckNamed(report, "Balances carried");
  ASSERT_EQ(balances.recorded.size(), 1u);
  EXPECT_EQ(balances.recorded[0].rfind(id + " (", 0), 0u) << balances.recorded[0];
  EXPECT_EQ(CheckNamed(report, "Masters").recorded.size(), 1u);  // its name
  const std::string html = fixtures::ReadFileBytes(company.ReportPath());
  EXPECT_NE(html.find("not carried, recorded"), std::string::npos);
  EXPECT_NE(html.find("&lt;Renamed &amp; Co&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<Renamed"), std::string::npos);
}

// Names and values from the files reach the report only escaped: the company's name and a value
// planted in the new year.
TEST_P(Verify, TheReportEscapesWhatTheFilesHold) {
  Company company(format(), Carried(format()));
  company.ExecuteInNewYear(
      "Update ACC_MASTER_2020_2021 set AM_Address='<script>alert(\"x\")</script> & ''q''' where "
      "AM_AccId=(Select Min(AM_AccId) from ACC_MASTER_2020_2021)");
  EXPECT_EQ(company.Verify(), app::Outcome::Failed);
  const std::string html = fixtures::ReadFileBytes(company.ReportPath());
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;q&#39;"),
            std::string::npos);
  EXPECT_NE(html.find("Alpha &amp; &lt;Sons&gt; &quot;Traders&quot;"), std::string::npos);
  EXPECT_EQ(html.find(kName), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Formats, Verify, fixtures::EachFormat(), fixtures::FormatTestName);

TEST(DifferenceCsv, QuotedFieldsKeepCommasQuotesAndLineBreaks) {
  const auto records = yearchange::SplitCsvRecords(
      "CMP_ShortName,AM_AccId,AM_AccName\r\nABC,12,\"Cash, \"\"petty\"\"\r\nbox\"\r\n ABC , 13 ,"
      "Bank\n");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1], (std::vector<std::string>{"ABC", "12", "Cash, \"petty\"\r\nbox"}));
  EXPECT_EQ(records[2], (std::vector<std::string>{"ABC", "13", "Bank"}));
}

}  // namespace
