// A statement that the bill-wise run runs once per account or once per bill: its text is fixed for
// the run, the ids and amounts enter as bound values, and it is compiled once, on first use, and
// run again with new values from then on. A query reads its rows forward, by position.
//
// The database layer's record sets and Execute compile their text on every opening (Execute keeps
// only the statement it ran last); this keeps several at once. It must be released before its
// connection closes, and be at rest (Release) before that connection commits.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/value.h"

namespace data {
class Statement;
}

namespace yearchange {

class RunStatement {
 public:
  // jetSql: one statement of the program's Jet SQL with ? marks; nothing is compiled yet.
  RunStatement(data::Connection& connection, std::string jetSql);
  ~RunStatement();
  RunStatement(const RunStatement&) = delete;
  RunStatement& operator=(const RunStatement&) = delete;

  // A statement that returns no rows, run to its end with these values.
  void Execute(const std::vector<data::Value>& values);

  // A query, run with these values; stands on its first row.
  void Open(const std::vector<data::Value>& values);
  bool AtEnd() const { return atEnd_; }
  void MoveNext();
  // The current row's value at a position of the query's column list; "No current record"
  // (3021) at the end.
  data::Value Field(int position) const;

  // Lets go of the rows not read (and the statement's read lock); the values stay bound.
  void Release();

 private:
  data::Statement& Prepared();
  void Step();

  data::Connection& connection_;
  std::string jetSql_;
  std::unique_ptr<data::Statement> statement_;
  std::vector<data::Value> row_;
  bool atEnd_ = true;
};

}  // namespace yearchange
