// Jet engine — layer 11: values between SQLite and Jet (see vtab_values.h).
#include "data/jet/vtab_values.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "data/jet/bytes.h"
#include "data/jet/text.h"

namespace jet {

namespace {

void ResultText(sqlite3_context* ctx, const std::string& text) {
  sqlite3_result_text(ctx, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void ResultBlob(sqlite3_context* ctx, const uint8_t* data, size_t size) {
  if (size == 0) {
    sqlite3_result_zeroblob(ctx, 0);
  } else {
    sqlite3_result_blob(ctx, data, static_cast<int>(size), SQLITE_TRANSIENT);
  }
}

[[noreturn]] void Mismatch(const ColumnDef& column) {
  throw Error(Error::Kind::TypeMismatch, "Data type mismatch: the value given for column '" +
                                             column.name + "' is not a " +
                                             ColumnTypeName(column.type) + ".");
}

[[noreturn]] void Overflow(const ColumnDef& column) {
  throw Error(Error::Kind::OutOfRange,
              "Numeric field overflow: the value given for column '" + column.name + "'.");
}

// A whole number from SQLite's integer or real, rounded half to even as Jet converts.
// Numbers may come as text ("12"), which Jet converts; other text does not convert.
int NumericType(sqlite3_value* v) {
  int type = sqlite3_value_type(v);
  return type == SQLITE_TEXT ? sqlite3_value_numeric_type(v) : type;
}

int64_t WholeNumber(const ColumnDef& column, sqlite3_value* v, int64_t low, int64_t high) {
  int type = NumericType(v);
  if (type == SQLITE_INTEGER) {
    sqlite3_int64 i = sqlite3_value_int64(v);
    if (i < low || i > high) Overflow(column);
    return i;
  }
  if (type == SQLITE_FLOAT) {
    double d = std::nearbyint(sqlite3_value_double(v));
    if (!std::isfinite(d) || d < static_cast<double>(low) || d > static_cast<double>(high)) {
      Overflow(column);
    }
    return static_cast<int64_t>(d);
  }
  Mismatch(column);
}

double RealNumber(const ColumnDef& column, sqlite3_value* v) {
  int type = NumericType(v);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) Mismatch(column);
  return sqlite3_value_double(v);
}

std::string TextOf(sqlite3_value* v) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(v)));
}

std::optional<Guid> ParseGuid(const std::string& text) {
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in the usual text order, stored in Windows' layout.
  std::string hex;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      hex.push_back(c);
    } else if (c != '{' && c != '}' && c != '-') {
      return std::nullopt;
    }
  }
  if (hex.size() != 32) return std::nullopt;
  uint8_t b[16];
  for (int i = 0; i < 16; ++i)
    b[i] = static_cast<uint8_t>(std::stoi(hex.substr(static_cast<size_t>(2 * i), 2), nullptr, 16));
  Guid g;
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i)
    g.bytes[static_cast<size_t>(i)] = b[order[i]];
  return g;
}

}  // namespace

