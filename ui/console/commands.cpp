// The console's commands (see commands.h).
#include "ui/console/commands.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace console {

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;)
    words.push_back(word);
  return words;
}

// An entry number: decimal digits only.
bool ParseEntry(const std::string& text, int& entry) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), entry);
  return error == std::errc() && end == text.data() + text.size();
}

std::string MenuLine(const std::string& command, const std::string& description) {
  std::string line = "  " + command;
  line.resize(std::max<size_t>(line.size() + 2, 38), ' ');
  return line + description;
}

}  // namespace

CommandSet::CommandSet(std::vector<yearchange::Command> table, bool allCommands)
    : table_(std::move(table)),
      filtersOffered_(allCommands &&
                      yearchange::FindCommand(table_, yearchange::kTransferBalancesTicked)) {
  for (const yearchange::Command& command : table_) {
    if (!command.filterEvent && command.run && (allCommands || command.inRelease)) {
      operations_.push_back(&command);
    }
  }
}

std::variant<ConsoleCommand, std::string> CommandSet::Parse(const std::string& line) const {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return std::string("no command given");
  const std::string& name = words[0];
  ConsoleCommand command;

  for (const yearchange::Command* operation : operations_) {
    if (operation->name != name) continue;
    if (words.size() > 1) return name + " takes no argument";
    command.kind = ConsoleCommand::Kind::Operation;
    command.operation = operation;
    return command;
  }
  for (const yearchange::Command& operation : yearchange::ProgramCommands()) {
    if (!operation.filterEvent && operation.name == name) {
      return name + " is not offered by this build";
    }
  }

  const bool isFilter = name == "tick-transfer-balances" || name == "untick-transfer-balances" ||
                        name == "choose-group" || name == "choose-account";
  if (isFilter && !filtersOffered_) return name + " is not offered by this build";

  if (name == "tick-transfer-balances" || name == "untick-transfer-balances" || name == "help" ||
      name == "exit" || name == "close") {
    if (words.size() > 1) return name + " takes no argument";
    command.kind = name == "tick-transfer-balances"     ? ConsoleCommand::Kind::Tick
                   : name == "untick-transfer-balances" ? ConsoleCommand::Kind::Untick
                   : name == "help"                     ? ConsoleCommand::Kind::Help
                                                        : ConsoleCommand::Kind::Exit;
    return command;
  }
  if (name == "choose-company" || name == "choose-group" || name == "choose-account") {
    if (words.size() != 2 || !ParseEntry(words[1], command.entry)) {
      return name + " takes the number of an entry, as the list shows it";
    }
    command.kind = name == "choose-company" ? ConsoleCommand::Kind::ChooseCompany
                   : name == "choose-group" ? ConsoleCommand::Kind::ChooseGroup
                                            : ConsoleCommand::Kind::ChooseAccount;
    return command;
  }
  if (name == "show") {
    command.kind = ConsoleCommand::Kind::Show;
    if (words.size() > 2) return std::string("show takes at most one argument");
    if (words.size() == 2) command.what = words[1];
    const bool known =
        command.what.empty() || command.what == "companies" ||
        (filtersOffered_ && (command.what == "groups" || command.what == "accounts"));
    if (!known) return "show cannot show \"" + command.what + "\"";
    return command;
  }
  return "unknown command \"" + name + "\" (help lists the commands)";
}

std::vector<std::string> CommandSet::MenuLines() const {
  std::vector<std::string> lines;
  for (const yearchange::Command* operation : operations_) {
    lines.push_back(MenuLine(operation->name, operation->caption));
  }
  if (filtersOffered_) {
    lines.push_back(MenuLine("tick-transfer-balances", "tick Transfer Account Balances"));
    lines.push_back(MenuLine("untick-transfer-balances", "untick it"));
    lines.push_back(MenuLine("choose-group N", "choose entry N of the group list"));
    lines.push_back(MenuLine("choose-account N", "choose entry N of the account list"));
  }
  lines.push_back(MenuLine("choose-company N", "choose entry N of the company list"));
  lines.push_back(
      MenuLine(filtersOffered_ ? "show [companies|groups|accounts]" : "show [companies]",
               "show the company chosen, or a list"));
  lines.push_back(MenuLine("help", "list the commands"));
  lines.push_back(MenuLine("exit", "Close"));
  return lines;
}

}  // namespace console
