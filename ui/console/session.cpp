// The console session (see session.h).
#include "ui/console/session.h"

#include <exception>
#include <optional>

#include "app/errors.h"
#include "app/mdl_global.h"
#include "app/state.h"
#include "platform/os.h"
#include "ui/company_list.h"
#include "ui/console/arguments.h"
#include "ui/console/outcome.h"
#include "ui/event_guard.h"
#include "ui/main_window_core.h"

namespace console {

namespace {

std::string FullPath(const std::string& path) {
  return platform::AbsolutePath(path);
}

// True when `path` is there as `kind`; false also when that cannot be told.
bool IsThere(const std::string& path, std::optional<platform::FileKind> kind = std::nullopt) {
  platform::FileInfo info;
  if (platform::Env::Get().Stat(path, &info)) return false;
  return kind ? info.kind == *kind : info.kind != platform::FileKind::kMissing;
}

// A list as the console prints it: the entry's number, the text, the selected entry marked.
void PrintList(ConsoleWindow& window, const std::string& title, const app::ListBox& list,
               int firstNumber) {
  if (list.ListCount() == 0) {
    window.PrintLine(title + " : no entries");
    return;
  }
  window.PrintLine(title + " :");
  const size_t width = std::to_string(list.ListCount() - 1 + firstNumber).size();
  for (int index = 0; index < list.ListCount(); ++index) {
    const std::string number = std::to_string(index + firstNumber);
    window.PrintLine((index == list.ListIndex() ? "* " : "  ") +
                     std::string(width - number.size(), ' ') + number + "  " +
                     list.ItemText(index));
  }
}

// The settings file by its full path, and the key that gave the data folder or why it gave none:
// what a user whose data folder is not there needs to put it right.
std::string SettingsFileNote(const app::ProgramState& state, bool settingsFileFound) {
  const std::string file = FullPath(state.settingsFilePath);
  if (!settingsFileFound) {
    return "Settings file : " + file + " (not found: the data folder is DatabasePath in its " +
           "section Login)";
  }
  const bool last = state.dataFolderIsLastPath;
  const std::string key = last ? "LastDatabasePath" : "DatabasePath";
  if (state.DatabasePath.empty()) {
    return "Settings file : " + file + " (section Login has no " + key +
           (last ? ", and UseOpenPath is L)" : ")");
  }
  return "Settings file : " + file + " (the data folder is " + key + " in section Login" +
         (last ? ", as UseOpenPath is L)" : ")");
}

class Session {
 public:
  Session(const CommandSet& commands, app::ProgramState& state, ConsoleWindow& window)
      : commands_(commands), state_(state), window_(window) {
    window_.cmbCompany.SetSelectionHandler([this] {
      ui::cmbCompany_Click(
          state_, window_,
          ui::CompanyLists{window_.cmbCompany, window_.cmbYear, window_.cmbYearTo});
    });
    window_.cmbGroup.SetSelectionHandler([this] { RaiseCommand(yearchange::kGroupChosen); });
  }

  // The window's load step: heading, data folder, company list with its first entry chosen,
  // caption (printed first, as the title of what follows). When the data folder is not there,
  // the settings file that named it is shown first.
  void Load(bool settingsFileFound) {
    window_.PrintLine(ui::Caption_Text());
    window_.PrintLine(ui::Heading_Text());
    window_.PrintLine("DB Path : " + state_.DatabasePath);
    if (!IsThere(state_.DatabasePath, platform::FileKind::kFolder)) {
      window_.PrintLine(SettingsFileNote(state_, settingsFileFound));
    }
    window_.PrintStatusAsLines(true);  // the load reports skipped companies there
    ui::Load_Company_List(state_, window_, window_.cmbCompany);
    window_.PrintStatusAsLines(false);
  }

