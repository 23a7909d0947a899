// The error trap of the year-change commands: the program's trap (the error report with the
// command's label), and before the report the shared connection's open transaction is rolled back,
// so that a command that fails leaves the files as they were. The connections a command opens for
// itself roll back on their own as the error leaves the procedures that own them.
#pragma once

#include <string>
#include <utility>

#include "app/command_outcome.h"
#include "app/state.h"
#include "app/window_port.h"
#include "data/connection.h"

namespace yearchange {

// Rolls back what the shared connection has not committed. Should the rollback itself fail, the
// connection is closed, which discards the changes all the same.
inline void RollBackSharedConnection(app::ProgramState& state) {
  if (!state.sharedConnection || !state.sharedConnection->InTransaction()) return;
  try {
    state.sharedConnection->RollbackTransaction();
  } catch (...) {
    state.sharedConnection->Close();
  }
}

template <typename Body>
app::Outcome RunCommandTrapped(app::ProgramState& state, app::WindowPort& window,
                               const std::string& label, Body&& body,
                               app::PointerOnFailure pointer = app::PointerOnFailure::Keep) {
  return app::RunTrapped(
      window, label,
      [&] {
        try {
          return std::forward<Body>(body)();
        } catch (...) {
          RollBackSharedConnection(state);
          throw;
        }
      },
      pointer);
}

}  // namespace yearchange
