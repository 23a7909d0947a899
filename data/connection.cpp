#include "data/connection.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/errors.h"
#include "app/text_codec.h"
#include "data/company_paths.h"
#include "data/jet_sql.h"
#include "data/jet_storage.h"
#include "data/sqlite/sqlite_storage.h"
#include "data/storage.h"

namespace data {

namespace {

enum class FileKind { Sqlite, Jet, Other };

FileKind DetectFileKind(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[32] = {};
  in.read(header, sizeof(header));
  const auto got = static_cast<size_t>(in.gcount());
  if (got >= 16 && std::memcmp(header, "SQLite format 3", 16) == 0) return FileKind::Sqlite;
  // Jet and ACE files name their engine at offset 4; the engine itself checks the version.
  if (got >= 20 && (std::memcmp(header + 4, "Standard Jet DB", 15) == 0 ||
                    std::memcmp(header + 4, "Standard ACE DB", 15) == 0)) {
    return FileKind::Jet;
  }
  return FileKind::Other;
}

[[noreturn]] void RaiseFailure(const std::string& description) {
  throw app::RuntimeError(app::err::kDbFailure, description);
}

}  // namespace

Connection::Connection() = default;
Connection::~Connection() = default;

void Connection::Open(const std::string& connectionText) {
  if (IsOpen()) {
    throw app::RuntimeError(app::err::kObjectOpen,
                            "Operation is not allowed when the object is open.");
  }
  const ConnectionTextParts parts = ParseConnectionText(connectionText);
  if (!app::EqualsIgnoreAsciiCase(parts.provider, "Microsoft.Jet.OLEDB.4.0")) {
    throw app::RuntimeError(app::err::kNoProvider,
                            "Provider cannot be found. It may not be properly installed.");
  }
  const std::string& path = parts.dataSource;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (path.empty() || !std::filesystem::exists(status)) {
    RaiseFailure("Could not find file '" + path + "'.");
  }
  if (!std::filesystem::is_regular_file(status)) {
    RaiseFailure("Unrecognized database format '" + path + "'.");
  }
  {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) RaiseFailure("The database file '" + path + "' cannot be opened: access denied.");
  }
  switch (DetectFileKind(path)) {
    case FileKind::Sqlite:
      storage_ = sqlite::SqliteStorage::Open(path, parts.password);
      break;
    case FileKind::Jet:
      storage_ = OpenJetStorage(path, parts.password);
      break;
    case FileKind::Other:
      RaiseFailure("Unrecognized database format '" + path + "'.");
  }
  connectionText_ = connectionText;
}

void Connection::Close() {
  storage_.reset();
  connectionText_.clear();
}

Storage& Connection::storage() {
  if (!storage_) {
    throw app::RuntimeError(app::err::kObjectClosed,
                            "Operation is not allowed when the object is closed.");
  }
  return *storage_;
}

void Connection::Execute(const std::string& jetSql, const std::vector<Value>& parameters) {
  ExecuteBatch(jetSql, {parameters});
}

void Connection::ExecuteBatch(const std::string& jetSql,
                              const std::vector<std::vector<Value>>& rows) {
  Storage& engine = storage();
  const TranslatedStatement statement = TranslateJetSql(jetSql);
  switch (statement.kind) {
    case TranslatedStatement::Kind::CopyTable:
      if (!rows.empty()) engine.CopyTable(statement.sourceTable, statement.table);
      return;
    case TranslatedStatement::Kind::DropTable:
      if (!rows.empty()) engine.DropTable(statement.table);
      return;
    case TranslatedStatement::Kind::Sql:
      break;
  }
  sqlite3* db = engine.db();
  sqlite3_stmt* prepared = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, statement.sql.c_str(), -1, &prepared, &tail);
  if (rc != SQLITE_OK) engine.RaiseSqliteError(rc, sqlite3_errmsg(db));
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(prepared, sqlite3_finalize);
  if (!prepared) engine.RaiseSqliteError(SQLITE_ERROR, "syntax error: empty statement");
  if (tail && std::strspn(tail, " \t\r\n;") != std::strlen(tail)) {
    engine.RaiseSqliteError(SQLITE_ERROR, "syntax error: characters found after end of statement");
  }
  for (const std::vector<Value>& parameters : rows) {
    BindParameters(engine, prepared, parameters);
    while ((rc = sqlite3_step(prepared)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) engine.RaiseSqliteError(rc, sqlite3_errmsg(db));
    sqlite3_reset(prepared);
  }
}

std::vector<std::string> Connection::ListTables() {
  return storage().ListTables();
}

void Connection::CreateTable(const TableSchema& table) {
  storage().CreateTable(table);
}

void BindParameters(Storage& storage, sqlite3_stmt* statement,
                    const std::vector<Value>& parameters) {
  const int expected = sqlite3_bind_parameter_count(statement);
  if (expected != static_cast<int>(parameters.size())) {
    throw app::RuntimeError(app::err::kDbNoSuchColumn,
                            "No value given for one or more required parameters (" +
                                std::to_string(expected) + " expected, " +
                                std::to_string(parameters.size()) + " given).");
  }
  for (int i = 0; i < expected; ++i) {
    const Value& value = parameters[static_cast<size_t>(i)];
    int rc = SQLITE_OK;
    switch (value.kind()) {
      case Value::Kind::Null:
        rc = sqlite3_bind_null(statement, i + 1);
        break;
      case Value::Kind::Text:
        rc = sqlite3_bind_text64(statement, i + 1, value.text().data(), value.text().size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      case Value::Kind::Integer:
        rc = sqlite3_bind_int64(statement, i + 1, value.integer());
        break;
      case Value::Kind::Double:
      case Value::Kind::Date:
        rc = sqlite3_bind_double(statement, i + 1, value.number());
        break;
      case Value::Kind::Boolean:
        rc = sqlite3_bind_int(statement, i + 1, value.boolean() ? 1 : 0);
        break;
      case Value::Kind::Binary:
        rc = sqlite3_bind_blob64(statement, i + 1, value.bytes().data(), value.bytes().size(),
                                 SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) storage.RaiseSqliteError(rc, "cannot bind parameter");
  }
}

Value ReadColumn(sqlite3_stmt* statement, int column) {
  const int type = sqlite3_column_type(statement, column);
  if (type == SQLITE_NULL) return Value::Null();
  const char* declared = sqlite3_column_decltype(statement, column);
  const std::string declaredUpper = app::AsciiUpper(declared ? declared : "");
  if (declaredUpper.find("BOOL") != std::string::npos ||
      declaredUpper.find("YESNO") != std::string::npos || declaredUpper == "BIT") {
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
      return Value::Boolean(sqlite3_column_double(statement, column) != 0.0);
    }
  }
  if ((declaredUpper.find("DATE") != std::string::npos ||
       declaredUpper.find("TIME") != std::string::npos) &&
      (type == SQLITE_INTEGER || type == SQLITE_FLOAT)) {
    return Value::Date(sqlite3_column_double(statement, column));
  }
  switch (type) {
    case SQLITE_INTEGER:
      return Value::Integer(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return Value::Double(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return Value::Text(
          std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
      const auto length = static_cast<size_t>(sqlite3_column_bytes(statement, column));
      return Value::Binary(std::vector<uint8_t>(bytes, bytes + length));
    }
    default:
      return Value::Null();
  }
}

}  // namespace data
