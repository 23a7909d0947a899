// Transfer Balances (see ledger_balances.h).
#include "yearchange/balances/ledger_balances.h"

#include <optional>
#include <string>

#include "app/errors.h"
#include "app/int16.h"
#include "data/recordset.h"
#include "yearchange/common/command_trap.h"
#include "yearchange/common/company_years.h"
#include "yearchange/common/difference_file.h"
#include "yearchange/common/money.h"
#include "yearchange/common/names.h"

namespace yearchange {

app::Outcome TransferBalances(app::ProgramState& state, app::WindowPort& window) {
  // The run may stop under the hourglass; a failure leaves the window usable again.
  return RunCommandTrapped(
      state, window, "Err_Trsfr : Error No : ",
      [&] {
        const CompanyYears company = CompanyYears::Of(state);
        if (!window.TransferBalancesTicked()) {
          window.MsgBox("Please select the group for Balance Transfer...", app::vbOKOnly);
          return app::Outcome::Refused;
        }
        if (window.MsgBox("Have you run the Check Balances Utility in the year 2018-19 ?",
                          app::vbYesNo + app::vbCritical) != app::vbYes) {
          window.MsgBox(
              "Sorry!!! Please run the check balances in 2018-19, and then try to run this "
              "utility.",
              app::vbCritical);
          return app::Outcome::Refused;
        }
        if (window.MsgBox("Are you sure you want to transfer balances ?",
                          app::vbYesNo + app::vbQuestion) != app::vbYes) {
          return app::Outcome::Declined;
        }
        if (!company.NewYearExists(window)) return app::Outcome::Refused;
        // A run that refused (empty group list) has already told the user so; it is no success.
        if (!Transfer_Ledger_Balances(company, window)) return app::Outcome::Refused;
        window.SetStatusPanel(2, "Balances Successfully Transferred");
        window.MsgBox("Balances Successfully Transferred...", app::vbOKOnly);
        return app::Outcome::Done;
      },
      app::PointerOnFailure::RestoreDefault);
}

// Ids are compared as "=(?)": after a bare "=?" the translation names Jet's text collation, which
// keeps a SQLite-format file's index on a number column from serving the comparison.
bool Transfer_Ledger_Balances(const CompanyYears& company, app::WindowPort& window) {
  const auto oldYear = company.Open(company.OldYear());
  const auto newYear = company.Open(company.NewYear());

  if (window.GroupEntryCount() == 0) {
    window.MsgBox("Balance transfer can not be transferred...!!!", app::vbCritical);
    return false;
  }
  const std::optional<int32_t> group = window.SelectedGroupItem();
  if (!group) {
    // The item number of a list without a selection.
    throw app::RuntimeError(app::err::kInvalidPropertyArrayIndex, "Invalid property array index");
  }

  const std::string oldAccounts = company.OldYear().BracketedTable("ACC_MASTER");
  const std::string newAccounts = company.NewYear().BracketedTable("ACC_MASTER");

  // Every change of the run reaches the new year together, or none does.
  newYear->BeginTransaction();
  // All accounts: the asset and liability ledgers. One group: every ledger of the group, of
  // whatever type; income and expense ledgers among them are set back to 0 at the end.
  data::Recordset selection;
  if (*group == 0) {
    selection.Open("Select * from " + oldAccounts +
                       " where AM_GrpFlag='L' and AM_AccType in ('A','L') and AM_AccId>0 "
                       "order by AM_AccId",
                   *oldYear);
    newYear->Execute("Update " + newAccounts +
                     " set AM_OpeningBal=0 where AM_GrpFlag='L' and AM_AccType in ('A','L') and "
                     "AM_AccId>0");
  } else {
    const data::Value groupId = data::Value::Integer(*group);
    selection.Open("Select * from " + oldAccounts +
                       " where AM_GrpFlag='L' and AM_GrpNo=? And AM_AccId>0 order by AM_AccId",
                   *oldYear, {groupId});
    newYear->Execute("Update " + newAccounts +
                         " set AM_OpeningBal=0 where AM_GrpFlag='L' and AM_GrpNo=? And AM_AccId>0",
                     {groupId});
  }
  const int64_t total = selection.RecordCount();

  window.SetMousePointer(app::MousePointer::Hourglass);
  int16_t progress = 1;
  int16_t notMatched = 0;
  data::Recordset lookup;
  while (!selection.AtEnd()) {
    window.SetStatusPanel(
        2, "Transferring Bal : " + std::to_string(progress) + " Of " + std::to_string(total));
    const int16_t id = selection.Field("AM_AccId").ToInt16();
    const Money balance = Money::FromValueOrZero(selection.Field("AM_ClosingBal"));
    const std::string sign = selection.Field("AM_ClosingBalSign").TextOrEmpty();

    // Zero, negative and Null balances keep the opening balance 0 of the reset.
    if (balance > Money()) {
      if (lookup.IsOpen()) lookup.Close();
      lookup.Open("Select * from " + newAccounts + " where AM_AccId=(?)", *newYear,
                  {data::Value::Integer(id)});
      const data::Value oldName = selection.Field("AM_AccName");
      const bool found = !lookup.AtEnd();
      const data::Value newName = found ? lookup.Field("AM_AccName") : data::Value::Null();
      if (found && SameName(oldName, newName)) {
        newYear->Execute("Update " + newAccounts +
                             " set AM_OpeningBal=?, AM_OpeningBalSign=? where AM_AccId=(?)",
                         {balance.ToValue(), data::Value::Text(sign), data::Value::Integer(id)});
      } else {
        const std::string type = selection.Field("AM_AccType").TextOrEmpty();
        if (type == "A" || type == "L") {
          notMatched = app::Inc16(notMatched);
          Write_Difference_Entry(company, notMatched, id, oldName.TextOrEmpty(), balance, sign,
                                 found ? newName.TextOrEmpty() : "...Record Not Found...");
        }
      }
    }
    selection.MoveNext();
    progress = app::Inc16(progress);
  }

  // Whatever the scope: income and expense accounts open at 0, and the row with id 0 is zeroed.
  newYear->Execute("Update " + newAccounts +
                   " set AM_OpeningBal=0, AM_OpeningBalSign='D' where AM_AccType='E'");
  newYear->Execute("Update " + newAccounts +
                   " set AM_OpeningBal=0, AM_OpeningBalSign='C' where AM_AccType='I'");
  newYear->Execute("Update " + newAccounts +
                   " set AM_OpeningBal=0, AM_ClosingBal=0 where AM_AccId=0");
  lookup.Close();
  newYear->CommitTransaction();

  window.MsgBox("No of records not matched : " + std::to_string(notMatched), app::vbOKOnly);
  window.SetMousePointer(app::MousePointer::Default);
  window.SetStatusPanel(2, "");
  return true;
}

}  // namespace yearchange
