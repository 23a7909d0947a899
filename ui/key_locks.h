// The state of the Num Lock and Caps Lock keys for the status bar's key-state panels.
#pragma once

#include <optional>

namespace ui {

struct KeyLocks {
  bool numLock = false;
  bool capsLock = false;
};

// nullopt where the window system does not tell (no X11 display, or built without X11).
std::optional<KeyLocks> ReadKeyLocks();

}  // namespace ui
