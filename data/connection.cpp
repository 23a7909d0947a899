// The connection to one company database (see connection.h).
#include "data/connection.h"

#include <memory>

#include "app/errors.h"
#include "data/jet_sql.h"
#include "data/storage/engines.h"
#include "data/storage/errors.h"
#include "data/storage/statement.h"
#include "platform/os.h"

namespace data {

namespace {

[[noreturn]] void RaiseFailure(const std::string& description) {
  throw app::RuntimeError(app::err::kDbFailure, description);
}

[[noreturn]] void RaiseAlreadyOpen() {
  throw app::RuntimeError(app::err::kObjectOpen,
                          "Operation is not allowed when the object is open.");
}

void RunPrepared(Statement& prepared, const std::vector<std::vector<Value>>& rows) {
  for (const std::vector<Value>& parameters : rows) {
    prepared.Bind(parameters);
    try {
      prepared.Run();
    } catch (...) {
      prepared.Reset();
      throw;
    }
    prepared.Reset();
  }
}

}  // namespace

Connection::Connection() = default;

Connection::~Connection() {
  Close();
}

void Connection::OpenFile(const std::string& path, const std::string& password, FileUse use) {
  if (IsOpen()) RaiseAlreadyOpen();
  ForgetPrepared();
  platform::Env& env = platform::Env::Get();
  platform::FileInfo info;
  // A path that cannot be looked at is as good as missing.
  if (path.empty() || env.Stat(path, &info) || info.kind == platform::FileKind::kMissing) {
    RaiseFailure("Could not find file '" + path + "'.");
  }
  if (info.kind != platform::FileKind::kRegular) {
    RaiseFailure("Unrecognized database format '" + path + "'.");
  }
  {
    std::unique_ptr<platform::File> probe;
    if (env.Open(path, platform::Access::kRead, platform::Creation::kOpenExisting, &probe)) {
      RaiseFailure("The database file '" + path + "' cannot be opened: access denied.");
    }
  }
  storage_ = OpenStorage(path, password, use);
}

void Connection::ForgetPrepared() {
  prepared_.reset();
  preparedSql_.clear();
}

void Connection::Close() {
  ForgetPrepared();
  if (storage_ && storage_->InTransaction()) {
    try {
      storage_->RollbackTransaction();
    } catch (...) {
      // Closing the engine's connection ends the transaction without its changes all the same.
    }
  }
  storage_.reset();
}

void Connection::BeginTransaction() {
  storage().BeginTransaction();
}

void Connection::CommitTransaction() {
  storage().CommitTransaction();
}

void Connection::RollbackTransaction() {
  storage().RollbackTransaction();
}

bool Connection::InTransaction() const {
  return storage_ && storage_->InTransaction();
}

void Connection::FlushToDisk() {
  storage().FlushToDisk();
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
  if (prepared_ && preparedSql_ == jetSql) {
    RunPrepared(*prepared_, rows);
    return;
  }
  ForgetPrepared();
  const TranslatedStatement statement = TranslateJetSql(jetSql);
  switch (statement.kind) {
    case TranslatedStatement::Kind::CopyTable:
      if (!rows.empty()) engine.CopyTable(statement.sourceTable, statement.table);
      return;
    case TranslatedStatement::Kind::DropTable:
      if (!rows.empty()) engine.DropTable(statement.table);
      return;
    case TranslatedStatement::Kind::DeleteAllRows:
      for (const std::vector<Value>& parameters : rows) {
        if (!parameters.empty()) RaiseParameterCount(0, parameters.size());
      }
      if (!rows.empty()) engine.DeleteAllRows(statement.table);
      return;
    case TranslatedStatement::Kind::Sql:
      break;
  }
  auto prepared = std::make_unique<Statement>(engine.Prepare(statement.sql));
  // One statement a call: text after it would silently not run.
  if (prepared->IsEmpty()) RaiseSyntaxError("syntax error: empty statement");
  if (prepared->HasTextAfterEnd()) {
    RaiseSyntaxError("syntax error: characters found after end of statement");
  }
  // Kept only when no catalog statement can come between its preparation and its next use, since
  // the storage readies its tables for each statement it prepares.
  prepared_ = std::move(prepared);
  preparedSql_ = jetSql;
  RunPrepared(*prepared_, rows);
}

std::vector<std::string> Connection::ListTables() {
  return storage().ListTables();
}

void Connection::CreateTable(const TableSchema& table) {
  ForgetPrepared();
  storage().CreateTable(table);
}

}  // namespace data
