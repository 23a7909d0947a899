// How a command ended, judged from the messages it showed: the console's exit status.
#pragma once

#include <string>
#include <vector>

#include "ui/console/console_window.h"

namespace console {

// The exit statuses of the console front-end.
inline constexpr int kExitSucceeded = 0;  // the command did its work
inline constexpr int kExitFailed = 1;     // it ended with its error report or a refusal message
inline constexpr int kExitUsage = 2;      // bad usage: options, command names, entry numbers
inline constexpr int kExitDeclined = 3;   // it stopped at a No answer without a further message

// True for the error report of a trap: label, number, " Error Desc : ", description, OK only.
bool IsErrorReport(const ShownMessage& message);

// The exit status of one command from the messages it showed, in order:
// - an error report, or an OK box with the critical icon (a refusal such as "Please update exe
//   5.2.755 ..."), means failure, whatever else was shown;
// - otherwise the command's success text (successText, empty for commands without one) means
//   success;
// - otherwise, when the last message was a question answered No, the command stopped there at
//   the user's word: declined;
// - anything else ended with a message that refused the work ("... has already been
//   created..."): failure.
int JudgeOutcome(const std::vector<ShownMessage>& messages, const std::string& successText);

}  // namespace console
