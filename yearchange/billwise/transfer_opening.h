// Transfer Opening (Bill-Wise), the press of cmdTrsfOpngBills: carries the chosen ledger accounts'
// closing balances into the new year's opening balances together with their outstanding sales and
// purchase bills, for all accounts, one group or one account as the filters choose.
#pragma once

#include <cstdint>

#include "app/state.h"
#include "app/window_port.h"

namespace yearchange {

// The command: the checks and questions, then the run; reports success only when the run went
// through. Guards its whole body with its error trap.
void TransferOpeningBillWise(app::ProgramState& state, app::WindowPort& window);

// The run over the new year newYear1/newYear2 (the old year is one less): opens both year
// databases on connections of its own, resets the opening balances in scope, carries every chosen
// account whose closing balance is above 0 and shows the closing report. Returns true when it went
// through, false when it stopped at the empty group list or at a No to the warning (in both cases
// nothing has been changed). No error trap.
bool Transfer_BillWise_Opening(app::ProgramState& state, app::WindowPort& window, int16_t newYear1,
                               int16_t newYear2);

}  // namespace yearchange
