// jet-bench — how fast the Jet engine reads a big table, next to mdbtools' mdb-export on the
// same file in the same run. Times a full scan through the raw API (every value decoded) and
// through the SQLite virtual table (SELECT * with every column fetched), each from opening the
// file, best of several runs.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/vtab.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Best wall time of `runs` calls; `rows` receives what the last call counted.
double Best(int runs, const std::function<long()>& run, long& rows) {
  double best = 1e100;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point start = Clock::now();
    rows = run();
    best = std::min(best, Seconds(Clock::now() - start));
  }
  return best;
}

long ScanApi(const std::string& path, const std::string& table) {
  auto db = jet::Database::Open(path, "");
  const jet::TableDef& def = db->Table(table);
  long rows = 0;
  for (jet::RowCursor cursor = db->Scan(def); cursor.Next();) {
    for (const jet::ColumnDef& c : def.columns) {
      jet::Value v = cursor.Get(c);
      (void)v;
    }
    ++rows;
  }
  return rows;
}

// noMutex: the connection is opened without SQLite's per-call locking, as a program that uses
// it from one thread can do; Debian's SQLite otherwise locks on every sqlite3_column_* call.
long ScanSql(const std::string& path, const std::string& table, bool noMutex) {
  auto database = jet::Database::Open(path, "");
  sqlite3* db = nullptr;
  sqlite3_open_v2(":memory:", &db,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (noMutex ? SQLITE_OPEN_NOMUTEX : 0),
                  nullptr);
  jet::AttachVirtualTables(db, *database);
  std::string sql = "SELECT * FROM \"" + table + "\"";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "jet-bench: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  int columns = sqlite3_column_count(statement);
  long rows = 0;
  size_t bytes = 0;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i) {
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
          bytes += static_cast<size_t>(sqlite3_column_int64(statement, i) & 1);
          break;
        case SQLITE_FLOAT:
          bytes += sqlite3_column_double(statement, i) > 0 ? 1 : 0;
          break;
        case SQLITE_TEXT:
          sqlite3_column_text(statement, i);
          bytes += static_cast<size_t>(sqlite3_column_bytes(statement, i));
          break;
        case SQLITE_BLOB:
          sqlite3_column_blob(statement, i);
          bytes += static_cast<size_t>(sqlite3_column_bytes(statement, i));
          break;
        default:
          break;
      }
    }
    ++rows;
  }
  if (rc != SQLITE_DONE) {
    std::fprintf(stderr, "jet-bench: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return bytes > 0 ? rows : -rows;
}

// Runs mdb-export with its output thrown away; -1 if it could not be started or failed.
long RunMdbExport(const std::string& path, const std::string& table) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"mdb-export", path, table};
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, "mdb-export", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = JET_BENCH_DEFAULT_FILE;
  std::string table = "Ledger200k";
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--table" && i + 1 < argc) {
      table = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--help" || arg == "-h" || (!arg.empty() && arg[0] == '-')) {
      std::fprintf(stderr,
                   "usage: jet-bench [--table NAME] [--runs N] [FILE.mdb]\n"
                   "  default: %s, table Ledger200k, 5 runs (best is reported)\n",
                   JET_BENCH_DEFAULT_FILE);
      return arg == "--help" || arg == "-h" ? 0 : 2;
    } else {
      path = arg;
    }
  }

  try {
    long apiRows = 0, sqlRows = 0, fastRows = 0, exportRows = 0;
    double api = Best(
        runs, [&] { return ScanApi(path, table); }, apiRows);
    double sql = Best(
        runs, [&] { return ScanSql(path, table, false); }, sqlRows);
    double fast = Best(
        runs, [&] { return ScanSql(path, table, true); }, fastRows);
    double exporter = Best(
        runs, [&] { return RunMdbExport(path, table); }, exportRows);
    sqlRows = std::labs(sqlRows);
    fastRows = std::labs(fastRows);

    std::printf("%s, table %s, best of %d runs (each from opening the file)\n", path.c_str(),
                table.c_str(), runs);
    std::printf("%-34s %10s %10s %14s\n", "reader", "rows", "seconds", "rows/second");
    std::printf("%-34s %10ld %10.4f %14.0f\n", "jet API (every value decoded)", apiRows, api,
                apiRows / api);
    std::printf("%-34s %10ld %10.4f %14.0f\n", "jet virtual table (SELECT *)", sqlRows, sql,
                sqlRows / sql);
    std::printf("%-34s %10ld %10.4f %14.0f\n", "  same, connection NOMUTEX", fastRows, fast,
                fastRows / fast);
    if (exportRows < 0) {
      std::printf("%-34s %10s\n", "mdb-export", "not available (apt-get install mdbtools)");
    } else {
      std::printf("%-34s %10ld %10.4f %14.0f\n", "mdb-export > /dev/null", apiRows, exporter,
                  apiRows / exporter);
      std::printf("speed-up over mdb-export: API %.1fx, virtual table %.1fx (NOMUTEX %.1fx)\n",
                  exporter / api, exporter / sql, exporter / fast);
    }
  } catch (const jet::Error& e) {
    std::fprintf(stderr, "jet-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
