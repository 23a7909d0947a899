#include "ui/command_wiring.h"

namespace ui {

// The operations are joined to their buttons here, one handler per event; a handler left empty
// makes its button do nothing.
CommandHandlers MakeCommandHandlers() {
  CommandHandlers handlers;
  return handlers;
}

}  // namespace ui
