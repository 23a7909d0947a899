// Jet engine — the tables and rows of one database as the rules over its writes reach them (field
// rules, relationships, properties: field_rules.h, relationships.h, properties.h): find a table,
// read its rows, and change them through the same write path every statement takes, so that a
// cascade is checked and cascades in turn. Database is the one implementation; the rules see no
// more of it than this.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/jet/cursor.h"
#include "data/jet/table_def.h"
#include "data/jet/value.h"

namespace jet {

class RowStore {
 public:
  virtual ~RowStore() = default;

  virtual const TableDef& Table(std::string_view name) const = 0;
  virtual const TableDef* FindTable(std::string_view name) const = 0;
  virtual RowCursor Scan(const TableDef& table) const = 0;
  virtual std::optional<RowCursor> Seek(const TableDef& table, const RealIndexDef& index,
                                        std::span<const Value> values) const = 0;
  virtual std::optional<RowCursor> ReadRow(const TableDef& table, RowId id) const = 0;

  virtual RowId InsertRow(const TableDef& table, std::vector<Value> values) = 0;
  virtual void UpdateRow(const TableDef& table, RowId row,
                         const std::vector<std::optional<Value>>& changes) = 0;
  virtual void DeleteRow(const TableDef& table, RowId row) = 0;
};

}  // namespace jet
