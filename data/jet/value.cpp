// Jet engine — column types and values (see value.h).
#include "data/jet/value.h"

#include <array>
#include <charconv>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/jet/bytes.h"

namespace jet {

bool IsKnownColumnType(uint8_t code) {
  return (code >= 0x01 && code <= 0x0C) || code == 0x0F || code == 0x10;
}

const char* ColumnTypeName(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean:
      return "BOOLEAN";
    case ColumnType::Byte:
      return "BYTE";
    case ColumnType::Integer:
      return "INT";
    case ColumnType::Long:
      return "LONG";
    case ColumnType::Currency:
      return "MONEY";
    case ColumnType::Single:
      return "FLOAT";
    case ColumnType::Double:
      return "DOUBLE";
    case ColumnType::DateTime:
      return "SHORT_DATE_TIME";
    case ColumnType::Binary:
      return "BINARY";
    case ColumnType::Text:
      return "TEXT";
    case ColumnType::Ole:
      return "OLE";
    case ColumnType::Memo:
      return "MEMO";
    case ColumnType::Guid:
      return "GUID";
    case ColumnType::Numeric:
      return "NUMERIC";
  }
  static thread_local char unknown[16];
  std::snprintf(unknown, sizeof unknown, "UNKNOWN_%02X", static_cast<unsigned>(type));
  return unknown;
}

size_t FixedSizeOf(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean:
      return 0;
    case ColumnType::Byte:
      return 1;
    case ColumnType::Integer:
      return 2;
    case ColumnType::Long:
      return 4;
    case ColumnType::Currency:
      return 8;
    case ColumnType::Single:
      return 4;
    case ColumnType::Double:
      return 8;
    case ColumnType::DateTime:
      return 8;
    case ColumnType::Guid:
      return 16;
    case ColumnType::Numeric:
      return 17;
    default:
      return 0;
  }
}

std::string DeclaredSqlType(ColumnType type, unsigned maxChars, unsigned precision, unsigned scale,
                            const char* textCollation) {
  switch (type) {
    case ColumnType::Boolean:
      return "BOOLEAN";
    case ColumnType::Byte:
      return "TINYINT";
    case ColumnType::Integer:
      return "SMALLINT";
    case ColumnType::Long:
      return "INTEGER";
    case ColumnType::Currency:
      return "CURRENCY";
    case ColumnType::Single:
      return "REAL";
    case ColumnType::Double:
      return "DOUBLE";
    case ColumnType::DateTime:
      return "DATETIME";
    case ColumnType::Text:
      return "VARCHAR(" + std::to_string(maxChars) + ") COLLATE " + textCollation;
    case ColumnType::Memo:
      return std::string("LONGTEXT COLLATE ") + textCollation;
    case ColumnType::Binary:
    case ColumnType::Ole:
      return "BLOB";
    case ColumnType::Guid:
      return "GUID";
    case ColumnType::Numeric:
      return "DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
  }
  return "BLOB";
}

std::optional<ColumnType> ColumnTypeOfDeclared(std::string_view declared) {
  std::string word;
  for (char c : declared) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  static constexpr struct {
    const char* word;
    ColumnType type;
  } kWords[] = {
      {"BOOLEAN", ColumnType::Boolean},   {"TINYINT", ColumnType::Byte},
      {"SMALLINT", ColumnType::Integer},  {"INTEGER", ColumnType::Long},
      {"CURRENCY", ColumnType::Currency}, {"REAL", ColumnType::Single},
      {"DOUBLE", ColumnType::Double},     {"DATETIME", ColumnType::DateTime},
      {"VARCHAR", ColumnType::Text},      {"LONGTEXT", ColumnType::Memo},
      {"BLOB", ColumnType::Binary},       {"GUID", ColumnType::Guid},
      {"DECIMAL", ColumnType::Numeric},
  };
  for (const auto& entry : kWords) {
    if (word == entry.word) return entry.type;
  }
  return std::nullopt;
}

