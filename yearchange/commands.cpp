// The program's command table (see commands.h).
#include "yearchange/commands.h"

#include "yearchange/balances/filters.h"
#include "yearchange/balances/ledger_balances.h"
#include "yearchange/balances/stock_transfer.h"
#include "yearchange/billwise/transfer_opening.h"
#include "yearchange/clearing/delete_transaction_data.h"
#include "yearchange/masters/masters.h"
#include "yearchange/verify/verify.h"

namespace yearchange {

namespace {

// An operation that takes the program state and the window port.
template <app::Outcome (*Operation)(app::ProgramState&, app::WindowPort&)>
app::Outcome Run(const CommandContext& context) {
  return Operation(context.state, context.window);
}

}  // namespace

std::vector<Command> ProgramCommands() {
  return {
      {std::string(kTransferMasters), "Transfer Masters", true, Run<TransferMasters>},
      {std::string(kTransferBalances), "Transfer Balances", false, Run<TransferBalances>},
      {std::string(kTransferOpeningBillWise), "Transfer Opening (Bill-Wise)", false,
       Run<TransferOpeningBillWise>},
      {std::string(kTransferStock), "Transfer Stock", false, Run<TransferStock>},
      {std::string(kCreateDatabase), "Create Database", false, Run<CreateDatabase>},
      {std::string(kTransferAccounts), "Transfer Accounts", false, Run<TransferAccounts>},
      {std::string(kDeleteTransactionData), "Delete Transaction Data", false,
       Run<DeleteTransactionData>},
      {std::string(kVerify), "Verify", true, Run<Verify>, false, /*windowControl=*/false},
      {std::string(kTransferBalancesTicked), "Transfer Account Balances", false,
       [](const CommandContext& context) {
         return TransferBalancesClick(context.state, context.window,
                                      context.window.TransferBalancesTicked(), context.cmbGroup,
                                      context.cmbAccount);
       },
       true},
      {std::string(kGroupChosen), "Group Name", false,
       [](const CommandContext& context) {
         return GroupSelected(context.state, context.window, context.cmbGroup, context.cmbAccount);
       },
       true},
  };
}

const Command* FindCommand(const std::vector<Command>& table, std::string_view name) {
  for (const Command& command : table) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

bool AllCommandsEnabled() {
#if defined(YC_ENABLE_ALL_COMMANDS)
  return true;
#else
  return false;
#endif
}

}  // namespace yearchange
