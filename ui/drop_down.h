// The window's drop-down lists are the app layer's DropDownList; the name stays here for the
// window's own code.
#pragma once

#include "app/drop_down.h"

namespace ui {
using DropDownList = app::DropDownList;
}  // namespace ui
