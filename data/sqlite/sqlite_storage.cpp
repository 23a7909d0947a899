// SQLite-format company files. Relies on SQLite for everything but the password, which is a
// PBKDF2-HMAC-SHA256 hash with a random salt (sha256.h).
#include "data/sqlite/sqlite_storage.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "app/errors.h"
#include "app/text_codec.h"
#include "data/jet_sql.h"
#include "data/sqlite/sha256.h"
#include "data/sqlite_errors.h"

namespace data::sqlite {

namespace {

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) RaiseFromSqlite(rc, sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::vector<uint8_t> RandomSalt() {
  std::random_device device;
  std::vector<uint8_t> salt(16);
  for (uint8_t& byte : salt)
    byte = static_cast<uint8_t>(device());
  return salt;
}

bool SameDigest(const Digest& a, const void* b, int length) {
  if (length != static_cast<int>(a.size())) return false;
  const auto* bytes = static_cast<const uint8_t*>(b);
  uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<uint8_t>(a[i] ^ bytes[i]);
  return difference == 0;
}

[[noreturn]] void RaiseWrongPassword() {
  throw app::RuntimeError(app::err::kDbWrongPassword, "Not a valid password.");
}

std::string DeclaredType(const ColumnSchema& column) {
  switch (column.type) {
    case ColumnType::Boolean:
      return "BOOLEAN";
    case ColumnType::Byte:
      return "TINYINT";
    case ColumnType::Integer:
      return "SMALLINT";
    case ColumnType::Long:
      return "INTEGER";
    case ColumnType::Currency:
      return "CURRENCY";
    case ColumnType::Single:
      return "REAL";
    case ColumnType::Double:
      return "DOUBLE";
    case ColumnType::DateTime:
      return "DATETIME";
    case ColumnType::Text:
      return "VARCHAR(" + std::to_string(column.size > 0 ? column.size : 255) + ") COLLATE NOCASE";
    case ColumnType::Memo:
      return "LONGTEXT COLLATE NOCASE";
    case ColumnType::Binary:
      return "BLOB";
    case ColumnType::Guid:
      return "GUID";
  }
  return "BLOB";
}

}  // namespace

// Connections are used from the program's one thread, so SQLite need not lock every call.
std::unique_ptr<SqliteStorage> SqliteStorage::Open(const std::string& path,
                                                   const std::string& password) {
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<SqliteStorage> storage(new SqliteStorage(db));
  if (rc != SQLITE_OK) RaiseFromSqlite(rc, db ? sqlite3_errmsg(db) : "cannot open");
  sqlite3_busy_timeout(db, 1000);
  sqlite3_extended_result_codes(db, 1);
  // Statements outside a transaction commit without waiting for the disk, as Jet commits its
  // implicit transactions; otherwise every statement of a row-by-row loop waits for an fsync.
  ExecOrRaise(db, "PRAGMA synchronous=OFF");

  if (storage->TableExists(kSecurityTable)) {
    Statement read(db, std::string("SELECT salt, iterations, hash FROM ") + kSecurityTable);
    if (sqlite3_step(read.get()) != SQLITE_ROW) RaiseWrongPassword();
    const auto* saltBytes = static_cast<const uint8_t*>(sqlite3_column_blob(read.get(), 0));
    const std::vector<uint8_t> salt(saltBytes, saltBytes + sqlite3_column_bytes(read.get(), 0));
    const auto iterations = static_cast<uint32_t>(sqlite3_column_int64(read.get(), 1));
    if (iterations == 0 || iterations > 10'000'000) RaiseWrongPassword();
    const Digest digest = Pbkdf2Sha256(password, salt, iterations);
    if (!SameDigest(digest, sqlite3_column_blob(read.get(), 2),
                    sqlite3_column_bytes(read.get(), 2))) {
      RaiseWrongPassword();
    }
  }
  return storage;
}

void SqliteStorage::CreateFile(const std::string& path, const std::string& password,
                               uint32_t hashIterations) {
  if (std::filesystem::exists(path)) {
    throw app::RuntimeError(app::err::kDbFailure, "Database '" + path + "' already exists.");
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<SqliteStorage> storage(new SqliteStorage(db));
  if (rc != SQLITE_OK) RaiseFromSqlite(rc, db ? sqlite3_errmsg(db) : "cannot create");
  ExecOrRaise(db, std::string("CREATE TABLE ") + kSecurityTable +
                      " (salt BLOB NOT NULL, iterations INTEGER NOT NULL, hash BLOB NOT NULL)");
  const std::vector<uint8_t> salt = RandomSalt();
  const Digest digest = Pbkdf2Sha256(password, salt, hashIterations);
  Statement insert(db, std::string("INSERT INTO ") + kSecurityTable + " VALUES (?, ?, ?)");
  sqlite3_bind_blob(insert.get(), 1, salt.data(), static_cast<int>(salt.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(insert.get(), 2, hashIterations);
  sqlite3_bind_blob(insert.get(), 3, digest.data(), static_cast<int>(digest.size()),
                    SQLITE_TRANSIENT);
  if (sqlite3_step(insert.get()) != SQLITE_DONE)
    RaiseFromSqlite(sqlite3_errcode(db), sqlite3_errmsg(db));
}

SqliteStorage::~SqliteStorage() {
  if (db_) sqlite3_close_v2(db_);
}

bool SqliteStorage::TableExists(const std::string& name) {
  Statement find(db_, "SELECT 1 FROM sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE");
  sqlite3_bind_text(find.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(find.get()) == SQLITE_ROW;
}

std::vector<std::string> SqliteStorage::ListTables() {
  Statement list(db_, std::string("SELECT name FROM sqlite_master WHERE type='table' AND name NOT "
                                  "LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> '") +
                          kSecurityTable + "' COLLATE NOCASE ORDER BY rowid");
  std::vector<std::string> names;
  int rc;
  while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
  }
  if (rc != SQLITE_DONE) RaiseFromSqlite(rc, sqlite3_errmsg(db_));
  return names;
}

void SqliteStorage::CopyTable(const std::string& source, const std::string& target) {
  if (!TableExists(source)) RaiseFromSqlite(SQLITE_ERROR, "no such table: " + source);
  if (TableExists(target) || app::EqualsIgnoreAsciiCase(target, kSecurityTable)) {
    throw app::RuntimeError(app::err::kDbTableExists, "Table '" + target + "' already exists.");
  }
  // The new table takes the columns' names, declared types and text comparison; no keys, no
  // indexes, no defaults.
  std::string columns;
  {
    Statement info(db_, "PRAGMA table_info(" + QuoteIdentifier(source) + ")");
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
      const auto* typeText = sqlite3_column_text(info.get(), 2);
      const std::string type = typeText ? reinterpret_cast<const char*>(typeText) : "";
      const char* declared = nullptr;
      const char* collation = nullptr;
      sqlite3_table_column_metadata(db_, "main", source.c_str(), name.c_str(), &declared,
                                    &collation, nullptr, nullptr, nullptr);
      if (!columns.empty()) columns += ", ";
      columns += QuoteIdentifier(name) + " " + type;
      if (collation && std::string(collation) != "BINARY") {
        columns += std::string(" COLLATE ") + collation;
      }
    }
  }
  ExecOrRaise(db_, "SAVEPOINT yc_copy_table");
  try {
    ExecOrRaise(db_, "CREATE TABLE " + QuoteIdentifier(target) + " (" + columns + ")");
    ExecOrRaise(db_, "INSERT INTO " + QuoteIdentifier(target) + " SELECT * FROM " +
                         QuoteIdentifier(source));
    ExecOrRaise(db_, "RELEASE yc_copy_table");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK TO yc_copy_table; RELEASE yc_copy_table", nullptr, nullptr,
                 nullptr);
    throw;
  }
}

void SqliteStorage::DropTable(const std::string& name) {
  if (!TableExists(name) || app::EqualsIgnoreAsciiCase(name, kSecurityTable)) {
    RaiseFromSqlite(SQLITE_ERROR, "no such table: " + name);
  }
  ExecOrRaise(db_, "DROP TABLE " + QuoteIdentifier(name));
}

void SqliteStorage::CreateTable(const TableSchema& table) {
  std::string body;
  const IndexSchema* primaryKey = nullptr;
  for (const IndexSchema& index : table.indexes) {
    if (index.primaryKey) primaryKey = &index;
  }
  for (const ColumnSchema& column : table.columns) {
    if (!body.empty()) body += ", ";
    body += QuoteIdentifier(column.name) + " ";
    if (column.autoNumber && primaryKey && primaryKey->columns.size() == 1 &&
        primaryKey->columns[0] == column.name) {
      body += "INTEGER PRIMARY KEY AUTOINCREMENT";
      primaryKey = nullptr;
    } else {
      body += DeclaredType(column);
    }
  }
  if (primaryKey) {
    body += ", PRIMARY KEY (";
    for (size_t i = 0; i < primaryKey->columns.size(); ++i) {
      body += (i ? ", " : "") + QuoteIdentifier(primaryKey->columns[i]);
    }
    body += ")";
  }
  ExecOrRaise(db_, "SAVEPOINT yc_create_table");
  try {
    ExecOrRaise(db_, "CREATE TABLE " + QuoteIdentifier(table.name) + " (" + body + ")");
    for (const IndexSchema& index : table.indexes) {
      if (index.primaryKey) continue;
      std::string columns;
      for (const std::string& column : index.columns) {
        columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(column);
      }
      ExecOrRaise(db_, std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " +
                           QuoteIdentifier(table.name + "." + index.name) + " ON " +
                           QuoteIdentifier(table.name) + " (" + columns + ")");
    }
    ExecOrRaise(db_, "RELEASE yc_create_table");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK TO yc_create_table; RELEASE yc_create_table", nullptr, nullptr,
                 nullptr);
    throw;
  }
}

void SqliteStorage::RaiseSqliteError(int code, const std::string& message) {
  RaiseFromSqlite(code, message);
}

}  // namespace data::sqlite
