// Money (see money.h): reading amounts as exact decimals, checked sums, and the double and the text
// an amount is written as.
#include "yearchange/common/money.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/errors.h"

namespace yearchange {

namespace {

constexpr int64_t kUnitsPerWhole = 10000;

}  // namespace

Money Money::FromDecimalText(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) app::RaiseTypeMismatch();
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);

  size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  std::string digits;
  int64_t pointAt = -1;  // how many of the digits stand before the decimal point
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.' && pointAt < 0) {
      pointAt = static_cast<int64_t>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) app::RaiseTypeMismatch();
  if (pointAt < 0) pointAt = static_cast<int64_t>(digits.size());
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i >= text.size()) app::RaiseTypeMismatch();
    int64_t exponent = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Any exponent this large already leaves the range (or rounds to 0); stop counting.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    pointAt += negativeExponent ? -exponent : exponent;
  }
  if (i != text.size()) app::RaiseTypeMismatch();

  const size_t leading = digits.find_first_not_of('0');
  if (leading == std::string::npos) return Money();
  digits.erase(0, leading);
  pointAt -= static_cast<int64_t>(leading);

  // The digits of the whole number of ten-thousandths, then the first digit rounded away: from
  // 5 up the magnitude rounds up, so that a tie goes away from zero.
  const int64_t kept = pointAt + 4;
  uint64_t magnitude = 0;
  if (kept > 0) {
    // The first digit is not 0: twenty digits or more are beyond any 64-bit amount.
    if (kept > 19) app::RaiseOverflow();
    for (int64_t k = 0; k < kept; ++k) {
      const size_t at = static_cast<size_t>(k);
      magnitude =
          magnitude * 10 + (at < digits.size() ? static_cast<uint64_t>(digits[at] - '0') : 0);
    }
  }
  if (kept >= 0 && static_cast<size_t>(kept) < digits.size() &&
      digits[static_cast<size_t>(kept)] >= '5') {
    ++magnitude;
  }
  const uint64_t limit =
      static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1u : 0u);
  if (magnitude > limit) app::RaiseOverflow();
  return Money(negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude));
}

Money Money::FromDouble(double number) {
  if (!std::isfinite(number)) app::RaiseOverflow();
  // The shortest digits that read back as this double: what was typed, where it fits a double.
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof(buffer), number, std::chars_format::scientific);
  return FromDecimalText(std::string_view(buffer, static_cast<size_t>(written.ptr - buffer)));
}

Money Money::FromValue(const data::Value& value) {
  switch (value.kind()) {
    case data::Value::Kind::Null:
      app::RaiseInvalidUseOfNull();
    case data::Value::Kind::Integer: {
      int64_t units = 0;
      if (__builtin_mul_overflow(value.integer(), kUnitsPerWhole, &units)) app::RaiseOverflow();
      return Money(units);
    }
    case data::Value::Kind::Double:
    case data::Value::Kind::Date:
      return FromDouble(value.number());
    case data::Value::Kind::Text:
      return FromDecimalText(value.text());
    case data::Value::Kind::Boolean:
      return Money(value.boolean() ? -kUnitsPerWhole : 0);  // True is -1 as a number
    case data::Value::Kind::Binary:
      break;
  }
  app::RaiseTypeMismatch();
}

Money Money::FromValueOrZero(const data::Value& value) {
  return value.IsNull() ? Money() : FromValue(value);
}

double Money::ToDouble() const {
  // Below 2^53 both operands are exact doubles, and a division rounds to the nearest double.
  constexpr int64_t kExact = int64_t{1} << 53;
  if (units_ > -kExact && units_ < kExact) {
    return static_cast<double>(units_) / static_cast<double>(kUnitsPerWhole);
  }
  const std::string text = ToText();
  double number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

data::Value Money::ToValue() const {
  return data::Value::Double(ToDouble());
}

std::string Money::ToText() const {
  const bool negative = units_ < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(units_) : static_cast<uint64_t>(units_);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / kUnitsPerWhole);
  std::string fraction = std::to_string(magnitude % kUnitsPerWhole);
  if (fraction != "0") {
    fraction.insert(0, 4 - fraction.size(), '0');
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text;
}

Money Money::operator+(Money other) const {
  int64_t sum = 0;
  if (__builtin_add_overflow(units_, other.units_, &sum)) app::RaiseOverflow();
  return Money(sum);
}

Money Money::operator-(Money other) const {
  int64_t difference = 0;
  if (__builtin_sub_overflow(units_, other.units_, &difference)) app::RaiseOverflow();
  return Money(difference);
}

void PrintTo(Money money, std::ostream* out) {
  *out << money.ToText();
}

}  // namespace yearchange
