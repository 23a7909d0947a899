// jetcheck — the command-line face of the Jet 4 file verifier: checks one .mdb file and prints one
// line per problem (and note), then a summary.
#include <cstring>
#include <iostream>
#include <string>

#include "tools/jetcheck/jetcheck.h"

namespace {

constexpr int kSound = 0;
constexpr int kProblems = 1;
constexpr int kNotChecked = 2;

void Usage(std::ostream& out) {
  out << "usage: jetcheck [--password PASSWORD] [--quiet] FILE.mdb\n"
         "  Verifies a Jet 4 (Access 2000-2003) database file: every table, index, usage map,\n"
         "  long value and page. Prints one line per problem and note, then a summary.\n"
         "  --password PASSWORD  the database password, if the file has one\n"
         "  --quiet              print problems only\n"
         "exit status: 0 sound, 1 problems found, 2 bad usage or the file could not be checked\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string password;
  std::string path;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--password" && i + 1 < argc) {
      password = argv[++i];
    } else if (arg == "--quiet" || arg == "-q") {
      quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage(std::cout);
      return kSound;
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "jetcheck: unknown option " << arg << "\n";
      Usage(std::cerr);
      return kNotChecked;
    } else if (path.empty()) {
      path = arg;
    } else {
      std::cerr << "jetcheck: one file at a time\n";
      Usage(std::cerr);
      return kNotChecked;
    }
  }
  if (path.empty()) {
    Usage(std::cerr);
    return kNotChecked;
  }

  jetcheck::Report report = jetcheck::CheckFile(path, password);
  if (!report.checked) {
    std::cerr << report.Summary(path) << "\n";
    return kNotChecked;
  }
  for (const jetcheck::Finding& finding : report.problems)
    std::cout << jetcheck::FormatProblem(finding) << "\n";
  if (!quiet) {
    for (const jetcheck::Finding& finding : report.notes)
      std::cout << jetcheck::FormatNote(finding) << "\n";
    std::cout << report.Summary(path) << "\n";
  }
  return report.sound() ? kSound : kProblems;
}
