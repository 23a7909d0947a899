// The console front-end: start-up, the window's load step and company selection in the terminal,
// then the commands, either given with --run or read line by line, and the exit status.
#pragma once

#include <string>
#include <vector>

#include "ui/console/commands.h"
#include "ui/console/console_window.h"

namespace console {

// From the program's arguments (after its name) to its exit status (see outcome.h). Reads the
// settings file Telvar.ini in programFolder, as start-up does.
int ConsoleMain(const std::vector<std::string>& arguments, const CommandSet& commands,
                const std::string& programFolder, Streams streams);

// What --help prints: usage, options, where the settings and the data are read from (the
// settings file in programFolder), the commands of this build and the exit statuses.
std::string HelpText(const CommandSet& commands, const std::string& programFolder);

}  // namespace console
