// Jet engine — layer 6b: the row codec. Decodes a stored row into values and encodes values into a
// stored row; placing rows on pages is the business of the layers above.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/jet/bytes.h"
#include "data/jet/long_value.h"
#include "data/jet/table_def.h"
#include "data/jet/value.h"

namespace jet {

// The layout of one stored row: column count, fixed area, variable-offset table and null mask.
// Constructing it checks the trailer; the accessors check each column's bytes. It points into the
// page, so the page must stay pinned while the view is used.
class RowView {
 public:
  RowView() = default;
  // Throws Corrupt when the row is too short for what its trailer claims.
  RowView(Bytes row, const TableDef& def);

  Bytes bytes() const { return Bytes(data_, size_); }
  uint16_t columnCount() const { return columnCount_; }

  // Booleans are never NULL (their value is the mask bit). A column numbered past the row's
  // column count was added after the row was written and reads as NULL.
  bool IsNull(const ColumnDef& column) const {
    return column.type != ColumnType::Boolean && !MaskBit(column.number);
  }
  bool BoolValue(const ColumnDef& column) const { return MaskBit(column.number); }

  // The column's stored bytes: the fixed-area bytes, or the variable slot's bytes. Throws
  // Corrupt when they lie outside the row. Call only for non-NULL columns.
  Bytes Raw(const ColumnDef& column) const {
    return column.isFixed() ? Fixed(column) : Variable(column);
  }
  Bytes Fixed(const ColumnDef& column) const;
  Bytes Variable(const ColumnDef& column) const;

 private:
  bool MaskBit(uint16_t number) const {
    return number < columnCount_ && ((nullMask_[number / 8] >> (number % 8)) & 1) != 0;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  uint16_t columnCount_ = 0;
  const uint8_t* nullMask_ = nullptr;
  uint16_t varCount_ = 0;
  size_t trailerStart_ = 0;  // first byte after the fixed area and variable data
};

// Decodes one column. Long values are resolved through `longValues`.
Value DecodeColumn(const ColumnDef& column, const RowView& row, const LongValueReader& longValues);

// Decodes a column's stored bytes for a non-long type (also used for index keys and tests).
Value DecodeStored(const ColumnDef& column, Bytes raw);

// One column of a row being assembled: Null, or its stored bytes (fixed area or variable slot;
// for a long value the 12-byte reference with any inline data); a boolean's value is its bit.
struct StoredColumn {
  bool present = false;  // false: Null (booleans: False)
  std::vector<uint8_t> bytes;
};

// The stored bytes of a non-Null value of `column`. Long values over 64 bytes go to `store`
// (Error::NotSupported if it is null). Throws TypeMismatch for a value of another kind, TooLong
// for text longer than the column, OutOfRange for a decimal beyond its precision.
std::vector<uint8_t> EncodeColumnValue(const ColumnDef& column, const Value& value,
                                       LongValueStore* store);

// The column as a row stores `value`: a Yes/No as its presence bit, Null as absent, anything else
// as EncodeColumnValue's bytes (long values through `store`). Throws as EncodeColumnValue does.
StoredColumn EncodeStoredColumn(const ColumnDef& column, const Value& value, LongValueStore* store);

// The column as it stands in a stored row, ready to be put into another row unchanged.
StoredColumn KeepColumn(const ColumnDef& column, const RowView& row);

// Lays out a row for `def` from its columns in position order: column count, fixed area, variable
// data, offset table and null mask. Throws TooLong for a row longer than Jet allows.
std::vector<uint8_t> AssembleRow(const TableDef& def, const std::vector<StoredColumn>& columns);

// Encodes a row for `def` from values in column-position order (EncodeColumnValue, then
// AssembleRow).
std::vector<uint8_t> EncodeRow(const TableDef& def, const std::vector<Value>& values,
                               LongValueStore* store);

}  // namespace jet
