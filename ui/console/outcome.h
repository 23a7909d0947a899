// The console's exit statuses: what a command's outcome means to a script, and how the choice of a
// company, which is the company list's event and no command, is judged.
#pragma once

#include <vector>

#include "app/command_outcome.h"
#include "ui/console/console_window.h"

namespace console {

// The exit statuses of the console front-end.
inline constexpr int kExitSucceeded = 0;  // the command did its work
inline constexpr int kExitFailed = 1;     // it ended with its error report or a refusal message
inline constexpr int kExitUsage = 2;      // bad usage: options, command names, entry numbers
inline constexpr int kExitDeclined = 3;   // it stopped at a No answer without a further message

// The exit status of a command that ended with this outcome.
int ExitStatus(app::Outcome outcome);

// True for the error report of a trap: label, number, " Error Desc : ", description, OK only.
bool IsErrorReport(const ShownMessage& message);

// The outcome of the company choice: Failed when its guard showed an error report, else Done.
app::Outcome CompanyChoiceOutcome(const std::vector<ShownMessage>& messages);

}  // namespace console
