// The group and account filters of the balance transfers: ticking "Transfer Account Balances"
// fills the group list from the old year's groups of asset and liability type; choosing a group
// fills the account list with that group's ledger accounts (or all of them for "----- All -----").
// Each fill reads the old-year database on a connection of its own and releases it at once.
#pragma once

#include "app/command_outcome.h"
#include "app/drop_down.h"
#include "app/state.h"
#include "app/window_port.h"

namespace yearchange {

// Click of chkTransferBal. Unticked: empties cmbGroup (cmbAccount keeps what it shows). Ticked:
// fills cmbGroup ("----- All -----" with item number 0, then the groups by name, each with its
// account id) and selects entry 0, whose selection event fills cmbAccount.
// The click has no error trap of the kind the commands have: a failure (old-year database
// missing, wrong password, a Null group name or id, more groups than 16-bit positions) is shown
// as "Error No : " number " Error Desc : " description with the critical icon, cmbGroup is left
// empty as before the tick, and the window goes on.
app::Outcome TransferBalancesClick(app::ProgramState& state, app::WindowPort& window, bool ticked,
                                   app::DropDownList& cmbGroup, app::DropDownList& cmbAccount);

// Selection in cmbGroup: fills cmbAccount with the ledger accounts of asset and liability type of
// the chosen group (by name) or of all groups, selects its "----- All -----" entry, and enables
// it only for a chosen group. Errors are shown with the unlabelled error report "Error No : ";
// cmbAccount keeps the entries it received before the error.
app::Outcome GroupSelected(app::ProgramState& state, app::WindowPort& window,
                           app::DropDownList& cmbGroup, app::DropDownList& cmbAccount);

}  // namespace yearchange
