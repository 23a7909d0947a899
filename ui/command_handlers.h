// The commands of the main window as the window sees them: one handler per event that runs an
// operation. The window knows nothing of the operations; the program's main fills this struct.
// Qt-free, so that another front-end can raise the same handlers.
#pragma once

#include <functional>

#include "app/state.h"
#include "app/window_port.h"
#include "ui/drop_down.h"

namespace ui {

// What an operation may reach while it runs: the program state, the window port (messages,
// status panels, pointer, the filter reads) and the two filter lists that the group and account
// filters fill.
struct CommandContext {
  app::ProgramState& state;
  app::WindowPort& window;
  DropDownList& cmbGroup;
  DropDownList& cmbAccount;
};

using CommandHandler = std::function<void(const CommandContext&)>;

// An empty handler does nothing when its event is raised.
struct CommandHandlers {
  CommandHandler cmdTransferMasters_Press;  // Transfer Masters
  CommandHandler cmdTrsfrBalances_Press;    // Transfer Balances
  CommandHandler cmdTrsfOpngBills_Press;    // Transfer Opening (Bill-Wise)
  CommandHandler cmdTrsfrStock_Press;       // Transfer Stock
  CommandHandler cmdCreateDB_Click;         // Create Database
  CommandHandler cmdTrsfrAcct_Click;        // Transfer Accounts
  CommandHandler cmdEmptyTrans_Click;       // Delete Transaction Data
  CommandHandler chkTransferBal_Click;      // fills or empties the group filter
  CommandHandler cmbGroup_Click;            // fills the account filter for the chosen group
};

}  // namespace ui
