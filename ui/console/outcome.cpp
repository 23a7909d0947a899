#include "ui/console/outcome.h"

#include <regex>

namespace console {

bool IsErrorReport(const ShownMessage& message) {
  static const std::regex report("Error No : -?[0-9]+ Error Desc : ");
  return (message.code & 0x7) == app::vbOKOnly && std::regex_search(message.text, report);
}

int JudgeOutcome(const std::vector<ShownMessage>& messages, const std::string& successText) {
  bool succeeded = successText.empty();
  for (const ShownMessage& message : messages) {
    if (IsErrorReport(message) || message.code == app::vbOKOnly + app::vbCritical) {
      return kExitFailed;
    }
    if (!successText.empty() && message.text == successText) succeeded = true;
  }
  if (succeeded) return kExitSucceeded;
  if (!messages.empty() && messages.back().answer == app::vbNo) return kExitDeclined;
  return kExitFailed;
}

}  // namespace console
