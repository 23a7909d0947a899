// Every lookup that Transfer Balances, Transfer Stock and Transfer Opening (Bill-Wise) make once
// per account, item or bill is a seek on a key of the table, in either storage format, on year
// tables that have their keys (as the company's own tables and the new year's copies of them do).
// A scan there would make the commands quadratic in the number of accounts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/jet/vtab.h"
#include "data/storage/storage.h"
#include "tests/fixtures/formats.h"
#include "tests/yearchange/billwise/billwise_company.h"
#include "yearchange/balances/ledger_balances.h"
#include "yearchange/balances/stock_transfer.h"
#include "yearchange/billwise/transfer_opening.h"

namespace billwise_test {
namespace {

using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::T;

// A statement as a command runs it once per account, item or bill, with values for its marks.
struct PerRowStatement {
  const char* command;
  std::string sql;
  std::vector<data::Value> values;
  // The lookup by name compares as Jet does, which a SQLite-format file's index (kept in NOCASE
  // order) cannot answer; it runs only for an account whose name differs between the years, after
  // the user's No.
  bool seeksOnSqlite = true;
};

std::vector<PerRowStatement> PerRowStatements() {
  return {
      {"balances: new-year account",
       "Select * from [ACC_MASTER_2020_2021] where AM_AccId=(?)",
       {I(101)}},
      {"balances, bill-wise: opening balance",
       "Update [ACC_MASTER_2020_2021] set AM_OpeningBal=?, AM_OpeningBalSign=? where AM_AccId=(?)",
       {D(5), T("D"), I(101)}},
      {"stock: new-year item", "Select * from [ITEMS_2020_2021] where IM_ItemId=(?)", {I(7)}},
      {"stock: opening stock",
       "Update [ITEMS_2020_2021] set IM_OpeningBal=? where IM_ItemId=(?)",
       {D(5), I(7)}},
      {"bill-wise: account by id",
       "Select AM_AccId, AM_AccName from [ACC_MASTER_2020_2021] where AM_AccId=(?)",
       {I(101)}},
      {"bill-wise: account by name",
       "Select AM_AccId, AM_AccName from [ACC_MASTER_2020_2021] where AM_AccName=?",
       {T("Debtor One")},
       false},
      {"bill-wise: earlier carried references",
       "Delete from [REFERENCE_2020_2021] where R_VoucherId<0 and R_AccId=(?)",
       {I(101)}},
      {"bill-wise: uncleared bills",
       "Select R_VoucherId, R_VoucherType, R_DrAmt, R_CrAmt, R_RefNo, R_RefDate, R_RefType, "
       "R_RefAccId, R_RefId, R_Cleared from [REFERENCE_2019_2020] where R_AccId=(?) and "
       "R_Cleared=False",
       {I(101)}},
      {"bill-wise: settlements",
       "Select R_CrAmt from [REFERENCE_2019_2020] where R_RefId=(?)",
       {I(10)}},
      {"bill-wise: voucher mark",
       "Update [Vouchers_2019_2020] set V_Extra5=? where V_Id=(?)",
       {T("-1"), I(10)}},
      {"bill-wise, create account: old account",
       "Select * from Acc_Master_2019_2020 where AM_AccId=101",
       {}},
      {"bill-wise, create account: old details",
       "Select * from Acc_Details_2019_2020 where AD_AccId=101",
       {}},
  };
}

data::Connection& YearOf(Company& company, const std::string& sql) {
  return sql.find("2019_2020") != std::string::npos ? company.oldYear() : company.newYear();
}

class KeyedLookups : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, KeyedLookups, fixtures::EachFormat(), fixtures::FormatTestName);

// On the SQLite format the query plan says it; on Jet files the virtual tables' plan decides, and
// the counters of the virtual tables tell how each statement was answered.
TEST_P(KeyedLookups, EveryPerRowStatementSeeksByAKey) {
  Company company(format());
  company.AddAccountBothYears({101, "Debtor One", "L", 10, 3, "A", D(1000), T("D")});
  company.AddOldReference({10, "Sales", 101, D(1000), kNull});
  for (const PerRowStatement& statement : PerRowStatements()) {
    SCOPED_TRACE(statement.command);
    data::Connection& connection = YearOf(company, statement.sql);
    if (format() == data::StorageFormat::kSqlite) {
      if (!statement.seeksOnSqlite) continue;
      const auto plan =
          fixtures::Query(connection, "EXPLAIN QUERY PLAN " + statement.sql, statement.values);
      ASSERT_FALSE(plan.empty());
      for (const auto& step : plan) {
        const std::string detail = step.back().ToText();
        EXPECT_EQ(detail.rfind("SEARCH ", 0), 0u) << detail;
      }
      continue;
    }
    jet::ResetVirtualTableStats();
    connection.BeginTransaction();
    if (statement.sql.rfind("Select", 0) == 0) {
      fixtures::Query(connection, statement.sql, statement.values);
    } else {
      connection.Execute(statement.sql, statement.values);
    }
    connection.RollbackTransaction();
    EXPECT_EQ(jet::GetVirtualTableStats().fullScans, 0u);
    EXPECT_GE(jet::GetVirtualTableStats().indexLookups, 1u);
  }
}

// The whole commands, on Jet files: the table scans of a run (its selection, the resets, the
// closing updates) do not grow with the accounts and items it carries.
class KeyedLookupsOnJet : public ::testing::Test {
 protected:
  static void AddAccountsAndItems(Company& company, int accounts) {
    for (int n = 0; n < accounts; ++n) {
      const int id = 101 + n;
      const int voucher = 10 + 2 * n;
      company.AddAccountBothYears(
          {id, "Debtor " + std::to_string(id), "L", 10, 3, "A", D(1000 + n), T("D")});
      company.AddOldReference({voucher, "Sales", id, D(1000), kNull});
      company.AddOldReference({voucher + 1, "Receipt", id, kNull, D(400), voucher, id});
      for (const char* items : {"ITEMS_2019_2020", "ITEMS_2020_2021"}) {
        fixtures::InsertRow(YearOf(company, items), items,
                            {"IM_ItemId", "IM_ItemName", "IM_GrpFlag", "IM_ClosingBal"},
                            {I(id), T("Item " + std::to_string(id)), T("I"), D(5 + n)});
      }
    }
  }

  // The full scans of one run of the command on a company of that many accounts and items.
  template <typename Command>
  static uint64_t ScansOfRun(int accounts, Command command) {
    Company company(data::StorageFormat::kJet);
    AddAccountsAndItems(company, accounts);
    app::ProgramState state = company.State();
    fixtures::ScriptedWindow window;
    window.ticked = true;
    window.groupEntries = 2;
    window.selectedGroup = 0;
    window.selectedAccount = 0;
    window.AnswerYesToAll();
    jet::ResetVirtualTableStats();
    EXPECT_EQ(command(state, window), app::Outcome::Done);
    return jet::GetVirtualTableStats().fullScans;
  }
};

TEST_F(KeyedLookupsOnJet, ScansOfARunDoNotGrowWithTheAccounts) {
  struct Case {
    const char* command;
    app::Outcome (*run)(app::ProgramState&, app::WindowPort&);
  };
  for (const Case& c :
       {Case{"Transfer Balances", yearchange::TransferBalances},
        Case{"Transfer Stock", yearchange::TransferStock},
        Case{"Transfer Opening (Bill-Wise)", yearchange::TransferOpeningBillWise}}) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(ScansOfRun(2, c.run), ScansOfRun(5, c.run));
  }
}

}  // namespace
}  // namespace billwise_test
