// How a command ended, and the error trap every command runs its body in: a failure that escapes
// the body is shown as the command's error report and the command ends Failed.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "app/errors.h"
#include "app/window_port.h"

namespace app {

// From the best to the worst.
enum class Outcome {
  Done,      // the command did its work and said so
  Declined,  // it stopped at a question answered No and did nothing further
  Refused,   // it refused the work with a message ("... has already been created...")
  Failed,    // it ended with its error report
};

// The worse of two outcomes of one piece of work.
inline Outcome Worse(Outcome a, Outcome b) {
  return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

// Whether a failure puts the default pointer back before the report, for the commands that may
// fail under the hourglass.
enum class PointerOnFailure { Keep, RestoreDefault };

// Runs body (returning an Outcome) inside the error trap labelled `label` ("Err_Trsfr : Error No :
// "): whatever it throws is shown as the error report with that label, and the outcome is Failed.
template <typename Body>
Outcome RunTrapped(WindowPort& window, const std::string& label, Body&& body,
                   PointerOnFailure pointer = PointerOnFailure::Keep) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    if (pointer == PointerOnFailure::RestoreDefault) window.SetMousePointer(MousePointer::Default);
    ShowErrorReport(window, label, CurrentErrorAsRuntimeError(std::current_exception()));
    return Outcome::Failed;
  }
}

}  // namespace app
