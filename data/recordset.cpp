// The record set of the database layer (see recordset.h).
#include "data/recordset.h"

#include "app/errors.h"
#include "app/text_codec.h"
#include "data/connection.h"
#include "data/jet_sql.h"
#include "data/storage/statement.h"
#include "data/storage/storage.h"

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

void Recordset::Open(const std::string& jetSql, Connection& connection,
                     const std::vector<Value>& parameters) {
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
  auto prepared = std::make_unique<Statement>(engine.Prepare(statement.sql));
  if (prepared->IsEmpty() || prepared->ColumnCount() == 0) {
    throw app::RuntimeError(app::err::kDbSyntax,
                            "Syntax error in statement: only a query can be opened as a record "
                            "set.");
  }
  prepared->Bind(parameters);
  const int columns = prepared->ColumnCount();
  columnNames_.clear();
  std::string table;
  bool singleTable = true;
  for (int i = 0; i < columns; ++i) {
    columnNames_.push_back(prepared->ColumnName(i));
    const std::string origin = prepared->OriginTable(i);
    if (origin.empty()) {
      singleTable = false;
    } else if (i == 0) {
      table = origin;
    } else if (table != origin) {
      singleTable = false;
    }
  }
  statement_ = std::move(prepared);
  connection_ = &connection;
  sql_ = statement.sql;
  parameters_ = parameters;
  recordCount_.reset();
  newRow_.reset();
  baseTable_ = singleTable ? table : std::string();
  try {
    Step();
  } catch (...) {
    Close();
    throw;
  }
}

void Recordset::Close() {
  statement_.reset();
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
  bool atRow = false;
  try {
    atRow = statement_->Step();
  } catch (...) {
    atEnd_ = true;
    row_.clear();
    throw;
  }
  if (atRow) {
    row_.resize(static_cast<size_t>(statement_->ColumnCount()));
    for (size_t i = 0; i < row_.size(); ++i)
      row_[i] = statement_->Column(static_cast<int>(i));
    atEnd_ = false;
    return;
  }
  atEnd_ = true;
  row_.clear();
  // Let go of the statement's read lock as soon as the rows are exhausted.
  statement_->Reset();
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
  Statement count = connection_->storage().Prepare("SELECT COUNT(*) FROM (" + sql_ + ")");
  count.Bind(parameters_);
  count.Step();
  recordCount_ = count.Column(0).integer();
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
    const std::string origin = statement_->OriginColumn(static_cast<int>(i));
    columns +=
        (columns.empty() ? "" : ", ") + QuoteIdentifier(origin.empty() ? columnNames_[i] : origin);
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(*(*newRow_)[i]);
  }
  const std::string sql = columns.empty()
                              ? "INSERT INTO " + QuoteIdentifier(baseTable_) + " DEFAULT VALUES"
                              : "INSERT INTO " + QuoteIdentifier(baseTable_) + " (" + columns +
                                    ") VALUES (" + marks + ")";
  Statement insert = connection_->storage().Prepare(sql);
  insert.Bind(values);
  insert.Run();
  newRow_.reset();
  recordCount_.reset();
}

}  // namespace data
