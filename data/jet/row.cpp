// Jet engine — layer 6b: the row codec (see row.h).
#include "data/jet/row.h"

#include <algorithm>
#include <cstring>

#include "data/jet/data_page.h"
#include "data/jet/error.h"
#include "data/jet/text.h"

namespace jet {

RowView::RowView(Bytes row, const TableDef& def) : data_(row.data()), size_(row.size()) {
  if (size_ < 2) ThrowCorrupt("row of " + std::to_string(size_) + " bytes has no column count");
  columnCount_ = Le16(data_);
  size_t maskBytes = (columnCount_ + 7u) / 8u;
  if (2 + maskBytes > size_) {
    ThrowCorrupt("row of " + std::to_string(size_) + " bytes is too short for " +
                 std::to_string(columnCount_) + " columns");
  }
  nullMask_ = data_ + size_ - maskBytes;
  trailerStart_ = size_ - maskBytes;
  if (def.variableSlots > 0) {
    // Trailer, read backwards: mask, slot count, offsets of slots 0..n-1, end-of-data offset.
    if (2 + maskBytes + 2 > size_) ThrowCorrupt("row has no variable-column count");
    varCount_ = Le16(data_ + size_ - maskBytes - 2);
    size_t trailer = maskBytes + 2 + 2u * varCount_ + 2;
    if (2 + trailer > size_) {
      ThrowCorrupt("row of " + std::to_string(size_) + " bytes is too short for " +
                   std::to_string(varCount_) + " variable columns");
    }
    trailerStart_ = size_ - trailer;
  }
}

Bytes RowView::Fixed(const ColumnDef& column) const {
  size_t begin = 2 + static_cast<size_t>(column.fixedOffset);
  size_t end = begin + column.fixedSize();
  if (end > trailerStart_) {
    ThrowCorrupt("column '" + column.name + "' (fixed offset " +
                 std::to_string(column.fixedOffset) + ") lies outside its row of " +
                 std::to_string(size_) + " bytes");
  }
  return Bytes(data_ + begin, end - begin);
}

Bytes RowView::Variable(const ColumnDef& column) const {
  if (column.varSlot >= varCount_) {
    ThrowCorrupt("column '" + column.name + "' is not NULL but the row has only " +
                 std::to_string(varCount_) + " variable slots");
  }
  // Offsets are stored backwards from the slot count: the entry just below a slot's start offset
  // is the next slot's start, or for the last slot the end-of-data offset (at trailerStart_).
  size_t entry = trailerStart_ + 2u * (varCount_ - 1u - column.varSlot) + 2;
  size_t begin = Le16(data_ + entry);
  size_t end = Le16(data_ + entry - 2);
  if (begin < 2 || begin > end || end > trailerStart_) {
    ThrowCorrupt("column '" + column.name + "' has invalid variable bounds " +
                 std::to_string(begin) + ".." + std::to_string(end));
  }
  return Bytes(data_ + begin, end - begin);
}

Value DecodeStored(const ColumnDef& column, Bytes raw) {
  auto need = [&](size_t n) {
    if (raw.size() < n) {
      ThrowCorrupt("column '" + column.name + "' holds " + std::to_string(raw.size()) +
                   " bytes, needs " + std::to_string(n));
    }
  };
  const uint8_t* p = raw.data();
  switch (column.type) {
    case ColumnType::Boolean:
      return Null{};  // lives in the null mask, see DecodeColumn
    case ColumnType::Byte:
      need(1);
      return p[0];
    case ColumnType::Integer:
      need(2);
      return static_cast<int16_t>(Le16(p));
    case ColumnType::Long:
      need(4);
      return static_cast<int32_t>(Le32(p));
    case ColumnType::Currency:
      need(8);
      return Currency{static_cast<int64_t>(Le64(p))};
    case ColumnType::Single:
      need(4);
      return LeFloat(p);
    case ColumnType::Double:
      need(8);
      return LeDouble(p);
    case ColumnType::DateTime:
      need(8);
      return DateTime{LeDouble(p)};
    case ColumnType::Guid: {
      need(16);
      Guid g;
      std::memcpy(g.bytes.data(), p, 16);
      return g;
    }
    case ColumnType::Numeric:
      need(17);
      return Decimal::FromStored(p, column.precision, column.scale);
    case ColumnType::Text:
      return DecodeJetText(raw);
    case ColumnType::Binary:
    case ColumnType::Ole:
    case ColumnType::Memo:
      break;
  }
  // Binary, long values' raw bytes, and the undocumented types Access uses in system tables.
  return Binary(raw.begin(), raw.end());
}

Value DecodeColumn(const ColumnDef& column, const RowView& row, const LongValueReader& longValues) {
  if (column.type == ColumnType::Boolean) return row.BoolValue(column);
  if (row.IsNull(column)) return Null{};
  Bytes raw = row.Raw(column);
  if (!column.isLongValue()) return DecodeStored(column, raw);
  std::vector<uint8_t> bytes;
  longValues.Read(raw, bytes);
  if (column.type == ColumnType::Ole) return Binary(std::move(bytes));
  return DecodeJetText(bytes);
}

namespace {

[[noreturn]] void WrongType(const ColumnDef& column) {
  throw Error(Error::Kind::TypeMismatch, std::string("Data type mismatch: the value for column '") +
                                             column.name + "' is not of its type " +
                                             ColumnTypeName(column.type) + ".");
}

[[noreturn]] void TooLongFor(const ColumnDef& column) {
  throw Error(Error::Kind::TooLong,
              "The field is too small to accept the amount of data you attempted to add. Try "
              "inserting or pasting less data. (column '" +
                  column.name + "')");
}

template <typename T>
const T& As(const ColumnDef& column, const Value& value) {
  const T* v = std::get_if<T>(&value);
  if (!v) WrongType(column);
  return *v;
}

}  // namespace

std::vector<uint8_t> EncodeColumnValue(const ColumnDef& column, const Value& value,
                                       LongValueStore* store) {
  std::vector<uint8_t> out;
  auto fixed = [&](size_t n) { out.assign(n, 0); };
  switch (column.type) {
    case ColumnType::Boolean:
      WrongType(column);
    case ColumnType::Byte:
      fixed(1);
      out[0] = As<uint8_t>(column, value);
      break;
    case ColumnType::Integer:
      fixed(2);
      PutLe16(out.data(), static_cast<uint16_t>(As<int16_t>(column, value)));
      break;
    case ColumnType::Long:
      fixed(4);
      PutLe32(out.data(), static_cast<uint32_t>(As<int32_t>(column, value)));
      break;
    case ColumnType::Currency:
      fixed(8);
      PutLe64(out.data(), static_cast<uint64_t>(As<Currency>(column, value).scaled));
      break;
    case ColumnType::Single: {
      fixed(4);
      float f = As<float>(column, value);
      std::memcpy(out.data(), &f, 4);
      break;
    }
    case ColumnType::Double: {
      fixed(8);
      double d = As<double>(column, value);
      std::memcpy(out.data(), &d, 8);
      break;
    }
    case ColumnType::DateTime: {
      fixed(8);
      double d = As<DateTime>(column, value).days;
      std::memcpy(out.data(), &d, 8);
      break;
    }
    case ColumnType::Guid:
      out.assign(As<Guid>(column, value).bytes.begin(), As<Guid>(column, value).bytes.end());
      break;
    case ColumnType::Numeric: {
      const Decimal& d = As<Decimal>(column, value);
      if (d.scale != column.scale) WrongType(column);
      fixed(17);
      d.Store(out.data());
      break;
    }
    case ColumnType::Text: {
      const std::string& text = As<std::string>(column, value);
      std::optional<std::u16string> units = Utf8ToUtf16(text);
      if (!units) WrongType(column);
      if (units->size() > column.maxChars()) TooLongFor(column);
      if (column.isFixed()) {
        // Fixed-length text is never compressed and fills the column's width with spaces.
        out = EncodeJetText(text, false);
        for (size_t i = out.size(); i + 1 < column.length; i += 2) {
          out.push_back(' ');
          out.push_back(0);
        }
        out.resize(column.length, 0);
      } else {
        out = EncodeJetText(text, column.compressedUnicode());
      }
      break;
    }
    case ColumnType::Binary:
    default:
      out = As<Binary>(column, value);
      if (IsKnownColumnType(static_cast<uint8_t>(column.type)) && column.length > 0 &&
          out.size() > column.length) {
        TooLongFor(column);
      }
      break;
    case ColumnType::Memo:
    case ColumnType::Ole: {
      std::vector<uint8_t> data =
          column.type == ColumnType::Memo
              ? EncodeJetText(As<std::string>(column, value), column.compressedUnicode())
              : As<Binary>(column, value);
      if (data.size() <= kMaxInlineLongValue) return EncodeInlineLongValue(data);
      if (!store) {
        throw Error(Error::Kind::NotSupported,
                    "long value of column '" + column.name + "' needs long-value pages");
      }
      auto ref = store->Store(data);
      return std::vector<uint8_t>(ref.begin(), ref.end());
    }
  }
  if (column.isFixed() && out.size() != column.fixedSize()) {
    if (FixedSizeOf(column.type) != 0 || out.size() > column.fixedSize()) WrongType(column);
    out.resize(column.fixedSize(), 0);
  }
  return out;
}

StoredColumn KeepColumn(const ColumnDef& column, const RowView& row) {
  StoredColumn kept;
  if (column.type == ColumnType::Boolean) {
    kept.present = row.BoolValue(column);
    return kept;
  }
  if (row.IsNull(column)) return kept;
  kept.present = true;
  Bytes raw = row.Raw(column);
  kept.bytes.assign(raw.begin(), raw.end());
  return kept;
}

std::vector<uint8_t> AssembleRow(const TableDef& def, const std::vector<StoredColumn>& columns) {
  if (columns.size() != def.columns.size()) {
    throw Error(Error::Kind::NotSupported, "row for table '" + def.name + "' has " +
                                               std::to_string(columns.size()) + " values, not " +
                                               std::to_string(def.columns.size()));
  }
  size_t columnCount = def.maxColumns;
  size_t fixedEnd = 0;
  for (const ColumnDef& c : def.columns) {
    columnCount = std::max<size_t>(columnCount, c.number + 1u);
    if (c.isFixed()) fixedEnd = std::max(fixedEnd, c.fixedOffset + c.fixedSize());
  }
  std::vector<uint8_t> mask((columnCount + 7) / 8, 0);
  std::vector<uint8_t> row(2 + fixedEnd, 0);
  PutLe16(row.data(), static_cast<uint16_t>(columnCount));

  std::vector<const std::vector<uint8_t>*> slots(def.variableSlots, nullptr);
  for (const ColumnDef& c : def.columns) {
    const StoredColumn& column = columns[c.position];
    if (column.present && c.type != ColumnType::Boolean) {
      if (c.isFixed()) {
        if (column.bytes.size() != c.fixedSize()) {
          ThrowCorrupt("column '" + c.name + "' holds " + std::to_string(column.bytes.size()) +
                       " bytes, not " + std::to_string(c.fixedSize()));
        }
        std::copy(column.bytes.begin(), column.bytes.end(), row.begin() + 2 + c.fixedOffset);
      } else {
        slots[c.varSlot] = &column.bytes;
      }
    }
    if (column.present) mask[c.number / 8] |= static_cast<uint8_t>(1u << (c.number % 8));
  }

  if (def.variableSlots > 0) {
    std::vector<uint16_t> offsets;
    for (const std::vector<uint8_t>* slot : slots) {
      offsets.push_back(static_cast<uint16_t>(std::min<size_t>(row.size(), 0xFFFF)));
      if (slot) row.insert(row.end(), slot->begin(), slot->end());
      if (row.size() > kMaxRowSize) break;
    }
    if (row.size() <= kMaxRowSize) {
      size_t eod = row.size();
      row.resize(row.size() + 2);
      PutLe16(&row[row.size() - 2], static_cast<uint16_t>(eod));
      for (size_t s = offsets.size(); s-- > 0;) {
        row.resize(row.size() + 2);
        PutLe16(&row[row.size() - 2], offsets[s]);
      }
      row.resize(row.size() + 2);
      PutLe16(&row[row.size() - 2], static_cast<uint16_t>(offsets.size()));
    }
  }
  row.insert(row.end(), mask.begin(), mask.end());
  if (row.size() > kMaxRowSize) {
    throw Error(Error::Kind::TooLong, "The record is too large: a row of table '" + def.name +
                                          "' would take more than Jet's " +
                                          std::to_string(kMaxRowSize) + " bytes.");
  }
  return row;
}

StoredColumn EncodeStoredColumn(const ColumnDef& column, const Value& value,
                                LongValueStore* store) {
  StoredColumn stored;
  if (column.type == ColumnType::Boolean) {
    if (!IsNull(value) && !std::holds_alternative<bool>(value)) WrongType(column);
    stored.present = !IsNull(value) && std::get<bool>(value);
  } else if (!IsNull(value)) {
    stored.present = true;
    stored.bytes = EncodeColumnValue(column, value, store);
  }
  return stored;
}

std::vector<uint8_t> EncodeRow(const TableDef& def, const std::vector<Value>& values,
                               LongValueStore* store) {
  if (values.size() != def.columns.size()) {
    throw Error(Error::Kind::NotSupported, "row for table '" + def.name + "' has " +
                                               std::to_string(values.size()) + " values, not " +
                                               std::to_string(def.columns.size()));
  }
  std::vector<StoredColumn> columns(def.columns.size());
  for (const ColumnDef& c : def.columns)
    columns[c.position] = EncodeStoredColumn(c, values[c.position], store);
  return AssembleRow(def, columns);
}

}  // namespace jet
