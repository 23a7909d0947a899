#include "data/recordset.h"

#include <sqlite3.h>

#include <cstring>

#include "app/errors.h"
#include "app/text_codec.h"
#include "data/connection.h"
#include "data/jet_sql.h"
#include "data/storage.h"

namespace data {

namespace {

[[noreturn]] void RaiseItemNotFound() {
  throw app::RuntimeError(app::err::kItemNotFound,
                          "Item cannot be found in the collection corresponding to the requested "
                          "name or ordinal.");
}

[[noreturn]] void RaiseNoCurrentRecord() {
  throw app::RuntimeError(app::err::kNoCurrentRecord,
                          "Either BOF or EOF is True, or the current record has been deleted. "
                          "Requested operation requires a current record.");
}

}  // namespace

Recordset::Recordset() = default;

Recordset::~Recordset() {
  Close();
}

void Recordset::Open(const std::string& jetSql, Connection& connection, CursorType /*cursor*/,
                     LockType /*lock*/, const std::vector<Value>& parameters) {
  if (IsOpen()) {
    throw app::RuntimeError(app::err::kObjectOpen,
                            "Operation is not allowed when the object is open.");
  }
  Storage& engine = connection.storage();
  const TranslatedStatement statement = TranslateJetSql(jetSql);
  if (statement.kind != TranslatedStatement::Kind::Sql) {
    throw app::RuntimeError(app::err::kDbSyntax,
                            "Syntax error in statement: a query that returns no rows cannot be "
                            "opened as a record set.");
  }
  sqlite3* db = engine.db();
  sqlite3_stmt* prepared = nullptr;
  const int rc = sqlite3_prepare_v2(db, statement.sql.c_str(), -1, &prepared, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(prepared);
    engine.RaiseSqliteError(rc, sqlite3_errmsg(db));
  }
  if (!prepared || sqlite3_column_count(prepared) == 0) {
    sqlite3_finalize(prepared);
    throw app::RuntimeError(app::err::kDbSyntax,
                            "Syntax error in statement: only a query can be opened as a record "
                            "set.");
  }
  try {
    BindParameters(engine, prepared, parameters);
  } catch (...) {
    sqlite3_finalize(prepared);
    throw;
  }
  statement_ = prepared;
  connection_ = &connection;
  sql_ = statement.sql;
  parameters_ = parameters;
  recordCount_.reset();
  newRow_.reset();
  const int columns = sqlite3_column_count(prepared);
  columnNames_.clear();
  std::string table;
  bool singleTable = true;
  for (int i = 0; i < columns; ++i) {
    columnNames_.emplace_back(sqlite3_column_name(prepared, i));
    const char* origin = sqlite3_column_table_name(prepared, i);
    if (!origin) {
      singleTable = false;
    } else if (i == 0) {
      table = origin;
    } else if (table != origin) {
      singleTable = false;
    }
  }
  baseTable_ = singleTable ? table : std::string();
  try {
    Step();
  } catch (...) {
    Close();
    throw;
  }
}

void Recordset::Close() {
  if (statement_) sqlite3_finalize(statement_);
  statement_ = nullptr;
  connection_ = nullptr;
  columnNames_.clear();
  row_.clear();
  atEnd_ = true;
  recordCount_.reset();
  newRow_.reset();
  baseTable_.clear();
  parameters_.clear();
}

void Recordset::RequireOpen() const {
  if (!IsOpen()) {
    throw app::RuntimeError(app::err::kObjectClosed,
                            "Operation is not allowed when the object is closed.");
  }
}

void Recordset::Step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) {
    const int columns = sqlite3_column_count(statement_);
    row_.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
      row_[static_cast<size_t>(i)] = ReadColumn(statement_, i);
    atEnd_ = false;
    return;
  }
  atEnd_ = true;
  row_.clear();
  // Let go of the statement's read lock as soon as the rows are exhausted.
  sqlite3_reset(statement_);
  if (rc != SQLITE_DONE) {
    connection_->storage().RaiseSqliteError(rc, sqlite3_errmsg(connection_->storage().db()));
  }
}

bool Recordset::AtEnd() const {
  RequireOpen();
  return atEnd_;
}

