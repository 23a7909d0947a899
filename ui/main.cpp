// The program: start-up fills the program state from the settings file beside the executable,
// then the main window runs until it is closed. With arguments (--console and its options, or
// --help) the console front-end runs the same load step and commands in the terminal instead.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/mdl_global.h"
#include "app/state.h"
#include "ui/console/commands.h"
#include "ui/console/session.h"
#include "ui/frm_main.h"
#include "ui/main_window_core.h"
#include "yearchange/commands.h"

namespace {

// Qt aborts with a terse platform-plugin message when there is no screen to open a window on;
// say plainly what is missing instead.
bool DisplayAvailable() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  const auto isSet = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
#else
  return true;
#endif
}

int RunWindow(int argc, char** argv) {
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "Year Change needs a graphical display, and none is available "
                 "(DISPLAY and WAYLAND_DISPLAY are not set).\n"
                 "To work in this terminal instead, start the console front-end:\n"
                 "  %s --console\n"
                 "To open the window without a screen, start it under a virtual X server:\n"
                 "  xvfb-run -a %s\n",
                 argv[0], argv[0]);
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(
      QString::fromUtf8(ui::kApplicationTitle.data(), qsizetype(ui::kApplicationTitle.size())));

  app::ProgramState state;
  try {
    app::Main(state, app::ExecutableFolder());
  } catch (...) {
    // Start-up has no error trap of its own; it ends the program with the error's report.
    const app::RuntimeError error = app::CurrentErrorAsRuntimeError(std::current_exception());
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                          QString::fromStdString(app::ErrorReportText("Error No : ", error)));
    return 1;
  }

  ui::frmMain window(state, yearchange::ProgramCommands());
  window.show();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1) return RunWindow(argc, argv);
  const console::CommandSet commands(yearchange::ProgramCommands(),
                                     yearchange::AllCommandsEnabled());
  return console::ConsoleMain(std::vector<std::string>(argv + 1, argv + argc), commands,
                              app::ExecutableFolder(), console::StandardStreams());
}
