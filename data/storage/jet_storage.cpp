// Jet 4.0 company files: the engine in data/jet reads and writes the file; its tables are shown to
// an in-memory SQLite connection as virtual tables, so the program's statements run unchanged.
// Make-table and drop are the engine's own; each statement's row changes are one engine statement,
// written to the file whole or not at all.
#include "data/storage/jet_storage.h"

#include <sqlite3.h>

#include <optional>

#include "data/jet/database.h"
#include "data/jet/error.h"
#include "data/jet/new_table.h"
#include "data/jet/text.h"
#include "data/jet/vtab.h"
#include "data/jet_sql.h"
#include "data/storage/errors.h"
#include "data/storage/statement.h"

namespace data {

namespace {

// Statements may read and change the virtual tables; nothing may create, drop or alter tables of
// the in-memory connection, where they would silently live apart from the file. The storage lifts
// this for the virtual tables of tables it makes and drops itself.
int DenyCatalogChanges(void* allowed, int action, const char*, const char*, const char*,
                       const char*) {
  if (*static_cast<bool*>(allowed) &&
      (action == SQLITE_CREATE_VTABLE || action == SQLITE_DROP_VTABLE ||
       action == SQLITE_DROP_TABLE)) {
    return SQLITE_OK;
  }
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

  Statement Prepare(const std::string& sql) override {
    CompletePendingCopy();
    return Statement(*this, db_, sql);
  }

  std::vector<std::string> ListTables() override {
    CompletePendingCopy();
    return Engine([&] { return database_->UserTableNames(); });
  }

  // Inside a transaction the rows of a copy are copied only when the copy is next used: the roll
  // of a new year empties most copies at once ("DELETE * FROM" straight after "SELECT * INTO"),
  // and those then never copy a row. Anything else the connection does first completes the copy.
  void CopyTable(const std::string& source, const std::string& target) override {
    CompletePendingCopy();
    Engine([&] {
      const jet::TableDef& from = ExistingTable(source);
      if (database_->inTransaction()) {
        database_->CheckNewTableName(target);
        pendingCopy_ = PendingCopy{from.name, target};
        return;
      }
      Copy(from, target, jet::Database::CopyRows::kAll);
    });
  }

  // The virtual table's DROP drops the Jet table (see the module's xDestroy), so that SQLite's
  // schema and the file change together.
  void DropTable(const std::string& name) override {
    CompletePendingCopy();
    const std::string stored = Engine([&] { return ExistingTable(name).name; });
    // SQLite asks the authorizer while it prepares the statement.
    CatalogChange([&] { Prepare("DROP TABLE main." + QuoteIdentifier(stored)).Run(); });
  }

  void CreateTable(const TableSchema& table) override {
    CompletePendingCopy();
    jet::NewTable design;
    design.name = table.name;
    for (const ColumnSchema& column : table.columns) {
      jet::NewColumn c;
      c.name = column.name;
      c.type = column.type;
      if (column.type == jet::ColumnType::Text) {
        c.size = static_cast<uint16_t>(column.size > 0 ? column.size : jet::kMaxTextChars);
      }
      c.autoNumber = column.autoNumber;
      design.columns.push_back(c);
    }
    for (const IndexSchema& index : table.indexes) {
      jet::NewIndex i;
      i.name = index.name;
      for (const std::string& column : index.columns)
        i.columns.push_back(jet::NewIndexColumn{column, false});
      i.unique = index.unique || index.primaryKey;
      i.primaryKey = index.primaryKey;
      design.indexes.push_back(i);
    }
    Engine([&] {
      database_->CreateTable(design);
      CatalogChange([&] { jet::AttachTable(db_, *tables_, table.name); });
    });
  }

  void DeleteAllRows(const std::string& name) override {
    if (pendingCopy_ && jet::EqualsIgnoreAsciiCase(pendingCopy_->target, name)) {
      PendingCopy copy = *pendingCopy_;
      pendingCopy_.reset();
      Engine([&] {
        Copy(database_->Table(copy.source), copy.target, jet::Database::CopyRows::kStructureOnly);
      });
      return;
    }
    CompletePendingCopy();
    Engine([&] { database_->DeleteAllRows(ExistingTable(name)); });
  }

  // A transaction of the layer is one engine transaction; the statements inside it join it (the
  // virtual tables' statement hooks only commit the engine's transactions of their own).
  void BeginTransaction() override {
    Engine([&] { database_->Begin(); });
  }
  void CommitTransaction() override {
    CompletePendingCopy();
    Engine([&] { database_->Commit(); });
  }
  // Runs while connections close and errors are reported: it must not fail in its turn.
  void RollbackTransaction() override {
    pendingCopy_.reset();
    try {
      database_->Rollback();
    } catch (const jet::Error&) {
      // The pager has let go of the changes whatever happened; the file is as before.
    }
  }
  bool InTransaction() const override { return database_->inTransaction(); }
  void FlushToDisk() override {
    CompletePendingCopy();
    Engine([&] { database_->Sync(); });
  }

  [[noreturn]] void RaiseFailure(int code, const std::string& message) override {
    // A failure inside a virtual table arrives as SQLite's text; the engine recorded its kind.
    if (tables_) {
      if (std::optional<jet::Error> engineError = tables_->TakeError()) {
        RaiseFromJet(*engineError, database_->path());
      }
    }
    if ((code & 0xFF) == SQLITE_AUTH) RaiseJetWriteNotSupported("change of the catalog");
    // A linked table's name gets the engine's words, naming what it links to.
    if (const jet::LinkedTable* linked = jet::LinkedTableInMessage(*database_, message)) {
      RaiseFromJet(linked->NotReadable(), database_->path());
    }
    RaiseFromSqlite(code, message);
  }

 private:
  // A user table by name (any letter case), or Jet's error for a missing one.
  const jet::TableDef& ExistingTable(const std::string& name) {
    const jet::CatalogObject* object = database_->catalog().FindTable(name);
    if (!object || !database_->catalog().IsUserTable(*object)) RaiseNoSuchTable(name);
    return database_->Table(object->name);
  }

  // Runs engine work; an engine error becomes the layer's run-time error, naming the file.
  template <typename Work>
  auto Engine(Work work) -> decltype(work()) {
    try {
      return work();
    } catch (const jet::Error& error) {
      RaiseFromJet(error, database_->path());
    }
  }

  struct PendingCopy {
    std::string source;
    std::string target;
  };

  void Copy(const jet::TableDef& source, const std::string& target, jet::Database::CopyRows rows) {
    database_->CopyTable(source, target, rows);
    CatalogChange([&] { jet::AttachTable(db_, *tables_, target); });
  }

  void CompletePendingCopy() {
    if (!pendingCopy_) return;
    PendingCopy copy = *pendingCopy_;
    pendingCopy_.reset();
    Engine(
        [&] { Copy(database_->Table(copy.source), copy.target, jet::Database::CopyRows::kAll); });
  }

  template <typename Change>
  void CatalogChange(Change change) {
    catalogChangeAllowed_ = true;
    try {
      change();
    } catch (...) {
      catalogChangeAllowed_ = false;
      throw;
    }
    catalogChangeAllowed_ = false;
  }

  std::unique_ptr<jet::Database> database_;
  sqlite3* db_;
  jet::AttachedTables* tables_ = nullptr;
  std::optional<PendingCopy> pendingCopy_;

 public:
  bool catalogChangeAllowed_ = false;  // read by the authorizer
};

// The program uses each connection from its one thread: SQLite's per-call locking only costs time.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

}  // namespace

std::unique_ptr<Storage> OpenJetStorage(const std::string& path, const std::string& password,
                                        FileUse use) {
  std::unique_ptr<jet::Database> database;
  try {
    // A new year being built is written in place: it is thrown away whole when anything fails.
    const jet::OpenMode mode = use == FileUse::kNewFile    ? jet::OpenMode::kBuild
                               : use == FileUse::kReadOnly ? jet::OpenMode::kReadOnly
                                                           : jet::OpenMode::kJournal;
    database = jet::Database::Open(path, password, mode);
  } catch (const jet::Error& error) {
    RaiseFromJet(error, path);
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
    RaiseFromJet(error, path);
  }
  sqlite3_set_authorizer(db, DenyCatalogChanges, &storage->catalogChangeAllowed_);
  return storage;
}

}  // namespace data
