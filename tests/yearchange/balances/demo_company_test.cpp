// Transfer Balances and Transfer Stock end to end on the generated demo company in either storage
// format, after Transfer Masters has made its new year, with the filters filled and chosen as the
// window does it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/lists.h"
#include "tests/fixtures/scripted_window.h"
#include "tests/fixtures/verify_check.h"
#include "tests/yearchange/balances/balances_test_support.h"
#include "tools/demo/demo_data.h"
#include "yearchange/balances/filters.h"
#include "yearchange/balances/ledger_balances.h"
#include "yearchange/balances/stock_transfer.h"
#include "yearchange/masters/masters.h"

namespace {

using balances_test::ListWindow;
using fixtures::Message;

class DemoCompany : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, DemoCompany, fixtures::EachFormat(), fixtures::FormatTestName);

TEST_P(DemoCompany, BalancesAndStockCarriedIntoTheYearTransferMastersMade) {
  fixtures::DataFolder folder(format());
  // The demo writer fills only a data folder that does not exist yet.
  std::filesystem::remove(std::filesystem::path(folder.dataFolder()).parent_path());
  ASSERT_TRUE(demo::CreateDemoDataFolder(folder.programFolder(), folder.dataFolder(),
                                         fixtures::kPassword, format()));
  app::ProgramState state = folder.State("NTR", "North Traders");
  {
    fixtures::ScriptedWindow masters;
    masters.AnswerYesToAll();
    yearchange::TransferMasters(state, masters);
    ASSERT_EQ(masters.Messages().back().text, "Accounts Successfully Transferred...");
    state.sharedConnection->Close();
  }
  const std::string header = folder.ReadDifferenceFile();
  auto oldYear = folder.Open("NTR", 2019, 2020);
  auto newYear = folder.Open("NTR", 2020, 2021);
  // One bank account renamed in the new year: it must not be carried, and is logged.
  newYear->Execute(
      "Update ACC_MASTER_2020_2021 set AM_AccName='HDFC Bank Ltd' where AM_AccName='HDFC Bank'");
  const auto hdfc = fixtures::Query(*oldYear,
                                    "Select AM_AccId, AM_ClosingBal, AM_ClosingBalSign from "
                                    "ACC_MASTER_2019_2020 where AM_AccName='HDFC Bank'");
  ASSERT_EQ(hdfc.size(), 1u);
  ASSERT_GT(hdfc[0][1].DoubleOrZero(), 0);

  ListWindow window;
  window.cmbGroup.SetSelectionHandler(
      [&] { yearchange::GroupSelected(state, window, window.cmbGroup, window.cmbAccount); });
  window.AnswerYesToAll();
  window.checked = true;
  yearchange::TransferBalancesClick(state, window, true, window.cmbGroup, window.cmbAccount);
  ASSERT_GT(window.cmbGroup.ListCount(), 1);
  ASSERT_GT(window.cmbAccount.ListCount(), 1);

  yearchange::TransferBalances(state, window);
  EXPECT_EQ(window.Messages().back(), (Message{"Balances Successfully Transferred...", 0}));
  EXPECT_EQ(window.Messages()[window.Messages().size() - 2].text, "No of records not matched : 1");
  const int hdfcId = hdfc[0][0].ToInt32();
  EXPECT_EQ(folder.ReadDifferenceFile(), header + "NTR,1," + std::to_string(hdfcId) +
                                             ",HDFC Bank," + hdfc[0][1].ToText() + "," +
                                             hdfc[0][2].TextOrEmpty() + ",HDFC Bank Ltd\r\n");

  // Every ledger account against its old year, and the row with id 0 zeroed.
  EXPECT_EQ(fixtures::Scalar(*newYear,
                             "Select AM_OpeningBal + AM_ClosingBal from ACC_MASTER_2020_2021 where "
                             "AM_AccId=0"),
            data::Value::Double(0));
  int carried = 0;
  for (const auto& row : fixtures::Query(*oldYear,
                                         "Select AM_AccId, AM_AccType, AM_ClosingBal, "
                                         "AM_ClosingBalSign from ACC_MASTER_2019_2020 where "
                                         "AM_GrpFlag='L'")) {
    const int id = row[0].ToInt32();
    const std::string type = row[1].TextOrEmpty();
    const double closing = row[2].DoubleOrZero();
    const std::string opening = balances_test::Opening(*newYear, id);
    if ((type == "A" || type == "L") && id > 0) {
      // Carried with its sign, or opening 0 (the sign is left as the new year had it).
      if (closing > 0 && id != hdfcId) {
        EXPECT_EQ(opening, data::FormatNumber(closing) + " " + row[3].TextOrEmpty()) << id;
        ++carried;
      } else {
        EXPECT_EQ(opening.substr(0, 2), "0 ") << id;
      }
    } else if (type == "E") {
      EXPECT_EQ(opening, "0 D") << id;
    } else if (type == "I") {
      EXPECT_EQ(opening, "0 C") << id;
    }
  }
  EXPECT_GT(carried, 10);

  yearchange::TransferStock(state, window);
  EXPECT_EQ(window.Messages().back(), (Message{"Stock Successfully Transferred...", 0}));
  int items = 0;
  for (const auto& row : fixtures::Query(
           *oldYear, "Select IM_ItemId, IM_ClosingBal from ITEMS_2019_2020 where IM_GrpFlag='I'")) {
    EXPECT_EQ(balances_test::OpeningStock(*newYear, row[0].ToInt32()),
              data::FormatNumber(row[1].DoubleOrZero()))
        << "item " << row[0].ToInt32();
    ++items;
  }
  EXPECT_GT(items, 10);
  EXPECT_TRUE(fixtures::Verifies(state));
}

}  // namespace
