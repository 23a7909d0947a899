// Helpers of the console tests: a program folder whose settings file points to a fixture data
// folder, and a terminal screen rebuilt from the bytes written to it.
#pragma once

#include <string>
#include <vector>

#include "app/ini.h"
#include "tests/fixtures/data_folder.h"

namespace console_test {

// Telvar.ini beside the program, as the accounting product writes it.
inline void WriteSettings(const fixtures::DataFolder& folder) {
  const std::string ini = app::JoinPath(folder.programFolder(), "Telvar.ini");
  app::Write_INI_Value(ini, "Login", "DatabasePath", folder.dataFolder());
  app::Write_INI_Value(ini, "Login", "DatabasePassword", fixtures::kPassword);
}

// The lines a terminal shows after receiving these bytes: a carriage return goes back to the
// start of the line, ESC [ K erases from there to the end of the line, a line feed starts the
// next line.
inline std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
      lines.back().resize(column);
      i += 2;
    } else {
      std::string& line = lines.back();
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace console_test