  // Chooses the listed company whose entry ends in "(" + code + ")" and whose information the
  // choice loads. The code only picks among the listed entries; it never names a folder itself.
  bool ChooseCompanyByCode(const std::string& code) {
    const std::string suffix = "(" + code + ")";
    bool listed = false;
    for (int index = 0; index < window_.cmbCompany.ListCount(); ++index) {
      const std::string entry = window_.cmbCompany.ItemText(index);
      if (entry.size() < suffix.size() ||
          entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      listed = true;
      window_.cmbCompany.Choose(index);
      if (CompanyInUseIsChosen() && state_.companyInfo.CompanyCode() == code) return true;
    }
    if (listed) {
      window_.PrintError("year-change: the company with the code \"" + code +
                         "\" is listed, but the folder of that code does not hold its company "
                         "information file, so it cannot be chosen.");
    } else {
      std::string codes;
      for (int index = 0; index < window_.cmbCompany.ListCount(); ++index) {
        codes += (codes.empty() ? "" : ", ") + window_.cmbCompany.ItemText(index);
      }
      window_.PrintError("year-change: no listed company has the code \"" + code + "\". " +
                         (codes.empty()
                              ? std::string("No company is listed in ") + state_.DatabasePath + "."
                              : "Listed companies: " + codes + "."));
    }
    return false;
  }

  void PrintCompanies() { PrintList(window_, "Companies", window_.cmbCompany, 1); }

  void PrintSelection() {
    if (window_.cmbCompany.ListIndex() < 0) {
      window_.PrintLine("Company Name : (none chosen)");
      return;
    }
    window_.PrintLine("Company Name : " + window_.cmbCompany.Text());
    window_.PrintLine("From Year : " + window_.cmbYear.Text() +
                      "   To : " + window_.cmbYearTo.Text());
    window_.PrintLine("Company code : " + window_.StatusPanel(1));
    if (!CompanyInUseIsChosen()) {
      window_.PrintLine(
          "The company information of this entry could not be loaded; the commands "
          "work on the company code \"" +
          state_.companyInfo.CompanyCode() + "\".");
    }
  }

  void PrintFilters() {
    if (!commands_.FiltersOffered()) return;
    window_.PrintLine(std::string("Transfer Account Balances : ") +
                      (window_.chkTransferBal ? "ticked" : "not ticked"));
    const auto describe = [](const app::ListBox& list) {
      if (list.ListCount() == 0) return std::string("(empty)");
      return (list.ListIndex() < 0 ? std::string("(none chosen)") : list.Text()) + "   (" +
             std::to_string(list.ListCount()) + " entries" + (list.Enabled() ? "" : ", disabled") +
             ")";
    };
    window_.PrintLine("Group Name : " + describe(window_.cmbGroup));
    window_.PrintLine("Account Name : " + describe(window_.cmbAccount));
  }

  void PrintMenu() {
    window_.PrintLine("Commands :");
    for (const std::string& line : commands_.MenuLines())
      window_.PrintLine(line);
  }

  // Runs one command. Returns its exit status, or nullopt for the commands that only show
  // something or ask to exit (exitRequested is set on Yes).
  std::optional<int> Execute(const ConsoleCommand& command, bool& exitRequested) {
    using Kind = ConsoleCommand::Kind;
    window_.TakeMessages();
    outcome_ = app::Outcome::Done;
    switch (command.kind) {
      case Kind::Operation: {
        RaiseCommand(command.operation->name);
        const int status = ExitStatus(outcome_);
        PrintResult(command.operation->caption, status);
        return status;
      }
      case Kind::Tick:
      case Kind::Untick: {
        const bool tick = command.kind == Kind::Tick;
        if (window_.chkTransferBal == tick) {
          window_.PrintLine(std::string("Transfer Account Balances is already ") +
                            (tick ? "ticked." : "not ticked."));
          return kExitSucceeded;
        }
        window_.chkTransferBal = tick;
        RaiseCommand(yearchange::kTransferBalancesTicked);
        return FilterResult();
      }
      case Kind::ChooseGroup:
      case Kind::ChooseAccount: {
        const bool group = command.kind == Kind::ChooseGroup;
        app::ListBox& list = group ? window_.cmbGroup : window_.cmbAccount;
        const std::string name = group ? "group" : "account";
        if (list.ListCount() == 0) {
          window_.PrintError("The " + name + " list is empty" +
                             (group ? ": tick-transfer-balances fills it." : "."));
          return kExitUsage;
        }
        if (!list.Enabled()) {
          window_.PrintError(
              "The account list is disabled while the group list shows "
              "----- All -----: choose a group first.");
          return kExitUsage;
        }
        if (command.entry >= list.ListCount()) {
          window_.PrintError("The " + name + " list has the entries 0 to " +
                             std::to_string(list.ListCount() - 1) + ".");
          return kExitUsage;
        }
        list.Choose(command.entry);  // cmbGroup raises its selection event, guarded as a command
        return FilterResult();
      }
      case Kind::ChooseCompany: {
        const int count = window_.cmbCompany.ListCount();
        if (command.entry < 1 || command.entry > count) {
          window_.PrintError(count == 0 ? std::string("No company is listed.")
                                        : "The company list has the entries 1 to " +
                                              std::to_string(count) + ".");
          return kExitUsage;
        }
        window_.cmbCompany.Choose(command.entry - 1);
        const int status = ExitStatus(CompanyChoiceOutcome(window_.TakeMessages()));
        PrintSelection();
        return status == kExitSucceeded && !CompanyInUseIsChosen() ? kExitFailed : status;
      }
      case Kind::Show:
        if (command.what == "companies") {
          PrintCompanies();
        } else if (command.what == "groups") {
          PrintList(window_, "Group list", window_.cmbGroup, 0);
        } else if (command.what == "accounts") {
          PrintList(window_, "Account list", window_.cmbAccount, 0);
        } else {
          window_.PrintLine("DB Path : " + state_.DatabasePath);
          PrintSelection();
          PrintFilters();
        }
        return std::nullopt;
      case Kind::Help:
        PrintMenu();
        return std::nullopt;
      case Kind::Exit:
        exitRequested = ui::Confirm_Exit(window_);
        return std::nullopt;
    }
    return std::nullopt;
  }

 private:
  // As the window raises an event: the command under the guard that reports what escapes it.
  // A command may raise another (a tick fills the group list, whose choice fills the accounts):
  // the console command ends with the worst of their outcomes.
  void RaiseCommand(std::string_view name) {
    const yearchange::Command* command = yearchange::FindCommand(commands_.Table(), name);
    if (!command || !command->run) return;
    const app::Outcome outcome = ui::Run_Guarded(window_, [&] {
      return command->run(
          yearchange::CommandContext{state_, window_, window_.cmbGroup, window_.cmbAccount});
    });
    outcome_ = app::Worse(outcome_, outcome);
    window_.EndProgressLine();
  }

  int FilterResult() {
    const int status = ExitStatus(outcome_);
    PrintFilters();
    return status;
  }

  void PrintResult(const std::string& caption, int status) {
    switch (status) {
      case kExitSucceeded:
        window_.PrintLine("Result : " + caption + " succeeded.");
        break;
      case kExitDeclined:
        window_.PrintLine("Result : " + caption + " stopped at a No answer.");
        break;
      default:
        window_.PrintLine("Result : " + caption +
                          " did not succeed: it ended with an error report or a refusal.");
        break;
    }
  }

  // Whether the program state's company is the one the list shows: a choice whose entry names
  // no company folder leaves the previous company in use.
  bool CompanyInUseIsChosen() const {
    const app::CompanyInfo& info = state_.companyInfo;
    return window_.cmbCompany.ListIndex() >= 0 &&
           info.CompanyName() + "(" + info.CompanyCode() + ")" == window_.cmbCompany.Text();
  }

  const CommandSet& commands_;
  app::ProgramState& state_;
  ConsoleWindow& window_;
  app::Outcome outcome_ = app::Outcome::Done;  // of the console command running
};

void PrintUsageError(const Streams& streams, const std::string& error) {
  WriteText(
      streams, streams.err,
      "year-change: " + error + "\n" + UsageLine() + "\nyear-change --help lists the options.\n");
}

}  // namespace

std::string HelpText(const CommandSet& commands, const std::string& programFolder) {
  std::string text = UsageLine() + "\n\n";
  text +=
      "Without arguments Year Change opens its window. With --console it runs in the terminal:\n"
      "it shows the data folder and the companies, chooses the first company, and offers the\n"
      "commands of the window, read one a line, or given with --run.\n"
      "\n"
      "Options:\n"
      "  --console        run in the terminal instead of the window\n"
      "  --company CODE   choose the listed company with this code (the one in parentheses)\n"
      "  --run COMMAND    run COMMAND, then end; may be given more than once: the commands run\n"
      "                   in order, and the first that does not succeed ends the run\n"
      "  --yes, -y        answer Yes to every question, and do not wait at OK messages\n"
      "  --help, -h       show this help\n"
      "\n"
      "Without --yes, answers come from standard input, one a line (y or n). OK messages wait\n"
      "for Enter only when standard input is a terminal. A question still open at the end of\n"
      "the input is answered No.\n"
      "\n"
      "Settings and data:\n"
      "  Both front-ends read Telvar.ini in the folder of the program, here\n"
      "    " +
      FullPath(app::SettingsFilePath(programFolder)) +
      "\n"
      "  Its section Login gives the data folder, DatabasePath (LastDatabasePath when\n"
      "  UseOpenPath is L), which ends with a path separator, and the company database\n"
      "  password, DatabasePassword. Each company is a folder of the data folder named by its\n"
      "  code, holding CODE.zco (the company's name and code) and the databases of its years,\n"
      "  CODE_2019_2020.mdb and the new CODE_2020_2021.mdb. A FinYear section is added to\n"
      "  Telvar.ini when it has none.\n"
      "\n"
      "Commands of this build:\n";
  for (const std::string& line : commands.MenuLines())
    text += line + "\n";
  text +=
      "\n"
      "Exit status (of the last command run):\n"
      "  0  success: the command showed its success message (Transfer Masters: \"Accounts\n"
      "     Successfully Transferred...\") and no error report or refusal; verify: every\n"
      "     check that applies passed\n"
      "  1  a command ended with its error report or a refusal message (for example \"Database\n"
      "     for the year 2020_2021 has already been created...\"), or start-up failed; verify:\n"
      "     a check failed (the report beside Difference.csv shows the rows that differ)\n"
      "  2  bad usage: an unknown option or command, a company code that no listed company\n"
      "     has, an entry number that is not in its list\n"
      "  3  a command stopped at a question answered No (for example \"Are you sure you want\n"
      "     to run this utility ?\") and did nothing further\n";
  return text;
}

int ConsoleMain(const std::vector<std::string>& arguments, const CommandSet& commands,
                const std::string& programFolder, Streams streams) {
  const std::variant<Arguments, std::string> parsed = ParseArguments(arguments);
  if (const std::string* error = std::get_if<std::string>(&parsed)) {
    PrintUsageError(streams, *error);
    return kExitUsage;
  }
  const Arguments& options = std::get<Arguments>(parsed);
  if (options.help) {
    WriteText(streams, streams.out, HelpText(commands, programFolder));
    return kExitSucceeded;
  }
  // Every command is checked before anything runs: a mistake in the last must not leave the
  // first ones done.
  std::vector<ConsoleCommand> run;
  for (const std::string& line : options.run) {
    const std::variant<ConsoleCommand, std::string> command = commands.Parse(line);
    if (const std::string* error = std::get_if<std::string>(&command)) {
      PrintUsageError(streams, "--run \"" + line + "\": " + *error);
      return kExitUsage;
    }
    const ConsoleCommand& checked = std::get<ConsoleCommand>(command);
    if (checked.kind == ConsoleCommand::Kind::Exit || checked.kind == ConsoleCommand::Kind::Help) {
      PrintUsageError(streams, "--run \"" + line + "\": not a command to run");
      return kExitUsage;
    }
    run.push_back(checked);
  }

  // A reader that goes away (output piped into head) or a remote terminal that hangs up must not
  // end the program in the middle of an operation and leave a half-made new year behind: writes
  // then fail quietly, a question finds the end of its input and is answered No, and the
  // operation runs to its end.
  platform::terminal::IgnoreHangups();

  ConsoleWindow window(streams, options.answerYes);
  app::ProgramState state;
  // Start-up creates a missing settings file (with its FinYear section): see whether it was
  // there before.
  const bool settingsFileFound = IsThere(app::SettingsFilePath(programFolder));
  try {
    app::Main(state, programFolder);
  } catch (...) {
    const app::RuntimeError error = app::CurrentErrorAsRuntimeError(std::current_exception());
    window.PrintError("year-change: start-up failed: " +
                      app::ErrorReportText("Error No : ", error));
    return kExitFailed;
  }

  Session session(commands, state, window);
  session.Load(settingsFileFound);
  if (options.company && !session.ChooseCompanyByCode(*options.company)) return kExitUsage;
  session.PrintCompanies();
  session.PrintSelection();
  session.PrintFilters();

  bool exitRequested = false;
  int status = kExitSucceeded;
  if (!run.empty()) {
    for (const ConsoleCommand& command : run) {
      status = session.Execute(command, exitRequested).value_or(kExitSucceeded);
      if (status != kExitSucceeded) break;
    }
    return status;
  }

  session.PrintMenu();
  while (!exitRequested) {
    const std::optional<std::string> line = window.ReadLine("year-change> ");
    if (!line) break;  // the end of input closes the session, as closing the window does
    if (line->find_first_not_of(" \t") == std::string::npos) continue;
    const std::variant<ConsoleCommand, std::string> command = commands.Parse(*line);
    if (const std::string* error = std::get_if<std::string>(&command)) {
      window.PrintError(*error);
      status = kExitUsage;
      continue;
    }
    if (const std::optional<int> result =
            session.Execute(std::get<ConsoleCommand>(command), exitRequested)) {
      status = *result;
    }
  }
  return status;
}

}  // namespace console
