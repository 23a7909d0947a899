// yc-bench-masters: times Transfer Masters, answered Yes, on the demo companies and on a large
// company (5,000 ledger accounts, about 200,000 vouchers and 400,000 references), and sets it
// beside a plain copy of the old-year file.
//
//   yc-bench-masters [--work DIR] [--skip-large] [--company CODE] [--time-only] [--vs-cp N]
//                    [--jet FILE.mdb]
//
// DIR (default: a folder under the system's temporary folder) receives program/ and data/; the
// old-year databases are generated once and kept, the new-year files are removed before each run
// so that the command can be timed again. --company times that company only; --time-only leaves
// out the counts of rows before and after (for timing the whole process from outside). --vs-cp N
// runs Transfer Masters and "cp" of the same old-year file N times each, alternating, each in a
// process of its own, and prints every pair and the median ratio. --jet times a company whose
// old year is a copy of FILE.mdb (a Jet 4 file with the benchmark password, for example the
// unpacked large-company.mdb of the test files), as company JET.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/state.h"
#include "app/window_port.h"
#include "data/company_paths.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "tools/bench/bench_window.h"
#include "tools/builder/company_database.h"
#include "tools/demo/demo_data.h"
#include "yearchange/masters/masters.h"

namespace {

using bench::Clock;

constexpr const char* kPassword = "Bench#2019-Pass0001";

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

int64_t Count(data::Connection& connection, const std::string& sql) {
  data::Recordset rows;
  rows.Open(sql, connection);
  return rows.Field(0).integer();
}

// A company folder around a copy of a Jet file.
void PlaceJetCompany(const std::string& dataFolder, const std::string& code,
                     const std::string& jetFile) {
  const std::string folder = dataFolder + code;
  std::filesystem::create_directories(folder);
  std::vector<std::string> fields(17);
  fields[0] = "Jet Company " + code;
  fields[1] = code;
  demo::WriteCompanyInfoFile(app::JoinPath(folder, code + ".zco"), fields);
  std::filesystem::copy_file(jetFile, data::CompanyDatabasePath(dataFolder, code, 2019, 2020),
                             std::filesystem::copy_options::overwrite_existing);
}

void MakeLargeCompany(const std::string& dataFolder, const std::string& code) {
  const std::string folder = dataFolder + code;
  std::filesystem::create_directories(folder);
  std::vector<std::string> fields(17);
  fields[0] = "Large Company " + code;
  fields[1] = code;
  demo::WriteCompanyInfoFile(app::JoinPath(folder, code + ".zco"), fields);
  const std::string path = data::CompanyDatabasePath(dataFolder, code, 2019, 2020);
  builder::CreateCompanyDatabase(path, kPassword, 2019, 2020);
  data::Connection connection;
  connection.OpenFile(path, kPassword);
  demo::FillCompany(connection, 2019, 2020, demo::CompanySize::Large(), 42);
}

// Transfer Masters on the company, timed; the new-year file of an earlier run goes first.
bool TransferMastersOf(const std::string& dataFolder, const std::string& code,
                       bench::AutoYesWindow& window, double& seconds,
                       Clock::time_point* started = nullptr) {
  std::filesystem::remove(data::CompanyDatabasePath(dataFolder, code, 2020, 2021));
  app::ProgramState state;
  state.DatabasePath = dataFolder;
  state.databasePassword = kPassword;
  state.companyInfo.fields[1] = code;
  state.sharedConnection = std::make_shared<data::Connection>();
  const Clock::time_point start = Clock::now();
  if (started) *started = start;
  const app::Outcome outcome = yearchange::TransferMasters(state, window);
  seconds = Seconds(start, Clock::now());
  state.sharedConnection->Close();
  return outcome == app::Outcome::Done;
}

bool RunCompany(const std::string& dataFolder, const std::string& code, bool timeOnly) {
  const std::string oldPath = data::CompanyDatabasePath(dataFolder, code, 2019, 2020);
  const std::string newPath = data::CompanyDatabasePath(dataFolder, code, 2020, 2021);
  bench::AutoYesWindow window;
  double seconds = 0;
  Clock::time_point start;
  // Timed before anything else opens the old year in this process, as in the program.
  const bool transferred = TransferMastersOf(dataFolder, code, window, seconds, &start);
  std::printf("%s: Transfer Masters: %.2f s wall (%s)\n", code.c_str(), seconds,
              transferred               ? "transferred"
              : window.messages.empty() ? "not transferred"
                                        : window.messages.back().c_str());
  if (timeOnly) return transferred;
  Clock::time_point previous = start;
  std::string label = "check and file copy";
  for (const auto& [text, at] : window.statusTexts) {
    if (text != "Copying Tables...." && text != "Creating Acc Balances...." &&
        text != "Accounts successfully transferred.") {
      continue;
    }
    std::printf("    %-26s %.2f s\n", label.c_str(), Seconds(previous, at));
    previous = at;
    label = text == "Copying Tables...."          ? "roll of the year tables"
            : text == "Creating Acc Balances...." ? "balance rows, check, flush, rename"
                                                  : "";
  }
  std::printf("    status texts shown: %zu\n", window.statusTexts.size());
  {
    data::Connection old;
    old.OpenFile(oldPath, kPassword);
    std::printf(
        "  old year: %lld accounts (%lld ledgers), %lld items, %lld vouchers, %lld references, "
        "%.1f MB\n",
        static_cast<long long>(Count(old, "Select Count(*) from ACC_MASTER_2019_2020")),
        static_cast<long long>(
            Count(old, "Select Count(*) from ACC_MASTER_2019_2020 where AM_GrpFlag='L'")),
        static_cast<long long>(Count(old, "Select Count(*) from ITEMS_2019_2020")),
        static_cast<long long>(Count(old, "Select Count(*) from Vouchers_2019_2020")),
        static_cast<long long>(Count(old, "Select Count(*) from REFERENCE_2019_2020")),
        static_cast<double>(std::filesystem::file_size(oldPath)) / 1e6);
  }
  if (transferred) {
    data::Connection db;
    db.OpenFile(newPath, kPassword);
    std::printf("  new year: %lld accounts, %lld items, %lld balance rows, %lld tables, %.1f MB\n",
                static_cast<long long>(Count(db, "Select Count(*) from ACC_MASTER_2020_2021")),
                static_cast<long long>(Count(db, "Select Count(*) from ITEMS_2020_2021")),
                static_cast<long long>(Count(db, "Select Count(*) from ACC_BALANCE_2020_2021")),
                static_cast<long long>(db.ListTables().size()),
                static_cast<double>(std::filesystem::file_size(newPath)) / 1e6);
  }
  return transferred;
}

// Runs work in a child process; the wall time from the fork to the child's end, or a negative
// time when the child failed.
template <typename Work>
double TimedChild(Work&& work) {
  std::fflush(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  const double seconds = Seconds(start, Clock::now());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Transfer Masters and cp of the old-year file, alternating, each in a new process.
bool VersusCopy(const std::string& dataFolder, const std::string& code, int runs) {
  const std::string oldPath = data::CompanyDatabasePath(dataFolder, code, 2019, 2020);
  const std::string copyPath = oldPath + ".cp";
  std::vector<double> masters, copies, ratios;
  const std::string newPath = data::CompanyDatabasePath(dataFolder, code, 2020, 2021);
  for (int i = 0; i < runs; ++i) {
    // Both targets are removed outside the times.
    std::filesystem::remove(newPath);
    const double transfer = TimedChild([&] {
      bench::AutoYesWindow window;
      double seconds = 0;
      return TransferMastersOf(dataFolder, code, window, seconds);
    });
    std::filesystem::remove(copyPath);
    const double copy = TimedChild([&] {
      ::execlp("cp", "cp", oldPath.c_str(), copyPath.c_str(), static_cast<char*>(nullptr));
      return false;
    });
    std::filesystem::remove(copyPath);
    if (transfer < 0 || copy < 0) {
      std::fprintf(stderr, "yc-bench-masters: run %d failed\n", i + 1);
      return false;
    }
    masters.push_back(transfer);
    copies.push_back(copy);
    ratios.push_back(transfer / copy);
    std::printf("  run %d: Transfer Masters %.3f s, cp %.3f s, ratio %.1f\n", i + 1, transfer, copy,
                transfer / copy);
  }
  std::printf("%s: median Transfer Masters %.3f s, median cp %.3f s, median ratio %.1f\n",
              code.c_str(), Median(masters), Median(copies), Median(ratios));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string work = (std::filesystem::temp_directory_path() / "yc-bench-masters").string();
  bool large = true;
  bool timeOnly = false;
  int versusCopy = 0;
  std::string only;
  std::string jetFile;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--work" && i + 1 < argc) {
      work = argv[++i];
    } else if (option == "--skip-large") {
      large = false;
    } else if (option == "--company" && i + 1 < argc) {
      only = argv[++i];
    } else if (option == "--time-only") {
      timeOnly = true;
    } else if (option == "--vs-cp" && i + 1 < argc) {
      versusCopy = std::max(1, std::atoi(argv[++i]));
    } else if (option == "--jet" && i + 1 < argc) {
      jetFile = argv[++i];
      only = "JET";
    } else {
      std::fprintf(stderr,
                   "usage: yc-bench-masters [--work DIR] [--skip-large] [--company CODE] "
                   "[--time-only] [--vs-cp N] [--jet FILE.mdb]\n");
      return 2;
    }
  }
  try {
    const std::string programFolder = work + "/program";
    const std::string dataFolder = work + "/data/";
    std::filesystem::create_directories(programFolder);
    if (demo::CreateDemoDataFolder(programFolder, dataFolder, kPassword)) {
      std::printf("demo data written to %s\n", dataFolder.c_str());
    }
    if (!jetFile.empty()) PlaceJetCompany(dataFolder, "JET", jetFile);
    const bool needLarge = only.empty() ? large : only == "BIG";
    if (needLarge &&
        !std::filesystem::exists(data::CompanyDatabasePath(dataFolder, "BIG", 2019, 2020))) {
      const Clock::time_point start = Clock::now();
      MakeLargeCompany(dataFolder, "BIG");
      std::printf("large company generated in %.1f s\n", Seconds(start, Clock::now()));
    }
    std::vector<std::string> companies = {"NTR", "VDO"};
    if (large) companies.push_back("BIG");
    if (!only.empty()) companies = {only};
    bool ok = true;
    for (const std::string& code : companies) {
      ok = (versusCopy > 0 ? VersusCopy(dataFolder, code, versusCopy)
                           : RunCompany(dataFolder, code, timeOnly)) &&
           ok;
    }
    return ok ? 0 : 1;
  } catch (const app::RuntimeError& error) {
    std::fprintf(stderr, "yc-bench-masters: error %d: %s\n", error.number(),
                 error.description().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "yc-bench-masters: %s\n", error.what());
  }
  return 1;
}
