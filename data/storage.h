// The storage engine behind one open connection. Every engine is reached through SQLite: the
// SQLite-format company files directly, Jet files through virtual tables. The operations that
// change the catalog are the engine's own.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "data/table_schema.h"

namespace data {

class Storage {
 public:
  virtual ~Storage() = default;

  // The SQLite connection that runs the program's statements; owned by the engine.
  virtual sqlite3* db() = 0;
  // User tables, in the catalog's order.
  virtual std::vector<std::string> ListTables() = 0;
  // "SELECT * INTO target FROM source": a new table with the columns (names and types) and rows
  // of source; no keys or indexes. Fails when target exists or source does not.
  virtual void CopyTable(const std::string& source, const std::string& target) = 0;
  virtual void DropTable(const std::string& name) = 0;
  virtual void CreateTable(const TableSchema& table) = 0;
  // Turns a failure reported by db() into the layer's run-time error (number and description).
  [[noreturn]] virtual void RaiseSqliteError(int code, const std::string& message) = 0;
};

}  // namespace data
