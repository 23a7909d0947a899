// The bill-wise command and Delete Transaction Data end to end on the generated demo company in
// either storage format, after Transfer Masters has made its new year: every outstanding sales and
// purchase bill of the asset and liability accounts with a closing balance arrives once, with what
// is still open of it, and verify proves the year.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "data/company_paths.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/scripted_window.h"
#include "tests/fixtures/verify_check.h"
#include "tools/demo/demo_data.h"
#include "yearchange/billwise/transfer_opening.h"
#include "yearchange/clearing/delete_transaction_data.h"
#include "yearchange/common/money.h"
#include "yearchange/masters/masters.h"

namespace {

using fixtures::I;

// What the old year leaves outstanding per account, computed from all its rows at once.
std::map<int64_t, double> OutstandingByAccount(data::Connection& oldYear) {
  std::map<int64_t, double> paidBySales;     // R_CrAmt of the rows referring to a voucher
  std::map<int64_t, double> paidByPurchase;  // R_DrAmt of the rows referring to a voucher
  for (const auto& row :
       fixtures::Query(oldYear, "Select R_RefId, R_CrAmt, R_DrAmt from REFERENCE_2019_2020")) {
    paidBySales[row[0].integer()] += row[1].DoubleOrZero();
    paidByPurchase[row[0].integer()] += row[2].DoubleOrZero();
  }
  std::map<int64_t, double> outstanding;
  for (const auto& row : fixtures::Query(
           oldYear,
           "Select r.R_AccId, r.R_VoucherId, r.R_VoucherType, r.R_DrAmt, r.R_CrAmt "
           "from REFERENCE_2019_2020 r, ACC_MASTER_2019_2020 a where r.R_AccId=a.AM_AccId and "
           "a.AM_GrpFlag='L' and a.AM_AccType in ('A','L') and a.AM_AccId>0 and "
           "a.AM_ClosingBal>0 and r.R_Cleared=False")) {
    const std::string type = row[2].ToText();
    if (type != "Sales" && type != "Purchase") continue;
    const bool sales = type == "Sales";
    const double open = sales ? row[3].DoubleOrZero() - paidBySales[row[1].integer()]
                              : row[4].DoubleOrZero() - paidByPurchase[row[1].integer()];
    if (open > 0) outstanding[row[0].integer()] += open;
  }
  return outstanding;
}

class DemoCompany : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, DemoCompany, fixtures::EachFormat(), fixtures::FormatTestName);

