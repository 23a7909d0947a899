// Values of the database layer (see value.h): their checked conversions and the texts the program
// writes numbers and dates as.
#include "data/value.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/errors.h"
#include "app/int16.h"

namespace data {

Value Value::Text(std::string text) {
  Value v;
  v.kind_ = Kind::Text;
  v.data_ = std::move(text);
  return v;
}

Value Value::Integer(int64_t number) {
  Value v;
  v.kind_ = Kind::Integer;
  v.data_ = number;
  return v;
}

Value Value::Double(double number) {
  Value v;
  v.kind_ = Kind::Double;
  v.data_ = number;
  return v;
}

Value Value::Boolean(bool flag) {
  Value v;
  v.kind_ = Kind::Boolean;
  v.data_ = flag;
  return v;
}

Value Value::Date(double oleDays) {
  Value v;
  v.kind_ = Kind::Date;
  v.data_ = oleDays;
  return v;
}

Value Value::Binary(std::vector<uint8_t> bytes) {
  Value v;
  v.kind_ = Kind::Binary;
  v.data_ = std::move(bytes);
  return v;
}

namespace {

// Parses a text as a number the way a conversion of text to a number does: blanks around it
// are allowed, anything else that is not a number is a type mismatch.
double ParseNumber(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  if (first == std::string::npos) app::RaiseTypeMismatch();
  const std::string trimmed = text.substr(first, last - first + 1);
  errno = 0;
  char* end = nullptr;
  const double number = std::strtod(trimmed.c_str(), &end);
  if (end != trimmed.c_str() + trimmed.size()) app::RaiseTypeMismatch();
  if (errno == ERANGE && std::isinf(number)) app::RaiseOverflow();
  // strtod also takes "inf", "nan" and hexadecimal forms, which are not numbers here.
  for (char c : trimmed) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
          c == 'e' || c == 'E')) {
      app::RaiseTypeMismatch();
    }
  }
  return number;
}

}  // namespace

std::string Value::ToText() const {
  switch (kind_) {
    case Kind::Null:
      app::RaiseInvalidUseOfNull();
    case Kind::Text:
      return text();
    case Kind::Integer:
      return std::to_string(integer());
    case Kind::Double:
      return FormatNumber(number());
    case Kind::Boolean:
      return boolean() ? "True" : "False";
    case Kind::Date:
      return FormatOleDate(number());
    case Kind::Binary:
      return std::string(bytes().begin(), bytes().end());
  }
  app::RaiseTypeMismatch();
}

double Value::ToDouble() const {
  switch (kind_) {
    case Kind::Null:
      app::RaiseInvalidUseOfNull();
    case Kind::Text:
      return ParseNumber(text());
    case Kind::Integer:
      return static_cast<double>(integer());
    case Kind::Double:
    case Kind::Date:
      return number();
    case Kind::Boolean:
      return boolean() ? -1.0 : 0.0;  // True is -1 as a number
    case Kind::Binary:
      break;
  }
  app::RaiseTypeMismatch();
}

int16_t Value::ToInt16() const {
  if (kind_ == Kind::Integer) return app::ToInt16Checked(integer());
  return app::ToInt16Checked(ToDouble());
}

int32_t Value::ToInt32() const {
  if (kind_ == Kind::Integer) return app::ToInt32Checked(integer());
  return app::ToInt32Checked(ToDouble());
}

bool Value::ToBool() const {
  switch (kind_) {
    case Kind::Null:
      app::RaiseInvalidUseOfNull();
    case Kind::Boolean:
      return boolean();
    case Kind::Text: {
      if (text() == "True" || text() == "true" || text() == "TRUE") return true;
      if (text() == "False" || text() == "false" || text() == "FALSE") return false;
      return ParseNumber(text()) != 0.0;
    }
    default:
      return ToDouble() != 0.0;
  }
}

std::string FormatNumber(double number) {
  if (number == 0.0) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.15G", number);
  std::string text(buffer);
  // "%G" switches to exponent form for large and small magnitudes; write it as "1E+20" and
  // "1E-07" without padding zeros in the mantissa.
  const size_t exponent = text.find('E');
  std::string mantissa = exponent == std::string::npos ? text : text.substr(0, exponent);
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0')
      mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  if (exponent == std::string::npos) return mantissa;
  return mantissa + text.substr(exponent);
}

std::string FormatOleDate(double oleDays) {
  // The integer part counts days toward zero from 1899-12-30; the fraction is always the
  // positive time of day.
  const double dayPart = std::trunc(oleDays);
  double fraction = std::fabs(oleDays - dayPart);
  int64_t seconds = static_cast<int64_t>(std::llround(fraction * 86400.0));
  int64_t days = static_cast<int64_t>(dayPart);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += oleDays < 0 ? -1 : 1;
  }
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  int64_t z = days - 25569 + 719468;  // 1899-12-30 is 25569 days before 1970-01-01
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t year = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
  char buffer[160];
  std::snprintf(buffer, sizeof(buffer), "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(seconds / 3600),
                static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60));
  return buffer;
}

}  // namespace data
