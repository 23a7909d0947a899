// jet-bench — how fast the Jet engine reads a big table, next to mdbtools' mdb-export on the
// same file in the same run. Times a full scan through the raw API (every value decoded) and
// through the SQLite virtual table (SELECT * with every column fetched), each from opening the
// file, best of several runs.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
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

// Wall time and CPU time (user + system) of one run. CPU time is what to compare on a busy
// machine: other processes stretch wall time but not the work a reader does.
struct Timing {
  double wall = 1e100;
  double cpu = 1e100;
};

double CpuSeconds(const struct rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Best wall and best CPU time over `runs` calls of an in-process reader; `rows` receives what
// the last call counted.
Timing Best(int runs, const std::function<long()>& run, long& rows) {
  Timing best;
  for (int i = 0; i < runs; ++i) {
    struct rusage before {
    }, after{};
    getrusage(RUSAGE_SELF, &before);
    Clock::time_point start = Clock::now();
    rows = run();
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    best.wall = std::min(best.wall, wall);
    best.cpu = std::min(best.cpu, CpuSeconds(after) - CpuSeconds(before));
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

// Runs mdb-export with its output thrown away, `runs` times; false if it could not be run.
bool TimeMdbExport(int runs, const std::string& path, const std::string& table, Timing& best) {
  for (int i = 0; i < runs; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"mdb-export", path, table};
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t pid;
    int rc = posix_spawnp(&pid, "mdb-export", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    best.wall = std::min(best.wall, wall);
    best.cpu = std::min(best.cpu, CpuSeconds(usage));
  }
  return true;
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
    long apiRows = 0, sqlRows = 0, fastRows = 0;
    Timing api = Best(
        runs, [&] { return ScanApi(path, table); }, apiRows);
    Timing sql = Best(
        runs, [&] { return ScanSql(path, table, false); }, sqlRows);
    Timing fast = Best(
        runs, [&] { return ScanSql(path, table, true); }, fastRows);
    Timing exporter;
    bool haveExporter = TimeMdbExport(runs, path, table, exporter);
    sqlRows = std::labs(sqlRows);
    fastRows = std::labs(fastRows);

    std::printf("%s, table %s, best of %d runs (each from opening the file)\n", path.c_str(),
                table.c_str(), runs);
    std::printf("%-32s %8s %9s %12s %9s %12s\n", "reader", "rows", "wall s", "rows/s wall", "CPU s",
                "rows/s CPU");
    auto line = [](const char* name, long rows, const Timing& t) {
      std::printf("%-32s %8ld %9.4f %12.0f %9.4f %12.0f\n", name, rows, t.wall, rows / t.wall,
                  t.cpu, rows / t.cpu);
    };
    line("jet API (every value decoded)", apiRows, api);
    line("jet virtual table (SELECT *)", sqlRows, sql);
    line("  same, connection NOMUTEX", fastRows, fast);
    if (!haveExporter) {
      std::printf("mdb-export: not available (apt-get install mdbtools)\n");
      return 0;
    }
    line("mdb-export > /dev/null", apiRows, exporter);
    std::printf("speed-up over mdb-export, wall: API %.1fx, virtual table %.1fx (NOMUTEX %.1fx)\n",
                exporter.wall / api.wall, exporter.wall / sql.wall, exporter.wall / fast.wall);
    std::printf("speed-up over mdb-export, CPU:  API %.1fx, virtual table %.1fx (NOMUTEX %.1fx)\n",
                exporter.cpu / api.cpu, exporter.cpu / sql.cpu, exporter.cpu / fast.cpu);
  } catch (const jet::Error& e) {
    std::fprintf(stderr, "jet-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
