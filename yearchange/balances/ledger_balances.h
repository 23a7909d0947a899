// Transfer Balances: the closing balances of the old year's asset and liability ledger accounts
// become the opening balances of the same accounts (same id, same name) in the new year, for all
// accounts or the group chosen in the group filter; income and expense accounts open at 0.
#pragma once

#include "app/command_outcome.h"
#include "app/state.h"
#include "app/window_port.h"
#include "yearchange/common/company_years.h"

namespace yearchange {

// Press of cmdTrsfrBalances: the questions, the test for the new-year database, the run and its
// result, under the error trap "Err_Trsfr : Error No : ".
app::Outcome TransferBalances(app::ProgramState& state, app::WindowPort& window);

// The run from the company's old year into its new year. Reads the group filter through the
// window. Returns false when it refused to run because the group list is empty ("Balance
// transfer can not be transferred...!!!" shown, nothing changed); true when the run went through.
// Errors are raised to the caller.
[[nodiscard]] bool Transfer_Ledger_Balances(const CompanyYears& company, app::WindowPort& window);

}  // namespace yearchange
