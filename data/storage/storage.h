// The storage engine behind one open connection, and the choice of engine for a file. Every
// engine is reached through SQLite: the SQLite-format company files directly, Jet files through
// virtual tables. The operations that change the catalog are the engine's own; statements are
// prepared on the engine's connection and report their failures through the engine.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/table_schema.h"

namespace data {

class Statement;

// The two storage formats of company databases: Jet 4 (.mdb, what users have) and SQLite (a second
// storage for development).
enum class StorageFormat { kJet, kSqlite };

// How a connection uses its file.
enum class FileUse {
  kShared,    // an existing file others may open: every change reaches the disk whole or not at all
  kNewFile,   // a file this program builds under a temporary name: no journal needed; FlushToDisk()
              // before it is renamed into place
  kReadOnly,  // an existing file this connection only reads: any change fails, nothing written
};

class Storage {
 public:
  virtual ~Storage() = default;

  // User tables, in the catalog's order.
  virtual std::vector<std::string> ListTables() = 0;
  // "SELECT * INTO target FROM source": a new table with the columns (names, types, Required,
  // defaults and the other column properties), rows, primary key and indexes of source (no
  // relationships); an autonumber column stays one, its counter past the largest id copied.
  // Fails when target exists or source does not.
  virtual void CopyTable(const std::string& source, const std::string& target) = 0;
  virtual void DropTable(const std::string& name) = 0;
  virtual void CreateTable(const TableSchema& table) = 0;

  // "DELETE * FROM name" with no condition: all rows at once (the Jet engine frees the pages).
  virtual void DeleteAllRows(const std::string& name) = 0;

  // The changes between Begin and Commit reach the file together or none of them does (Rollback,
  // a failure, or the program ending before Commit).
  virtual void BeginTransaction() = 0;
  virtual void CommitTransaction() = 0;
  virtual void RollbackTransaction() = 0;
  virtual bool InTransaction() const = 0;
  // Flushes what was written to the disk (a new file before it is renamed into place).
  virtual void FlushToDisk() = 0;

  // One statement of SQLite's dialect on the engine's connection.
  virtual Statement Prepare(const std::string& sql) = 0;
  // Turns a failure of the engine's connection (SQLite's result code and message) into the
  // layer's run-time error (number and description).
  [[noreturn]] virtual void RaiseFailure(int code, const std::string& message) = 0;
};

}  // namespace data
