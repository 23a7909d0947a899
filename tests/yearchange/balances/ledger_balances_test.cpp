// Transfer Balances run through its command handler on a company with both year databases, in
// either storage format: the questions, the scope (all accounts or one group), the carried and
// not-carried accounts, the closing resets, the difference file and the errors that end a run.
#include "yearchange/balances/ledger_balances.h"
#include "data/storage/storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/fixtures/formats.h"
#include "tests/yearchange/balances/balances_test_support.h"

namespace {

using balances_test::Company;
using balances_test::Opening;
using balances_test::Openings;
using fixtures::Account;
using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::Message;
using fixtures::ScriptedWindow;
using fixtures::T;
using fixtures::WindowEvent;

constexpr int kYesNoCritical = app::vbYesNo + app::vbCritical;
constexpr int kYesNoQuestion = app::vbYesNo + app::vbQuestion;
const Message kCheckQuestion{"Have you run the Check Balances Utility in the year 2018-19 ?",
                             kYesNoCritical};
const Message kSureQuestion{"Are you sure you want to transfer balances ?", kYesNoQuestion};
const Message kSuccess{"Balances Successfully Transferred...", app::vbOKOnly};

// An account in the old year and, unless newName is empty, under newName in the new year, where
// it stands with a stale opening balance 99 "Z" that a run must reset or overwrite.
void AddAccount(Company& company, Account old, const std::string& newName) {
  fixtures::InsertAccount(*company.oldYear, 2019, 2020, old);
  if (newName.empty()) return;
  Account next = old;
  next.name = newName;
  next.closing = D(0);
  next.opening = D(99);
  next.openingSign = T("Z");
  fixtures::InsertAccount(*company.newYear, 2020, 2021, next);
}

// Groups Liabilities (3), Assets (5), Expenses (7) and ledger accounts covering every kind of
// row the run tells apart.
void AddChart(Company& company) {
  AddAccount(company, {.id = 3, .name = "Liabilities", .flag = "G", .type = "L"}, "Liabilities");
  AddAccount(company, {.id = 5, .name = "Assets", .flag = "G", .type = "A"}, "Assets");
  AddAccount(company, {.id = 7, .name = "Expenses", .flag = "G", .type = "E"}, "Expenses");
  Account profitAndLoss{.id = 0, .name = "Profit & Loss A/c", .type = "L", .closing = D(700)};
  fixtures::InsertAccount(*company.oldYear, 2019, 2020, profitAndLoss);
  profitAndLoss.opening = D(500);
  fixtures::InsertAccount(*company.newYear, 2020, 2021, profitAndLoss);
  // Carried.
  AddAccount(company, {.id = 101, .name = "Cash", .group = 5, .type = "A", .closing = D(1500.5)},
             "Cash");
  // Same id, name differs only in letter case: counted, logged with the new name.
  AddAccount(company,
             {.id = 102, .name = "Bank", .group = 5, .closing = D(2500.75), .closingSign = T("C")},
             "BANK");
  // Not in the new year.
  AddAccount(company, {.id = 103, .name = "Debtors", .group = 5, .closing = D(400)}, "");
  // Zero, negative and Null balances: not looked up (their new names differ, so a lookup would
  // log them), opening 0 from the reset, sign left as it was.
  AddAccount(company, {.id = 104, .name = "Suspense", .group = 5, .closing = D(0)},
             "Suspense (new)");
  AddAccount(company, {.id = 105, .name = "Overdraft", .group = 3, .type = "L", .closing = D(-50)},
             "Overdraft (new)");
  AddAccount(company,
             {.id = 106,
              .name = "Provision",
              .group = 3,
              .type = "L",
              .closing = kNull,
              .closingSign = kNull},
             "Provision (new)");
  AddAccount(company,
             {.id = 107,
              .name = "Capital",
              .group = 3,
              .type = "L",
              .closing = D(10000),
              .closingSign = T("C")},
             "Capital");
  // Income and expense ledgers, one of them inside the Assets group.
  AddAccount(company, {.id = 108, .name = "Rent", .group = 5, .type = "E", .closing = D(300)},
             "Rent");
  AddAccount(company,
             {.id = 109,
              .name = "Sales",
              .group = 3,
              .type = "I",
              .closing = D(800),
              .closingSign = T("C")},
             "Sales");
  AddAccount(company, {.id = 110, .name = "Repairs", .group = 5, .type = "E", .closing = D(50)},
             "repairs");
  // An unusual sign is copied as it is.
  AddAccount(company,
             {.id = 111,
              .name = "Loan",
              .group = 3,
              .type = "L",
              .closing = D(250),
              .closingSign = T("X")},
             "Loan");
}

// A company with the chart above, built once per format and copied for each test.
std::unique_ptr<Company> CompanyWithChart(data::StorageFormat format) {
  static std::map<data::StorageFormat, std::unique_ptr<Company>> charts;
  std::unique_ptr<Company>& chart = charts[format];
  if (!chart) {
    chart = std::make_unique<Company>(format);
    AddChart(*chart);
  }
  return std::make_unique<Company>(format, chart.get());
}

ScriptedWindow AllAccountsWindow() {
  ScriptedWindow window;
  window.ticked = true;
  window.groupEntries = 3;
  window.selectedGroup = 0;
  window.AnswerYesToAll();
  return window;
}

class TransferBalances : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, TransferBalances, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(TransferBalances, AllAccountsCarriesMatchingAssetAndLiabilityBalances) {
  const auto owner = CompanyWithChart(format());
  Company& company = *owner;
  ScriptedWindow window = AllAccountsWindow();

