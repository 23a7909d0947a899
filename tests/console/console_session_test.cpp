// The console session in-process, with commands of the test's own in place of the operations:
// the filters reach an operation through the window port as the window's controls would, the
// build decides what is offered, and progress reads on a terminal and in a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/ini.h"
#include "platform/os.h"
#include "tests/console/console_test_support.h"
#include "tests/fixtures/command_table.h"
#include "tests/fixtures/data_folder.h"
#include "ui/console/outcome.h"
#include "ui/console/session.h"

namespace {

std::string ReadAll(std::FILE* file) {
  std::fflush(file);
  const long end = std::ftell(file);
  std::string bytes(static_cast<size_t>(end), '\0');
  std::rewind(file);
  const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
  bytes.resize(read);
  std::fseek(file, 0, SEEK_END);
  return bytes;
}

struct ConsoleRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the console over temporary files: input as given, output as a terminal of `width`
// columns or as a file.
class ConsoleFiles {
 public:
  ConsoleFiles(const std::string& input, bool outIsTerminal, int width = 80)
      : in_(std::tmpfile()), out_(std::tmpfile()), err_(std::tmpfile()) {
    std::fputs(input.c_str(), in_);
    std::rewind(in_);
    streams_ = {in_, out_, err_, false, outIsTerminal, width};
  }
  ~ConsoleFiles() {
    std::fclose(in_);
    std::fclose(out_);
    std::fclose(err_);
  }
  ConsoleFiles(const ConsoleFiles&) = delete;
  ConsoleFiles& operator=(const ConsoleFiles&) = delete;

  std::FILE* out() const { return out_; }

  ConsoleRun Run(const std::vector<std::string>& arguments, const console::CommandSet& commands,
                 const std::string& programFolder) {
    ConsoleRun run;
    run.status = console::ConsoleMain(arguments, commands, programFolder, streams_);
    run.out = ReadAll(out_);
    run.err = ReadAll(err_);
    return run;
  }

 private:
  std::FILE* in_;
  std::FILE* out_;
  std::FILE* err_;
  console::Streams streams_;
};

class ConsoleSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddCompany("ABC", "Company ABC");
    console_test::WriteSettings(folder_);
  }
  fixtures::DataFolder folder_;
};

// What an operation reads of the filters when it runs.
struct FilterReads {
  bool ticked;
  int groupEntries;
  std::optional<int32_t> group;
  std::optional<int32_t> account;
  bool operator==(const FilterReads&) const = default;
};

// The check box and the group list behave as the filters of the balance transfers do: a tick
// fills the groups and chooses "----- All -----", whose selection fills all accounts and disables
// the account list; a group fills its accounts and enables it. Transfer Balances notes what it
// reads.
std::vector<yearchange::Command> FilterHandlers(std::vector<FilterReads>& reads) {
  const auto add = [](app::DropDownList& list, const std::string& text, int32_t item) {
    list.AddItem(text);
    list.SetItemData(list.ListCount() - 1, item);
  };
  const fixtures::CommandBody tick = [add](const yearchange::CommandContext& context) {
    context.cmbGroup.Clear();
    if (!context.window.TransferBalancesTicked()) return;
    add(context.cmbGroup, "----- All -----", 0);
    add(context.cmbGroup, "Assets", 5);
    add(context.cmbGroup, "Liabilities", 3);
    context.cmbGroup.SetText("----- All -----");
  };
  const fixtures::CommandBody chooseGroup = [add](const yearchange::CommandContext& context) {
    const int32_t group = context.window.SelectedGroupItem().value_or(-1);
    context.cmbAccount.Clear();
    add(context.cmbAccount, "----- All -----", 0);
    if (group == 0 || group == 5) add(context.cmbAccount, "Debtor", 21);
    if (group == 0 || group == 3) add(context.cmbAccount, "Bank Loan", 31);
    context.cmbAccount.SetText("----- All -----");
    context.cmbAccount.SetEnabled(group != 0);
  };
  const fixtures::CommandBody transferBalances =
      [&reads](const yearchange::CommandContext& context) {
        reads.push_back({context.window.TransferBalancesTicked(), context.window.GroupEntryCount(),
                         context.window.SelectedGroupItem(), context.window.SelectedAccountItem()});
        context.window.MsgBox("Balances Successfully Transferred...", app::vbOKOnly);
      };
  const fixtures::CommandBody transferMasters = [](const yearchange::CommandContext& context) {
    context.window.MsgBox("Accounts Successfully Transferred...", app::vbOKOnly);
  };
  return fixtures::CommandTable({{yearchange::kTransferBalancesTicked, tick},
                                 {yearchange::kGroupChosen, chooseGroup},
                                 {"transfer-balances", transferBalances},
                                 {"transfer-masters", transferMasters}});
}

