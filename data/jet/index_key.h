// Jet engine — layer 8a: index key encoding. Relies on column definitions and values only. Turns
// column values into the byte strings Jet stores in index entries, whose unsigned byte order is
// the index order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/jet/table_def.h"
#include "data/jet/value.h"

namespace jet {

// Appends one column's key bytes. Returns false (leaving `out` unspecified) when this engine can
// not produce the exact bytes Jet would: text outside ASCII (its collation tables are not
// built in) or with ASCII characters no test database has confirmed, descending text, empty
// binary. Callers then fall back to scanning.
bool AppendIndexKey(const ColumnDef& column, bool ascending, const Value& value,
                    std::vector<uint8_t>& out);

// The key of the first values.size() columns of `index`.
bool BuildIndexKey(const TableDef& def, const RealIndexDef& index, std::span<const Value> values,
                   std::vector<uint8_t>& out);

}  // namespace jet