  yearchange::TransferBalances(company.state, window);

  std::vector<WindowEvent> expected = {
      {WindowEvent::Kind::Message, kCheckQuestion.text, kCheckQuestion.code},
      {WindowEvent::Kind::Message, kSureQuestion.text, kSureQuestion.code},
      {WindowEvent::Kind::Pointer, "", 1}};
  for (int i = 1; i <= 8; ++i) {
    expected.push_back(
        {WindowEvent::Kind::Status, "Transferring Bal : " + std::to_string(i) + " Of 8", 2});
  }
  expected.insert(expected.end(),
                  {{WindowEvent::Kind::Message, "No of records not matched : 2", app::vbOKOnly},
                   {WindowEvent::Kind::Pointer, "", 0},
                   {WindowEvent::Kind::Status, "", 2},
                   {WindowEvent::Kind::Status, "Balances Successfully Transferred", 2},
                   {WindowEvent::Kind::Message, kSuccess.text, kSuccess.code}});
  EXPECT_EQ(window.Events(), expected);

  EXPECT_EQ(Openings(*company.newYear), (std::map<int, std::string>{{0, "0 D"},
                                                                    {3, "99 Z"},
                                                                    {5, "99 Z"},
                                                                    {7, "0 D"},
                                                                    {101, "1500.5 D"},
                                                                    {102, "0 Z"},
                                                                    {104, "0 Z"},
                                                                    {105, "0 Z"},
                                                                    {106, "0 Z"},
                                                                    {107, "10000 C"},
                                                                    {108, "0 D"},
                                                                    {109, "0 C"},
                                                                    {110, "0 D"},
                                                                    {111, "250 X"}}));
  EXPECT_EQ(fixtures::Scalar(*company.newYear,
                             "Select AM_ClosingBal from ACC_MASTER_2020_2021 where AM_AccId=0"),
            D(0));
  EXPECT_EQ(company.DifferenceRows(),
            (std::vector<std::string>{"ABC,1,102,Bank,2500.75,C,BANK",
                                      "ABC,2,103,Debtors,400,D,...Record Not Found..."}));
}

TEST_P(TransferBalances, OneGroupTakesEveryLedgerOfTheGroupAndLeavesOtherGroupsAlone) {
  const auto owner = CompanyWithChart(format());
  Company& company = *owner;
  ScriptedWindow window = AllAccountsWindow();
  window.selectedGroup = 5;
  window.selectedAccount = 101;  // an account chosen as well does not narrow the run

  yearchange::TransferBalances(company.state, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{kCheckQuestion,
                                  kSureQuestion,
                                  {"No of records not matched : 2", app::vbOKOnly},
                                  kSuccess}));
  EXPECT_EQ(window.StatusTexts(2).front(), "Transferring Bal : 1 Of 6");
  // Rent (E, same name) got its balance and the closing reset set it back; Repairs (E, another
  // name) was skipped without being counted; Liabilities' ledgers kept their opening balances,
  // except Sales, reset as income whatever the scope.
  EXPECT_EQ(Openings(*company.newYear), (std::map<int, std::string>{{0, "0 D"},
                                                                    {3, "99 Z"},
                                                                    {5, "99 Z"},
                                                                    {7, "0 D"},
                                                                    {101, "1500.5 D"},
                                                                    {102, "0 Z"},
                                                                    {104, "0 Z"},
                                                                    {105, "99 Z"},
                                                                    {106, "99 Z"},
                                                                    {107, "99 Z"},
                                                                    {108, "0 D"},
                                                                    {109, "0 C"},
                                                                    {110, "0 D"},
                                                                    {111, "99 Z"}}));
  EXPECT_EQ(company.DifferenceRows(),
            (std::vector<std::string>{"ABC,1,102,Bank,2500.75,C,BANK",
                                      "ABC,2,103,Debtors,400,D,...Record Not Found..."}));
}