void Recordset::MoveNext() {
  RequireOpen();
  if (atEnd_) RaiseNoCurrentRecord();
  Step();
}

int Recordset::Position(const std::string& name) const {
  for (size_t i = 0; i < columnNames_.size(); ++i) {
    if (app::EqualsIgnoreAsciiCase(columnNames_[i], name)) return static_cast<int>(i);
  }
  RaiseItemNotFound();
}

Value Recordset::Field(const std::string& name) const {
  RequireOpen();
  const int position = Position(name);
  return Field(position);
}

Value Recordset::Field(int position) const {
  RequireOpen();
  if (position < 0 || position >= static_cast<int>(columnNames_.size())) RaiseItemNotFound();
  if (atEnd_) RaiseNoCurrentRecord();
  return row_[static_cast<size_t>(position)];
}

int Recordset::FieldCount() const {
  RequireOpen();
  return static_cast<int>(columnNames_.size());
}

std::string Recordset::FieldName(int position) const {
  RequireOpen();
  if (position < 0 || position >= static_cast<int>(columnNames_.size())) RaiseItemNotFound();
  return columnNames_[static_cast<size_t>(position)];
}

int64_t Recordset::RecordCount() {
  RequireOpen();
  if (recordCount_) return *recordCount_;
  Storage& engine = connection_->storage();
  sqlite3* db = engine.db();
  sqlite3_stmt* count = nullptr;
  const std::string sql = "SELECT COUNT(*) FROM (" + sql_ + ")";
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &count, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(count, sqlite3_finalize);
  if (rc != SQLITE_OK) engine.RaiseSqliteError(rc, sqlite3_errmsg(db));
  BindParameters(engine, count, parameters_);
  rc = sqlite3_step(count);
  if (rc != SQLITE_ROW) engine.RaiseSqliteError(rc, sqlite3_errmsg(db));
  recordCount_ = sqlite3_column_int64(count, 0);
  return *recordCount_;
}

void Recordset::AddNew() {
  RequireOpen();
  if (baseTable_.empty()) {
    throw app::RuntimeError(app::err::kDbNotSupported,
                            "Cannot add a row: the query does not read a single table.");
  }
  newRow_.emplace(columnNames_.size());
}

void Recordset::SetField(const std::string& name, const Value& value) {
  RequireOpen();
  SetField(Position(name), value);
}

void Recordset::SetField(int position, const Value& value) {
  RequireOpen();
  if (position < 0 || position >= static_cast<int>(columnNames_.size())) RaiseItemNotFound();
  if (!newRow_) {
    throw app::RuntimeError(app::err::kDbNotSupported,
                            "Only a row added with AddNew can be changed through this record set.");
  }
  (*newRow_)[static_cast<size_t>(position)] = value;
}

void Recordset::Update() {
  RequireOpen();
  if (!newRow_) return;
  std::string columns;
  std::string marks;
  std::vector<Value> values;
  for (size_t i = 0; i < newRow_->size(); ++i) {
    if (!(*newRow_)[i]) continue;
    // The origin name of the column, in case the query renamed it.
    const char* origin = sqlite3_column_origin_name(statement_, static_cast<int>(i));
    columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(origin ? origin : columnNames_[i]);
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(*(*newRow_)[i]);
  }
  Storage& engine = connection_->storage();
  const std::string sql = columns.empty()
                              ? "INSERT INTO " + QuoteIdentifier(baseTable_) + " DEFAULT VALUES"
                              : "INSERT INTO " + QuoteIdentifier(baseTable_) + " (" + columns +
                                    ") VALUES (" + marks + ")";
  sqlite3* db = engine.db();
  sqlite3_stmt* insert = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(insert, sqlite3_finalize);
  if (rc != SQLITE_OK) engine.RaiseSqliteError(rc, sqlite3_errmsg(db));
  BindParameters(engine, insert, values);
  rc = sqlite3_step(insert);
  if (rc != SQLITE_DONE) engine.RaiseSqliteError(rc, sqlite3_errmsg(db));
  newRow_.reset();
  recordCount_.reset();
}

}  // namespace data
