// The program driven as a process, as a script or a remote terminal drives it: Transfer Masters
// with --yes gives the database and the messages of the window's run; answers read from standard
// input reach their questions; bad usage ends with exit status 2 before anything is touched; the
// output stays readable in a file; and a reader that goes away does not stop a run half-way. On
// Jet company files only: the program as a process does not depend on the format, and the
// commands run on both formats in their own tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/recordset.h"
#include "tests/console/console_test_support.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/scripted_window.h"
#include "tools/demo/demo_data.h"
#include "yearchange/commands.h"
#include "yearchange/masters/masters.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Message;

// The testers' build offers every command; the release Transfer Masters and verify.
const bool kAllCommands = yearchange::AllCommandsEnabled();

// What the window's run of Transfer Masters shows, in order.
const std::vector<Message> kTransferMastersMessages = {
    {"Are you sure you want to run this utility ?", 36},
    {"Exe is successfully updated to 5.2.755 or higher", 64},
    {"Database successfully created...", 0},
    {"Now System will transfer the Master Accounts in the New Year....\r\nPress OK to continue", 0},
    {"Accounts Successfully Transferred...", 0},
};
const Message kConfirm = kTransferMastersMessages[0];

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// An installation: the program copied beside its settings file, which points to the data
// folder, and companies filled with realistic 2019-20 data.
class Installation {
 public:
  Installation() {
    program_ = app::JoinPath(folder_.programFolder(), fs::path(YC_PROGRAM).filename().string());
    fs::copy_file(YC_PROGRAM, program_);
    console_test::WriteSettings(folder_);
  }

  fixtures::DataFolder& folder() { return folder_; }

  void AddFilledCompany(const std::string& code, const std::string& name, uint64_t seed) {
    folder_.AddCompany(code, name);
    folder_.CreateDatabase(code, 2019, 2020);
    auto connection = folder_.Open(code, 2019, 2020);
    demo::CompanySize size;
    size.ledgers = 25;
    size.items = 10;
    size.bills = 30;
    size.settlements = 15;
    demo::FillCompany(*connection, 2019, 2020, size, seed);
  }

  std::string NewYearPath(const std::string& code) const {
    return folder_.DatabasePath(code, 2020, 2021);
  }

  // Runs the program with these arguments and this text on standard input; standard output and
  // error go to files, as when a script redirects them, or, with readerGone, to a pipe whose
  // reader has already closed it (output piped into a program that has ended).
  ProgramRun Run(const std::vector<std::string>& arguments, const std::string& input = "",
                 bool readerGone = false) {
    std::vector<std::string> words = {program_};
    words.insert(words.end(), arguments.begin(), arguments.end());
    fixtures::RunOptions options;
    options.input = input;
    options.readerGone = readerGone;
    // A program that waits for input it will never get must fail the test, not hang it.
    options.timeoutSeconds = 60;
    const fixtures::ProgramOutput output = fixtures::RunProgram(words, options);
    if (output.timedOut) ADD_FAILURE() << "the program did not end";
    if (output.status < 0 && !output.timedOut) ADD_FAILURE() << output.err;
    return ProgramRun{output.status, output.out, output.err};
  }

 private:
  fixtures::DataFolder folder_;
  std::string program_;
};

// The message boxes in the console's output: a line marked with the icon starts one, lines
// indented under its text continue it, and a Yes/No prompt after it gives its buttons.
std::vector<Message> MessagesIn(const std::string& out) {
  const std::vector<std::pair<std::string, int>> markers = {
      {"[Message] ", 0},      {"[Critical] ", 16},    {"[Question] ", 32},
      {"[Exclamation] ", 48}, {"[Information] ", 64},
  };
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  std::vector<Message> messages;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const auto& [marker, icon] : markers) {
      if (lines[i].rfind(marker, 0) != 0) continue;
      Message message{lines[i].substr(marker.size()), icon};
      const std::string indent(marker.size(), ' ');
      while (i + 1 < lines.size() && lines[i + 1].rfind(indent, 0) == 0) {
        message.text += "\r\n" + lines[++i].substr(indent.size());
      }
      if (i + 1 < lines.size() && lines[i + 1].rfind("  Yes or No? [y/n] ", 0) == 0) {
        message.code += app::vbYesNo;
      }
      messages.push_back(message);
    }
  }
  return messages;
}

