// The group and account filters, driven as the window drives them, on either storage format: the
// tick fills the group list and selecting its entry 0 raises the group selection, which fills the
// account list.
#include "yearchange/balances/filters.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/errors.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/lists.h"
#include "tests/yearchange/balances/balances_test_support.h"
#include "yearchange/balances/ledger_balances.h"

namespace {

using balances_test::Company;
using fixtures::Account;
using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::Message;
using fixtures::ScriptedWindow;
using fixtures::T;

using Entries = std::vector<std::string>;

// The window's two filter lists, wired as the window wires them.
struct FilterLists {
  Company& company;
  ScriptedWindow& window;
  app::ListBox cmbGroup;
  app::ListBox cmbAccount;

  FilterLists(Company& c, ScriptedWindow& w) : company(c), window(w) {
    cmbGroup.SetSelectionHandler(
        [this] { yearchange::GroupSelected(company.state, window, cmbGroup, cmbAccount); });
  }
  void Click(bool ticked) {
    yearchange::TransferBalancesClick(company.state, window, ticked, cmbGroup, cmbAccount);
  }
};

void Add(Company& company, const Account& account) {
  fixtures::InsertAccount(*company.oldYear, 2019, 2020, account);
}

// Groups Liabilities (3) and Assets (5) are listed; a group of type E and one of level 0 are
// not. Ledgers of types A and L with id and level above 0 are listed; the rest are not.
void AddChart(Company& company) {
  Add(company, {.id = 0, .name = "Profit & Loss A/c", .group = 3, .type = "L"});
  Add(company, {.id = 3, .name = "Liabilities", .flag = "G", .type = "L"});
  Add(company, {.id = 5, .name = "Assets", .flag = "G", .type = "A"});
  Add(company, {.id = 7, .name = "Expenses", .flag = "G", .type = "E"});
  Add(company, {.id = 9, .name = "Reserves", .flag = "G", .level = 0, .type = "L"});
  Add(company, {.id = 101, .name = "Cash", .group = 5, .level = 2, .type = "A"});
  Add(company, {.id = 102, .name = "Bank", .group = 5, .level = 2, .type = "A"});
  Add(company, {.id = 103, .name = "Anchor Debtors", .group = 5, .level = 2, .type = "A"});
  Add(company, {.id = 104, .name = "Capital", .group = 3, .level = 2, .type = "L"});
  Add(company, {.id = 105, .name = "Rent", .group = 5, .level = 2, .type = "E"});
  Add(company, {.id = 106, .name = "Hidden", .group = 5, .level = 0, .type = "A"});
}

const Entries kAllAccounts = {"----- All -----=0", "Cash=101", "Bank=102", "Anchor Debtors=103",
                              "Capital=104"};

class Filters : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, Filters, fixtures::EachFormat(), fixtures::FormatTestName);

TEST_P(Filters, TickFillsTheGroupsAndAllAccountsChoosingAGroupNarrowsTheAccounts) {
  Company company(format());
  AddChart(company);
  ScriptedWindow window;
  FilterLists filters(company, window);

  filters.Click(true);
  EXPECT_EQ(fixtures::EntriesWithItems(filters.cmbGroup),
            (Entries{"----- All -----=0", "Assets=5", "Liabilities=3"}));
  EXPECT_EQ(filters.cmbGroup.ListIndex(), 0);
  EXPECT_EQ(fixtures::EntriesWithItems(filters.cmbAccount), kAllAccounts);
  EXPECT_EQ(filters.cmbAccount.Text(), "----- All -----");
  EXPECT_FALSE(filters.cmbAccount.Enabled());

  filters.cmbGroup.SetText("Assets");
  EXPECT_EQ(fixtures::EntriesWithItems(filters.cmbAccount),
            (Entries{"----- All -----=0", "Anchor Debtors=103", "Bank=102", "Cash=101"}));
  EXPECT_EQ(filters.cmbAccount.ListIndex(), 0);
  EXPECT_TRUE(filters.cmbAccount.Enabled());

  filters.cmbGroup.SetText("----- All -----");
  EXPECT_EQ(fixtures::EntriesWithItems(filters.cmbAccount), kAllAccounts);
  EXPECT_FALSE(filters.cmbAccount.Enabled());

  filters.cmbGroup.SetText("Liabilities");
  filters.Click(false);
  EXPECT_EQ(filters.cmbGroup.ListCount(), 0);
  EXPECT_EQ(fixtures::EntriesWithItems(filters.cmbAccount),
            (Entries{"----- All -----=0", "Capital=104"}));
  EXPECT_TRUE(filters.cmbAccount.Enabled());
  EXPECT_EQ(window.Messages(), std::vector<Message>{});
}

TEST_P(Filters, WithoutQualifyingGroupsOnlyTheAllEntryAndEveryAccount) {
  Company company(format());
  Add(company, {.id = 7, .name = "Expenses", .flag = "G", .type = "E"});
  Add(company, {.id = 101, .name = "Cash", .group = 7, .type = "A"});
  ScriptedWindow window;
  FilterLists filters(company, window);

  filters.Click(true);

  EXPECT_EQ(fixtures::EntriesWithItems(filters.cmbGroup), Entries{"----- All -----=0"});
  EXPECT_EQ(fixtures::EntriesWithItems(filters.cmbAccount),
            (Entries{"----- All -----=0", "Cash=101"}));
  EXPECT_FALSE(filters.cmbAccount.Enabled());
}

// The tick has no command trap: a failure is reported and the group list stays empty.
struct ClickFailure {
  const char* what;
  enum { MissingOldYear, WrongPassword, NullGroupName } kind;
  std::string report;  // the start of the report
};

class FilterClickFailure : public fixtures::CasesOnEachFormat<ClickFailure> {};

