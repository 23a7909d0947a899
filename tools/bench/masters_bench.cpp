// yc-bench-masters: times Transfer Masters, answered Yes, on the demo companies and on a large
// company (5,000 ledger accounts, about 200,000 vouchers and 400,000 references).
//
//   yc-bench-masters [--work DIR] [--skip-large]
//
// DIR (default: a folder under the system's temporary folder) receives program/ and data/; the
// old-year databases are generated once and kept, the new-year files are removed before each run
// so that the command can be timed again.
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
#include "data/schema.h"
#include "tools/bench/bench_window.h"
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

void MakeLargeCompany(const std::string& dataFolder, const std::string& code) {
  const std::string folder = dataFolder + code;
  std::filesystem::create_directories(folder);
  std::vector<std::string> fields(17);
  fields[0] = "Large Company " + code;
  fields[1] = code;
  demo::WriteCompanyInfoFile(app::JoinPath(folder, code + ".zco"), fields);
  const std::string path = data::CompanyDatabasePath(dataFolder, code, 2019, 2020);
  data::CreateCompanyDatabase(path, kPassword, 2019, 2020);
  data::Connection connection;
  connection.Open(data::CompanyConnectionText(path, kPassword));
  demo::FillCompany(connection, 2019, 2020, demo::CompanySize::Large(), 42);
}

bool RunCompany(const std::string& dataFolder, const std::string& code) {
  const std::string oldPath = data::CompanyDatabasePath(dataFolder, code, 2019, 2020);
  const std::string newPath = data::CompanyDatabasePath(dataFolder, code, 2020, 2021);
  std::filesystem::remove(newPath);
  {
    data::Connection old;
    old.Open(data::CompanyConnectionText(oldPath, kPassword));
    std::printf(
        "%s: %lld accounts (%lld ledgers), %lld items, %lld vouchers, %lld references, "
        "%.1f MB\n",
        code.c_str(),
        static_cast<long long>(Count(old, "Select Count(*) from ACC_MASTER_2019_2020")),
        static_cast<long long>(
            Count(old, "Select Count(*) from ACC_MASTER_2019_2020 where AM_GrpFlag='L'")),
        static_cast<long long>(Count(old, "Select Count(*) from ITEMS_2019_2020")),
        static_cast<long long>(Count(old, "Select Count(*) from Vouchers_2019_2020")),
        static_cast<long long>(Count(old, "Select Count(*) from REFERENCE_2019_2020")),
        static_cast<double>(std::filesystem::file_size(oldPath)) / 1e6);
  }
  app::ProgramState state;
  state.DatabasePath = dataFolder;
  state.databasePassword = kPassword;
  state.companyInfo.fields[1] = code;
  state.sharedConnection = std::make_shared<data::Connection>();
  bench::AutoYesWindow window;

  const Clock::time_point start = Clock::now();
  yearchange::TransferMasters(state, window);
  const Clock::time_point end = Clock::now();

  state.sharedConnection->Close();
  const bool transferred =
      !window.messages.empty() && window.messages.back() == "Accounts Successfully Transferred...";
  std::printf("  Transfer Masters: %.2f s wall (%s)\n", Seconds(start, end),
              transferred ? "transferred" : window.messages.back().c_str());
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
            : text == "Creating Acc Balances...." ? "monthly balance rows"
                                                  : "";
  }
  std::printf("    status texts shown: %zu\n", window.statusTexts.size());
  if (transferred) {
    data::Connection db;
    db.Open(data::CompanyConnectionText(newPath, kPassword));
    std::printf("  new year: %lld accounts, %lld items, %lld balance rows, %lld tables\n",
                static_cast<long long>(Count(db, "Select Count(*) from ACC_MASTER_2020_2021")),
                static_cast<long long>(Count(db, "Select Count(*) from ITEMS_2020_2021")),
                static_cast<long long>(Count(db, "Select Count(*) from ACC_BALANCE_2020_2021")),
                static_cast<long long>(db.ListTables().size()));
  }
  return transferred;
}

}  // namespace

int main(int argc, char** argv) {
  std::string work = (std::filesystem::temp_directory_path() / "yc-bench-masters").string();
  bool large = true;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--work" && i + 1 < argc) {
      work = argv[++i];
    } else if (option == "--skip-large") {
      large = false;
    } else {
      std::fprintf(stderr, "usage: yc-bench-masters [--work DIR] [--skip-large]\n");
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
    if (large &&
        !std::filesystem::exists(data::CompanyDatabasePath(dataFolder, "BIG", 2019, 2020))) {
      const Clock::time_point start = Clock::now();
      MakeLargeCompany(dataFolder, "BIG");
      std::printf("large company generated in %.1f s\n", Seconds(start, Clock::now()));
    }
    bool ok = RunCompany(dataFolder, "NTR");
    ok = RunCompany(dataFolder, "VDO") && ok;
    if (large) ok = RunCompany(dataFolder, "BIG") && ok;
    return ok ? 0 : 1;
  } catch (const app::RuntimeError& error) {
    std::fprintf(stderr, "yc-bench-masters: error %d: %s\n", error.number(),
                 error.description().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "yc-bench-masters: %s\n", error.what());
  }
  return 1;
}
