// The parts of frmMain that every front-end shares (see main_window_core.h).
#include "ui/main_window_core.h"

#include <cstdio>

#include "app/version.h"
#include "ui/company_list.h"
#include "ui/event_guard.h"
#include "ui/main_window_layout.h"

namespace ui {

std::string Heading_Text() {
  return "Vorda-5.2 YC 2019-20 _ 2020-21";
}

std::string Caption_Text() {
  return "Vorda-5.2 Year Change 2019-20 _ 2020-21         Version : " +
         std::to_string(app::kVersionMajor) + "." + std::to_string(app::kVersionMinor) + "." +
         std::to_string(app::kVersionRevision);
}

void Form_Load(app::ProgramState& state, app::WindowPort& window, DropDownList& cmbCompany,
               const LoadedForm& form) {
  form.setHeading(Heading_Text());
  form.setDataFolder(state.DatabasePath);
  Load_Company_List(state, window, cmbCompany);
  form.makeDataFolderReadOnly();
  form.setCaption(Caption_Text());
}

bool Confirm_Exit(app::WindowPort& window) {
  return window.MsgBox("Are you sure you want to exit ?", app::vbYesNo + app::vbQuestion) ==
         app::vbYes;
}

app::Outcome Raise_Command(const std::vector<yearchange::Command>& table, std::string_view name,
                           const yearchange::CommandContext& context) {
  const yearchange::Command* command = yearchange::FindCommand(table, name);
  if (!command || !command->run || !Window_Raises(*command)) return app::Outcome::Done;
  return Run_Guarded(context.window, [&] { return command->run(context); });
}

bool Command_Offered(std::string_view name) {
  if (yearchange::AllCommandsEnabled()) return true;
  const std::vector<yearchange::Command> program = yearchange::ProgramCommands();
  const yearchange::Command* command = yearchange::FindCommand(program, name);
  return command != nullptr && command->inRelease;
}

bool Window_Raises(const yearchange::Command& command) {
  return command.windowControl;
}

bool Hidden_Panel_Shown() {
  return yearchange::AllCommandsEnabled();
}

std::vector<ControlState> Control_States() {
  // In the release these states hold for the whole run; nothing in the program changes them.
  const bool stock = Command_Offered(yearchange::kTransferStock);
  const bool panel = Hidden_Panel_Shown();
  std::vector<ControlState> states = {
      {layout::kCmdTransferMasters.name, true, Command_Offered(yearchange::kTransferMasters)},
      {layout::kChkTransferBal.name, true, Command_Offered(yearchange::kTransferBalancesTicked)},
      {layout::kCmdTrsfrBalances.name, true, Command_Offered(yearchange::kTransferBalances)},
      {layout::kCmdTrsfOpngBills.name, true, Command_Offered(yearchange::kTransferOpeningBillWise)},
      {layout::kCmdTrsfrStock.name, stock, stock},
      {layout::kShpStock.name, stock, true},
      {layout::kCmdCancel.name, true, true},
      {layout::kFraMain.name, panel, true},
  };
  for (const layout::PanelButton& button : layout::kHiddenPanelButtons) {
    // Delete Transaction Data is disabled as well as hidden; the others are only hidden.
    const bool enabled = button.command != yearchange::kDeleteTransactionData ||
                         Command_Offered(yearchange::kDeleteTransactionData);
    states.push_back({button.name, panel, enabled});
  }
  return states;
}

std::string Date_Panel_Text(int year, int month, int day) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
  return text;
}

}  // namespace ui
