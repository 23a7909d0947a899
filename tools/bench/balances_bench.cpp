// yc-bench-balances: times Transfer Balances (all accounts) and Transfer Stock on a large
// generated company. The 2019-20 database is filled by the demo generator; the 2020-21 database
// is its copy with every year table renamed to the new year (SELECT * INTO, DROP Table), as the
// roll of the masters leaves it: same rows, keys and indexes; then a few names are changed and a
// few accounts removed, so that the difference file is written too. Each step is one
// transaction, as the commands' are: a commit of an existing file copies the whole file.
//
//   yc-bench-balances [ledgers items bills settlements]   (default 5000 2000 150000 50000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/errors.h"
#include "app/state.h"
#include "app/window_port.h"
#include "data/company_paths.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "tools/bench/bench_window.h"
#include "tools/builder/company_database.h"
#include "tools/demo/demo_data.h"
#include "yearchange/balances/ledger_balances.h"
#include "yearchange/balances/stock_transfer.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

constexpr const char* kPassword = "Bench#2019-Passwd01";
constexpr const char* kCode = "BIG";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int64_t Count(data::Connection& connection, const std::string& sql) {
  data::Recordset rows;
  rows.Open(sql, connection);
  return rows.Field(0).ToInt32();
}

}  // namespace

int main(int argc, char** argv) {
  demo::CompanySize size = demo::CompanySize::Large();
  if (argc == 5) {
    size.ledgers = std::atoi(argv[1]);
    size.items = std::atoi(argv[2]);
    size.bills = std::atoi(argv[3]);
    size.settlements = std::atoi(argv[4]);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: yc-bench-balances [ledgers items bills settlements]\n");
    return 2;
  }

  std::random_device device;
  const fs::path root =
      fs::temp_directory_path() / ("yc-bench-balances-" + std::to_string(device()));
  int status = 1;
  try {
    fs::create_directories(root / "program");
    fs::create_directories(root / "data" / kCode);
    app::ProgramState state;
    state.programFolder = (root / "program").string();
    state.DatabasePath = (root / "data").string() + "/";
    state.databasePassword = kPassword;
    state.companyInfo.fields[0] = "Large Company";
    state.companyInfo.fields[1] = kCode;
    state.sharedConnection = std::make_shared<data::Connection>();
    demo::WriteDifferenceFile(app::JoinPath(state.programFolder, "Difference.csv"));

    auto start = Clock::now();
    const std::string oldPath = data::CompanyDatabasePath(state.DatabasePath, kCode, 2019, 2020);
    builder::CreateCompanyDatabase(oldPath, kPassword, 2019, 2020);
    {
      data::Connection oldYear;
      oldYear.OpenFile(oldPath, kPassword);
      demo::FillCompany(oldYear, 2019, 2020, size, 42);
      std::printf(
          "old year: %lld accounts, %lld items, %lld references (%.1f s to generate)\n",
          static_cast<long long>(Count(oldYear, "Select Count(*) from ACC_MASTER_2019_2020")),
          static_cast<long long>(Count(oldYear, "Select Count(*) from ITEMS_2019_2020")),
          static_cast<long long>(Count(oldYear, "Select Count(*) from REFERENCE_2019_2020")),
          SecondsSince(start));
    }

    start = Clock::now();
    const std::string newPath = data::CompanyDatabasePath(state.DatabasePath, kCode, 2020, 2021);
    fs::copy_file(oldPath, newPath);
    {
      data::Connection newYear;
      newYear.OpenFile(newPath, kPassword);
      newYear.BeginTransaction();
      const std::string oldText = data::YearText(2019, 2020);
      for (const std::string& table : newYear.ListTables()) {
        if (table.size() <= oldText.size() ||
            table.compare(table.size() - oldText.size(), oldText.size(), oldText) != 0) {
          continue;
        }
        const std::string renamed =
            table.substr(0, table.size() - oldText.size()) + data::YearText(2020, 2021);
        newYear.Execute("SELECT * INTO [" + renamed + "] FROM [" + table + "]");
        newYear.Execute("DROP Table [" + table + "]");
      }
      newYear.CommitTransaction();
    }
    // Some accounts and items renamed or gone in the new year, so that the runs also write the
    // difference file: every 50th ledger and item renamed, every 101st ledger removed.
    {
      data::Connection newYear;
      newYear.OpenFile(newPath, kPassword);
      newYear.BeginTransaction();
      for (int id = 150; id <= 101 + size.ledgers; id += 50) {
        newYear.Execute(
            "Update [ACC_MASTER_2020_2021] set AM_AccName=? where AM_AccId=?",
            {data::Value::Text("Renamed " + std::to_string(id)), data::Value::Integer(id)});
      }
      for (int id = 202; id <= 101 + size.ledgers; id += 101) {
        newYear.Execute("Delete from [ACC_MASTER_2020_2021] where AM_AccId=?",
                        {data::Value::Integer(id)});
      }
      for (int id = 50; id <= size.items + 50; id += 50) {
        newYear.Execute(
            "Update [ITEMS_2020_2021] set IM_ItemName=? where IM_ItemId=?",
            {data::Value::Text("Renamed " + std::to_string(id)), data::Value::Integer(id)});
      }
      newYear.CommitTransaction();
    }
    std::printf("new year: copied, renamed, some names changed (%.1f s)\n", SecondsSince(start));

    bench::AutoYesWindow window;
    window.printMessages = true;
    start = Clock::now();
    yearchange::TransferBalances(state, window);
    const double balances = SecondsSince(start);
    std::printf("Transfer Balances (all accounts): %.2f s, %zu status texts\n", balances,
                window.statusTexts.size());

    window.statusTexts.clear();
    start = Clock::now();
    yearchange::TransferStock(state, window);
    const double stock = SecondsSince(start);
    std::printf("Transfer Stock: %.2f s, %zu status texts\n", stock, window.statusTexts.size());
    std::printf("Difference.csv: %lld bytes\n", static_cast<long long>(fs::file_size(app::JoinPath(
                                                    state.programFolder, "Difference.csv"))));
    status = 0;
  } catch (const app::RuntimeError& error) {
    std::fprintf(stderr, "yc-bench-balances: error %d: %s\n", error.number(),
                 error.description().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "yc-bench-balances: %s\n", error.what());
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
