// yc-bench-billwise: times Transfer Opening (Bill-Wise) for all accounts on a large generated
// company (5,000 ledger accounts, 150,000 bills, 50,000 settlements: about 400,000 references),
// after Transfer Masters has made its new year, every question answered Yes.
//
//   yc-bench-billwise [--work DIR] [--scale K]
//
// DIR (default: a folder under the system's temporary folder) receives program/ and data/; the
// old-year database is generated once and kept, the new-year file is made again for every run.
// --scale K makes the company K times as large (accounts, items, bills and settlements), in a
// folder of its own under DIR; the figures per account show whether the run grows linearly.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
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
#include "yearchange/billwise/transfer_opening.h"
#include "yearchange/common/money.h"
#include "yearchange/masters/masters.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

constexpr const char* kPassword = "Bench#2019-Pass0003";
constexpr const char* kCode = "BIG";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system processor time of this process so far: steadier than wall time on a machine
// shared with other work.
std::pair<double, double> ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

int64_t Count(data::Connection& connection, const std::string& sql) {
  data::Recordset rows;
  rows.Open(sql, connection);
  return rows.Field(0).ToInt32();
}

void MakeLargeCompany(const std::string& dataFolder, int scale) {
  const std::string folder = dataFolder + kCode;
  fs::create_directories(folder);
  std::vector<std::string> fields(17);
  fields[0] = "Large Company";
  fields[1] = kCode;
  demo::WriteCompanyInfoFile(app::JoinPath(folder, std::string(kCode) + ".zco"), fields);
  const std::string path = data::CompanyDatabasePath(dataFolder, kCode, 2019, 2020);
  builder::CreateCompanyDatabase(path, kPassword, 2019, 2020);
  data::Connection connection;
  connection.OpenFile(path, kPassword);
  demo::CompanySize size = demo::CompanySize::Large();
  size.ledgers *= scale;
  size.items *= scale;
  size.bills *= scale;
  size.settlements *= scale;
  demo::FillCompany(connection, 2019, 2020, size, 42);
}

bool Run(const std::string& programFolder, const std::string& dataFolder) {
  const std::string oldPath = data::CompanyDatabasePath(dataFolder, kCode, 2019, 2020);
  const std::string newPath = data::CompanyDatabasePath(dataFolder, kCode, 2020, 2021);
  app::ProgramState state;
  state.programFolder = programFolder;
  state.DatabasePath = dataFolder;
  state.databasePassword = kPassword;
  state.companyInfo.fields[0] = "Large Company";
  state.companyInfo.fields[1] = kCode;
  state.sharedConnection = std::make_shared<data::Connection>();

  {
    data::Connection old;
    old.OpenFile(oldPath, kPassword);
    std::printf("old year: %lld ledgers, %lld references (%lld uncleared), %.1f MB\n",
                static_cast<long long>(
                    Count(old, "Select Count(*) from ACC_MASTER_2019_2020 where AM_GrpFlag='L'")),
                static_cast<long long>(Count(old, "Select Count(*) from REFERENCE_2019_2020")),
                static_cast<long long>(
                    Count(old, "Select Count(*) from REFERENCE_2019_2020 where R_Cleared=False")),
                static_cast<double>(fs::file_size(oldPath)) / 1e6);
  }

  fs::remove(newPath);
  bench::AutoYesWindow masters;
  Clock::time_point start = Clock::now();
  const app::Outcome made = yearchange::TransferMasters(state, masters);
  state.sharedConnection->Close();
  if (made != app::Outcome::Done) {
    std::printf("Transfer Masters did not go through: %s\n",
                masters.messages.empty() ? "" : masters.messages.back().c_str());
    return false;
  }
  std::printf("Transfer Masters (making the new year): %.2f s\n", SecondsSince(start));

  bench::AutoYesWindow window;
  const auto [userBefore, systemBefore] = ProcessorSeconds();
  start = Clock::now();
  const app::Outcome outcome = yearchange::TransferOpeningBillWise(state, window);
  const double seconds = SecondsSince(start);
  const auto [userAfter, systemAfter] = ProcessorSeconds();

  data::Connection db;
  db.OpenFile(newPath, kPassword);
  const int64_t accounts = Count(db,
                                 "Select Count(*) from ACC_MASTER_2020_2021 where AM_GrpFlag='L' "
                                 "and AM_AccType in ('A','L') and AM_OpeningBal>0");
  const int64_t references =
      Count(db, "Select Count(*) from REFERENCE_2020_2021 where R_VoucherId<0");
  // A carried reference of no value (0 at four places) is a bill that was paid in full.
  int64_t zeroReferences = 0;
  {
    data::Recordset carried;
    carried.Open("Select R_DrAmt, R_CrAmt from REFERENCE_2020_2021 where R_VoucherId<0", db);
    for (; !carried.AtEnd(); carried.MoveNext()) {
      const yearchange::Money amount = yearchange::Money::FromValueOrZero(carried.Field(0)) +
                                       yearchange::Money::FromValueOrZero(carried.Field(1));
      if (amount == yearchange::Money()) ++zeroReferences;
    }
  }
  std::printf(
      "Transfer Opening (Bill-Wise), all accounts: %.2f s wall, %.2f s user, %.2f s system\n",
      seconds, userAfter - userBefore, systemAfter - systemBefore);
  std::printf(
      "  accounts carried: %lld, references carried: %lld (of no value: %lld), status texts: "
      "%zu\n",
      static_cast<long long>(accounts), static_cast<long long>(references),
      static_cast<long long>(zeroReferences), window.statusTexts.size());
  if (accounts > 0) {
    std::printf("  per account carried: %.1f us wall, %.1f us processor\n",
                seconds * 1e6 / static_cast<double>(accounts),
                (userAfter - userBefore + systemAfter - systemBefore) * 1e6 /
                    static_cast<double>(accounts));
  }
  for (const std::string& message : window.messages) {
    std::printf("  message: %s\n", message.c_str());
  }
  return outcome == app::Outcome::Done;
}

}  // namespace

int main(int argc, char** argv) {
  std::string work = (fs::temp_directory_path() / "yc-bench-billwise").string();
  int scale = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--work" && i + 1 < argc) {
      work = argv[++i];
    } else if (option == "--scale" && i + 1 < argc) {
      scale = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: yc-bench-billwise [--work DIR] [--scale K]\n");
      return 2;
    }
  }
  if (scale > 1) work += "/x" + std::to_string(scale);
  try {
    const std::string programFolder = work + "/program";
    const std::string dataFolder = work + "/data/";
    fs::create_directories(programFolder);
    fs::create_directories(dataFolder);
    demo::WriteDifferenceFile(app::JoinPath(programFolder, "Difference.csv"));
    if (!fs::exists(data::CompanyDatabasePath(dataFolder, kCode, 2019, 2020))) {
      const Clock::time_point start = Clock::now();
      MakeLargeCompany(dataFolder, scale);
      std::printf("large company generated in %.1f s\n", SecondsSince(start));
    }
    return Run(programFolder, dataFolder) ? 0 : 1;
  } catch (const app::RuntimeError& error) {
    std::fprintf(stderr, "yc-bench-billwise: error %d: %s\n", error.number(),
                 error.description().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "yc-bench-billwise: %s\n", error.what());
  }
  return 1;
}
