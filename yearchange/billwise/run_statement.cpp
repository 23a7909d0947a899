// The run's statements (see run_statement.h).
#include "yearchange/billwise/run_statement.h"

#include "app/errors.h"
#include "data/jet_sql.h"
#include "data/storage/errors.h"
#include "data/storage/statement.h"
#include "data/storage/storage.h"

namespace yearchange {

RunStatement::RunStatement(data::Connection& connection, std::string jetSql)
    : connection_(connection), jetSql_(std::move(jetSql)) {}

RunStatement::~RunStatement() = default;

data::Statement& RunStatement::Prepared() {
  if (statement_) return *statement_;
  const data::TranslatedStatement translated = data::TranslateJetSql(jetSql_);
  if (translated.kind != data::TranslatedStatement::Kind::Sql) {
    data::RaiseSyntaxError("syntax error: a statement of the catalog cannot be run again");
  }
  auto prepared = std::make_unique<data::Statement>(connection_.storage().Prepare(translated.sql));
  if (prepared->IsEmpty()) data::RaiseSyntaxError("syntax error: empty statement");
  if (prepared->HasTextAfterEnd()) {
    data::RaiseSyntaxError("syntax error: characters found after end of statement");
  }
  statement_ = std::move(prepared);
  return *statement_;
}

void RunStatement::Execute(const std::vector<data::Value>& values) {
  data::Statement& statement = Prepared();
  Release();
  statement.Bind(values);
  try {
    statement.Run();
  } catch (...) {
    statement.Reset();
    throw;
  }
  statement.Reset();
}

void RunStatement::Open(const std::vector<data::Value>& values) {
  data::Statement& statement = Prepared();
  Release();
  statement.Bind(values);
  Step();
}

void RunStatement::Step() {
  bool atRow = false;
  try {
    atRow = statement_->Step();
  } catch (...) {
    Release();
    throw;
  }
  if (!atRow) {
    Release();
    return;
  }
  row_.resize(static_cast<size_t>(statement_->ColumnCount()));
  for (size_t i = 0; i < row_.size(); ++i)
    row_[i] = statement_->Column(static_cast<int>(i));
  atEnd_ = false;
}

void RunStatement::MoveNext() {
  if (atEnd_) {
    throw app::RuntimeError(app::err::kNoCurrentRecord,
                            "Either BOF or EOF is True, or the current record has been deleted. "
                            "Requested operation requires a current record.");
  }
  Step();
}

data::Value RunStatement::Field(int position) const {
  if (atEnd_) {
    throw app::RuntimeError(app::err::kNoCurrentRecord,
                            "Either BOF or EOF is True, or the current record has been deleted. "
                            "Requested operation requires a current record.");
  }
  return row_.at(static_cast<size_t>(position));
}

void RunStatement::Release() {
  atEnd_ = true;
  row_.clear();
  if (statement_) statement_->Reset();
}

}  // namespace yearchange
