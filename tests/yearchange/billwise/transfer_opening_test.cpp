// Transfer Opening (Bill-Wise) through its command, in either storage format: the checks before
// the run, the scopes, the warning, the progress and closing report, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/fixtures/faults.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/verify_check.h"
#include "tests/yearchange/billwise/billwise_company.h"
#include "yearchange/billwise/transfer_opening.h"

namespace billwise_test {
namespace {

using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::Message;
using fixtures::T;
using fixtures::WindowEvent;

constexpr int kYes = app::vbYes;
constexpr int kNo = app::vbNo;

fixtures::ScriptedWindow AllAccountsWindow() {
  fixtures::ScriptedWindow window;
  window.ticked = true;
  window.groupEntries = 3;
  window.selectedGroup = 0;
  window.selectedAccount = 0;
  return window;
}

// Every new-year ledger opening set to 77, to see which ones a run resets.
void MarkNewOpenings(Company& company) {
  company.newYear().Execute("Update ACC_MASTER_2020_2021 set AM_OpeningBal=77");
}

class TransferOpeningBillWise : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, TransferOpeningBillWise, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(TransferOpeningBillWise, ChecksBeforeTheRunStopWithoutOpeningADatabase) {
  struct Case {
    const char* what;
    bool ticked;
    std::vector<int> answers;
    bool oldYearFile;
    std::vector<Message> shown;
  };
  const Message notCreated = {
      "Database for the year 2020_2021 not created...\r\nPlease created the database "
      "ABC_2020_2021.mdb and then run this utility...",
      0};
  const std::vector<Case> cases = {
      {"not ticked", false, {}, false, {{"Please select the group for Balance Transfer...", 0}}},
      {"balances not checked",
       true,
       {kNo},
       false,
       {CheckBalancesQuestion(),
        {"Sorry!!! Please run the check balances in 2018-19, and then try to run this utility.",
         16}}},
      {"not sure", true, {kYes, kNo}, false, {CheckBalancesQuestion(), ConfirmQuestion()}},
      {"new year missing",
       true,
       {kYes, kYes},
       true,
       {CheckBalancesQuestion(), ConfirmQuestion(), notCreated}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No database at all where the run must not get that far: opening one would fail.
    fixtures::DataFolder folder(format());
    folder.AddCompany("ABC", "Alpha Traders");
    if (c.oldYearFile) folder.CreateDatabase("ABC", 2019, 2020);
    app::ProgramState state = folder.State("ABC");
    fixtures::ScriptedWindow window = AllAccountsWindow();
    window.ticked = c.ticked;
    for (int answer : c.answers)
      window.Answer({answer});
    yearchange::TransferOpeningBillWise(state, window);
    EXPECT_EQ(window.Messages(), c.shown);
    EXPECT_TRUE(window.StatusTexts(2).empty());
  }
}

TEST_P(TransferOpeningBillWise, StoppedRunsChangeNothingAndReportNoSuccess) {
  struct Case {
    const char* what;
    int groupEntries;
    std::vector<int> answers;
    std::vector<Message> shown;
    std::vector<int> pointer;  // pointer changes: 1 hourglass, 0 default
  };
  const std::vector<Case> cases = {
      {"empty group list",
       0,
       {kYes, kYes},
       {CheckBalancesQuestion(),
        ConfirmQuestion(),
        {"Balance transfer can not be transferred...!!!", 16}},
       {}},
      {"No at the warning",
       3,
       {kYes, kYes, kNo},
       {CheckBalancesQuestion(), ConfirmQuestion(), WarningQuestion()},
       {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Company company(format());
    company.AddAccountBothYears({101, "Debtor One", "L", 10, 3, "A", D(1000), T("D")});
    company.AddOldReference({10, "Sales", 101, D(1000), kNull});
    company.AddNewReference({-1, "Sales", 101, D(400), kNull, 9, 101});
    MarkNewOpenings(company);

    app::ProgramState state = company.State();
    fixtures::ScriptedWindow window = AllAccountsWindow();
    window.groupEntries = c.groupEntries;
    for (int answer : c.answers)
      window.Answer({answer});
    yearchange::TransferOpeningBillWise(state, window);

    EXPECT_EQ(window.Messages(), c.shown);
    EXPECT_TRUE(window.StatusTexts(2).empty());
    std::vector<int> pointer;
    for (const WindowEvent& event : window.Events()) {
      if (event.kind == WindowEvent::Kind::Pointer) pointer.push_back(event.code);
    }
    EXPECT_EQ(pointer, c.pointer);
    EXPECT_EQ(company.NewOpening(101), (std::vector<data::Value>{D(77), T("D")}));
    EXPECT_EQ(company.CarriedRows(),
              (std::vector<std::vector<data::Value>>{
                  {I(-1), I(101), D(400), kNull, I(9), I(101), T("REF--1")}}));
    EXPECT_TRUE(company.VoucherMark(10).IsNull());
  }
}

TEST_P(TransferOpeningBillWise,
       AllAccountsCarriesAssetAndLiabilityLedgersAfterRemovingEarlierRuns) {
  Company company(format());
  company.AddAccountBothYears({1, "Sundry Debtors", "G", 0, 1, "A", D(5000), T("D")});
  company.AddAccountBothYears({101, "Debtor One", "L", 10, 3, "A", D(1000), T("D")});
  company.AddAccountBothYears({102, "Creditor One", "L", 13, 3, "L", D(500), T("C")});
  company.AddAccountBothYears({103, "Zero Party", "L", 10, 3, "A", D(0), T("D")});
  company.AddAccountBothYears({104, "Rent", "L", 7, 2, "E", D(900), T("D")});
  company.AddAccountBothYears({105, "Negative Party", "L", 10, 3, "A", D(-50), T("C")});
  company.AddAccountBothYears({106, "Null Party", "L", 10, 3, "A", kNull, kNull});
  company.AddOldReference({10, "Sales", 101, D(1000), kNull});
  company.AddOldReference({11, "Purchase", 102, kNull, D(500)});
  company.AddOldReference({12, "Sales", 103, D(300), kNull});
  // Left by an earlier run: a carried bill of an account that is no longer carried and a receipt
  // against it; and a bill that was not carried.
  company.AddNewReference({-1, "Sales", 999, D(5), kNull, 3, 999});
  company.AddNewReference({60, "Receipt", 999, kNull, D(1), -1, 999});
  company.AddNewReference({61, "Sales", 999, D(5), kNull});
  MarkNewOpenings(company);

  app::ProgramState state = company.State();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    fixtures::ScriptedWindow window = AllAccountsWindow();
    window.AnswerYesToAll();
    yearchange::TransferOpeningBillWise(state, window);

    EXPECT_EQ(window.Messages(),
              (std::vector<Message>{CheckBalancesQuestion(), ConfirmQuestion(), WarningQuestion(),
                                    NotMatchedReport(0), SuccessMessage()}));
    EXPECT_EQ(window.StatusTexts(2),
              (std::vector<std::string>{"Transferring Bal : 1 Of 5", "Transferring Bal : 2 Of 5",
                                        "Transferring Bal : 3 Of 5", "Transferring Bal : 4 Of 5",
                                        "Transferring Bal : 5 Of 5", "",
                                        "Opening Balances Successfully Transferred"}));
    // Hourglass from before the warning until after the closing report.
    const std::vector<WindowEvent>& events = window.Events();
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[2], (WindowEvent{WindowEvent::Kind::Pointer, "", 1}));
    EXPECT_EQ(events[events.size() - 5].text, NotMatchedReport(0).text);
    EXPECT_EQ(events[events.size() - 4], (WindowEvent{WindowEvent::Kind::Pointer, "", 0}));

    // A repeated run starts again from -1.
    EXPECT_EQ(company.CarriedRows(),
              (std::vector<std::vector<data::Value>>{
                  {I(-1), I(101), D(1000), kNull, I(10), I(101), T("REF-10")},
                  {I(-2), I(102), kNull, D(500), I(11), I(102), T("REF-11")}}));
    EXPECT_EQ(fixtures::Scalar(company.newYear(), "Select Count(*) from REFERENCE_2020_2021"),
              I(3));
    EXPECT_EQ(company.VoucherMark(10), T("-1"));
    EXPECT_EQ(company.VoucherMark(11), T("-2"));
    EXPECT_TRUE(company.VoucherMark(12).IsNull());
    EXPECT_EQ(company.NewOpening(101), (std::vector<data::Value>{D(1000), T("D")}));
    EXPECT_EQ(company.NewOpening(102), (std::vector<data::Value>{D(500), T("C")}));
    for (int reset : {103, 105, 106})
      EXPECT_EQ(company.NewOpening(reset)[0], D(0)) << reset;
    EXPECT_EQ(company.NewOpening(104)[0], D(77));  // expense: not in this run
    EXPECT_EQ(company.NewOpening(1)[0], D(77));    // a group
  }
}

TEST_P(TransferOpeningBillWise, OneGroupTakesItsLedgersOfAnyTypeAndRemovesOnlyWhatItCarriesAgain) {
  Company company(format());
  company.AddAccountBothYears({101, "Debtor One", "L", 10, 3, "A", D(1000), T("D")});
  company.AddAccountBothYears({107, "Debtor Expense", "L", 10, 3, "E", D(200), T("D")});
  company.AddAccountBothYears({108, "Debtor Quiet", "L", 10, 3, "A", D(0), T("D")});
  company.AddAccountBothYears({102, "Creditor One", "L", 13, 3, "L", D(500), T("C")});
  company.AddOldReference({10, "Sales", 101, D(1000), kNull});
  company.AddOldReference({11, "Purchase", 102, kNull, D(500)});
  company.AddNewReference({-1, "Purchase", 102, kNull, D(500), 11, 102});  // other group: stays
  company.AddNewReference({-2, "Sales", 101, D(800), kNull, 10, 101});     // carried again
  MarkNewOpenings(company);

  app::ProgramState state = company.State();
  fixtures::ScriptedWindow window = AllAccountsWindow();
  window.selectedGroup = 10;
  window.AnswerYesToAll();
  yearchange::TransferOpeningBillWise(state, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{CheckBalancesQuestion(), ConfirmQuestion(), WarningQuestion(),
                                  NotMatchedReport(0), SuccessMessage()}));
  EXPECT_EQ(window.StatusTexts(2),
            (std::vector<std::string>{"Transferring Bal : 1 Of 3", "Transferring Bal : 2 Of 3",
                                      "Transferring Bal : 3 Of 3", "",
                                      "Opening Balances Successfully Transferred"}));
  EXPECT_EQ(company.CarriedRows(),
            (std::vector<std::vector<data::Value>>{
                {I(-1), I(102), kNull, D(500), I(11), I(102), T("REF--1")},
                {I(-2), I(101), D(1000), kNull, I(10), I(101), T("REF-10")}}));
  EXPECT_EQ(company.NewOpening(101), (std::vector<data::Value>{D(1000), T("D")}));
  EXPECT_EQ(company.NewOpening(107), (std::vector<data::Value>{D(200), T("D")}));
  EXPECT_EQ(company.NewOpening(108)[0], D(0));
  EXPECT_EQ(company.NewOpening(102)[0], D(77));
}

TEST_P(TransferOpeningBillWise, AnEmptySelectionStillReportsAndSucceeds) {
  Company company(format());
  app::ProgramState state = company.State();
  fixtures::ScriptedWindow window = AllAccountsWindow();
  window.AnswerYesToAll();
  yearchange::TransferOpeningBillWise(state, window);
  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{CheckBalancesQuestion(), ConfirmQuestion(), WarningQuestion(),
                                  NotMatchedReport(0), SuccessMessage()}));
  EXPECT_EQ(window.StatusTexts(2),
            (std::vector<std::string>{"", "Opening Balances Successfully Transferred"}));
}