TEST_P(TransferBalances, RepeatedRunGivesTheSameBalancesAndAppendsRowsNumberedFromOneAgain) {
  const auto owner = CompanyWithChart(format());
  Company& company = *owner;
  ScriptedWindow first = AllAccountsWindow();
  yearchange::TransferBalances(company.state, first);
  const auto afterFirst = Openings(*company.newYear);

  ScriptedWindow second = AllAccountsWindow();
  yearchange::TransferBalances(company.state, second);

  EXPECT_EQ(second.Messages().back(), kSuccess);
  EXPECT_EQ(Openings(*company.newYear), afterFirst);
  EXPECT_EQ(
      company.DifferenceRows(),
      (std::vector<std::string>{
          "ABC,1,102,Bank,2500.75,C,BANK", "ABC,2,103,Debtors,400,D,...Record Not Found...",
          "ABC,1,102,Bank,2500.75,C,BANK", "ABC,2,103,Debtors,400,D,...Record Not Found..."}));
}

TEST_P(TransferBalances, NullNamesAndSignsAreWrittenAsEmptyText) {
  Company company(format());
  fixtures::InsertRow(
      *company.oldYear, "ACC_MASTER_2019_2020",
      {"AM_AccId", "AM_AccName", "AM_GrpFlag", "AM_AccType", "AM_ClosingBal", "AM_ClosingBalSign"},
      {I(201), kNull, T("L"), T("A"), D(10), kNull});
  AddAccount(company, {.id = 202, .name = "Named", .closing = D(20)}, "");
  fixtures::InsertRow(*company.newYear, "ACC_MASTER_2020_2021",
                      {"AM_AccId", "AM_AccName", "AM_GrpFlag", "AM_AccType"},
                      {I(202), kNull, T("L"), T("A")});
  AddAccount(company, {.id = 203, .name = "Carried", .closing = D(30), .closingSign = kNull},
             "Carried");
  fixtures::InsertAccount(*company.newYear, 2020, 2021, {.id = 201, .name = "Something"});
  ScriptedWindow window = AllAccountsWindow();

  yearchange::TransferBalances(company.state, window);

  EXPECT_EQ(window.Messages().back(), kSuccess);
  EXPECT_EQ(company.DifferenceRows(),
            (std::vector<std::string>{"ABC,1,201,,10,,Something", "ABC,2,202,Named,20,D,"}));
  EXPECT_EQ(Opening(*company.newYear, 201), "0 D");
  EXPECT_EQ(Opening(*company.newYear, 203), "30 ");
}