// Every table of a database with all its rows, in the order stored.
std::vector<std::pair<std::string, std::vector<std::vector<data::Value>>>> Contents(
    data::Connection& connection) {
  std::vector<std::string> tables = connection.ListTables();
  std::sort(tables.begin(), tables.end());
  std::vector<std::pair<std::string, std::vector<std::vector<data::Value>>>> contents;
  for (const std::string& table : tables) {
    contents.emplace_back(table, fixtures::Query(connection, "Select * from [" + table + "]"));
  }
  return contents;
}

TEST(ConsoleProgram, TransferMastersWithYesMatchesTheWindowsRun) {
  Installation installation;
  installation.AddFilledCompany("ABC", "Abacus Traders", 5);
  installation.AddFilledCompany("NTR", "North Traders", 11);
  // The same company run through the operation as the window runs it.
  Installation twin;
  twin.AddFilledCompany("NTR", "North Traders", 11);
  fixtures::ScriptedWindow window;
  window.AnswerYesToAll();
  app::ProgramState state = twin.folder().State("NTR", "North Traders");
  yearchange::TransferMasters(state, window);
  ASSERT_EQ(window.Messages(), kTransferMastersMessages);

  const ProgramRun run =
      installation.Run({"--console", "--company", "NTR", "--run", "transfer-masters", "--yes"});

  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(MessagesIn(run.out), window.Messages());
  // Read in a file: no carriage returns or escape sequences, every status text on a line of its
  // own, in the order the window's status bar showed them.
  EXPECT_EQ(run.out.find_first_of("\r\x1b"), std::string::npos);
  std::vector<std::string> statusLines;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[Status] ", 0) == 0) statusLines.push_back(line.substr(9));
  }
  std::vector<std::string> windowStatus;
  for (const std::string& text : window.StatusTexts(2)) {
    if (!text.empty()) windowStatus.push_back(text);
  }
  EXPECT_EQ(statusLines, windowStatus);
  EXPECT_NE(run.out.find("Company Name : North Traders(NTR)\n"), std::string::npos) << run.out;

  ASSERT_TRUE(fs::exists(installation.NewYearPath("NTR")));
  EXPECT_FALSE(fs::exists(installation.NewYearPath("ABC")));  // only the company asked for
  {
    auto console = installation.folder().Open("NTR", 2020, 2021);
    auto windowRun = twin.folder().Open("NTR", 2020, 2021);
    EXPECT_EQ(Contents(*console), Contents(*windowRun));
  }

  // Again: the new year exists, and the run says so and fails.
  const std::string newYearBytes = fixtures::ReadFileBytes(installation.NewYearPath("NTR"));
  const ProgramRun again =
      installation.Run({"--console", "--company", "NTR", "--run", "transfer-masters", "--yes"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(
      MessagesIn(again.out),
      (std::vector<Message>{kConfirm,
                            kTransferMastersMessages[1],
                            {"Database for the year 2020_2021 has already been created...", 0}}));
  EXPECT_EQ(fixtures::ReadFileBytes(installation.NewYearPath("NTR")), newYearBytes);
}

// A user's own Jet company file: the console opens its new year as the window does, and the
// file it writes passes jetcheck and mdb-export (checked when the data folder goes).
TEST(ConsoleProgram, TransferMastersOnAUsersJetFile) {
  Installation installation;
  installation.folder().AddCompany("VRD", "Vorda Retail");
  const std::string oldPath = installation.folder().AddJetDatabase(
      "VRD", 2019, 2020, "company-pw.mdb", fixtures::kJetCompanyPassword);
  app::Write_INI_Value(app::JoinPath(installation.folder().programFolder(), "Telvar.ini"), "Login",
                       "DatabasePassword", fixtures::kJetCompanyPassword);
  const std::string before = fixtures::ReadFileBytes(oldPath);

  const ProgramRun run =
      installation.Run({"--console", "--company", "VRD", "--run", "transfer-masters", "--yes"});

  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(MessagesIn(run.out), kTransferMastersMessages);
  EXPECT_EQ(fixtures::ReadFileBytes(oldPath), before);
  EXPECT_TRUE(std::filesystem::exists(installation.NewYearPath("VRD")));
}

// Output piped into a program that has already ended: the writes fail, and the year change
// still runs to its end instead of stopping half-way through the roll of the tables.
TEST(ConsoleProgram, AReaderThatHasGoneDoesNotStopTheRun) {
  Installation installation;
  installation.AddFilledCompany("NTR", "North Traders", 11);

  const ProgramRun run =
      installation.Run({"--console", "--run", "transfer-masters", "--yes"}, "", true);

  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(fs::exists(installation.NewYearPath("NTR")));
  auto connection = installation.folder().Open("NTR", 2020, 2021);
  std::vector<std::string> tables = connection->ListTables();
  EXPECT_NE(std::find(tables.begin(), tables.end(), "ACC_MASTER_2020_2021"), tables.end());
  EXPECT_EQ(std::find(tables.begin(), tables.end(), "ACC_MASTER_2019_2020"), tables.end());
  EXPECT_EQ(fixtures::Scalar(*connection, "Select Count(*) from ACC_BALANCE_2020_2021").integer(),
            12 * fixtures::Scalar(*connection,
                                  "Select Count(*) from ACC_MASTER_2020_2021 where AM_GrpFlag='L'")
                     .integer());
}

// verify, which changes nothing, is offered by the release as well: it prints the summary and
// the report's path and ends with 0 when every applicable check passes, 1 when one fails.
TEST(ConsoleProgram, VerifyEndsWith0WhenTheNewYearPassesAnd1WhenACheckFails) {
  Installation installation;
  installation.AddFilledCompany("NTR", "North Traders", 11);
  ASSERT_EQ(
      installation.Run({"--console", "--company", "NTR", "--run", "transfer-masters", "--yes"})
          .status,
      0);
  const std::string report =
      app::JoinPath(installation.folder().programFolder(), "YearChange-NTR-2020_2021.html");

  ProgramRun run = installation.Run({"--console", "--company", "NTR", "--run", "verify"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::vector<Message> messages = MessagesIn(run.out);
  ASSERT_EQ(messages.size(), 1u) << run.out;
  EXPECT_EQ(messages[0].code, app::vbInformation);
  EXPECT_EQ(
      messages[0].text.rfind("Verify NTR 2019-20 to 2020-21: every applicable check passed.", 0),
      0u)
      << messages[0].text;
  EXPECT_NE(messages[0].text.find("Balances carried : not applicable"), std::string::npos);
  EXPECT_NE(messages[0].text.find("Report : " + report), std::string::npos);
  EXPECT_TRUE(fs::exists(report));

  installation.folder()
      .Open("NTR", 2020, 2021)
      ->Execute("Delete from ACC_BALANCE_2020_2021 where AB_Period='202103'");
  run = installation.Run({"--console", "--company", "NTR", "--run", "verify"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  messages = MessagesIn(run.out);
  ASSERT_EQ(messages.size(), 1u) << run.out;
  EXPECT_EQ(messages[0].code, app::vbCritical);
  EXPECT_NE(messages[0].text.find("Monthly rows : fail"), std::string::npos) << messages[0].text;
}

TEST(ConsoleProgram, AnswersFromStandardInputReachTheirQuestions) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    bool newYear;
    std::vector<Message> messages;
    std::string shown;  // a text the output must hold
  };
  const std::vector<Message> exitQuestion = {{"Are you sure you want to exit ?", 36}};
  std::vector<Message> sessionMessages = kTransferMastersMessages;
  sessionMessages.insert(sessionMessages.end(), 2, exitQuestion[0]);
  const std::vector<Case> cases = {
      {"No at the confirmation: nothing done",
       {"--run", "transfer-masters"},
       "n\n",
       3,
       false,
       {kConfirm},
       "stopped at a No answer"},
      {"no answer at all: taken as No",
       {"--run", "transfer-masters"},
       "",
       3,
       false,
       {kConfirm},
       "taken as No"},
      {"an answer that is neither: asked again",
       {"--run", "transfer-masters"},
       "perhaps\nYES\n",
       0,
       true,
       kTransferMastersMessages,
       "Please answer y or n."},
      {"a session: the command, its answer, then exit with No and with Yes",
       {},
       "transfer-masters\ny\nexit\nn\nexit\ny\n",
       0,
       true,
       sessionMessages,
       "year-change> transfer-masters\n"},
      {"a session that ends with an unknown command",
       {},
       "transfer-masterz\n",
       2,
       false,
       {},
       "Commands :"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Installation installation;
    installation.AddFilledCompany("NTR", "North Traders", 11);
    std::vector<std::string> arguments = {"--console"};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());

    const ProgramRun run = installation.Run(arguments, test.input);

    EXPECT_EQ(run.status, test.status) << run.out << run.err;
    EXPECT_EQ(fs::exists(installation.NewYearPath("NTR")), test.newYear);
    EXPECT_EQ(MessagesIn(run.out), test.messages) << run.out;
    EXPECT_NE(run.out.find(test.shown), std::string::npos) << run.out;
  }
}

TEST(ConsoleProgram, BadUsageEndsWithStatus2AndTouchesNothing) {
  Installation installation;
  installation.AddFilledCompany("NTR", "North Traders", 11);
  // A listed entry whose code names no company folder: choosing it would leave another company
  // in use.
  installation.folder().AddCompany("GHO", "Ghost");
  {
    std::vector<std::string> fields(17);
    fields[0] = "Ghost";
    fields[1] = "ZZZ";
    demo::WriteCompanyInfoFile(installation.folder().dataFolder() + "GHO/GHO.zco", fields);
  }
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // what standard error must say
  };
  std::vector<Case> cases = {
      {{"--console", "--company", "QQQ", "--run", "transfer-masters", "--yes"},
       "no listed company has the code \"QQQ\". Listed companies: Ghost(ZZZ), North "
       "Traders(NTR)."},
      {{"--console", "--company", "ntr", "--run", "transfer-masters", "--yes"},
       "no listed company has the code \"ntr\""},
      {{"--console", "--company", "ZZZ", "--run", "transfer-masters", "--yes"}, "cannot be chosen"},
      {{"--console", "--frobnicate"}, "unknown option \"--frobnicate\"\nusage: year-change"},
      {{"transfer-masters"}, "unknown option \"transfer-masters\"\nusage: year-change"},
      {{"--company", "NTR", "--run", "transfer-masters"}, "add --console"},
      {{"--console", "--company", "NTR", "--company", "NTR"}, "--company may be given once"},
      {{"--console", "--run"}, "--run needs a value"},
      {{"--console", "--run", "transfer-everything", "--yes"}, "unknown command"},
      {{"--console", "--run", "transfer-masters extra", "--yes"}, "takes no argument"},
      {{"--console", "--run", "choose-company 3", "--run", "transfer-masters", "--yes"},
       "The company list has the entries 1 to 2."},
  };
  if (!kAllCommands) {
    cases.push_back({{"--console", "--run", "transfer-balances", "--yes"},
                     "transfer-balances is not offered by this build"});
  }
  for (const Case& test : cases) {
    std::string command;
    for (const std::string& argument : test.arguments)
      command += argument + " ";
    SCOPED_TRACE(command);

    const ProgramRun run = installation.Run(test.arguments, "y\ny\n");

    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(test.error), std::string::npos) << run.err;
    EXPECT_EQ(MessagesIn(run.out), std::vector<Message>{}) << run.out;
    EXPECT_FALSE(fs::exists(installation.NewYearPath("NTR")));
  }

  const ProgramRun help = installation.Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const std::string option : {"--console", "--company CODE", "--run COMMAND", "--yes",
                                   "transfer-masters", "verify", "Exit status"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
