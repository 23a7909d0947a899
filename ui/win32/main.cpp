// The program on Windows: start-up fills the program state from the settings file beside the
// executable, then the main window runs until it is closed. With arguments (--console and its
// options, or --help) the console front-end runs the same load step and commands in the console
// instead, and the program's exit status is the console's. A console program, so that cmd.exe
// waits for it and shows what it prints; started without a console of its own (from Explorer),
// it lets go of the console that Windows opened for it before the window opens.
#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/mdl_global.h"
#include "app/state.h"
#include "ui/console/commands.h"
#include "ui/console/session.h"
#include "ui/main_window_core.h"
#include "ui/win32/frm_main.h"
#include "ui/win32/text.h"
#include "yearchange/commands.h"

namespace {

// The program's arguments after its name, as UTF-8 (the C runtime's argv holds them in the ANSI
// code page, which loses what it cannot spell).
std::vector<std::string> Arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide && i < count; ++i)
    arguments.push_back(ui::win32::Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

// True when no other process shares this console: Windows opened it for this program alone.
bool ConsoleIsOurOwn() {
  DWORD processes[2] = {};
  return GetConsoleProcessList(processes, 2) == 1;
}

void ShowStartupError(const std::string& report) {
  MessageBoxW(nullptr, ui::win32::Wide(report).c_str(),
              ui::win32::Wide(ui::kApplicationTitle).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

int RunWindow() {
  if (ConsoleIsOurOwn()) FreeConsole();

  app::ProgramState state;
  try {
    app::Main(state, app::ExecutableFolder());
  } catch (...) {
    // Start-up has no error trap of its own; it ends the program with the error's report.
    const app::RuntimeError error = app::CurrentErrorAsRuntimeError(std::current_exception());
    ShowStartupError(app::ErrorReportText("Error No : ", error));
    return 1;
  }

  try {
    ui::win32::frmMain window(state, yearchange::ProgramCommands());
    window.Show();
    return window.RunMessageLoop();
  } catch (...) {
    const app::RuntimeError error = app::CurrentErrorAsRuntimeError(std::current_exception());
    ShowStartupError(app::ErrorReportText("Error No : ", error));
    return 1;
  }
}

}  // namespace

int main() {
  const std::vector<std::string> arguments = Arguments();
  if (arguments.empty()) return RunWindow();
  const console::CommandSet commands(yearchange::ProgramCommands(),
                                     yearchange::AllCommandsEnabled());
  return console::ConsoleMain(arguments, commands, app::ExecutableFolder(),
                              console::StandardStreams());
}
