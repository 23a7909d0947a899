// What every front-end of frmMain shares beyond its controls: the heading and the caption, the
// load step, the exit question, the raising of a command from a control, and which commands this
// build lets the user reach. The Qt window, the Win32 window and the console call these, so that
// a text or a decision exists once. Written against the window port and the drop-down lists only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_outcome.h"
#include "app/state.h"
#include "app/window_port.h"
#include "ui/drop_down.h"
#include "yearchange/commands.h"

namespace ui {

// The title of the program's message boxes, which carry no title of their own.
inline constexpr std::string_view kApplicationTitle = "Year Change";

// lblHeading: "Vorda-5.2 YC 2019-20 _ 2020-21".
std::string Heading_Text();

// The window caption, ending in the program's version: "Vorda-5.2 Year Change 2019-20 _ 2020-21
// Version : 5.2.797" with nine spaces before "Version".
std::string Caption_Text();

// What the load step writes into a window besides its company list.
struct LoadedForm {
  std::function<void(const std::string&)> setHeading;     // lblHeading
  std::function<void(const std::string&)> setDataFolder;  // txtPath
  std::function<void()> makeDataFolderReadOnly;           // txtPath
  std::function<void(const std::string&)> setCaption;
};

// The window's load step: heading, data folder, company list with its first entry chosen (which
// runs the company selection and shows the code in status panel 1), txtPath read-only, caption.
void Form_Load(app::ProgramState& state, app::WindowPort& window, DropDownList& cmbCompany,
               const LoadedForm& form);

// The exit confirmation's question, "Are you sure you want to exit ?" (code 36); true when the
// answer is Yes and the window is to be unloaded.
bool Confirm_Exit(app::WindowPort& window);

// Raises the command of `table` named `name`, as a window's control does: under the guard that
// reports whatever escapes it. A command missing from the table, without a body, or one that no
// control of the window raises (Window_Raises), does nothing and counts as Done.
app::Outcome Raise_Command(const std::vector<yearchange::Command>& table, std::string_view name,
                           const yearchange::CommandContext& context);

// Whether this build lets the user reach the command: the release offers the commands of the
// program's table marked inRelease, the testers' build every one.
bool Command_Offered(std::string_view name);

// Whether a control of the window raises the command: every command but those the console
// offers by name only (verify), so that the release window keeps its two buttons.
bool Window_Raises(const yearchange::Command& command);

// Whether the hidden command panel is shown: in the testers' build only.
bool Hidden_Panel_Shown();

// The visibility and enabled state that the build gives a control for the whole run.
struct ControlState {
  std::string_view name;
  bool visible = true;
  bool enabled = true;
};

// The states of the controls that depend on the build: the command buttons, the check box, the
// stock shape and the hidden command panel with its buttons. Every other control is visible and
// enabled (cmbAccount aside, which the group filter enables and disables).
std::vector<ControlState> Control_States();

// The date panel's text: dd/MM/yyyy.
std::string Date_Panel_Text(int year, int month, int day);

}  // namespace ui
