// Which operation each command runs, for every front-end: the window raises the handlers from its
// buttons and lists, the console from the names of the commands. One table, so that both
// front-ends run the same operation for the same command. No Qt.
#pragma once

#include <string>
#include <vector>

#include "ui/command_handlers.h"

namespace ui {

// The operations joined to their events; a handler left empty makes its event do nothing.
CommandHandlers MakeCommandHandlers();

// A command as a front-end offers it by name.
struct NamedCommand {
  std::string name;     // the console's name, e.g. "transfer-masters"
  std::string caption;  // the window's caption without its access key, e.g. "Transfer Masters"
  CommandHandler CommandHandlers::*handler;
  bool inRelease;  // offered by the release build; the others only by the testers' build
  // The message a run shows when the command did its work. A front-end that reports an outcome
  // of its own (the console's exit status) recognises success by it; empty when the command has
  // no such message.
  std::string successText;
};

// Every command that runs an operation, in the order the window shows their buttons.
const std::vector<NamedCommand>& NamedCommands();

// True in the testers' build (CMake option YC_ENABLE_ALL_COMMANDS), which offers every command
// and the group and account filters; false in the release, which offers Transfer Masters only.
bool AllCommandsEnabled();

// Whether a build offers the command: the release offers its own, the testers' build
// (allCommands) every command; in both only when its handler is wired.
bool Offered(const NamedCommand& command, const CommandHandlers& handlers, bool allCommands);

}  // namespace ui
