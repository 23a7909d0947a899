// The rows verify reads, and how it compares and shows their values (see table_rows.h).
#include "yearchange/verify/table_rows.h"

#include <cmath>
#include <cstdio>

#include "app/errors.h"
#include "app/text_codec.h"
#include "data/jet_sql.h"
#include "data/recordset.h"

namespace yearchange::verify {

namespace {

// A double as the shortest text that reads back as it; whole numbers without a fraction.
std::string NumberKey(double number) {
  if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15) {
    return std::to_string(static_cast<int64_t>(number));
  }
  char text[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, number);
    if (std::strtod(text, nullptr) == number) break;
  }
  return text;
}

}  // namespace

std::optional<size_t> TableRows::Column(std::string_view name) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (app::EqualsIgnoreAsciiCase(columns[i], name)) return i;
  }
  return std::nullopt;
}

TableRows ReadRows(data::Connection& connection, const std::string& table,
                   const std::string& columns, const std::string& where,
                   const std::function<void(int64_t)>& progress) {
  TableRows result;
  result.table = table;
  data::Recordset rows;
  rows.Open("Select " + columns + " from " + data::BracketedName(table) +
                (where.empty() ? std::string() : " where " + where),
            connection);
  const int count = rows.FieldCount();
  for (int i = 0; i < count; ++i)
    result.columns.push_back(rows.FieldName(i));
  for (; !rows.AtEnd(); rows.MoveNext()) {
    std::vector<data::Value> row;
    row.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      row.push_back(rows.Field(i));
    result.rows.push_back(std::move(row));
    if (progress && result.rows.size() % 50000 == 0) {
      progress(static_cast<int64_t>(result.rows.size()));
    }
  }
  return result;
}

std::string ValueKey(const data::Value& value) {
  switch (value.kind()) {
    case data::Value::Kind::Null:
      return "-";
    case data::Value::Kind::Text:
      return "t:" + value.text();
    case data::Value::Kind::Integer:
      return "n:" + std::to_string(value.integer());
    case data::Value::Kind::Double:
      return "n:" + NumberKey(value.number());
    case data::Value::Kind::Boolean:
      return value.boolean() ? "n:-1" : "n:0";
    case data::Value::Kind::Date:
      return "d:" + NumberKey(value.number());
    case data::Value::Kind::Binary: {
      std::string key = "x:";
      static constexpr char kHex[] = "0123456789ABCDEF";
      for (const uint8_t byte : value.bytes()) {
        key += kHex[byte >> 4];
        key += kHex[byte & 0xF];
      }
      return key;
    }
  }
  return "?";
}

std::string ShownValue(const data::Value& value) {
  switch (value.kind()) {
    case data::Value::Kind::Null:
      return "Null";
    case data::Value::Kind::Text:
      return value.text();
    case data::Value::Kind::Integer:
      return std::to_string(value.integer());
    case data::Value::Kind::Double:
      return NumberKey(value.number());
    case data::Value::Kind::Boolean:
      return value.boolean() ? "True" : "False";
    case data::Value::Kind::Date:
      return data::FormatOleDate(value.number());
    case data::Value::Kind::Binary:
      return "(" + std::to_string(value.bytes().size()) + " bytes)";
  }
  return "?";
}

std::string ShownRow(const std::vector<std::string>& columns, const std::vector<data::Value>& row) {
  constexpr size_t kShownColumns = 6;
  std::string text;
  for (size_t i = 0; i < row.size() && i < kShownColumns; ++i) {
    if (i > 0) text += " | ";
    if (i < columns.size()) text += columns[i] + "=";
    text += ShownValue(row[i]);
  }
  if (row.size() > kShownColumns) text += " | ...";
  return text;
}

std::optional<Money> AmountOrZero(const data::Value& value) {
  try {
    return Money::FromValueOrZero(value);
  } catch (const app::RuntimeError&) {
    return std::nullopt;
  }
}

std::optional<int64_t> WholeId(const data::Value& value) {
  if (value.kind() == data::Value::Kind::Integer) return value.integer();
  if (value.kind() == data::Value::Kind::Double) {
    const double number = value.number();
    if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15) {
      return static_cast<int64_t>(number);
    }
  }
  return std::nullopt;
}

std::string TextOf(const data::Value& value) {
  return value.kind() == data::Value::Kind::Text ? value.text() : std::string();
}

std::optional<std::string> FindTable(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& candidate : names) {
    if (app::EqualsIgnoreAsciiCase(candidate, name)) return candidate;
  }
  return std::nullopt;
}

}  // namespace yearchange::verify
