// Transfer Stock run through its command handler, in either storage format: which items are
// carried, written without a lookup, skipped or logged, and the errors that end a run.
#include "yearchange/balances/stock_transfer.h"
#include "data/storage/storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/fixtures/formats.h"
#include "tests/yearchange/balances/balances_test_support.h"

namespace {

using balances_test::Company;
using balances_test::InsertItem;
using balances_test::OpeningStock;
using fixtures::D;
using fixtures::kNull;
using fixtures::Message;
using fixtures::ScriptedWindow;
using fixtures::T;

const Message kUpdateQuestion{"Have you run the Update Stock Utility in the year 2018-2019 ?",
                              app::vbYesNo + app::vbCritical};
const Message kSureQuestion{"Are you sure you want to transfer stock ?",
                            app::vbYesNo + app::vbQuestion};
const Message kSuccess{"Stock Successfully Transferred...", app::vbOKOnly};

// An item in the old year and, unless newName is Null, in the new year with a stale opening
// stock of 7 that the run must overwrite or keep.
void AddItem(Company& company, int id, const data::Value& name, const data::Value& opening,
             const data::Value& closing, const data::Value& newName,
             const std::string& flag = "I") {
  InsertItem(*company.oldYear, 2019, 2020, id, name, opening, closing, flag);
  if (!newName.IsNull()) InsertItem(*company.newYear, 2020, 2021, id, newName, D(7), D(0), flag);
}

// Items covering every case the run tells apart, built once per format and copied for each test.
std::unique_ptr<Company> CompanyWithItems(data::StorageFormat format) {
  static std::map<data::StorageFormat, std::unique_ptr<Company>> made;
  std::unique_ptr<Company>& items = made[format];
  if (!items) {
    auto company = std::make_unique<Company>(format);
    AddItem(*company, 1, T("Widget"), D(4), D(10.5), T("Widget"));         // carried
    AddItem(*company, 2, T("Nut"), D(1), D(0), T("Nut (new)"));            // 0: no lookup
    AddItem(*company, 3, T("Washer"), D(1), D(-4.25), T("Washer (new)"));  // negative as it is
    AddItem(*company, 4, T("Screw"), D(1), kNull, T("Screw (new)"));       // Null reads as 0
    AddItem(*company, 5, T("Spring"), D(1), D(3), kNull);                  // missing: skipped
    AddItem(*company, 6, T("Gadget"), D(2.5), D(12), T("GADGET"));         // renamed: logged
    AddItem(*company, 7, T("Hardware"), D(1), D(5), T("Hardware"), "G");   // a group: untouched
    // Renamed, with Null old opening stock and Null new name.
    InsertItem(*company->oldYear, 2019, 2020, 8, T("Bolt"), kNull, D(1.5));
    InsertItem(*company->newYear, 2020, 2021, 8, kNull, D(7), D(0));
    items = std::move(company);
  }
  return std::make_unique<Company>(format, items.get());
}

class TransferStock : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, TransferStock, fixtures::EachFormat(), fixtures::FormatTestName);

TEST_P(TransferStock, CarriesWritesSkipsAndLogsEachKindOfItem) {
  const auto owner = CompanyWithItems(format());
  Company& company = *owner;
  ScriptedWindow window;  // the balance filters are unticked and empty: no effect here
  window.AnswerYesToAll();

  yearchange::TransferStock(company.state, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{kUpdateQuestion,
                                  kSureQuestion,
                                  {"No of records not matched : 2", app::vbOKOnly},
                                  kSuccess}));
  std::vector<std::string> statuses;
  for (int i = 1; i <= 7; ++i)
    statuses.push_back("Transferring Stock : " + std::to_string(i) + " Of 7");
  statuses.insert(statuses.end(), {"", "Balances Successfully Transferred"});
  EXPECT_EQ(window.StatusTexts(2), statuses);
  EXPECT_EQ(window.Pointer(), app::MousePointer::Default);

  EXPECT_EQ(OpeningStock(*company.newYear, 1), "10.5");
  EXPECT_EQ(OpeningStock(*company.newYear, 2), "0");
  EXPECT_EQ(OpeningStock(*company.newYear, 3), "-4.25");
  EXPECT_EQ(OpeningStock(*company.newYear, 4), "0");
  EXPECT_EQ(OpeningStock(*company.newYear, 5), "absent");
  EXPECT_EQ(OpeningStock(*company.newYear, 6), "7");
  EXPECT_EQ(OpeningStock(*company.newYear, 7), "7");
  EXPECT_EQ(OpeningStock(*company.newYear, 8), "7");
  // Old opening stock as the amount, old closing stock as text, Nulls as empty text and 0.
  EXPECT_EQ(company.DifferenceRows(),
            (std::vector<std::string>{"ABC,1,6,Gadget,2.5,12,GADGET", "ABC,2,8,Bolt,0,1.5,"}));
}

