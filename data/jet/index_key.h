// Jet engine — layer 8a: index key encoding. Turns column values into the byte strings Jet stores
// in index entries, whose unsigned byte order is the index order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/jet/table_def.h"
#include "data/jet/value.h"

namespace jet {

// Appends one column's key bytes: NULL as one byte, otherwise the 0x7F/0x80 flag and the value.
// Returns false (leaving `out` unspecified) only where the bytes Jet would store are not known:
// a Text or Memo column in a sort order other than General (legacy) (see UnsupportedSortOrder),
// text that is not UTF-8, an empty Binary value, an OLE column (Jet does not index them), a
// Decimal whose scale is not the column's, or a value whose type does not suit the column.
// Readers then fall back to scanning; a writer must refuse the change.
bool AppendIndexKey(const ColumnDef& column, bool ascending, const Value& value,
                    std::vector<uint8_t>& out);

// The key of the first values.size() columns of `index`.
bool BuildIndexKey(const TableDef& def, const RealIndexDef& index, std::span<const Value> values,
                   std::vector<uint8_t>& out);

// The key an index lookup of the first values.size() columns of `index` seeks. `exact` becomes
// true when it is the whole key Jet stores for these values. Where a text holds a character
// whose key is not sure (see IsSureLegacyUnit) the key ends with the part every matching entry
// starts with, `exact` is false, and the entries found are candidates the caller compares.
// False when not even that can be made (see AppendIndexKey; a descending text with such a
// character too).
bool BuildLookupKey(const TableDef& def, const RealIndexDef& index, std::span<const Value> values,
                    std::vector<uint8_t>& out, bool& exact);

// For a Text or Memo column whose text keys follow another sort order than General (legacy)
// (LCID 0x0409 version 0, or no LCID at all as some writers leave it), that order's name for
// messages, e.g. "Cyrillic (LCID 0x0419)" or "General, Access 2010 and later (LCID 0x0409,
// version 1)". nullopt for every other column: their keys do not depend on a sort order.
std::optional<std::string> UnsupportedSortOrder(const ColumnDef& column);

}  // namespace jet
