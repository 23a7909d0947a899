#include "data/sqlite_errors.h"

#include "app/errors.h"

namespace data {

namespace {

// The name after a "prefix: name" message, or empty.
std::string After(const std::string& message, const std::string& prefix) {
  const size_t at = message.find(prefix);
  if (at == std::string::npos) return "";
  return message.substr(at + prefix.size());
}

}  // namespace

void RaiseFromSqlite(int code, const std::string& message) {
  using app::RuntimeError;
  namespace err = app::err;
  const int primary = code & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    throw RuntimeError(err::kDbFailure,
                       "The database file is in use by another user or program and cannot be "
                       "used now (" +
                           message + ").");
  }
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    throw RuntimeError(err::kDbFailure, "Unrecognized database format (" + message + ").");
  }
  if (primary == SQLITE_READONLY || primary == SQLITE_PERM) {
    throw RuntimeError(err::kDbFailure,
                       "Cannot update. The database or object is read-only (" + message + ").");
  }
  if (primary == SQLITE_CONSTRAINT) {
    throw RuntimeError(err::kDbFailure,
                       "The change was not made because it would create a duplicate value in "
                       "the index or primary key, or leave a required value empty (" +
                           message + ").");
  }
  if (const std::string table = After(message, "no such table: "); !table.empty()) {
    throw RuntimeError(err::kDbNoSuchTable,
                       "The database engine cannot find the input table or "
                       "query '" +
                           table +
                           "'. Make sure it exists and that its name is "
                           "spelled correctly.");
  }
  if (const std::string column = After(message, "no such column: "); !column.empty()) {
    throw RuntimeError(
        err::kDbNoSuchColumn,
        "No value given for one or more required parameters: no column named '" + column + "'.");
  }
  if (message.find("already exists") != std::string::npos) {
    throw RuntimeError(err::kDbTableExists,
                       message.substr(0, 1) == "t" ? "Table " + message.substr(6) : message);
  }
  if (message.find("syntax error") != std::string::npos ||
      message.find("incomplete input") != std::string::npos ||
      message.find("unrecognized token") != std::string::npos) {
    throw RuntimeError(err::kDbSyntax, "Syntax error in statement (" + message + ").");
  }
  throw RuntimeError(err::kDbFailure, message);
}

void ExecOrRaise(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    RaiseFromSqlite(rc, message);
  }
}

}  // namespace data
