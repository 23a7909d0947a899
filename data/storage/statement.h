// One prepared statement of SQLite's dialect on a storage's connection: the only place of the
// database layer that prepares, binds, steps and reads columns. The storage it was prepared by
// turns a failure into the layer's run-time error, so that each engine names its own failures.
#pragma once

#include <string>
#include <vector>

#include "data/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace data {

class Storage;

class Statement {
 public:
  // Prepares the first statement of sql on db; a failure is raised through storage.
  Statement(Storage& storage, sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Blank text prepares no statement at all.
  bool IsEmpty() const { return statement_ == nullptr; }
  // Text other than blanks and semicolons after the first statement, which would not be run.
  bool HasTextAfterEnd() const { return textAfterEnd_; }

  // Binds the values to the ? marks in order. A count that differs from the marks raises
  // "No value given for one or more required parameters".
  void Bind(const std::vector<Value>& values);

  // One step: true at a row, false when the statement is done. A failure is raised.
  bool Step();
  // Steps to the end, for statements that return no rows.
  void Run();
  // Back to before the first step; the bound values stay.
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int column) const;
  // The table and column a result column reads; empty for an expression.
  std::string OriginTable(int column) const;
  std::string OriginColumn(int column) const;
  // The current row's value, tagged by the column's declared type (Boolean and DateTime columns
  // give booleans and dates; everything else follows the stored value).
  Value Column(int column) const;

 private:
  [[noreturn]] void RaiseFailure(int code) const;

  Storage& storage_;
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  bool textAfterEnd_ = false;
};

}  // namespace data
