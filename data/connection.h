// A connection to one company database, opened on its file with its password. The storage engine is
// the one whose signature the file carries (a Jet 4 file or a SQLite-format file); the program's
// Jet SQL runs through the dialect translation. Owns its engine; closing releases the file, and
// closing or destroying a connection inside a transaction rolls the transaction back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/storage/storage.h"
#include "data/table_schema.h"
#include "data/value.h"

namespace data {

class Statement;

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the database file with its password; `use` says whether others may use the file (see
  // FileUse). Fails with the provider's error when the file is missing, locked or not a database,
  // or the password is wrong; also when this connection is already open.
  void OpenFile(const std::string& path, const std::string& password,
                FileUse use = FileUse::kShared);
  bool IsOpen() const { return storage_ != nullptr; }
  // Rolls back an open transaction first.
  void Close();

  // What the statements between Begin and Commit change reaches the file together, or none of it
  // does: Rollback, a failure of the commit, closing the connection or the program ending first.
  void BeginTransaction();
  void CommitTransaction();
  void RollbackTransaction();
  bool InTransaction() const;
  // Everything written so far reaches the disk before this returns.
  void FlushToDisk();

  // Runs one statement that returns no rows; texts and numbers from outside enter as bound
  // parameters (?).
  void Execute(const std::string& jetSql, const std::vector<Value>& parameters = {});

  // Runs one statement once per parameter row, prepared once (for loading many rows). The last
  // statement run is kept prepared for the next call with the same text, until a statement that
  // changes the catalog runs.
  void ExecuteBatch(const std::string& jetSql, const std::vector<std::vector<Value>>& rows);

  // The database's user tables, in the catalog's order.
  std::vector<std::string> ListTables();

  // Creates a table (used to build company databases).
  void CreateTable(const TableSchema& table);

  // For record sets: the engine of an open connection; raises when closed.
  Storage& storage();

 private:
  void ForgetPrepared();

  std::unique_ptr<Storage> storage_;
  // The last statement that Execute prepared, and its Jet SQL; released before the storage.
  std::unique_ptr<Statement> prepared_;
  std::string preparedSql_;
};

}  // namespace data
