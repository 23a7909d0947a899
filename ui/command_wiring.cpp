#include "ui/command_wiring.h"

#include "yearchange/balances/filters.h"
#include "yearchange/balances/ledger_balances.h"
#include "yearchange/balances/stock_transfer.h"
#include "yearchange/billwise/transfer_opening.h"
#include "yearchange/clearing/delete_transaction_data.h"
#include "yearchange/masters/masters.h"

namespace ui {

namespace {

// An operation that takes the program state and the window port.
template <void (*Operation)(app::ProgramState&, app::WindowPort&)>
void Run(const CommandContext& context) {
  Operation(context.state, context.window);
}

}  // namespace

CommandHandlers MakeCommandHandlers() {
  CommandHandlers handlers;
  handlers.cmdTransferMasters_Press = Run<yearchange::TransferMasters>;
  handlers.cmdTrsfrBalances_Press = Run<yearchange::TransferBalances>;
  handlers.cmdTrsfOpngBills_Press = Run<yearchange::TransferOpeningBillWise>;
  handlers.cmdTrsfrStock_Press = Run<yearchange::TransferStock>;
  handlers.cmdCreateDB_Click = Run<yearchange::CreateDatabase>;
  handlers.cmdTrsfrAcct_Click = Run<yearchange::TransferAccounts>;
  handlers.cmdEmptyTrans_Click = Run<yearchange::DeleteTransactionData>;
  handlers.chkTransferBal_Click = [](const CommandContext& context) {
    yearchange::TransferBalancesClick(context.state, context.window,
                                      context.window.TransferBalancesTicked(), context.cmbGroup,
                                      context.cmbAccount);
  };
  handlers.cmbGroup_Click = [](const CommandContext& context) {
    yearchange::GroupSelected(context.state, context.window, context.cmbGroup, context.cmbAccount);
  };
  return handlers;
}

const std::vector<NamedCommand>& NamedCommands() {
  // The success texts are the ones the operations show at their end: Create Database and
  // Transfer Masters end with the message of Transfer Accounts, which they run last; the
  // bill-wise command ends with the message of the balance transfer.
  static const std::vector<NamedCommand> commands = {
      {"transfer-masters", "Transfer Masters", &CommandHandlers::cmdTransferMasters_Press, true,
       "Accounts Successfully Transferred..."},
      {"transfer-balances", "Transfer Balances", &CommandHandlers::cmdTrsfrBalances_Press, false,
       "Balances Successfully Transferred..."},
      {"transfer-opening-billwise", "Transfer Opening (Bill-Wise)",
       &CommandHandlers::cmdTrsfOpngBills_Press, false, "Balances Successfully Transferred..."},
      {"transfer-stock", "Transfer Stock", &CommandHandlers::cmdTrsfrStock_Press, false,
       "Stock Successfully Transferred..."},
      {"create-database", "Create Database", &CommandHandlers::cmdCreateDB_Click, false,
       "Accounts Successfully Transferred..."},
      {"transfer-accounts", "Transfer Accounts", &CommandHandlers::cmdTrsfrAcct_Click, false,
       "Accounts Successfully Transferred..."},
      {"delete-transaction-data", "Delete Transaction Data", &CommandHandlers::cmdEmptyTrans_Click,
       false, "Process Complete..."},
  };
  return commands;
}

bool AllCommandsEnabled() {
#if defined(YC_ENABLE_ALL_COMMANDS)
  return true;
#else
  return false;
#endif
}

bool Offered(const NamedCommand& command, const CommandHandlers& handlers, bool allCommands) {
  return (allCommands || command.inRelease) && static_cast<bool>(handlers.*command.handler);
}

}  // namespace ui