void ToSqlite::Result(sqlite3_context* ctx, const RowView& row, const ColumnDef& column) {
  if (column.type == ColumnType::Boolean) {
    sqlite3_result_int(ctx, row.BoolValue(column) ? 1 : 0);
    return;
  }
  if (row.IsNull(column)) {
    sqlite3_result_null(ctx);
    return;
  }
  Bytes raw = row.Raw(column);
  switch (column.type) {
    case ColumnType::Text:
      text_.clear();
      DecodeJetText(raw, text_);
      ResultText(ctx, text_);
      return;
    case ColumnType::Memo:
    case ColumnType::Ole:
      bytes_.clear();
      longValues_.Read(raw, bytes_);
      if (column.type == ColumnType::Ole) {
        ResultBlob(ctx, bytes_.data(), bytes_.size());
      } else {
        text_.clear();
        DecodeJetText(bytes_, text_);
        ResultText(ctx, text_);
      }
      return;
    case ColumnType::Binary:
      ResultBlob(ctx, raw.data(), raw.size());
      return;
    default:
      if (!IsKnownColumnType(static_cast<uint8_t>(column.type))) {
        ResultBlob(ctx, raw.data(), raw.size());
        return;
      }
      break;
  }
  // Fixed-size numbers go straight from the row bytes to SQLite; this is the hot path of
  // every scan. A value too short for its type goes on to DecodeStored, which reports it.
  if (raw.size() >= FixedSizeOf(column.type)) {
    const uint8_t* p = raw.data();
    switch (column.type) {
      case ColumnType::Byte:
        sqlite3_result_int(ctx, p[0]);
        return;
      case ColumnType::Integer:
        sqlite3_result_int(ctx, static_cast<int16_t>(Le16(p)));
        return;
      case ColumnType::Long:
        sqlite3_result_int(ctx, static_cast<int32_t>(Le32(p)));
        return;
      case ColumnType::Double:
      case ColumnType::DateTime:
        sqlite3_result_double(ctx, LeDouble(p));
        return;
      case ColumnType::Single:
        sqlite3_result_double(ctx, static_cast<double>(LeFloat(p)));
        return;
      default:
        break;
    }
  }
  Value value = DecodeStored(column, raw);
  if (auto* c = std::get_if<Currency>(&value)) {
    sqlite3_result_double(ctx, c->ToDouble());
  } else if (auto* g = std::get_if<Guid>(&value)) {
    ResultText(ctx, g->ToString());
  } else if (auto* n = std::get_if<Decimal>(&value)) {
    sqlite3_result_double(ctx, n->ToDouble());
  } else {
    sqlite3_result_null(ctx);
  }
}

Value FromSqlite(const ColumnDef& column, sqlite3_value* v) {
  int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL) return Null{};
  switch (column.type) {
    case ColumnType::Boolean:
      if (type == SQLITE_TEXT) {
        std::string text = TextOf(v);
        if (EqualsIgnoreAsciiCase(text, "true") || EqualsIgnoreAsciiCase(text, "yes")) return true;
        if (EqualsIgnoreAsciiCase(text, "false") || EqualsIgnoreAsciiCase(text, "no")) return false;
        Mismatch(column);
      }
      return RealNumber(column, v) != 0.0;
    case ColumnType::Byte:
      return static_cast<uint8_t>(WholeNumber(column, v, 0, 255));
    case ColumnType::Integer:
      return static_cast<int16_t>(WholeNumber(column, v, -32768, 32767));
    case ColumnType::Long:
      return static_cast<int32_t>(WholeNumber(column, v, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
    case ColumnType::Currency: {
      // Money keeps four decimals: the amount is rounded to them, half to even.
      if (NumericType(v) == SQLITE_INTEGER) {
        sqlite3_int64 i = sqlite3_value_int64(v);
        if (i > 922337203685477 || i < -922337203685477) Overflow(column);
        return Currency{i * 10000};
      }
      double d = RealNumber(column, v);
      double scaled = std::nearbyint(d * 10000.0);
      if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18) Overflow(column);
      const auto rounded = static_cast<int64_t>(scaled);
      // The double nearest an amount of four decimals (what a Currency column gives SQLite) is
      // that amount, where no other amount has the same nearest double (below about 5.5e11). The
      // product above may miss it by one from 2.7e11 on; the amount is one of its neighbours.
      std::optional<int64_t> nearestOf;
      int amounts = 0;
      for (const int64_t candidate : {rounded - 1, rounded, rounded + 1}) {
        if (Currency{candidate}.ToDouble() == d) {
          nearestOf = candidate;
          ++amounts;
        }
      }
      return Currency{amounts == 1 ? *nearestOf : rounded};
    }
    case ColumnType::Single: {
      double d = RealNumber(column, v);
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) Overflow(column);
      return static_cast<float>(d);
    }
    case ColumnType::Double:
      return RealNumber(column, v);
    case ColumnType::DateTime:
      return DateTime{RealNumber(column, v)};
    case ColumnType::Text:
    case ColumnType::Memo:
      if (type == SQLITE_BLOB) Mismatch(column);
      return TextOf(v);
    case ColumnType::Binary:
    case ColumnType::Ole: {
      if (type != SQLITE_BLOB) Mismatch(column);
      const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(v));
      return Binary(data, data + sqlite3_value_bytes(v));
    }
    case ColumnType::Guid: {
      if (type == SQLITE_BLOB && sqlite3_value_bytes(v) == 16) {
        Guid g;
        std::memcpy(g.bytes.data(), sqlite3_value_blob(v), 16);
        return g;
      }
      std::optional<Guid> g = type == SQLITE_TEXT ? ParseGuid(TextOf(v)) : std::nullopt;
      if (!g) Mismatch(column);
      return *g;
    }
    case ColumnType::Numeric: {
      std::optional<Decimal> d =
          type == SQLITE_INTEGER
              ? Decimal::FromInteger(sqlite3_value_int64(v), column.precision, column.scale)
          : type == SQLITE_FLOAT
              ? Decimal::FromDouble(sqlite3_value_double(v), column.precision, column.scale)
          : type == SQLITE_TEXT ? Decimal::FromText(TextOf(v), column.precision, column.scale)
                                : std::nullopt;
      if (!d) {
        if (type == SQLITE_BLOB) Mismatch(column);
        Overflow(column);
      }
      return *d;
    }
  }
  // Types Access keeps in its own system tables: the bytes as given.
  if (type != SQLITE_BLOB) Mismatch(column);
  const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(v));
  return Binary(data, data + sqlite3_value_bytes(v));
}