// Closing balances are read as exact amounts: what doubles leave of a zero balance is no balance
// (no question, no carried bill), and a balance is carried as the double nearest it.
TEST_P(TransferOpeningBillWise, ClosingBalancesAreCarriedAsExactAmounts) {
  Company company(format());
  company.AddAccountBothYears({.id = 101, .name = "Cash", .closing = D(100.10000000000001)});
  // Its name differs in the new year: a lookup would ask a question.
  fixtures::InsertAccount(company.oldYear(), 2019, 2020,
                          {.id = 102, .name = "Suspense", .closing = D(1.8e-12)});
  fixtures::InsertAccount(company.newYear(), 2020, 2021, {.id = 102, .name = "Suspense (new)"});
  company.AddOldReference({10, "Sales", 102, D(5), kNull});
  app::ProgramState state = company.State();
  fixtures::ScriptedWindow window = AllAccountsWindow();
  window.AnswerYesToAll();

  yearchange::TransferOpeningBillWise(state, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{CheckBalancesQuestion(), ConfirmQuestion(), WarningQuestion(),
                                  NotMatchedReport(0), SuccessMessage()}));
  EXPECT_EQ(company.NewOpening(101), (std::vector<data::Value>{D(100.1), T("D")}));
  EXPECT_EQ(company.NewOpening(102), (std::vector<data::Value>{D(0), T("D")}));
  EXPECT_TRUE(company.CarriedRows().empty());
}

