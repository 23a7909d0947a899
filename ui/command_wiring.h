// Which operation each command of the main window runs.
#pragma once

#include "ui/command_handlers.h"

namespace ui {

CommandHandlers MakeCommandHandlers();

}  // namespace ui