std::optional<Value> KeyFromSqlite(const ColumnDef& column, sqlite3_value* v) {
  int type = sqlite3_value_type(v);
  if (column.type == ColumnType::Text) {
    if (type != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return std::string(text, static_cast<size_t>(sqlite3_value_bytes(v)));
  }
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return std::nullopt;
  double d = sqlite3_value_double(v);
  bool isInteger = type == SQLITE_INTEGER;
  sqlite3_int64 i = sqlite3_value_int64(v);
  if (!isInteger) {
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15) {
      i = std::numeric_limits<sqlite3_int64>::min();
    } else {
      i = static_cast<sqlite3_int64>(d);
    }
  }
  auto inRange = [&](sqlite3_int64 lo, sqlite3_int64 hi) {
    return i != std::numeric_limits<sqlite3_int64>::min() && i >= lo && i <= hi;
  };
  switch (column.type) {
    case ColumnType::Byte:
      if (inRange(0, 255)) return static_cast<uint8_t>(i);
      return std::nullopt;
    case ColumnType::Integer:
      if (inRange(-32768, 32767)) return static_cast<int16_t>(i);
      return std::nullopt;
    case ColumnType::Long:
      if (inRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())) {
        return static_cast<int32_t>(i);
      }
      return std::nullopt;
    case ColumnType::Currency: {
      // Only a money amount whose double is unambiguous can be keyed.
      if (!std::isfinite(d) || std::fabs(d) > 9.0e11) return std::nullopt;
      auto scaled = static_cast<int64_t>(std::llround(d * 10000.0));
      if (Currency{scaled}.ToDouble() != d || Currency{scaled - 1}.ToDouble() == d ||
          Currency{scaled + 1}.ToDouble() == d) {
        return std::nullopt;
      }
      return Currency{scaled};
    }
    case ColumnType::Single: {
      auto f = static_cast<float>(d);
      if (!std::isfinite(d) || d == 0.0 || static_cast<double>(f) != d) return std::nullopt;
      return f;
    }
    case ColumnType::Double:
      // Zero is left to a scan: +0 and -0 are equal to SQLite but differ as Jet keys.
      if (!std::isfinite(d) || d == 0.0) return std::nullopt;
      return d;
    case ColumnType::DateTime:
      if (!std::isfinite(d) || d == 0.0) return std::nullopt;
      return DateTime{d};
    default:
      return std::nullopt;
  }
}

}  // namespace jet