// An error ends the run with the report, and neither year keeps anything of the run: not the
// reset, not the references and balance of the account carried before the failing one, not the
// old year's voucher marks.
TEST_P(TransferOpeningBillWise, AnErrorEndsTheRunWithTheReportAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(Company&)> failing;
    std::string report;
  };
  const Case cases[] = {
      {"a voucher id beyond 16 bits",
       [](Company& company) {
         company.AddAccountBothYears({102, "Debtor Two", "L", 10, 3, "A", D(700), T("D")});
         company.AddOldReference({40000, "Receipt", 102, kNull, D(50), 11, 102});
       },
       "Err_TrsfrOpening_BillWise : Error No : 6 Error Desc : Overflow"},
      {"an account without a name",
       [](Company& company) {
         company.AddAccountBothYears({102, "Debtor Two", "L", 10, 3, "A", D(700), T("D")});
         company.oldYear().Execute(
             "Update ACC_MASTER_2019_2020 set AM_AccName=Null where AM_AccId=102");
       },
       "Err_TrsfrOpening_BillWise : Error No : 94 Error Desc : Invalid use of Null"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Company company(format());
    company.AddAccountBothYears({101, "Debtor One", "L", 10, 3, "A", D(1000), T("D")});
    company.AddOldReference({10, "Sales", 101, D(1000), kNull});
    // An opening balance and a reference an earlier run carried, which the run resets and
    // removes before it fails.
    company.newYear().Execute("Update ACC_MASTER_2020_2021 set AM_OpeningBal=5 where AM_AccId=101");
    company.AddNewReference({-1, "Sales", 101, D(5), kNull, -1, 101});
    test.failing(company);
    const std::string oldPath = company.folder().DatabasePath("ABC", 2019, 2020);
    const std::string newPath = company.folder().DatabasePath("ABC", 2020, 2021);
    const std::string oldBefore = fixtures::ReadFileBytes(oldPath);
    const std::string newBefore = fixtures::ReadFileBytes(newPath);

    app::ProgramState state = company.State();
    fixtures::ScriptedWindow window = AllAccountsWindow();
    window.AnswerYesToAll();
    yearchange::TransferOpeningBillWise(state, window);

    EXPECT_EQ(
        window.Messages(),
        (std::vector<Message>{
            CheckBalancesQuestion(), ConfirmQuestion(), WarningQuestion(), {test.report, 0}}));
    EXPECT_EQ(window.Status(2), "Transferring Bal : 2 Of 2");
    EXPECT_EQ(window.Pointer(), app::MousePointer::Default);
    EXPECT_EQ(company.CarriedRows().size(), 1u);
    EXPECT_EQ(company.NewOpening(101), (std::vector<data::Value>{D(5), T("D")}));
    EXPECT_TRUE(company.VoucherMark(10).IsNull());
    EXPECT_TRUE(fixtures::ReadFileBytes(oldPath) == oldBefore);
    EXPECT_TRUE(fixtures::ReadFileBytes(newPath) == newBefore);
  }
}

