// A cursor over the rows of one query on an open connection. It stands on the first row after
// opening; rows are read as they are needed, and the row count is known from opening on without
// reading the rows through the cursor. A record set over "Select * from <table> ..." can also add
// rows to that table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/value.h"

namespace data {

class Connection;
class Statement;

class Recordset {
 public:
  Recordset();
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  // Opens the query (Jet SQL) on connection. Fails with the provider's error when the query is
  // invalid or names a missing table or column. Parameters are bound to its ? marks.
  void Open(const std::string& jetSql, Connection& connection,
            const std::vector<Value>& parameters = {});
  bool IsOpen() const { return statement_ != nullptr; }
  void Close();

  bool AtEnd() const;
  void MoveNext();

  // The current row's value; raises "No current record" (3021) at the end, and 3265 for a name
  // or position that the query does not have. Names are matched without regard to case.
  Value Field(const std::string& name) const;
  Value Field(int position) const;
  int FieldCount() const;
  std::string FieldName(int position) const;

  // Number of rows of the query.
  int64_t RecordCount();

  // Adding a row: AddNew, then SetField for the columns to fill, then Update saves it.
  void AddNew();
  void SetField(const std::string& name, const Value& value);
  void SetField(int position, const Value& value);
  void Update();

 private:
  void Step();
  int Position(const std::string& name) const;
  void RequireOpen() const;

  Connection* connection_ = nullptr;
  std::unique_ptr<Statement> statement_;
  std::string sql_;  // translated
  std::vector<Value> parameters_;
  std::vector<std::string> columnNames_;
  std::vector<Value> row_;  // the current row
  bool atEnd_ = true;
  std::optional<int64_t> recordCount_;
  std::string baseTable_;  // the table rows are added to, when there is one
  std::optional<std::vector<std::optional<Value>>> newRow_;  // set between AddNew and Update
};

}  // namespace data