// Closing balances are read as exact amounts: what doubles leave of a zero balance is no balance,
// a balance is carried as the double nearest it, and Difference.csv has the amount in full.
TEST_P(TransferBalances, ClosingBalancesAreCarriedAndLoggedAsExactAmounts) {
  Company company(format());
  AddAccount(company, {.id = 301, .name = "Cash", .closing = D(0.1 + 0.2)}, "Cash");
  AddAccount(company, {.id = 302, .name = "Suspense", .closing = D(1.8e-12)}, "Suspense (new)");
  AddAccount(company, {.id = 303, .name = "Reserve", .closing = D(1234567890123.4568)}, "");
  ScriptedWindow window = AllAccountsWindow();

  yearchange::TransferBalances(company.state, window);

  EXPECT_EQ(window.Messages().back(), kSuccess);
  const auto opening = [&](int id) {
    return fixtures::Scalar(*company.newYear,
                            "Select AM_OpeningBal from ACC_MASTER_2020_2021 where AM_AccId=?",
                            {I(id)});
  };
  EXPECT_EQ(opening(301), D(0.3));
  EXPECT_EQ(opening(302), D(0));
  EXPECT_EQ(
      company.DifferenceRows(),
      (std::vector<std::string>{"ABC,1,303,Reserve,1234567890123.4568,D,...Record Not Found..."}));
}

TEST_P(TransferBalances, EmptySelectionStillResetsIncomeExpenseAndTheZeroRow) {
  const auto owner = CompanyWithChart(format());
  Company& company = *owner;
  ScriptedWindow window = AllAccountsWindow();
  window.selectedGroup = 42;  // a group without ledgers

  yearchange::TransferBalances(company.state, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{kCheckQuestion,
                                  kSureQuestion,
                                  {"No of records not matched : 0", app::vbOKOnly},
                                  kSuccess}));
  EXPECT_EQ(window.StatusTexts(2),
            (std::vector<std::string>{"", "Balances Successfully Transferred"}));
  EXPECT_EQ(Opening(*company.newYear, 0), "0 D");
  EXPECT_EQ(Opening(*company.newYear, 101), "99 Z");
  EXPECT_EQ(Opening(*company.newYear, 108), "0 D");
  EXPECT_EQ(Opening(*company.newYear, 109), "0 C");
}

// The command stops before the run, or the run refuses, and nothing changes.
struct StopCase {
  const char* what;
  bool ticked;
  int groupEntries;
  std::vector<int> answers;
  enum { Keep, RemoveNewYear, RemoveBoth } databases;
  std::vector<Message> messages;
};

class TransferBalancesStops : public fixtures::CasesOnEachFormat<StopCase> {};