TEST_F(ConsoleSessionTest, FiltersReachTheOperationThroughTheWindowPort) {
  std::vector<FilterReads> reads;
  const console::CommandSet commands(FilterHandlers(reads), /*allCommands=*/true);
  ConsoleFiles files(
      "transfer-balances\n"
      "tick-transfer-balances\n"
      "choose-account 1\n"  // refused: the account list is disabled under "----- All -----"
      "choose-group 1\n"    // Assets
      "choose-account 1\n"  // Debtor
      "transfer-balances\n"
      "choose-group 3\n"  // no such entry
      "untick-transfer-balances\n"
      "transfer-balances\n"
      "exit\n"
      "n\n"
      "exit\n"
      "y\n"
      "transfer-balances\n",  // never read: the session has ended
      false);

  const ConsoleRun run = files.Run({"--console"}, commands, folder_.programFolder());

  EXPECT_EQ(reads, (std::vector<FilterReads>{{false, 0, std::nullopt, std::nullopt},
                                             {true, 3, 5, 21},
                                             {false, 0, std::nullopt, 21}}));
  EXPECT_EQ(run.status, console::kExitSucceeded);  // the last command run succeeded
  EXPECT_NE(run.err.find("account list is disabled"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("entries 0 to 2"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Group Name : Assets   (3 entries)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Account Name : Debtor   (2 entries)"), std::string::npos) << run.out;
  const auto exitQuestions = [&] {
    size_t count = 0;
    for (size_t at = 0;
         (at = run.out.find("[Question] Are you sure you want to exit ?", at)) != std::string::npos;
         ++at) {
      ++count;
    }
    return count;
  }();
  EXPECT_EQ(exitQuestions, 2u);
}

TEST_F(ConsoleSessionTest, TheReleaseOffersTransferMastersOnly) {
  std::vector<FilterReads> reads;
  const console::CommandSet commands(FilterHandlers(reads), /*allCommands=*/false);
  for (const std::string line :
       {"tick-transfer-balances", "transfer-balances", "choose-group 0", "create-database"}) {
    SCOPED_TRACE(line);
    ConsoleFiles files("", false);
    const ConsoleRun run =
        files.Run({"--console", "--run", line}, commands, folder_.programFolder());
    EXPECT_EQ(run.status, console::kExitUsage);
    EXPECT_NE(run.err.find("is not offered by this build"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");  // refused before start-up
  }
  ConsoleFiles files("", false);
  const ConsoleRun run = files.Run({"--console"}, commands, folder_.programFolder());
  EXPECT_NE(run.out.find("transfer-masters"), std::string::npos);
  EXPECT_EQ(run.out.find("transfer-balances"), std::string::npos);
  EXPECT_EQ(run.out.find("Group Name"), std::string::npos);
  EXPECT_TRUE(reads.empty());
}

// Status panel 2 and the hourglass while an operation works: on a terminal each text overwrites
// the one before, a spinner turns, and a message leaves the last text standing above it; in a
// file every text is a line of its own and no control character appears.
TEST_F(ConsoleSessionTest, ProgressOnATerminalAndInAFile) {
  struct Case {
    std::string name;
    bool terminal;
    int width;
    std::vector<std::string> linesAfterWork;  // the end of the output, from the last progress
    std::string whileWorking;                 // the last line shown while the work goes on
  };
  const std::vector<Case> cases = {
      {"terminal",
       true,
       80,
       {"[Status] Copying : ACC_MASTER_2019_2020", "[Information] Database successfully created...",
        "              Press OK to continue", "[Message] Accounts Successfully Transferred...",
        "Result : Transfer Masters succeeded."},
       "? [Status] Copying : ACC_MASTER_2019_2020"},
      {"narrow terminal: the line is cut, never wrapped",
       true,
       20,
       {"[Status] Copying : ", "[Information] Database successfully created...",
        "              Press OK to continue", "[Message] Accounts Successfully Transferred...",
        "Result : Transfer Masters succeeded."},
       "? [Status] Copying "},
      {"file",
       false,
       80,
       {"[Status] Copying Tables....", "[Status] Copying : ACC_MASTER_2019_2020",
        "[Information] Database successfully created...", "              Press OK to continue",
        "[Message] Accounts Successfully Transferred...", "Result : Transfer Masters succeeded."},
       "[Status] Copying : ACC_MASTER_2019_2020"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ConsoleFiles files("", test.terminal, test.width);
    std::string whileWorking;
    const fixtures::CommandBody transferMasters = [&](const yearchange::CommandContext& context) {
      context.window.SetStatusPanel(2, "Copying Tables....");
      context.window.SetMousePointer(app::MousePointer::Hourglass);
      context.window.SetStatusPanel(2, "Copying : ACC_MASTER_2019_2020");
      whileWorking = console_test::Screen(ReadAll(files.out())).back();
      context.window.MsgBox("Database successfully created...\r\nPress OK to continue",
                            app::vbInformation);
      context.window.SetStatusPanel(2, "");
      context.window.SetMousePointer(app::MousePointer::Default);
      context.window.MsgBox("Accounts Successfully Transferred...", app::vbOKOnly);
    };
    const console::CommandSet commands(
        fixtures::CommandTable({{"transfer-masters", transferMasters}}), false);

    const ConsoleRun run =
        files.Run({"--console", "--run", "transfer-masters"}, commands, folder_.programFolder());

    EXPECT_EQ(run.status, console::kExitSucceeded);
    const std::vector<std::string> screen = console_test::Screen(run.out);
    ASSERT_GE(screen.size(), test.linesAfterWork.size());
    EXPECT_EQ(std::vector<std::string>(screen.end() - test.linesAfterWork.size(), screen.end()),
              test.linesAfterWork);
    if (test.terminal) {
      // The first text was overwritten; the spinner shows while the hourglass is on.
      EXPECT_EQ(std::count(screen.begin(), screen.end(), "[Status] Copying Tables...."), 0);
      ASSERT_FALSE(whileWorking.empty());
      EXPECT_NE(std::string("|/-\\").find(whileWorking[0]), std::string::npos) << whileWorking;
      EXPECT_EQ(whileWorking.substr(1), test.whileWorking.substr(1));
      EXPECT_LT(whileWorking.size(), static_cast<size_t>(test.width));
    } else {
      EXPECT_EQ(run.out.find_first_of("\r\x1b"), std::string::npos);
      EXPECT_EQ(whileWorking, test.whileWorking);
    }
  }
}

// The bytes a terminal receives, less the console's own sequence that erases the progress line.
std::string WithoutEraseSequences(std::string bytes) {
  for (size_t at; (at = bytes.find("\r\x1b[K")) != std::string::npos;)
    bytes.erase(at, 4);
  return bytes;
}

// A company information file of these fields, in the product's 8-bit text.
void WriteInformationFile(const std::string& path, const std::vector<std::string>& fields) {
  std::string bytes;
  for (const std::string& field : fields) {
    bytes.push_back(static_cast<char>(field.size() & 0xFF));
    bytes.push_back(static_cast<char>(field.size() >> 8));
    bytes += field;
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Names and texts from files reach the terminal with their control characters shown as U+FFFD:
// a crafted company name, data folder or database text cannot clear the screen, retitle the
// window or forge lines of output.
TEST(ConsoleOutput, ControlCharactersFromFilesAreNotPassedToTheTerminal) {
  const std::string f = "\xEF\xBF\xBD";  // U+FFFD
  // A name that would clear the screen, retitle the window and forge a line of output.
  const std::string name = "Evil\x1b[2J\x1b]0;owned\x07\r\nResult : forged";
  const std::string nameShown = "Evil" + f + "[2J" + f + "]0;owned" + f + f + f + "Result : forged";
  // A database text: ESC, BEL, the C1 control U+009B (a command start to some terminals), DEL,
  // and a byte that is no UTF-8.
  const std::string text =
      "\x1b[2J\x07\xC2\x9B"
      "31m\x7f\xFF";
  const std::string textShown = f + "[2J" + f + f + "31m" + f + f;
  fixtures::DataFolder folder;
  // A folder name holds control characters only where the file system allows them (not Windows).
  const bool controlsInNames = platform::Separator() == '/';
  const std::string dataFolder =
      app::JoinPath(folder.root(), controlsInNames ? "data\x1b[8m" : "data") +
      platform::Separator();
  const std::string dataFolderShown =
      app::JoinPath(folder.root(), controlsInNames ? "data\xEF\xBF\xBD[8m" : "data") +
      platform::Separator();
  WriteInformationFile(dataFolder + "ABC/ABC.zco", {name, "ABC"});
  const std::string ini = app::JoinPath(folder.programFolder(), "Telvar.ini");
  app::Write_INI_Value(ini, "Login", "DatabasePath", dataFolder);

  const fixtures::CommandBody transferMasters = [&](const yearchange::CommandContext& context) {
    context.window.SetMousePointer(app::MousePointer::Hourglass);
    context.window.SetStatusPanel(2, "Copying : " + text);
    context.window.MsgBox("Account " + text + " not found", app::vbCritical);
    context.window.SetMousePointer(app::MousePointer::Default);
  };
  const console::CommandSet commands(
      fixtures::CommandTable({{"transfer-masters", transferMasters}}), false);
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "file");
    ConsoleFiles files("show\ntransfer-masters\n", terminal, 200);

    const ConsoleRun run = files.Run({"--console"}, commands, folder.programFolder());

    for (const std::string& output : {WithoutEraseSequences(run.out), run.err}) {
      const auto control = std::find_if(output.begin(), output.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c != '\n' && (byte < 0x20 || byte == 0x7F);
      });
      EXPECT_EQ(control, output.end())
          << "control character at " << (control - output.begin()) << " in:\n"
          << output;
    }
    const std::string out = WithoutEraseSequences(run.out);
    EXPECT_NE(out.find("DB Path : " + dataFolderShown + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n* 1  " + nameShown + "(ABC)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Company Name : " + nameShown + "(ABC)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Critical] Account " + textShown + " not found\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[Status] Copying : " + textShown), std::string::npos) << out;
  }
}

// A crafted or unreadable company folder is left out, and the console says which and why, whole
// even on a narrow terminal; the other companies are listed and the first is chosen.
TEST(ConsoleOutput, SkippedCompanyFoldersAreNamedWithTheirReason) {
  fixtures::DataFolder folder;
  console_test::WriteSettings(folder);
  WriteInformationFile(folder.dataFolder() + "AAA/AAA.zco", {"Escaper", "../EVL"});
  std::filesystem::create_directories(folder.dataFolder() + "BBB/BBB.zco");  // cannot be read
  folder.AddCompany("NTR", "North Traders");
  const console::CommandSet commands(fixtures::CommandTable({}), false);

  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "file");
    ConsoleFiles files("", terminal, 40);

    const ConsoleRun run = files.Run({"--console"}, commands, folder.programFolder());

    const std::vector<std::string> screen = console_test::Screen(run.out);
    const auto line = [&](const std::string& text) {
      return std::find(screen.begin(), screen.end(), text) != screen.end();
    };
    EXPECT_TRUE(
        line("[Status] Company folders not listed: AAA (its company code is a path, not "
             "a name); BBB (its company information file cannot be read)"))
        << run.out;
    EXPECT_TRUE(line("Company Name : North Traders(NTR)")) << run.out;
    EXPECT_TRUE(line("Company code : NTR")) << run.out;
    EXPECT_EQ(run.out.find("Escaper"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("[Message]"), std::string::npos) << run.out;
  }
}

// Without a data folder the user learns which settings file was read and what it lacked, before
// the message that the folder does not exist.
TEST(ConsoleOutput, AMissingDataFolderNamesTheSettingsFileRead) {
  struct Case {
    const char* name;
    std::string settings;  // nullopt-like: empty means no Telvar.ini at all
    std::string note;
  };
  const std::vector<Case> cases = {
      {"no settings file", "",
       " (not found: the data folder is DatabasePath in its section Login)"},
      {"no DatabasePath", "[Login]\r\nDatabasePassword=x\r\n",
       " (section Login has no DatabasePath)"},
      {"UseOpenPath L without LastDatabasePath",
       "[Login]\r\nDatabasePath=/srv/\r\nUseOpenPath=L\r\n",
       " (section Login has no LastDatabasePath, and UseOpenPath is L)"},
      {"a folder that is not there", "[Login]\r\nDatabasePath=/nonexistent/yc-data/\r\n",
       " (the data folder is DatabasePath in section Login)"},
  };
  const console::CommandSet commands(fixtures::CommandTable({}), false);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fixtures::DataFolder folder;
    const std::string ini = app::JoinPath(folder.programFolder(), "Telvar.ini");
    if (!test.settings.empty()) std::ofstream(ini, std::ios::binary) << test.settings;
    ConsoleFiles files("", false);

    const ConsoleRun run = files.Run({"--console"}, commands, folder.programFolder());

    const std::string expected =
        "Settings file : " + ini + test.note + "\n[Message] Folder does not exists...!!!\n";
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
  }

  // A data folder that is there needs no such note.
  fixtures::DataFolder folder;
  console_test::WriteSettings(folder);
  ConsoleFiles files("", false);
  const ConsoleRun run = files.Run({"--console"}, commands, folder.programFolder());
  EXPECT_EQ(run.out.find("Settings file :"), std::string::npos) << run.out;
}

TEST(ConsoleOutput, HelpSaysWhereTheSettingsAndTheDataAreRead) {
  fixtures::DataFolder folder;
  const console::CommandSet commands(fixtures::CommandTable({}), false);
  ConsoleFiles files("", false);

  const ConsoleRun run = files.Run({"--help"}, commands, folder.programFolder());

  EXPECT_EQ(run.status, console::kExitSucceeded);
  for (const std::string& text :
       {app::JoinPath(folder.programFolder(), "Telvar.ini") + "\n", std::string("DatabasePath"),
        std::string("LastDatabasePath"), std::string("DatabasePassword"), std::string("CODE.zco"),
        std::string("CODE_2019_2020.mdb")}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.programFolder() + "/Telvar.ini"));
}

}  // namespace
