// yc-bench-indexes: the cost of keeping indexes, on a Jet file beside a SQLite-format file doing
// the same work in the same run. A table with three indexes (a Long primary key, a text index and a
// date index) gets N rows inserted one statement at a time, N updates that change the indexed text
// (each row found by its key), and a delete of every row; each statement is a transaction of its
// own on both formats, as the program's single statements are.
//
//   yc-bench-indexes [--rows N] [--work DIR]
//
// Prints the seconds of each step per format and the ratio Jet / SQLite.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/errors.h"
#include "data/connection.h"
#include "data/jet/error.h"
#include "data/jet/new_database.h"
#include "data/recordset.h"
#include "data/storage/sqlite_storage.h"
#include "data/table_schema.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPassword = "Bench#2019-Pass0001";

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

data::TableSchema Ledger() {
  data::TableSchema table;
  table.name = "Ledger";
  table.columns = {{"L_Id", data::ColumnType::Long, 0, false},
                   {"L_Name", data::ColumnType::Text, 40, false},
                   {"L_Day", data::ColumnType::DateTime, 0, false},
                   {"L_Amount", data::ColumnType::Double, 0, false}};
  table.indexes = {{"PrimaryKey", {"L_Id"}, true, true},
                   {"L_Name", {"L_Name"}, false, false},
                   {"L_Day", {"L_Day"}, false, false}};
  return table;
}

std::string Name(int64_t id, int round) {
  // Names that spread over the text index, not in key order.
  static const char* const kWords[] = {"Traders", "Agencies", "Brothers", "Stores", "Industries"};
  return "Party " + std::to_string((id * 7919 + round * 104729) % 100003) + " " +
         kWords[(id + round) % 5];
}

struct Steps {
  double insert = 0;
  double update = 0;
  double deleteAll = 0;
};

Steps Run(const std::string& path, int rows) {
  Steps steps;
  data::Connection connection;
  connection.OpenFile(path, kPassword);
  connection.CreateTable(Ledger());
  Clock::time_point start = Clock::now();
  for (int id = 1; id <= rows; ++id) {
    connection.Execute(
        "INSERT INTO Ledger (L_Id, L_Name, L_Day, L_Amount) VALUES (?, ?, ?, ?)",
        {data::Value::Integer(id), data::Value::Text(Name(id, 0)),
         data::Value::Date(43556.0 + (id * 31) % 365), data::Value::Double(id * 1.5)});
  }
  steps.insert = Seconds(start);
  start = Clock::now();
  for (int id = 1; id <= rows; ++id) {
    connection.Execute("UPDATE Ledger SET L_Name = ? WHERE L_Id = ?",
                       {data::Value::Text(Name(id, 1)), data::Value::Integer(id)});
  }
  steps.update = Seconds(start);
  start = Clock::now();
  connection.Execute("DELETE * FROM Ledger");
  steps.deleteAll = Seconds(start);
  data::Recordset count;
  count.Open("SELECT COUNT(*) FROM Ledger", connection);
  if (count.Field(0).integer() != 0) throw std::runtime_error("rows left after the delete");
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 100000;
  std::string work = (std::filesystem::temp_directory_path() / "yc-bench-indexes").string();
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--rows" && i + 1 < argc) {
      rows = std::max(1, std::atoi(argv[++i]));
    } else if (option == "--work" && i + 1 < argc) {
      work = argv[++i];
    } else {
      std::fprintf(stderr, "usage: yc-bench-indexes [--rows N] [--work DIR]\n");
      return 2;
    }
  }
  try {
    std::filesystem::create_directories(work);
    const std::string jetPath = work + "/indexes.mdb";
    const std::string sqlitePath = work + "/indexes.sqlite.mdb";
    std::filesystem::remove(jetPath);
    std::filesystem::remove(sqlitePath);
    jet::CreateDatabaseFile(jetPath, kPassword);
    data::sqlite::SqliteStorage::CreateFile(sqlitePath, kPassword, 1000);
    std::printf("%d rows, three indexes, one statement a transaction\n", rows);
    const Steps jet = Run(jetPath, rows);
    const Steps sqlite = Run(sqlitePath, rows);
    auto line = [](const char* step, double j, double s) {
      std::printf("  %-28s Jet %7.2f s   SQLite %7.2f s   ratio %5.2f\n", step, j, s, j / s);
    };
    line("insert", jet.insert, sqlite.insert);
    line("update of an indexed text", jet.update, sqlite.update);
    line("delete of every row", jet.deleteAll, sqlite.deleteAll);
    line("all", jet.insert + jet.update + jet.deleteAll,
         sqlite.insert + sqlite.update + sqlite.deleteAll);
    return 0;
  } catch (const app::RuntimeError& error) {
    std::fprintf(stderr, "yc-bench-indexes: error %d: %s\n", error.number(),
                 error.description().c_str());
  } catch (const jet::Error& error) {
    std::fprintf(stderr, "yc-bench-indexes: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "yc-bench-indexes: %s\n", error.what());
  }
  return 1;
}
