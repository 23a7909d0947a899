// The storage engine behind one open connection, and the choice of engine for a file. Every
// engine is reached through SQLite: the SQLite-format company files directly, Jet files through
// virtual tables. The operations that change the catalog are the engine's own; statements are
// prepared on the engine's connection and report their failures through the engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/table_schema.h"

namespace data {

class Statement;

class Storage {
 public:
  virtual ~Storage() = default;

  // User tables, in the catalog's order.
  virtual std::vector<std::string> ListTables() = 0;
  // "SELECT * INTO target FROM source": a new table with the columns (names and types) and rows
  // of source; no keys or indexes. Fails when target exists or source does not.
  virtual void CopyTable(const std::string& source, const std::string& target) = 0;
  virtual void DropTable(const std::string& name) = 0;
  virtual void CreateTable(const TableSchema& table) = 0;

  // One statement of SQLite's dialect on the engine's connection.
  virtual Statement Prepare(const std::string& sql) = 0;
  // Turns a failure of the engine's connection (SQLite's result code and message) into the
  // layer's run-time error (number and description).
  [[noreturn]] virtual void RaiseFailure(int code, const std::string& message) = 0;
};

// Opens the file with the engine whose signature its first bytes carry: a Jet or ACE file with
// the Jet engine, a SQLite database with the SQLite storage. Any other file fails with
// "Unrecognized database format".
std::unique_ptr<Storage> OpenStorage(const std::string& path, const std::string& password);

}  // namespace data