TEST_P(TransferBalancesStops, ShowsOnlyItsMessagesAndChangesNothing) {
  const StopCase& c = testCase();
  const auto owner = CompanyWithChart(format());
  Company& company = *owner;
  const auto before = Openings(*company.newYear);
  company.newYear.reset();
  if (c.databases != StopCase::Keep) {
    std::filesystem::remove(company.folder.DatabasePath(balances_test::kCode, 2020, 2021));
  }
  if (c.databases == StopCase::RemoveBoth) {
    company.oldYear.reset();
    std::filesystem::remove(company.folder.DatabasePath(balances_test::kCode, 2019, 2020));
  }
  ScriptedWindow window;
  window.ticked = c.ticked;
  window.groupEntries = c.groupEntries;
  window.selectedGroup = c.groupEntries > 0 ? std::optional<int32_t>(0) : std::nullopt;
  for (const int answer : c.answers)
    window.Answer({answer});

  yearchange::TransferBalances(company.state, window);

  EXPECT_EQ(window.Messages(), c.messages) << c.what;
  EXPECT_EQ(window.StatusTexts(2), std::vector<std::string>{}) << c.what;
  EXPECT_EQ(window.Pointer(), app::MousePointer::Default);
  EXPECT_EQ(company.DifferenceRows(), std::vector<std::string>{}) << c.what;
  if (c.databases == StopCase::Keep) {
    company.newYear = company.folder.Open(balances_test::kCode, 2020, 2021);
    EXPECT_EQ(Openings(*company.newYear), before) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferBalancesStops,
    testing::Combine(
        testing::Values(
            StopCase{"not ticked: no question, no database opened",
                     false,
                     3,
                     {},
                     StopCase::RemoveBoth,
                     {{"Please select the group for Balance Transfer...", app::vbOKOnly}}},
            StopCase{
                "No to the check-balances question",
                true,
                3,
                {app::vbNo},
                StopCase::Keep,
                {kCheckQuestion,
                 {"Sorry!!! Please run the check balances in 2018-19, and then try to run this "
                  "utility.",
                  app::vbCritical}}},
            StopCase{"No to the confirmation: silent",
                     true,
                     3,
                     {app::vbYes, app::vbNo},
                     StopCase::Keep,
                     {kCheckQuestion, kSureQuestion}},
            StopCase{
                "new-year database missing",
                true,
                3,
                {app::vbYes, app::vbYes},
                StopCase::RemoveNewYear,
                {kCheckQuestion,
                 kSureQuestion,
                 {"Database for the year 2020_2021 not created...\r\nPlease created the database "
                  "ABC_2020_2021.mdb and then run this utility...",
                  app::vbOKOnly}}},
            // The run refuses and reports it; the command must not then claim success.
            StopCase{"empty group list: refused, and no success reported",
                     true,
                     0,
                     {app::vbYes, app::vbYes},
                     StopCase::Keep,
                     {kCheckQuestion,
                      kSureQuestion,
                      {"Balance transfer can not be transferred...!!!", app::vbCritical}}}),
        fixtures::EachFormat()),
    fixtures::CaseAndFormatName<StopCase>(balances_test::CaseName<StopCase>));

TEST_P(TransferBalances, MissingDifferenceFileEndsTheRunAndChangesNothing) {
  const auto owner = CompanyWithChart(format());
  Company& company = *owner;
  std::filesystem::remove(company.folder.DifferencePath());
  const std::string newYearBefore =
      fixtures::ReadFileBytes(company.folder.DatabasePath(balances_test::kCode, 2020, 2021));
  ScriptedWindow window = AllAccountsWindow();

  yearchange::TransferBalances(company.state, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{kCheckQuestion,
                                  kSureQuestion,
                                  {"Err_Trsfr : Error No : 53 Error Desc : File not found: " +
                                       company.folder.DifferencePath(),
                                   app::vbOKOnly}}));
  EXPECT_EQ(window.StatusTexts(2).back(), "Transferring Bal : 2 Of 8");
  EXPECT_EQ(window.Pointer(), app::MousePointer::Default);
  EXPECT_FALSE(std::filesystem::exists(company.folder.DifferencePath()));
  // Neither Cash, carried before the failing Bank, nor the reset of the scope stays: the new
  // year is as it was.
  EXPECT_EQ(Opening(*company.newYear, 101), "99 Z");
  EXPECT_EQ(Opening(*company.newYear, 104), "99 Z");
  EXPECT_EQ(Opening(*company.newYear, 0), "500 D");
  EXPECT_TRUE(fixtures::ReadFileBytes(
                  company.folder.DatabasePath(balances_test::kCode, 2020, 2021)) == newYearBefore);
}

TEST_P(TransferBalances, AccountIdAbove32767EndsWithOverflow) {
  Company company(format());
  AddAccount(company, {.id = 101, .name = "Cash", .closing = D(10)}, "Cash");
  AddAccount(company, {.id = 40000, .name = "Far", .closing = D(20)}, "Far");
  ScriptedWindow window = AllAccountsWindow();

  yearchange::TransferBalances(company.state, window);

  EXPECT_EQ(window.Messages().back(),
            (Message{"Err_Trsfr : Error No : 6 Error Desc : Overflow", app::vbOKOnly}));
  EXPECT_EQ(window.Messages().size(), 3u);
  // The account before the failing one is not carried either, nor the reset of the scope.
  EXPECT_EQ(Opening(*company.newYear, 101), "99 Z");
  EXPECT_EQ(Opening(*company.newYear, 40000), "99 Z");
}

}  // namespace