// The new year commits first; a full disk when the old year's voucher marks are then written
// leaves the new year holding the carried bills without the old year's marks. The report says so
// and that a second run completes it, which it does.
TEST_P(TransferOpeningBillWise, FullDiskBetweenTheTwoCommitsIsCompletedByRunningAgain) {
  Company company(format());
  company.AddAccountBothYears({101, "Debtor One", "L", 10, 3, "A", D(1000), T("D")});
  company.AddOldReference({10, "Sales", 101, D(1000), kNull});
  app::ProgramState state = company.State();
  {
    fixtures::FormatFaults faults(format());
    faults.FailWritesAfter(0, "/ABC_2019_2020.mdb");
    fixtures::ScriptedWindow window = AllAccountsWindow();
    window.AnswerYesToAll();
    EXPECT_EQ(yearchange::TransferOpeningBillWise(state, window), app::Outcome::Failed);
    const std::vector<Message> shown = window.Messages();
    ASSERT_EQ(shown.size(), 4u);
    const std::string report = shown.back().text;
    EXPECT_EQ(report.rfind("Err_TrsfrOpening_BillWise : Error No : 75 Error Desc : ", 0), 0u)
        << report;
    EXPECT_NE(report.find("no space left on device"), std::string::npos) << report;
    const std::string completion =
        "The new year already holds the carried bills and opening balances, but the old year's "
        "vouchers are not marked with them: run Transfer Opening (Bill-Wise) again to complete "
        "it.";
    EXPECT_EQ(report.substr(report.size() - completion.size()), completion) << report;
  }
  EXPECT_EQ(company.CarriedRows(),
            (std::vector<std::vector<data::Value>>{
                {I(-1), I(101), D(1000), kNull, I(10), I(101), T("REF-10")}}));
  EXPECT_EQ(company.NewOpening(101), (std::vector<data::Value>{D(1000), T("D")}));
  EXPECT_TRUE(company.VoucherMark(10).IsNull());
  // verify tells the unfinished transfer: a carried reference whose old voucher is unmarked.
  const std::vector<std::string> failing = fixtures::FailingChecks(state);
  EXPECT_NE(std::find(failing.begin(), failing.end(), "Bills carried"), failing.end());

  fixtures::ScriptedWindow again = AllAccountsWindow();
  again.AnswerYesToAll();
  EXPECT_EQ(yearchange::TransferOpeningBillWise(state, again), app::Outcome::Done);
  EXPECT_EQ(company.CarriedRows(),
            (std::vector<std::vector<data::Value>>{
                {I(-1), I(101), D(1000), kNull, I(10), I(101), T("REF-10")}}));
  EXPECT_EQ(company.NewOpening(101), (std::vector<data::Value>{D(1000), T("D")}));
  EXPECT_EQ(company.VoucherMark(10), T("-1"));
}

}  // namespace
}  // namespace billwise_test
