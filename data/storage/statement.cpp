// The prepared statement of the database layer (see statement.h).
#include "data/storage/statement.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/errors.h"
#include "data/jet/value.h"
#include "data/storage/errors.h"
#include "data/storage/storage.h"

namespace data {

namespace {

// Every engine raises its error; the compiler cannot know that of a virtual call.
[[noreturn]] void RaiseThrough(Storage& storage, int code, const std::string& message) {
  storage.RaiseFailure(code, message);
  std::abort();
}

}  // namespace

Statement::Statement(Storage& storage, sqlite3* db, const std::string& sql)
    : storage_(storage), db_(db) {
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement_, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    RaiseFailure(rc);
  }
  textAfterEnd_ = tail && std::strspn(tail, " \t\r\n;") != std::strlen(tail);
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : storage_(other.storage_),
      db_(other.db_),
      statement_(other.statement_),
      textAfterEnd_(other.textAfterEnd_) {
  other.statement_ = nullptr;
}

void Statement::RaiseFailure(int code) const {
  RaiseThrough(storage_, code, sqlite3_errmsg(db_));
}

void Statement::Bind(const std::vector<Value>& values) {
  const int expected = sqlite3_bind_parameter_count(statement_);
  if (expected != static_cast<int>(values.size())) {
    RaiseParameterCount(static_cast<size_t>(expected), values.size());
  }
  for (int i = 0; i < expected; ++i) {
    const Value& value = values[static_cast<size_t>(i)];
    int rc = SQLITE_OK;
    switch (value.kind()) {
      case Value::Kind::Null:
        rc = sqlite3_bind_null(statement_, i + 1);
        break;
      case Value::Kind::Text:
        rc = sqlite3_bind_text64(statement_, i + 1, value.text().data(), value.text().size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      case Value::Kind::Integer:
        rc = sqlite3_bind_int64(statement_, i + 1, value.integer());
        break;
      case Value::Kind::Double:
      case Value::Kind::Date:
        rc = sqlite3_bind_double(statement_, i + 1, value.number());
        break;
      case Value::Kind::Boolean:
        rc = sqlite3_bind_int(statement_, i + 1, value.boolean() ? 1 : 0);
        break;
      case Value::Kind::Binary:
        rc = sqlite3_bind_blob64(statement_, i + 1, value.bytes().data(), value.bytes().size(),
                                 SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) RaiseThrough(storage_, rc, "cannot bind parameter");
  }
}

bool Statement::Step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Let go of the statement's locks before the failure is reported.
  const std::string message = sqlite3_errmsg(db_);
  sqlite3_reset(statement_);
  RaiseThrough(storage_, rc, message);
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  sqlite3_reset(statement_);
}

int Statement::ColumnCount() const {
  return sqlite3_column_count(statement_);
}

std::string Statement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(statement_, column);
  return name ? name : "";
}

std::string Statement::OriginTable(int column) const {
  const char* table = sqlite3_column_table_name(statement_, column);
  return table ? table : "";
}

std::string Statement::OriginColumn(int column) const {
  const char* name = sqlite3_column_origin_name(statement_, column);
  return name ? name : "";
}

Value Statement::Column(int column) const {
  const int type = sqlite3_column_type(statement_, column);
  if (type == SQLITE_NULL) return Value::Null();
  const char* declared = sqlite3_column_decltype(statement_, column);
  const std::optional<jet::ColumnType> declaredType =
      declared ? jet::ColumnTypeOfDeclared(declared) : std::nullopt;
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    if (declaredType == jet::ColumnType::Boolean) {
      return Value::Boolean(sqlite3_column_double(statement_, column) != 0.0);
    }
    if (declaredType == jet::ColumnType::DateTime) {
      return Value::Date(sqlite3_column_double(statement_, column));
    }
  }
  switch (type) {
    case SQLITE_INTEGER:
      return Value::Integer(sqlite3_column_int64(statement_, column));
    case SQLITE_FLOAT:
      return Value::Double(sqlite3_column_double(statement_, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
      return Value::Text(
          std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
      const auto length = static_cast<size_t>(sqlite3_column_bytes(statement_, column));
      return Value::Binary(std::vector<uint8_t>(bytes, bytes + length));
    }
    default:
      return Value::Null();
  }
}

}  // namespace data
