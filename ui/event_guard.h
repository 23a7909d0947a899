// Events that the system runs without an error trap (the window's load, the company selection,
// the click of chkTransferBal, and whatever escapes a command) would end the program on a failure.
// Our choice: such a failure is shown as the unlabelled error report ("Error No : ", number,
// " Error Desc : ", description) with code 0, like the trapped commands, and the window stays
// usable.
#pragma once

#include <exception>
#include <utility>

#include "app/errors.h"
#include "app/window_port.h"

namespace ui {

template <typename Event>
void Run_Guarded(app::WindowPort& window, Event&& event) {
  try {
    std::forward<Event>(event)();
  } catch (...) {
    app::ShowErrorReport(window,
                         "Error No : ", app::CurrentErrorAsRuntimeError(std::current_exception()));
  }
}

}  // namespace ui
