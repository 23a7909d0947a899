// The exit status of a command from the outcome it returned: the contract that scripts rely on,
// for the ends the operations come to. The company choice, no command, is judged by its report.
#include "ui/console/outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::Outcome;
using console::ShownMessage;

TEST(ExitStatus, FollowsTheOutcomeOfTheCommand) {
  struct Case {
    std::string name;
    Outcome outcome;
    int status;
  };
  const std::vector<Case> cases = {
      {"Transfer Masters through to its end", Outcome::Done, console::kExitSucceeded},
      {"the new-year database exists already", Outcome::Refused, console::kExitFailed},
      {"the roll fails after the file was made", Outcome::Failed, console::kExitFailed},
      {"the patch check fails: specific message, then the critical general one", Outcome::Refused,
       console::kExitFailed},
      {"No at the confirmation", Outcome::Declined, console::kExitDeclined},
      {"No at the check-balances question: the critical refusal follows", Outcome::Refused,
       console::kExitFailed},
      {"an empty group list refused with the critical icon", Outcome::Refused,
       console::kExitFailed},
      {"No to an account-matching question, then the run goes through", Outcome::Done,
       console::kExitSucceeded},
      {"a filter that shows nothing", Outcome::Done, console::kExitSucceeded},
      {"a filter whose fill fails", Outcome::Failed, console::kExitFailed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(console::ExitStatus(test.outcome), test.status);
  }
}

TEST(ExitStatus, TheWorseOutcomeOfNestedEventsDecides) {
  // A tick fills the group list and its selection fills the accounts: a failure of either fails
  // the tick.
  EXPECT_EQ(app::Worse(Outcome::Done, Outcome::Failed), Outcome::Failed);
  EXPECT_EQ(app::Worse(Outcome::Failed, Outcome::Done), Outcome::Failed);
  EXPECT_EQ(app::Worse(Outcome::Declined, Outcome::Refused), Outcome::Refused);
  EXPECT_EQ(app::Worse(Outcome::Done, Outcome::Declined), Outcome::Declined);
}

TEST(CompanyChoiceOutcome, FailsOnlyOnAnErrorReport) {
  EXPECT_EQ(console::CompanyChoiceOutcome({}), Outcome::Done);
  EXPECT_EQ(
      console::CompanyChoiceOutcome(
          {{"Folder does not exists...!!!\r\nPlease Choose Correct Folder...", 0, app::vbOK}}),
      Outcome::Done);
  EXPECT_EQ(
      console::CompanyChoiceOutcome({{"Error No : -2147467259 Error Desc : locked", 0, app::vbOK}}),
      Outcome::Failed);
}

}  // namespace
