// Jet engine — layer 11: the SQLite virtual-table module. Lets SQLite run the program's
// statements over a Jet file: one virtual table per user table, its query planning and cursors.
// The values themselves are converted in vtab_values.h.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "data/jet/database.h"
#include "data/jet/error.h"
#include "data/jet/table_def.h"

namespace jet {

// The Jet tables attached to one SQLite connection; the connection owns it and frees it when it
// closes. SQLite passes a virtual table's failure on as a message only: the engine error behind it
// is recorded here, so that the database layer can branch on its kind instead of the text.
class AttachedTables {
 public:
  AttachedTables(Database& database, std::string module)
      : database_(database), module_(std::move(module)) {}

  Database& database() const { return database_; }
  // The module name the connection knows these tables by.
  const std::string& module() const { return module_; }
  // The engine error of the last failing virtual-table call since the last TakeError; nullopt when
  // no virtual table has failed (the failure was SQLite's own).
  std::optional<Error> TakeError() {
    std::optional<Error> error = std::move(lastError_);
    lastError_.reset();
    return error;
  }
  void RecordError(const Error& error) { lastError_ = error; }

 private:
  Database& database_;
  std::string module_;
  std::optional<Error> lastError_;
};

// Registers the module on `db` and creates, in schema "main", one virtual table per user table
// named exactly as in the catalog. `database` must outlive every use of those tables through
// `db`. Throws Error when a table definition cannot be read or SQLite refuses a table.
//
// Values are converted as vtab_values.h says; text columns compare with Jet's General collation
// (JETGENERAL). Rowid = page * 256 + slot.
// Equality on the leading columns of an index is answered from the index pages; equality on a
// whole-number column without one is checked inside the scan. INSERT, UPDATE
// and DELETE change the Jet table through the engine, one engine statement each (see
// Database::BeginStatement); columns an UPDATE does not set keep their stored bytes. DROP TABLE
// drops the Jet table; RENAME fails. SQLite reports a failed DROP only as "SQL logic error" (it
// drops the module's message): the engine's words are in the returned tables' TakeError.
AttachedTables& AttachVirtualTables(sqlite3* db, Database& database);

// Creates the virtual table of one more table (a table made after the others were attached).
// Throws Error (NotSupported) when SQLite refuses it.
void AttachTable(sqlite3* db, AttachedTables& tables, const std::string& name);

// The column type declared to SQLite ("INTEGER", "VARCHAR(50) COLLATE JETGENERAL",
// "DECIMAL(18,0)").
std::string SqlColumnType(const ColumnDef& column);

// SQLite knows only the local tables: the linked table that its "no such table: X" message names,
// if X is one, so that callers can give the engine's words (what it links to) instead.
const LinkedTable* LinkedTableInMessage(const Database& database, std::string_view sqliteMessage);

#ifdef YC_TEST_COUNTERS
// Test builds only: how virtual-table queries were answered, so tests can show that a lookup used
// the index pages instead of scanning.
struct VirtualTableStats {
  uint64_t fullScans = 0;
  uint64_t indexLookups = 0;
  uint64_t rowidLookups = 0;
};
VirtualTableStats GetVirtualTableStats();
void ResetVirtualTableStats();
#endif

}  // namespace jet
