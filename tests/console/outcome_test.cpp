// The exit status of a command, judged from the messages it showed: the contract that scripts
// rely on, for the message sequences the operations produce.
#include "ui/console/outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::ShownMessage;

const ShownMessage kConfirmYes{"Are you sure you want to run this utility ?", 36, app::vbYes};
const ShownMessage kConfirmNo{"Are you sure you want to run this utility ?", 36, app::vbNo};
const ShownMessage kPassed{"Exe is successfully updated to 5.2.755 or higher", 64, app::vbOK};
const ShownMessage kTransferred{"Accounts Successfully Transferred...", 0, app::vbOK};
const std::string kMastersSuccess = "Accounts Successfully Transferred...";

TEST(JudgeOutcome, ExitStatusFollowsWhatTheCommandShowed) {
  struct Case {
    std::string name;
    std::vector<ShownMessage> messages;
    std::string successText;
    int status;
  };
  const std::vector<Case> cases = {
      {"Transfer Masters through to its end",
       {kConfirmYes,
        kPassed,
        {"Database successfully created...", 0, app::vbOK},
        {"Now System will transfer the Master Accounts in the New Year....\r\nPress OK to continue",
         0, app::vbOK},
        kTransferred},
       kMastersSuccess,
       console::kExitSucceeded},
      {"the new-year database exists already",
       {kConfirmYes,
        kPassed,
        {"Database for the year 2020_2021 has already been created...", 0, app::vbOK}},
       kMastersSuccess,
       console::kExitFailed},
      {"the roll fails after the file was made",
       {kConfirmYes, kPassed, {"Err_Trsfr : Error No : -2147217900 Error Desc : x", 0, app::vbOK}},
       kMastersSuccess,
       console::kExitFailed},
      {"a negative error number, after a success text",
       {kTransferred, {"Error No : -2147467259 Error Desc : locked", 0, app::vbOK}},
       kMastersSuccess,
       console::kExitFailed},
      {"the patch check fails: specific message, then the critical general one",
       {kConfirmYes,
        {"File does not exist : /data/ABC/ABC_2019_2020.mdb", 0, app::vbOK},
        {"Please update exe 5.2.755 and run all the patches and then try again.", 16, app::vbOK}},
       kMastersSuccess,
       console::kExitFailed},
      {"No at the confirmation", {kConfirmNo}, kMastersSuccess, console::kExitDeclined},
      {"No at the check-balances question: the critical refusal follows",
       {{"Have you run the Check Balances Utility in the year 2018-19 ?", 20, app::vbNo},
        {"Sorry!!! Please run the check balances in 2018-19, and then try to run this utility.", 16,
         app::vbOK}},
       "Balances Successfully Transferred...",
       console::kExitFailed},
      {"an empty group list refused with the critical icon, then the success text",
       {{"Balance transfer can not be transferred...!!!", 16, app::vbOK},
        {"Balances Successfully Transferred...", 0, app::vbOK}},
       "Balances Successfully Transferred...",
       console::kExitFailed},
      {"No to an account-matching question, then the run goes through",
       {{"Account names differ between the years. Carry it ?", 4, app::vbNo},
        {"No of records not matched : 1", 0, app::vbOK},
        {"Balances Successfully Transferred...", 0, app::vbOK}},
       "Balances Successfully Transferred...",
       console::kExitSucceeded},
      {"a filter that shows nothing", {}, "", console::kExitSucceeded},
      {"a filter whose fill fails",
       {{"Error No : 3021 Error Desc : No current record", 16, app::vbOK}},
       "",
       console::kExitFailed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(console::JudgeOutcome(test.messages, test.successText), test.status);
  }
}

}  // namespace
