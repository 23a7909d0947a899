// The console's exit statuses (see outcome.h).
#include "ui/console/outcome.h"

#include <algorithm>
#include <regex>

namespace console {

int ExitStatus(app::Outcome outcome) {
  switch (outcome) {
    case app::Outcome::Done:
      return kExitSucceeded;
    case app::Outcome::Declined:
      return kExitDeclined;
    case app::Outcome::Refused:
    case app::Outcome::Failed:
      return kExitFailed;
  }
  return kExitFailed;
}

bool IsErrorReport(const ShownMessage& message) {
  static const std::regex report("Error No : -?[0-9]+ Error Desc : ");
  return (message.code & 0x7) == app::vbOKOnly && std::regex_search(message.text, report);
}

app::Outcome CompanyChoiceOutcome(const std::vector<ShownMessage>& messages) {
  return std::any_of(messages.begin(), messages.end(), IsErrorReport) ? app::Outcome::Failed
                                                                      : app::Outcome::Done;
}

}  // namespace console
