// mdlGlobal: start-up. Fills the program state from the settings file beside the program; it opens
// no database. The caller then creates and shows the main window.
#pragma once

#include <string>

#include "app/state.h"

namespace app {

// Start-up in order: the year pair 2019/2020, the settings file path, the data folder (by
// UseOpenPath), the company database password, and the FinYear section written when it holds no
// key. programFolder is the folder of the executable.
void Main(ProgramState& state, const std::string& programFolder);

}  // namespace app