// Stock values are read as exact amounts of four places: what doubles leave of a zero stock is
// written as 0 without a lookup, a stock is carried as the double nearest it, and Difference.csv
// has both values in full.
TEST_P(TransferStock, StockValuesAreCarriedAndLoggedAsExactAmounts) {
  Company company(format());
  AddItem(company, 11, T("Widget"), D(1), D(2.0000000000000004), T("Widget"));
  AddItem(company, 12, T("Nut"), D(1), D(1e-12), T("Nut (new)"));
  AddItem(company, 13, T("Gear"), D(1234567890123.4568), D(0.1 + 0.2), T("GEAR"));
  ScriptedWindow window;
  window.AnswerYesToAll();

  yearchange::TransferStock(company.state, window);

  EXPECT_EQ(window.Messages().back(), kSuccess);
  const auto opening = [&](int id) {
    return fixtures::Scalar(*company.newYear,
                            "Select IM_OpeningBal from ITEMS_2020_2021 where IM_ItemId=?",
                            {fixtures::I(id)});
  };
  EXPECT_EQ(opening(11), D(2));
  EXPECT_EQ(opening(12), D(0));
  EXPECT_EQ(opening(13), D(7));
  EXPECT_EQ(company.DifferenceRows(),
            (std::vector<std::string>{"ABC,1,13,Gear,1234567890123.4568,0.3,GEAR"}));
}

struct StopCase {
  const char* what;
  std::vector<int> answers;
  bool removeNewYear;
  std::vector<Message> messages;
};

class TransferStockStops : public fixtures::CasesOnEachFormat<StopCase> {};

TEST_P(TransferStockStops, ShowsOnlyItsMessagesAndChangesNothing) {
  const StopCase& c = testCase();
  const auto owner = CompanyWithItems(format());
  Company& company = *owner;
  if (c.removeNewYear) {
    company.newYear.reset();
    std::filesystem::remove(company.folder.DatabasePath(balances_test::kCode, 2020, 2021));
  }
  ScriptedWindow window;
  for (const int answer : c.answers)
    window.Answer({answer});

  yearchange::TransferStock(company.state, window);

  EXPECT_EQ(window.Messages(), c.messages) << c.what;
  EXPECT_EQ(window.StatusTexts(2), std::vector<std::string>{}) << c.what;
  if (!c.removeNewYear) {
    EXPECT_EQ(OpeningStock(*company.newYear, 1), "7") << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferStockStops,
    testing::Combine(
        testing::Values(
            StopCase{"No to the update-stock question",
                     {app::vbNo},
                     false,
                     {kUpdateQuestion,
                      {"Sorry!!! Please run the Update Stock in 2018-19, and then try to run this "
                       "utility.",
                       app::vbCritical}}},
            StopCase{"No to the confirmation: silent",
                     {app::vbYes, app::vbNo},
                     false,
                     {kUpdateQuestion, kSureQuestion}},
            StopCase{
                "new-year database missing",
                {app::vbYes, app::vbYes},
                true,
                {kUpdateQuestion,
                 kSureQuestion,
                 {"Database for the year 2020_2021 not created...\r\nPlease created the database "
                  "ABC_2020_2021.mdb and then run this utility...",
                  app::vbOKOnly}}}),
        fixtures::EachFormat()),
    fixtures::CaseAndFormatName<StopCase>(balances_test::CaseName<StopCase>));

TEST_P(TransferStock, MissingDifferenceFileEndsTheRunAndChangesNothing) {
  const auto owner = CompanyWithItems(format());
  Company& company = *owner;
  std::filesystem::remove(company.folder.DifferencePath());
  const std::string newYearBefore =
      fixtures::ReadFileBytes(company.folder.DatabasePath(balances_test::kCode, 2020, 2021));
  ScriptedWindow window;
  window.AnswerYesToAll();

  yearchange::TransferStock(company.state, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{kUpdateQuestion,
                                  kSureQuestion,
                                  {"Err_Trsfr : Error No : 53 Error Desc : File not found: " +
                                       company.folder.DifferencePath(),
                                   app::vbOKOnly}}));
  EXPECT_EQ(window.StatusTexts(2).back(), "Transferring Stock : 6 Of 7");
  EXPECT_EQ(window.Pointer(), app::MousePointer::Default);
  // The items before the failing one keep their new-year opening stock.
  EXPECT_EQ(OpeningStock(*company.newYear, 1), "7");
  EXPECT_EQ(OpeningStock(*company.newYear, 3), "7");
  EXPECT_TRUE(fixtures::ReadFileBytes(
                  company.folder.DatabasePath(balances_test::kCode, 2020, 2021)) == newYearBefore);
}

TEST_P(TransferStock, ItemIdAbove32767EndsWithOverflow) {
  Company company(format());
  AddItem(company, 1, T("Widget"), D(0), D(2), T("Widget"));
  AddItem(company, 40000, T("Far"), D(0), D(3), T("Far"));
  ScriptedWindow window;
  window.AnswerYesToAll();

  yearchange::TransferStock(company.state, window);

  EXPECT_EQ(
      window.Messages(),
      (std::vector<Message>{kUpdateQuestion,
                            kSureQuestion,
                            {"Err_Trsfr : Error No : 6 Error Desc : Overflow", app::vbOKOnly}}));
  EXPECT_EQ(OpeningStock(*company.newYear, 1), "7");
  EXPECT_EQ(OpeningStock(*company.newYear, 40000), "7");
}

TEST_P(TransferStock, EmptySelectionReportsNoneNotMatchedAndSuccess) {
  Company company(format());
  ScriptedWindow window;
  window.AnswerYesToAll();

  yearchange::TransferStock(company.state, window);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{kUpdateQuestion,
                                  kSureQuestion,
                                  {"No of records not matched : 0", app::vbOKOnly},
                                  kSuccess}));
  EXPECT_EQ(window.StatusTexts(2),
            (std::vector<std::string>{"", "Balances Successfully Transferred"}));
}

}  // namespace
