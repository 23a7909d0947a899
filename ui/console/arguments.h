// The program's command line: without arguments the window opens; --console and its options run
// the console front-end.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace console {

struct Arguments {
  bool console = false;                // --console
  bool help = false;                   // --help, -h
  std::optional<std::string> company;  // --company CODE
  std::vector<std::string> run;        // --run COMMAND, in the order given
  bool answerYes = false;              // --yes, -y
};

// Parses the arguments after the program's name. Returns what is wrong instead when an option is
// unknown, lacks its value, is given twice where it may be given once, or belongs to the console
// while --console is missing.
std::variant<Arguments, std::string> ParseArguments(const std::vector<std::string>& arguments);

// The usage line.
std::string UsageLine();

}  // namespace console