TEST_P(FilterClickFailure, IsReportedAndTheWindowGoesOn) {
  const ClickFailure& c = testCase();
  Company company(format());
  AddChart(company);
  if (c.kind == ClickFailure::MissingOldYear) {
    company.oldYear.reset();
    std::filesystem::remove(company.folder.DatabasePath(balances_test::kCode, 2019, 2020));
  } else if (c.kind == ClickFailure::WrongPassword) {
    company.state.databasePassword = "Not-the-password-19";
  } else {
    fixtures::InsertRow(*company.oldYear, "ACC_MASTER_2019_2020",
                        {"AM_AccId", "AM_AccName", "AM_GrpFlag", "AM_AccType", "AM_LevelNo"},
                        {I(11), kNull, T("G"), T("A"), I(1)});
  }
  ScriptedWindow window;
  FilterLists filters(company, window);

  filters.Click(true);

  ASSERT_EQ(window.Messages().size(), 1u) << c.what;
  EXPECT_EQ(window.Messages()[0].text.rfind(c.report, 0), 0u)
      << c.what << ": " << window.Messages()[0].text;
  EXPECT_EQ(window.Messages()[0].code, app::vbCritical);
  EXPECT_EQ(window.Messages()[0].text.find("Not-the-password"), std::string::npos);
  EXPECT_EQ(filters.cmbGroup.ListCount(), 0) << c.what;
  EXPECT_EQ(filters.cmbAccount.ListCount(), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterClickFailure,
    testing::Combine(
        testing::Values(ClickFailure{"old-year database missing", ClickFailure::MissingOldYear,
                                     "Error No : " + std::to_string(app::err::kDbFailure) +
                                         " Error Desc : "},
                        ClickFailure{"wrong password", ClickFailure::WrongPassword,
                                     "Error No : " + std::to_string(app::err::kDbWrongPassword) +
                                         " Error Desc : "},
                        ClickFailure{"group without a name", ClickFailure::NullGroupName,
                                     "Error No : 94 Error Desc : Invalid use of Null"}),
        fixtures::EachFormat()),
    fixtures::CaseAndFormatName<ClickFailure>(balances_test::CaseName<ClickFailure>));

TEST_P(Filters, GroupSelectionFailureIsReportedUnlabelledAndKeepsWhatTheListReceived) {
  Company company(format());
  AddChart(company);
  ScriptedWindow window;
  FilterLists filters(company, window);
  filters.Click(true);

  // A group whose first account (by name) has no name: the list keeps its "All" entry.
  fixtures::InsertRow(
      *company.oldYear, "ACC_MASTER_2019_2020",
      {"AM_AccId", "AM_AccName", "AM_GrpFlag", "AM_GrpNo", "AM_AccType", "AM_LevelNo"},
      {I(120), kNull, T("L"), I(3), T("L"), I(1)});
  filters.cmbGroup.SetText("Liabilities");
  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{{"Error No : 94 Error Desc : Invalid use of Null", 0}}));
  EXPECT_EQ(fixtures::EntriesWithItems(filters.cmbAccount), Entries{"----- All -----=0"});

  // The old-year database gone: the report, and the account list as it was.
  filters.cmbGroup.SetText("----- All -----");
  const Entries before = fixtures::EntriesWithItems(filters.cmbAccount);
  company.oldYear.reset();
  std::filesystem::remove(company.folder.DatabasePath(balances_test::kCode, 2019, 2020));
  window.ClearEvents();
  filters.cmbGroup.SetText("Assets");
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages()[0].text.rfind(
                "Error No : " + std::to_string(app::err::kDbFailure) + " Error Desc : ", 0),
            0u)
      << window.Messages()[0].text;
  EXPECT_EQ(window.Messages()[0].code, app::vbOKOnly);
  EXPECT_EQ(fixtures::EntriesWithItems(filters.cmbAccount), before);
}

TEST_P(Filters, TransferBalancesRunsOnTheGroupChosenInTheList) {
  Company company(format());
  AddChart(company);
  company.oldYear->Execute(
      "Update ACC_MASTER_2019_2020 set AM_ClosingBal=100, AM_ClosingBalSign='D' where AM_AccId>0");
  for (const int id : {101, 104}) {
    fixtures::InsertAccount(*company.newYear, 2020, 2021,
                            {.id = id,
                             .name = id == 101 ? "Cash" : "Capital",
                             .group = id == 101 ? 5 : 3,
                             .type = id == 101 ? "A" : "L",
                             .opening = D(99)});
  }
  balances_test::ListWindow window;
  window.cmbGroup.SetSelectionHandler([&] {
    yearchange::GroupSelected(company.state, window, window.cmbGroup, window.cmbAccount);
  });
  window.AnswerYesToAll();

  window.checked = true;
  yearchange::TransferBalancesClick(company.state, window, true, window.cmbGroup,
                                    window.cmbAccount);
  window.cmbGroup.SetText("Assets");
  yearchange::TransferBalances(company.state, window);

  // Assets' ledgers only, of any level: Cash carried, the others not in the new year (Rent, an
  // expense, not counted); Capital (Liabilities) keeps its opening balance.
  EXPECT_EQ(window.Messages().back(),
            (Message{"Balances Successfully Transferred...", app::vbOKOnly}));
  EXPECT_EQ(balances_test::Opening(*company.newYear, 101), "100 D");
  EXPECT_EQ(balances_test::Opening(*company.newYear, 104), "99 D");
  EXPECT_EQ(company.DifferenceRows(),
            (std::vector<std::string>{"ABC,1,102,Bank,100,D,...Record Not Found...",
                                      "ABC,2,103,Anchor Debtors,100,D,...Record Not Found...",
                                      "ABC,3,106,Hidden,100,D,...Record Not Found..."}));
}

}  // namespace
