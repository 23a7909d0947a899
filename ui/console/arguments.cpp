#include "ui/console/arguments.h"

namespace console {

namespace {

// "--name=value" gives value; "--name" takes the next argument.
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
               std::string& value, std::string& error) {
  const std::string& argument = arguments[i];
  if (argument.size() > name.size() && argument.compare(0, name.size() + 1, name + "=") == 0) {
    value = argument.substr(name.size() + 1);
  } else if (i + 1 < arguments.size()) {
    value = arguments[++i];
  } else {
    error = name + " needs a value";
    return false;
  }
  if (value.empty()) {
    error = name + " needs a value";
    return false;
  }
  return true;
}

bool IsOption(const std::string& argument, const std::string& name) {
  return argument == name || argument.rfind(name + "=", 0) == 0;
}

}  // namespace

std::variant<Arguments, std::string> ParseArguments(const std::vector<std::string>& arguments) {
  Arguments parsed;
  std::string error;
  std::string firstConsoleOption;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--console") {
      parsed.console = true;
    } else if (argument == "--help" || argument == "-h") {
      parsed.help = true;
    } else if (argument == "--yes" || argument == "-y") {
      parsed.answerYes = true;
      if (firstConsoleOption.empty()) firstConsoleOption = argument;
    } else if (IsOption(argument, "--company")) {
      std::string code;
      if (!TakeValue(arguments, i, "--company", code, error)) return error;
      if (parsed.company) return std::string("--company may be given once");
      parsed.company = code;
      if (firstConsoleOption.empty()) firstConsoleOption = "--company";
    } else if (IsOption(argument, "--run")) {
      std::string command;
      if (!TakeValue(arguments, i, "--run", command, error)) return error;
      parsed.run.push_back(command);
      if (firstConsoleOption.empty()) firstConsoleOption = "--run";
    } else {
      return "unknown option \"" + argument + "\"";
    }
  }
  if (!parsed.help && !parsed.console) {
    if (!firstConsoleOption.empty()) {
      return firstConsoleOption + " is an option of the console front-end: add --console";
    }
    return std::string("no option given");
  }
  return parsed;
}

std::string UsageLine() {
  return "usage: year-change [--console [--company CODE] [--run COMMAND]... [--yes]] [--help]";
}

}  // namespace console