TEST_P(DemoCompany, BillWiseTransferThenDeleteTransactionData) {
  fixtures::DataFolder folder(format());
  const std::string demoFolder = folder.root() + "/demo/";
  ASSERT_TRUE(demo::CreateDemoDataFolder(folder.programFolder(), demoFolder, fixtures::kPassword,
                                         format()));
  app::ProgramState state = folder.State("NTR", "North Traders");
  state.DatabasePath = demoFolder;
  auto open = [&](int16_t year1, int16_t year2) {
    auto connection = std::make_unique<data::Connection>();
    connection->OpenFile(data::CompanyDatabasePath(demoFolder, "NTR", year1, year2),
                         fixtures::kPassword);
    return connection;
  };

  fixtures::ScriptedWindow masters;
  masters.AnswerYesToAll();
  yearchange::TransferMasters(state, masters);
  ASSERT_EQ(masters.Messages().back().text, "Accounts Successfully Transferred...");
  state.sharedConnection->Close();

  fixtures::ScriptedWindow window;
  window.ticked = true;
  window.groupEntries = 6;
  window.selectedGroup = 0;
  window.AnswerYesToAll();
  yearchange::TransferOpeningBillWise(state, window);
  ASSERT_EQ(window.Messages().back(),
            (fixtures::Message{"Balances Successfully Transferred...", 0}));
  EXPECT_EQ(window.Messages()[window.Messages().size() - 2].text, "No of records not matched : 0");

  auto oldYear = open(2019, 2020);
  auto newYear = open(2020, 2021);
  const std::map<int64_t, double> expected = OutstandingByAccount(*oldYear);
  ASSERT_FALSE(expected.empty());
  std::map<int64_t, double> carried;
  for (const auto& row : fixtures::Query(*newYear,
                                         "Select R_AccId, R_DrAmt, R_CrAmt from "
                                         "REFERENCE_2020_2021 where R_VoucherId<0")) {
    carried[row[0].integer()] += row[1].DoubleOrZero() + row[2].DoubleOrZero();
  }
  // A bill paid in full is settled, however its payments add up in doubles: no carried row holds
  // an amount that is 0 at four places.
  const auto zeroRows = fixtures::Query(
      *newYear,
      "Select R_VoucherId, R_DrAmt, R_CrAmt from REFERENCE_2020_2021 where R_VoucherId<0");
  int zeroCarried = 0;
  for (const auto& row : zeroRows) {
    const yearchange::Money amount =
        yearchange::Money::FromValueOrZero(row[1]) + yearchange::Money::FromValueOrZero(row[2]);
    if (amount == yearchange::Money()) ++zeroCarried;
  }
  EXPECT_EQ(zeroCarried, 0) << "of " << zeroRows.size() << " carried references";
  ASSERT_EQ(carried.size(), expected.size());
  for (const auto& [account, amount] : expected) {
    EXPECT_NEAR(carried[account], amount, 0.005) << account;
  }
  // Each carried bill's voucher is marked with its new id, and ids run from -1 without gaps.
  const auto ids = fixtures::Query(
      *newYear, "Select R_VoucherId from REFERENCE_2020_2021 order by R_VoucherId desc");
  const auto marks = fixtures::Query(
      *oldYear, "Select V_Extra5 from Vouchers_2019_2020 where V_Extra5 is not null");
  EXPECT_EQ(ids.size(), marks.size());
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(ids[i][0], I(-1 - static_cast<int64_t>(i)));
  // The new year's references kept their autonumber through Transfer Masters: each carried row
  // got the next id, past every id of the old year's references.
  const int64_t oldLargest =
      fixtures::Scalar(*oldYear, "Select Max(R_RowId) from REFERENCE_2019_2020").integer();
  const auto rowIds = fixtures::Query(
      *newYear, "Select R_RowId from REFERENCE_2020_2021 order by R_VoucherId desc");
  ASSERT_EQ(rowIds.size(), ids.size());
  for (size_t i = 0; i < rowIds.size(); ++i)
    EXPECT_EQ(rowIds[i][0], I(oldLargest + 1 + static_cast<int64_t>(i)));
  EXPECT_TRUE(fixtures::Verifies(state));

  const std::string openingsSql =
      "Select Count(*), Sum(AM_OpeningBal) from ACC_MASTER_2020_2021 where AM_OpeningBal>0";
  const auto openings = fixtures::Query(*newYear, openingsSql);

  fixtures::ScriptedWindow clearing;
  yearchange::DeleteTransactionData(state, clearing);
  EXPECT_EQ(clearing.Messages(), (std::vector<fixtures::Message>{{"Process Complete...", 0}}));
  EXPECT_EQ(fixtures::Scalar(*newYear, "Select Count(*) from REFERENCE_2020_2021"), I(0));
  // The opening balances live in the master table and stay.
  EXPECT_EQ(fixtures::Query(*newYear, openingsSql), openings);
  // The carried bills went with the transaction data while the old year's vouchers keep their
  // marks: verify says so, and the bill-wise transfer run again carries them once more.
  EXPECT_EQ(fixtures::FailingChecks(state), std::vector<std::string>{"Bills carried"});
  fixtures::ScriptedWindow again;
  again.ticked = true;
  again.groupEntries = 6;
  again.selectedGroup = 0;
  again.AnswerYesToAll();
  EXPECT_EQ(yearchange::TransferOpeningBillWise(state, again), app::Outcome::Done);
  EXPECT_TRUE(fixtures::Verifies(state));
}

}  // namespace
