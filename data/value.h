// A value read from or written to a company database: tagged with its kind, converted by the
// caller with checked conversions (Null where a number or text is needed raises error 94, a
// number outside the target's range raises Overflow 6).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace data {

class Value {
 public:
  enum class Kind { Null, Text, Integer, Double, Boolean, Date, Binary };

  Value() = default;  // Null
  static Value Null() { return Value(); }
  static Value Text(std::string text);
  static Value Integer(int64_t number);
  static Value Double(double number);
  static Value Boolean(bool flag);
  static Value Date(double oleDays);  // days since 1899-12-30, fraction = time of day
  static Value Binary(std::vector<uint8_t> bytes);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }

  // Checked conversions.
  std::string ToText() const;
  int16_t ToInt16() const;
  int32_t ToInt32() const;
  double ToDouble() const;
  bool ToBool() const;

  // Conversions where the program reads a Null as 0 or as the empty text.
  double DoubleOrZero() const { return IsNull() ? 0.0 : ToDouble(); }
  std::string TextOrEmpty() const { return IsNull() ? std::string() : ToText(); }

  // The stored representation, for the storage engines. Valid only for the matching kind.
  const std::string& text() const { return std::get<std::string>(data_); }
  int64_t integer() const { return std::get<int64_t>(data_); }
  double number() const { return std::get<double>(data_); }  // Double and Date
  bool boolean() const { return std::get<bool>(data_); }
  const std::vector<uint8_t>& bytes() const { return std::get<std::vector<uint8_t>>(data_); }

  // Same kind and same stored value (Null equals Null); for tests and comparisons of copies.
  bool operator==(const Value& other) const = default;

 private:
  Kind kind_ = Kind::Null;
  std::variant<std::monostate, std::string, int64_t, double, bool, std::vector<uint8_t>> data_;
};

// Text of a double as the program writes numbers into texts: up to 15 significant digits, no
// trailing zeros ("600", "0.1", "-1234.5", "1E+20").
std::string FormatNumber(double number);

// Text of an OLE date as "YYYY-MM-DD HH:MM:SS".
std::string FormatOleDate(double oleDays);

}  // namespace data
