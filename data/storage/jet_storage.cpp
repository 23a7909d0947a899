// Jet 4.0 company files: the engine in data/jet reads the file; its tables are shown to an
// in-memory SQLite connection as virtual tables, so the program's queries run unchanged. The
// engine does not write yet: catalog changes and row writes fail before touching the file.
#include "data/storage/jet_storage.h"

#include <sqlite3.h>

#include <optional>

#include "data/jet/database.h"
#include "data/jet/error.h"
#include "data/jet/vtab.h"
#include "data/storage/errors.h"
#include "data/storage/statement.h"

namespace data {

namespace {

// Statements may read the virtual tables; nothing may create, drop or alter tables of the
// in-memory connection, where they would silently live apart from the file.
int DenyCatalogChanges(void*, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

class JetStorage final : public Storage {
 public:
  JetStorage(std::unique_ptr<jet::Database> database, sqlite3* db)
      : database_(std::move(database)), db_(db) {}
  void SetAttachedTables(jet::AttachedTables& tables) { tables_ = &tables; }
  ~JetStorage() override {
    // The virtual tables borrow the database: close SQLite first.
    sqlite3_close_v2(db_);
  }

  Statement Prepare(const std::string& sql) override { return Statement(*this, db_, sql); }

  std::vector<std::string> ListTables() override {
    try {
      return database_->UserTableNames();
    } catch (const jet::Error& error) {
      RaiseFromJet(error);
    }
  }

  void CopyTable(const std::string& source, const std::string& target) override {
    RaiseJetWriteNotSupported("copy of table '" + source + "' to '" + target + "'");
  }

  void DropTable(const std::string& name) override {
    RaiseJetWriteNotSupported("drop of table '" + name + "'");
  }

  void CreateTable(const TableSchema& table) override {
    RaiseJetWriteNotSupported("creation of table '" + table.name + "'");
  }

  // Until the engine writes, every change fails before it touches the file, so a transaction
  // holds nothing: beginning, ending and flushing it are all there is to do.
  void DeleteAllRows(const std::string& name) override {
    RaiseJetWriteNotSupported("deletion of the rows of table '" + name + "'");
  }
  void BeginTransaction() override { inTransaction_ = true; }
  void CommitTransaction() override { inTransaction_ = false; }
  void RollbackTransaction() override { inTransaction_ = false; }
  bool InTransaction() const override { return inTransaction_; }
  void FlushToDisk() override {}

  [[noreturn]] void RaiseFailure(int code, const std::string& message) override {
    // A failure inside a virtual table arrives as SQLite's text; the engine recorded its kind.
    if (tables_) {
      if (std::optional<jet::Error> engineError = tables_->TakeError()) RaiseFromJet(*engineError);
    }
    if ((code & 0xFF) == SQLITE_AUTH) RaiseJetWriteNotSupported("change of the catalog");
    RaiseFromSqlite(code, message);
  }

 private:
  std::unique_ptr<jet::Database> database_;
  sqlite3* db_;
  jet::AttachedTables* tables_ = nullptr;
  bool inTransaction_ = false;
};

// The program uses each connection from its one thread: SQLite's per-call locking only costs time.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

}  // namespace

std::unique_ptr<Storage> OpenJetStorage(const std::string& path, const std::string& password) {
  std::unique_ptr<jet::Database> database;
  try {
    database = jet::Database::Open(path, password);
  } catch (const jet::Error& error) {
    RaiseFromJet(error);
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &db, kOpenFlags, nullptr);
  jet::Database& engine = *database;
  auto storage = std::make_unique<JetStorage>(std::move(database), db);
  if (rc != SQLITE_OK) RaiseFromSqlite(rc, db ? sqlite3_errmsg(db) : "cannot open");
  sqlite3_extended_result_codes(db, 1);
  try {
    storage->SetAttachedTables(jet::AttachVirtualTables(db, engine));
  } catch (const jet::Error& error) {
    RaiseFromJet(error);
  }
  sqlite3_set_authorizer(db, DenyCatalogChanges, nullptr);
  return storage;
}

}  // namespace data
