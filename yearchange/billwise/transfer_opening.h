// Transfer Opening (Bill-Wise), the press of cmdTrsfOpngBills: carries the chosen ledger accounts'
// closing balances into the new year's opening balances together with their outstanding sales and
// purchase bills, for all accounts, one group or one account as the filters choose.
#pragma once

#include "app/command_outcome.h"
#include "app/state.h"
#include "app/window_port.h"
#include "yearchange/common/company_years.h"

namespace yearchange {

// The command: the checks and questions, then the run; reports success only when the run went
// through. Guards its whole body with its error trap.
app::Outcome TransferOpeningBillWise(app::ProgramState& state, app::WindowPort& window);

// The run from the company's old year into its new year: opens both year databases on
// connections of its own, resets the opening balances in scope, carries every chosen account
// whose closing balance is above 0 and shows the closing report. Done when it went through;
// Refused when it stopped at the empty group list, Declined at a No to the warning (in both cases
// nothing has been changed). No error trap.
app::Outcome Transfer_BillWise_Opening(const CompanyYears& company, app::WindowPort& window);

}  // namespace yearchange
