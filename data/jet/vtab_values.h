// Jet engine — layer 11: values between SQLite and Jet, the two directions side by side. The
// virtual-table module (vtab.*) hands SQLite a row's values through ToSqlite and turns what
// SQLite gives back into Jet values through FromSqlite (rows written) and KeyFromSqlite (values
// looked up).
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "data/jet/long_value.h"
#include "data/jet/page_file.h"
#include "data/jet/row.h"
#include "data/jet/table_def.h"
#include "data/jet/value.h"

namespace jet {

// Jet to SQLite: a row's columns as SQLite results. Boolean 0/1; Byte/Integer/Long integers;
// Currency, Numeric, Single, Double and Date/Time as REAL (a date is its OLE day number); Text
// and Memo as UTF-8 TEXT; GUID as "{XXXXXXXX-...}" TEXT; Binary, OLE and types Access keeps in
// its own system tables as BLOB. Keeps its buffers from one row to the next (this is the hot
// path of every scan).
class ToSqlite {
 public:
  // Long values are read from `file`, which must outlive this.
  explicit ToSqlite(const PageFile& file) : longValues_(file) {}

  // Sets `ctx`'s result to `column` of `row`. Throws Error when the stored value cannot be read.
  void Result(sqlite3_context* ctx, const RowView& row, const ColumnDef& column);

 private:
  LongValueReader longValues_;
  std::string text_;
  std::vector<uint8_t> bytes_;
};

// SQLite to Jet, for a value written: `v` as the column's own type, converted as Jet converts
// what it is given (numbers rounded half to even, numbers given as text converted, "true"/"yes"
// and "false"/"no" for Booleans, a GUID as text or 16 bytes). Throws Error (TypeMismatch,
// OutOfRange) with Access's words when the value does not convert.
Value FromSqlite(const ColumnDef& column, sqlite3_value* v);

// SQLite to Jet, for a value looked up: `v` as the column's own type when it converts exactly;
// nullopt otherwise (the lookup then scans and lets SQLite compare).
std::optional<Value> KeyFromSqlite(const ColumnDef& column, sqlite3_value* v);

}  // namespace jet
