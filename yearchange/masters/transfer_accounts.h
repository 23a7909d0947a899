// Transfer Accounts as Create Database runs it: the same command, telling its caller how it ended
// so that a failed roll does not leave a half-made new-year file behind.
#pragma once

#include "app/state.h"
#include "app/window_port.h"

namespace yearchange {

enum class TransferAccountsOutcome {
  Transferred,  // the success message was shown
  NotCreated,   // no new-year file: the not-created message was shown
  Failed,       // the error report "Err_Trsfr" was shown
};

TransferAccountsOutcome RunTransferAccounts(app::ProgramState& state, app::WindowPort& window);

}  // namespace yearchange
