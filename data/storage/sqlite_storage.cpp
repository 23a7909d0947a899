// SQLite-format company files. The password is a PBKDF2-HMAC-SHA256 hash with a random salt
// (sha256.h).
#include "data/storage/sqlite_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <tuple>

#include "app/errors.h"
#include "app/text_codec.h"
#include "data/jet/collation.h"
#include "data/jet/error.h"
#include "data/jet_sql.h"
#include "data/storage/errors.h"
#include "data/storage/sha256.h"
#include "data/storage/statement.h"
#include "platform/os.h"

namespace data::sqlite {

namespace {

std::vector<uint8_t> RandomSalt() {
  std::random_device device;
  std::vector<uint8_t> salt(16);
  for (uint8_t& byte : salt)
    byte = static_cast<uint8_t>(device());
  return salt;
}

bool SameDigest(const Digest& a, const std::vector<uint8_t>& b) {
  if (b.size() != a.size()) return false;
  uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

// The stored bytes of a column, none for anything but a blob.
std::vector<uint8_t> BytesOf(const Value& value) {
  return value.kind() == Value::Kind::Binary ? value.bytes() : std::vector<uint8_t>();
}

// The stored hash of a password: PBKDF2 over the salt. One run opens the same files, and copies
// of them with the same salt, several times with the same password; the hash is worked out once
// per process for each of them.
Digest PasswordHash(const std::string& password, const std::vector<uint8_t>& salt,
                    uint32_t iterations) {
  using Key = std::tuple<Digest, std::vector<uint8_t>, uint32_t>;
  static std::map<Key, Digest> known;
  const Key key{Sha256(reinterpret_cast<const uint8_t*>(password.data()), password.size()), salt,
                iterations};
  if (const auto found = known.find(key); found != known.end()) return found->second;
  const Digest digest = Pbkdf2Sha256(password, salt, iterations);
  if (known.size() >= 64) known.clear();
  known.emplace(key, digest);
  return digest;
}

[[noreturn]] void RaiseWrongPassword() {
  throw app::RuntimeError(app::err::kDbWrongPassword, "Not a valid password.");
}

std::string DeclaredType(const ColumnSchema& column) {
  return jet::DeclaredSqlType(column.type,
                              static_cast<unsigned>(column.size > 0 ? column.size : 255), 18, 0);
}

// A column's default as PRAGMA table_info gives its text, ready to follow DEFAULT: a literal as
// it is, anything else as the expression in brackets it must be there.
std::string DefaultClause(const std::string& text) {
  static const char* const kKeywords[] = {"NULL",         "TRUE",         "FALSE",
                                          "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP"};
  for (const char* keyword : kKeywords) {
    if (app::EqualsIgnoreAsciiCase(text, keyword)) return text;
  }
  size_t digits = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool number = digits < text.size();
  for (size_t i = digits; i < text.size(); ++i) {
    number = number && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.');
  }
  bool quoted = text.size() >= 2 &&
                (text.front() == '\'' || (text.front() == 'X' && text[1] == '\'')) &&
                text.back() == '\'';
  return number || quoted || text.starts_with('(') ? text : "(" + text + ")";
}

}  // namespace

bool SqliteStorage::Recognises(std::span<const uint8_t> firstBytes) {
  static constexpr char kSignature[] = "SQLite format 3";  // with its closing zero byte
  return firstBytes.size() >= sizeof(kSignature) &&
         std::memcmp(firstBytes.data(), kSignature, sizeof(kSignature)) == 0;
}

// Connections are used from the program's one thread, so SQLite need not lock every call.
std::unique_ptr<SqliteStorage> SqliteStorage::Open(const std::string& path,
                                                   const std::string& password, FileUse use) {
  sqlite3* db = nullptr;
  const int access = use == FileUse::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  const int rc = sqlite3_open_v2(path.c_str(), &db, access | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<SqliteStorage> storage(new SqliteStorage(db, path, use));
  if (rc != SQLITE_OK) {
    RaiseFromSqlite(rc, db ? sqlite3_errmsg(db) : "cannot open", path,
                    db ? sqlite3_system_errno(db) : 0);
  }
  sqlite3_busy_timeout(db, 1000);
  sqlite3_extended_result_codes(db, 1);
  // The program's text comparisons name Jet's collation, on this format too.
  try {
    jet::RegisterJetCollation(db);
  } catch (const jet::Error& error) {
    RaiseFromJet(error);
  }
  storage->WaitForDiskOnCommit(false);
  if (use == FileUse::kReadOnly) storage->Exec("PRAGMA query_only=1");
  if (use == FileUse::kNewFile) {
    // Nobody else opens the file until it is renamed into place, and a build that fails is
    // removed whole: a rollback needs its journal only while this connection lives.
    storage->Exec("PRAGMA journal_mode=MEMORY");
    // The rows of the old year stay in the old-year file beside it: overwriting the pages that
    // the roll frees would only cost writes.
    storage->Exec("PRAGMA secure_delete=OFF");
  }

  if (storage->TableExists(kSecurityTable)) {
    Statement read = storage->PrepareInternal(std::string("SELECT salt, iterations, hash FROM ") +
                                              kSecurityTable);
    if (!read.Step()) RaiseWrongPassword();
    const std::vector<uint8_t> salt = BytesOf(read.Column(0));
    const Value iterationsValue = read.Column(1);
    const int64_t iterations =
        iterationsValue.kind() == Value::Kind::Integer ? iterationsValue.integer() : 0;
    if (iterations <= 0 || iterations > 10'000'000) RaiseWrongPassword();
    const Digest digest = PasswordHash(password, salt, static_cast<uint32_t>(iterations));
    if (!SameDigest(digest, BytesOf(read.Column(2)))) RaiseWrongPassword();
  }
  return storage;
}

void SqliteStorage::CreateFile(const std::string& path, const std::string& password,
                               uint32_t hashIterations) {
  platform::FileInfo existing;
  if (platform::Status status = platform::Env::Get().Stat(path, &existing)) {
    RaisePathFileAccess(platform::ErrorText(status), path);
  }
  if (existing.kind != platform::FileKind::kMissing) {
    throw app::RuntimeError(app::err::kDbFailure, "Database '" + path + "' already exists.");
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<SqliteStorage> storage(new SqliteStorage(db, path, FileUse::kShared));
  if (rc != SQLITE_OK) RaiseFromSqlite(rc, db ? sqlite3_errmsg(db) : "cannot create");
  storage->Exec(std::string("CREATE TABLE ") + kSecurityTable +
                " (salt BLOB NOT NULL, iterations INTEGER NOT NULL, hash BLOB NOT NULL)");
  const std::vector<uint8_t> salt = RandomSalt();
  const Digest digest = Pbkdf2Sha256(password, salt, hashIterations);
  Statement insert =
      storage->PrepareInternal(std::string("INSERT INTO ") + kSecurityTable + " VALUES (?, ?, ?)");
  insert.Bind({Value::Binary(salt), Value::Integer(hashIterations),
               Value::Binary(std::vector<uint8_t>(digest.begin(), digest.end()))});
  insert.Run();
}

SqliteStorage::~SqliteStorage() {
  if (db_) sqlite3_close_v2(db_);
}

Statement SqliteStorage::Prepare(const std::string& sql) {
  // A statement may read or change any table: the rows of every copy are in place first.
  CopyPendingRows();
  return PrepareInternal(sql);
}

Statement SqliteStorage::PrepareInternal(const std::string& sql) {
  return Statement(*this, db_, sql);
}

void SqliteStorage::RaiseFailure(int code, const std::string& message) {
  RaiseFromSqlite(code, message, path_, sqlite3_system_errno(db_));
}

void SqliteStorage::Exec(const std::string& sql) {
  PrepareInternal(sql).Run();
}

template <typename Change>
void SqliteStorage::AllOrNothing(const char* savepoint, Change&& change) {
  Exec(std::string("SAVEPOINT ") + savepoint);
  try {
    change();
    Exec(std::string("RELEASE ") + savepoint);
  } catch (...) {
    const std::string undo = std::string("ROLLBACK TO ") + savepoint + "; RELEASE " + savepoint;
    sqlite3_exec(db_, undo.c_str(), nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteStorage::WaitForDiskOnCommit(bool wait) {
  Exec(wait ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
}

void SqliteStorage::BeginTransaction() {
  if (InTransaction()) {
    throw app::RuntimeError(app::err::kDbFailure,
                            "A transaction is already open on '" + path_ + "'.");
  }
  if (use_ == FileUse::kShared) WaitForDiskOnCommit(true);
  try {
    // The write lock is taken now, so that another writer is found before any work is done.
    Exec("BEGIN IMMEDIATE");
  } catch (...) {
    if (use_ == FileUse::kShared)
      sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteStorage::CommitTransaction() {
  CopyPendingRows();
  Exec("COMMIT");
  if (use_ == FileUse::kShared) WaitForDiskOnCommit(false);
}

void SqliteStorage::RollbackTransaction() {
  pendingCopies_.clear();
  // SQLite may have rolled back by itself already (a full disk, an I/O error).
  if (InTransaction()) Exec("ROLLBACK");
  if (use_ == FileUse::kShared) WaitForDiskOnCommit(false);
}

bool SqliteStorage::InTransaction() const {
  return sqlite3_get_autocommit(db_) == 0;
}

void SqliteStorage::FlushToDisk() {
  CopyPendingRows();
  if (InTransaction()) {
    const int rc = sqlite3_db_cacheflush(db_);
    if (rc != SQLITE_OK) RaiseFailure(rc, sqlite3_errmsg(db_));
  }
  // The file SQLite holds open; syncing it through SQLite's own handle keeps SQLite's locks.
  sqlite3_file* file = nullptr;
  int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file);
  if (rc != SQLITE_OK || file == nullptr || file->pMethods == nullptr) {
    RaisePathFileAccess("the file is not open", path_);
  }
  errno = 0;
  rc = file->pMethods->xSync(file, SQLITE_SYNC_FULL);
  if (rc != SQLITE_OK) {
    const int systemError = errno;
    RaiseFromSqlite(rc, "disk I/O error", path_, systemError);
  }
}

void SqliteStorage::DeleteAllRows(const std::string& name) {
  if (!TableExists(name) || app::EqualsIgnoreAsciiCase(name, kSecurityTable)) {
    RaiseFromSqlite(SQLITE_ERROR, "no such table: " + name);
  }
  // A copy whose rows are not in place yet is emptied by never putting them there; its counter
  // goes where copying the rows would have left it.
  for (auto pending = pendingCopies_.begin(); pending != pendingCopies_.end(); ++pending) {
    if (!app::EqualsIgnoreAsciiCase(pending->target, name)) continue;
    if (!pending->autoNumber.empty()) {
      // A plain MAX of the column, which SQLite reads from the end of the table.
      Statement highest = PrepareInternal("SELECT MAX(" + QuoteIdentifier(pending->autoNumber) +
                                          ") FROM " + QuoteIdentifier(pending->source));
      highest.Step();
      const Value largest = highest.Column(0);
      if (!largest.IsNull()) {
        Statement counter =
            PrepareInternal("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
        counter.Bind({Value::Text(pending->target), largest});
        counter.Run();
      }
    }
    pendingCopies_.erase(pending);
    return;
  }
  CopyPendingRowsFrom(name);
  // Without a condition SQLite drops the table's pages at once instead of deleting row by row.
  Exec("DELETE FROM " + QuoteIdentifier(name));
}

void SqliteStorage::CopyPendingRows() {
  while (!pendingCopies_.empty()) {
    const PendingCopy pending = pendingCopies_.front();
    pendingCopies_.erase(pendingCopies_.begin());
    AllOrNothing("yc_copy_rows", [&] {
      Exec("INSERT INTO " + QuoteIdentifier(pending.target) + " SELECT * FROM " +
           QuoteIdentifier(pending.source));
    });
  }
}

void SqliteStorage::CopyPendingRowsFrom(const std::string& source) {
  for (const PendingCopy& pending : pendingCopies_) {
    if (app::EqualsIgnoreAsciiCase(pending.source, source) ||
        app::EqualsIgnoreAsciiCase(pending.target, source)) {
      CopyPendingRows();
      return;
    }
  }
}

bool SqliteStorage::TableExists(const std::string& name) {
  Statement find =
      PrepareInternal("SELECT 1 FROM sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE");
  find.Bind({Value::Text(name)});
  return find.Step();
}

std::vector<std::string> SqliteStorage::ListTables() {
  Statement list =
      PrepareInternal(std::string("SELECT name FROM sqlite_master WHERE type='table' AND "
                                  "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> '") +
                      kSecurityTable + "' COLLATE NOCASE ORDER BY rowid");
  std::vector<std::string> names;
  while (list.Step())
    names.push_back(list.Column(0).text());
  return names;
}

std::vector<std::string> SqliteStorage::CopyDefinition(const std::string& source,
                                                       const std::string& target,
                                                       std::string& autoNumberColumn) {
  // The new table takes the columns' names, declared types, text comparison, NOT NULL and
  // defaults, the primary key and every index. An autonumber column stays one, as in Jet's
  // make-table of a whole table: SQLite has it only as the table's INTEGER PRIMARY KEY, and its
  // counter starts past the largest id copied.
  std::string columns;
  std::vector<std::pair<int, std::string>> primaryKey;  // position in the key, column
  std::map<std::string, std::string> collations;        // by column name
  for (Statement info = PrepareInternal("PRAGMA table_info(" + QuoteIdentifier(source) + ")");
       info.Step();) {
    const std::string name = info.Column(1).text();
    const std::string type = info.Column(2).TextOrEmpty();
    const bool notNull = info.Column(3).integer() != 0;
    const Value defaultValue = info.Column(4);
    const int64_t keyPosition = info.Column(5).integer();
    const char* declared = nullptr;
    const char* collation = nullptr;
    int autoNumber = 0;
    sqlite3_table_column_metadata(db_, "main", source.c_str(), name.c_str(), &declared, &collation,
                                  nullptr, nullptr, &autoNumber);
    collations[name] = collation ? collation : "BINARY";
    if (!columns.empty()) columns += ", ";
    if (autoNumber) {
      columns += QuoteIdentifier(name) + " INTEGER PRIMARY KEY AUTOINCREMENT";
      autoNumberColumn = name;
      continue;
    }
    if (keyPosition > 0) primaryKey.emplace_back(static_cast<int>(keyPosition), name);
    columns += QuoteIdentifier(name) + " " + type;
    if (notNull) columns += " NOT NULL";
    if (!defaultValue.IsNull()) columns += " DEFAULT " + DefaultClause(defaultValue.TextOrEmpty());
    if (collation && std::string(collation) != "BINARY") {
      columns += std::string(" COLLATE ") + collation;
    }
  }
  if (!primaryKey.empty() && autoNumberColumn.empty()) {
    std::sort(primaryKey.begin(), primaryKey.end());
    columns += ", PRIMARY KEY (";
    for (size_t i = 0; i < primaryKey.size(); ++i)
      columns += (i ? ", " : "") + QuoteIdentifier(primaryKey[i].second);
    columns += ")";
  }
  std::vector<std::string> statements{"CREATE TABLE " + QuoteIdentifier(target) + " (" + columns +
                                      ")"};
  // The indexes of the source's own (not those SQLite makes for the key), named after the new
  // table as CreateTable names them. An index over an expression or a part of the rows has no
  // place in a company database and is not carried.
  std::vector<std::pair<std::string, bool>> indexes;
  for (Statement list = PrepareInternal("PRAGMA index_list(" + QuoteIdentifier(source) + ")");
       list.Step();) {
    if (list.Column(3).TextOrEmpty() == "pk" || list.Column(4).integer() != 0) continue;
    indexes.emplace_back(list.Column(1).text(), list.Column(2).integer() != 0);
  }
  for (const auto& [name, unique] : indexes) {
    std::string keyColumns;
    bool expression = false;
    for (Statement info = PrepareInternal("PRAGMA index_xinfo(" + QuoteIdentifier(name) + ")");
         info.Step();) {
      if (info.Column(5).integer() == 0) continue;  // the row id behind the key
      if (info.Column(1).integer() < 0) expression = true;
      if (expression) break;
      const std::string column = info.Column(2).text();
      keyColumns += (keyColumns.empty() ? "" : ", ") + QuoteIdentifier(column);
      // A key column compares as its column does unless the index says otherwise.
      const std::string collation = info.Column(4).TextOrEmpty();
      if (!collation.empty() && collation != collations[column]) {
        keyColumns += " COLLATE " + collation;
      }
      if (info.Column(3).integer() != 0) keyColumns += " DESC";
    }
    if (expression || keyColumns.empty()) continue;
    std::string ownName = name;
    if (ownName.size() > source.size() && ownName[source.size()] == '.' &&
        app::EqualsIgnoreAsciiCase(ownName.substr(0, source.size()), source)) {
      ownName = ownName.substr(source.size() + 1);
    }
    statements.push_back(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                         QuoteIdentifier(target + "." + ownName) + " ON " +
                         QuoteIdentifier(target) + " (" + keyColumns + ")");
  }
  return statements;
}

void SqliteStorage::CopyTable(const std::string& source, const std::string& target) {
  if (!TableExists(source)) RaiseFromSqlite(SQLITE_ERROR, "no such table: " + source);
  if (TableExists(target) || app::EqualsIgnoreAsciiCase(target, kSecurityTable)) {
    throw app::RuntimeError(app::err::kDbTableExists, "Table '" + target + "' already exists.");
  }
  // A source that is itself a copy gets its rows first.
  CopyPendingRowsFrom(source);
  std::string autoNumberColumn;
  const std::vector<std::string> definition = CopyDefinition(source, target, autoNumberColumn);
  // The indexes are there before the rows: into an empty table with the source's very columns and
  // indexes, SQLite's INSERT ... SELECT * copies the table's and every index's b-tree in order
  // instead of inserting row by row.
  if (InTransaction()) {
    // Inside a transaction the rows follow before anything else reads or changes a table, or at
    // the commit; they never move when the copy is emptied first, as the roll of a year does with
    // every transaction table. Whatever looks at the tables finds what a copy at once would leave.
    AllOrNothing("yc_copy_table", [&] {
      for (const std::string& statement : definition)
        Exec(statement);
    });
    pendingCopies_.push_back({source, target, autoNumberColumn});
    return;
  }
  AllOrNothing("yc_copy_table", [&] {
    for (const std::string& statement : definition)
      Exec(statement);
    Exec("INSERT INTO " + QuoteIdentifier(target) + " SELECT * FROM " + QuoteIdentifier(source));
  });
}

void SqliteStorage::DropTable(const std::string& name) {
  if (!TableExists(name) || app::EqualsIgnoreAsciiCase(name, kSecurityTable)) {
    RaiseFromSqlite(SQLITE_ERROR, "no such table: " + name);
  }
  CopyPendingRowsFrom(name);
  Exec("DROP TABLE " + QuoteIdentifier(name));
}

void SqliteStorage::CreateTable(const TableSchema& table) {
  CopyPendingRows();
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
  AllOrNothing("yc_create_table", [&] {
    Exec("CREATE TABLE " + QuoteIdentifier(table.name) + " (" + body + ")");
    for (const IndexSchema& index : table.indexes) {
      if (index.primaryKey) continue;
      std::string columns;
      for (const std::string& column : index.columns) {
        columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(column);
      }
      Exec(std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " +
           QuoteIdentifier(table.name + "." + index.name) + " ON " + QuoteIdentifier(table.name) +
           " (" + columns + ")");
    }
  });
}

}  // namespace data::sqlite
