// Events that the system runs without an error trap (the window's load, the company selection, the
// click of chkTransferBal, and whatever escapes a command) would end the program on a failure. Our
// choice: such a failure is shown as the unlabelled error report ("Error No : ", number, " Error
// Desc : ", description) with code 0, like the trapped commands, and the window stays usable.
#pragma once

#include <type_traits>
#include <utility>

#include "app/command_outcome.h"
#include "app/window_port.h"

namespace ui {

// Runs the event; its outcome (Done for an event that has none), or Failed when it threw.
template <typename Event>
app::Outcome Run_Guarded(app::WindowPort& window, Event&& event) {
  return app::RunTrapped(window, "Error No : ", [&] {
    if constexpr (std::is_void_v<std::invoke_result_t<Event>>) {
      std::forward<Event>(event)();
      return app::Outcome::Done;
    } else {
      return std::forward<Event>(event)();
    }
  });
}

}  // namespace ui
