// The commands of the year change, one table for every front-end: the window wires its buttons and
// filter controls to them by name, the console offers them by name, and both report what the
// command's outcome says. Knows nothing of Qt.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_outcome.h"
#include "app/drop_down.h"
#include "app/state.h"
#include "app/window_port.h"

namespace yearchange {

// What a command may reach while it runs: the program state, the window port (messages, status
// panels, pointer, the filter reads) and the two filter lists that the filters fill.
struct CommandContext {
  app::ProgramState& state;
  app::WindowPort& window;
  app::DropDownList& cmbGroup;
  app::DropDownList& cmbAccount;
};

struct Command {
  std::string name;        // "transfer-masters"; a filter event is named after its control
  std::string caption;     // the window's caption without its access key: "Transfer Masters"
  bool inRelease = false;  // offered by the release; the others only by the testers' build
  std::function<app::Outcome(const CommandContext&)> run;
  bool filterEvent = false;  // raised by a filter control, not offered by name
  // Raised by a control of the window; false for a command the console offers by name only.
  bool windowControl = true;
};

// The commands' names, as the window's buttons and the console's --run give them.
inline constexpr std::string_view kTransferMasters = "transfer-masters";
inline constexpr std::string_view kTransferBalances = "transfer-balances";
inline constexpr std::string_view kTransferOpeningBillWise = "transfer-opening-billwise";
inline constexpr std::string_view kTransferStock = "transfer-stock";
inline constexpr std::string_view kCreateDatabase = "create-database";
inline constexpr std::string_view kTransferAccounts = "transfer-accounts";
inline constexpr std::string_view kDeleteTransactionData = "delete-transaction-data";
// Proves a new year against the old one and writes the report; it changes no database, so the
// release offers it too, by name only: the window keeps its buttons.
inline constexpr std::string_view kVerify = "verify";

// The two filter events: the click of the "Transfer Account Balances" check box and the choice
// of a group in the group list.
inline constexpr std::string_view kTransferBalancesTicked = "chkTransferBal";
inline constexpr std::string_view kGroupChosen = "cmbGroup";

// Every command of the program, in the order the window shows their buttons, then verify, then
// the filter events.
std::vector<Command> ProgramCommands();

// The command of the table with this name; nullptr when the table has none.
const Command* FindCommand(const std::vector<Command>& table, std::string_view name);

// True in the testers' build (CMake option YC_ENABLE_ALL_COMMANDS), which offers every command
// and the group and account filters; false in the release, which offers Transfer Masters (and
// verify, which changes nothing) only.
bool AllCommandsEnabled();

}  // namespace yearchange
