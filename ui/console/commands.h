// The commands the console offers, by name: the operations of this build (from the command table
// shared with the window), the group and account filters where the build offers them, the choice
// of a company, and the console's own show, help and exit.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "yearchange/commands.h"

namespace console {

struct ConsoleCommand {
  enum class Kind {
    Operation,      // a command of the table, offered by name
    Tick,           // tick "Transfer Account Balances" (click of chkTransferBal)
    Untick,         // untick it
    ChooseCompany,  // choose entry `entry` of cmbCompany
    ChooseGroup,    // of cmbGroup (selection event of cmbGroup)
    ChooseAccount,  // of cmbAccount
    Show,           // what: "", "companies", "groups" or "accounts"
    Help,
    Exit,  // the exit question
  };
  Kind kind = Kind::Help;
  const yearchange::Command* operation = nullptr;
  int entry = 0;
  std::string what;
};

class CommandSet {
 public:
  // allCommands: the testers' build, which offers every command of the table and the filters.
  CommandSet(std::vector<yearchange::Command> table, bool allCommands);

  const std::vector<yearchange::Command>& Table() const { return table_; }
  // Whether the check box and the group and account lists can be used.
  bool FiltersOffered() const { return filtersOffered_; }

  // The command a line names, or the text that says what is wrong with it.
  std::variant<ConsoleCommand, std::string> Parse(const std::string& line) const;

  // The commands of this build, one a line, for the menu and the help.
  std::vector<std::string> MenuLines() const;

 private:
  std::vector<yearchange::Command> table_;
  std::vector<const yearchange::Command*> operations_;
  bool filtersOffered_;
};

}  // namespace console