namespace {

// Decimal digits of an unsigned magnitude held as 32-bit words, most significant first.
std::string MagnitudeDigits(std::array<uint32_t, 4> words) {
  std::string digits;
  while (words != std::array<uint32_t, 4>{}) {
    uint64_t remainder = 0;
    for (uint32_t& word : words) {
      uint64_t current = (remainder << 32) | word;
      word = static_cast<uint32_t>(current / 10);
      remainder = current % 10;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
  }
  return digits.empty() ? "0" : digits;
}

std::string PlaceDecimalPoint(bool negative, std::string digits, unsigned scale) {
  if (scale > 0) {
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    digits.insert(digits.size() - scale, 1, '.');
  }
  bool zero = digits.find_first_not_of("0.") == std::string::npos;
  return (negative && !zero ? "-" : "") + digits;
}

// value / 10^scale, correctly rounded: a single IEEE division of exact operands when both fit
// in 53 bits, else the C library's decimal conversion of the exact text.
double ScaledToDouble(bool negative, uint64_t magnitude, bool fitsU64, unsigned scale,
                      const std::string& exactText) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (fitsU64 && magnitude <= (uint64_t{1} << 53) && scale <= 22) {
    double d = static_cast<double>(magnitude) / kPow10[scale];
    return negative ? -d : d;
  }
  return std::strtod(exactText.c_str(), nullptr);
}

}  // namespace

std::string Currency::ToString() const {
  bool negative = scaled < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  return PlaceDecimalPoint(negative, std::to_string(magnitude), 4);
}

double Currency::ToDouble() const {
  bool negative = scaled < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  return ScaledToDouble(negative, magnitude, true, 4, ToString());
}

Decimal Decimal::FromStored(const uint8_t* stored17, uint8_t precision, uint8_t scale) {
  Decimal d;
  d.negative = (stored17[0] & 0x80) != 0;
  for (size_t i = 0; i < 4; ++i)
    d.words[i] = Le32(stored17 + 1 + 4 * i);
  d.precision = precision;
  d.scale = scale;
  return d;
}

namespace {

// Decimals hold up to 28 digits: more than 64 bits, within 128. Four 32-bit words, most
// significant first as a Decimal keeps them (no 128-bit integer on every target: 32-bit x86).
struct Magnitude128 {
  std::array<uint32_t, 4> words{};

  // *this = *this x factor + add; false when the result needs more than 128 bits.
  bool MultiplyAdd(uint32_t factor, uint32_t add) {
    uint64_t carry = add;
    for (size_t i = words.size(); i-- > 0;) {
      const uint64_t value = uint64_t{words[i]} * factor + carry;
      words[i] = static_cast<uint32_t>(value);
      carry = value >> 32;
    }
    return carry == 0;
  }
  bool IsZero() const { return words == std::array<uint32_t, 4>{}; }
  bool operator>=(const Magnitude128& other) const { return words >= other.words; }
};

}  // namespace

