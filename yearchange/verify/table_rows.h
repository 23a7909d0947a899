// What the checks of verify read: a table's columns and rows, held in memory, and the values of
// both years compared by what they mean rather than by how each format stores them (a whole amount
// may come back as an integer from one file and as a double from the other).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/connection.h"
#include "data/value.h"
#include "yearchange/common/money.h"

namespace yearchange::verify {

struct TableRows {
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::vector<data::Value>> rows;

  // Position of a column, found without regard to case; nullopt when the table has none.
  std::optional<size_t> Column(std::string_view name) const;
};

// Reads "Select <columns> from [table] <where>"; `progress` hears the count of rows read every
// so often.
TableRows ReadRows(data::Connection& connection, const std::string& table,
                   const std::string& columns = "*", const std::string& where = "",
                   const std::function<void(int64_t)>& progress = {});

// A value's meaning as one text: equal texts, equal numbers (whatever their kind), equal dates
// and equal bytes give equal keys; a text never equals a number.
std::string ValueKey(const data::Value& value);
inline bool SameValue(const data::Value& a, const data::Value& b) {
  return ValueKey(a) == ValueKey(b);
}
// A value as the report shows it: "Null", "1200.5", "Cash", "2020-04-01 00:00:00".
std::string ShownValue(const data::Value& value);
// A whole row as the report shows it: "12 | Cash | L | ...", cut after a few columns.
std::string ShownRow(const std::vector<std::string>& columns, const std::vector<data::Value>& row);

// An amount, or nullopt for a value that is no amount (a text, say). Null reads as 0.
std::optional<Money> AmountOrZero(const data::Value& value);
// A whole id, or nullopt (Null, a fraction, a text).
std::optional<int64_t> WholeId(const data::Value& value);
// A text value's text, or the empty text for any other value.
std::string TextOf(const data::Value& value);

// The table of `names` called `name`, matched without regard to case as the engine matches it.
std::optional<std::string> FindTable(const std::vector<std::string>& names, std::string_view name);

}  // namespace yearchange::verify
