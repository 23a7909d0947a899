// Transfer Opening (Bill-Wise): the command and its run.
#include "yearchange/billwise/transfer_opening.h"

#include <string>

#include "app/errors.h"
#include "app/hourglass.h"
#include "app/int16.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "yearchange/billwise/account_matching.h"
#include "yearchange/common/command_trap.h"
#include "yearchange/common/company_years.h"

namespace yearchange {

namespace {

// The accounts a run covers, as the group and account filters choose them.
struct Scope {
  enum class Kind { All, Group, Account };
  Kind kind = Kind::All;
  int32_t id = 0;  // the group's or the account's id
};

// The item number of a list's selected entry; a list with entries but no selection has none to
// give, as reading the item of selected entry -1 fails.
int32_t SelectedItem(const std::optional<int32_t>& item) {
  if (!item) {
    throw app::RuntimeError(app::err::kInvalidPropertyArrayIndex, "Invalid property array index");
  }
  return *item;
}

Scope ReadScope(app::WindowPort& window) {
  if (window.GroupEntryCount() == 0) return {};
  const int32_t group = SelectedItem(window.SelectedGroupItem());
  if (group == 0) return {};
  const int32_t account = SelectedItem(window.SelectedAccountItem());
  if (account == 0) return {Scope::Kind::Group, group};
  return {Scope::Kind::Account, account};
}

// The ledger rows in scope; only the selection of all accounts is limited to types A and L.
std::string ScopeCondition(const Scope& scope) {
  switch (scope.kind) {
    case Scope::Kind::All:
      return "AM_GrpFlag='L' and AM_AccType in ('A','L') and AM_AccId>0";
    case Scope::Kind::Group:
      return "AM_GrpFlag='L' and AM_GrpNo=" + std::to_string(scope.id) + " And AM_AccId>0";
    case Scope::Kind::Account:
      return "AM_GrpFlag='L' and AM_AccId=" + std::to_string(scope.id) + " And AM_AccId>0";
  }
  return {};
}

}  // namespace

app::Outcome Transfer_BillWise_Opening(const CompanyYears& company, app::WindowPort& window) {
  const auto oldConnection = company.Open(company.OldYear());
  const auto newConnection = company.Open(company.NewYear());
  BillWiseRun run(company, *oldConnection, *newConnection);

  const Scope scope = ReadScope(window);
  const std::string condition = ScopeCondition(scope);
  data::Recordset selection;
  selection.Open("Select * from " + company.OldYear().BracketedTable("ACC_MASTER") + " where " +
                     condition + " order by AM_AccId",
                 *oldConnection);

  if (window.GroupEntryCount() == 0) {
    window.MsgBox("Balance transfer can not be transferred...!!!", app::vbCritical);
    return app::Outcome::Refused;
  }

  app::HourglassPointer hourglass(window);
  // Asked before anything is changed: No, the choice to lose nothing, leaves both years as they
  // were.
  if (window.MsgBox("Please Note if you have already transferred the bill-wise invoice references "
                    "then all the data will be lost...\r\nAre you sure you want to continue... "
                    "(Y/N)?",
                    app::vbYesNo) != app::vbYes) {
    hourglass.Restore();
    return app::Outcome::Declined;
  }

  // The run writes the new year and the voucher marks of the old year; each year's changes
  // reach its file together, or none of them do.
  newConnection->BeginTransaction();
  oldConnection->BeginTransaction();
  newConnection->Execute("Update " + run.newAccountTable + " set AM_OpeningBal=0 where " +
                         condition);
  if (scope.kind == Scope::Kind::All) {
    // Every reference an earlier run carried, and every row referring to one, goes; a run for a
    // group or an account removes only what it carries again, account by account.
    const std::string newReferences = company.NewYear().BracketedTable("REFERENCE");
    newConnection->Execute("Delete from " + newReferences + " where R_VoucherId<0");
    newConnection->Execute("Delete from " + newReferences + " where R_RefId<0");
  }

  const std::string total = std::to_string(selection.RecordCount());
  int16_t index = 1;
  for (; !selection.AtEnd(); selection.MoveNext()) {
    window.SetStatusPanel(2, "Transferring Bal : " + std::to_string(index) + " Of " + total);
    OldAccount account;
    account.id = selection.Field("AM_AccId").ToInt16();
    account.closing = Money::FromValueOrZero(selection.Field("AM_ClosingBal"));
    account.closingSign = selection.Field("AM_ClosingBalSign").TextOrEmpty();
    if (account.closing > Money()) {
      account.name = selection.Field("AM_AccName");
      account.type = selection.Field("AM_AccType");
      Transfer_BillWise_Account(window, run, account);
    }
    index = app::Inc16(index);
  }
  // The new year first: should the run stop before the old year's marks are in, a new run
  // removes what this one carried and carries the bills again, marking them then; marks that
  // reached the old year without their references would name ids the new year does not have.
  run.Release();
  newConnection->CommitTransaction();
  try {
    oldConnection->CommitTransaction();
  } catch (const app::RuntimeError& error) {
    // The new year is in; a full disk, say, kept the marks out of the old year.
    throw app::RuntimeError(error.number(),
                            error.description() +
                                " The new year already holds the carried bills and opening "
                                "balances, but the old year's vouchers are not marked with them: "
                                "run Transfer Opening (Bill-Wise) again to complete it.");
  }

  window.MsgBox("No of records not matched : " + std::to_string(run.notMatched), app::vbOKOnly);
  hourglass.Restore();
  window.SetStatusPanel(2, "");
  return app::Outcome::Done;
}

app::Outcome TransferOpeningBillWise(app::ProgramState& state, app::WindowPort& window) {
  return RunCommandTrapped(state, window, "Err_TrsfrOpening_BillWise : Error No : ", [&] {
    const CompanyYears company = CompanyYears::Of(state);
    if (!window.TransferBalancesTicked()) {
      window.MsgBox("Please select the group for Balance Transfer...", app::vbOKOnly);
      return app::Outcome::Refused;
    }
    if (window.MsgBox("Have you run the Check Balances Utility in the year 2018-2019 ?",
                      app::vbYesNo + app::vbCritical) != app::vbYes) {
      window.MsgBox(
          "Sorry!!! Please run the check balances in 2018-19, and then try to run this utility.",
          app::vbOKOnly + app::vbCritical);
      return app::Outcome::Refused;
    }
    if (window.MsgBox("Are you sure you want to transfer balances (Bill-wise) ?",
                      app::vbYesNo + app::vbQuestion) != app::vbYes) {
      return app::Outcome::Declined;
    }
    if (!company.NewYearExists(window)) return app::Outcome::Refused;

    // Success is reported only when the run went through, not after it stopped at the empty
    // group list or at the warning.
    const app::Outcome run = Transfer_BillWise_Opening(company, window);
    if (run != app::Outcome::Done) return run;
    window.SetStatusPanel(2, "Opening Balances Successfully Transferred");
    window.MsgBox("Balances Successfully Transferred...", app::vbOKOnly);
    return app::Outcome::Done;
  });
}

}  // namespace yearchange