std::optional<Decimal> Decimal::FromText(std::string_view text, uint8_t precision, uint8_t scale) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string digits;
  int pointAt = -1;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c == '.' && pointAt < 0) {
      pointAt = static_cast<int>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return std::nullopt;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
    if (i >= text.size()) return std::nullopt;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > 1000) return std::nullopt;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  // value = digits x 10^(exponent - decimals after the point)
  long decimals = (pointAt < 0 ? 0 : static_cast<long>(digits.size()) - pointAt) - exponent;
  // Keep `scale` decimals: drop the rest with rounding half to even, or append zeros.
  std::string kept = digits;
  bool roundUp = false;
  if (decimals > scale) {
    size_t drop = static_cast<size_t>(decimals - scale);
    std::string dropped = drop >= kept.size() ? std::string(drop - kept.size(), '0') + kept
                                              : kept.substr(kept.size() - drop);
    kept = drop >= kept.size() ? "0" : kept.substr(0, kept.size() - drop);
    bool aboveHalf = dropped[0] > '5' ||
                     (dropped[0] == '5' && dropped.find_first_not_of('0', 1) != std::string::npos);
    bool half = dropped[0] == '5' && dropped.find_first_not_of('0', 1) == std::string::npos;
    roundUp = aboveHalf || (half && ((kept.back() - '0') % 2 == 1));
  } else {
    kept.append(static_cast<size_t>(scale - decimals), '0');
  }
  Magnitude128 magnitude;
  size_t start = kept.find_first_not_of('0');
  if (start == std::string::npos) start = kept.size();
  if (kept.size() - start > 38) return std::nullopt;
  for (size_t k = start; k < kept.size(); ++k) {
    if (!magnitude.MultiplyAdd(10, static_cast<uint32_t>(kept[k] - '0'))) return std::nullopt;
  }
  if (roundUp && !magnitude.MultiplyAdd(1, 1)) return std::nullopt;
  Magnitude128 limit;
  limit.words[3] = 1;
  for (unsigned k = 0; k < precision; ++k) {
    if (!limit.MultiplyAdd(10, 0)) return std::nullopt;
  }
  if (magnitude >= limit) return std::nullopt;
  Decimal d;
  d.negative = negative && !magnitude.IsZero();
  d.precision = precision;
  d.scale = scale;
  for (size_t w = 0; w < 4; ++w)
    d.words[w] = magnitude.words[w];
  return d;
}

std::optional<Decimal> Decimal::FromInteger(int64_t value, uint8_t precision, uint8_t scale) {
  return FromText(std::to_string(value), precision, scale);
}

std::optional<Decimal> Decimal::FromDouble(double value, uint8_t precision, uint8_t scale) {
  if (!std::isfinite(value)) return std::nullopt;
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value);
  return FromText(std::string_view(text, static_cast<size_t>(result.ptr - text)), precision, scale);
}

void Decimal::Store(uint8_t* out17) const {
  out17[0] = negative ? 0x80 : 0x00;
  for (size_t i = 0; i < 4; ++i)
    PutLe32(out17 + 1 + 4 * i, words[i]);
}

std::string Decimal::ToString() const {
  return PlaceDecimalPoint(negative, MagnitudeDigits(words), scale);
}

double Decimal::ToDouble() const {
  bool fits = words[0] == 0 && words[1] == 0;
  uint64_t low = (static_cast<uint64_t>(words[2]) << 32) | words[3];
  return ScaledToDouble(negative, low, fits, scale, ToString());
}

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

}  // namespace

std::string DateTime::ToIsoString() const {
  if (!std::isfinite(days) || std::fabs(days) > 1e7) return "invalid date";
  double whole = std::trunc(days);
  auto seconds = static_cast<int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
  auto day = static_cast<int64_t>(whole);
  if (seconds >= 86400) {  // a time that rounds up to midnight belongs to the next day
    seconds -= 86400;
    day += days < 0 ? -1 : 1;
  }
  int64_t year;
  unsigned month, dayOfMonth;
  CivilFromDays(day + DaysFromCivil(1899, 12, 30), year, month, dayOfMonth);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                static_cast<long long>(year), month, dayOfMonth,
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return buf;
}

std::string Guid::ToString() const {
  const uint8_t* b = bytes.data();
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Le32(b),
                Le16(b + 4), Le16(b + 6), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buf;
}

std::string ToDisplayString(const Value& value) {
  struct Visitor {
    std::string operator()(const Null&) const { return "NULL"; }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(uint8_t v) const { return std::to_string(v); }
    std::string operator()(int16_t v) const { return std::to_string(v); }
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(const Currency& v) const { return v.ToString(); }
    std::string operator()(float v) const {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
      return buf;
    }
    std::string operator()(double v) const {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.17g", v);
      return buf;
    }
    std::string operator()(const DateTime& v) const { return v.ToIsoString(); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const Binary& v) const {
      static constexpr char kHex[] = "0123456789abcdef";
      std::string out;
      out.reserve(v.size() * 2);
      for (uint8_t b : v) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
      }
      return out;
    }
    std::string operator()(const Guid& v) const { return v.ToString(); }
    std::string operator()(const Decimal& v) const { return v.ToString(); }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace jet
