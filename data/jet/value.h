// Jet engine — column types and values. Values keep what the file stores exactly: Currency as its
// scaled integer, Decimal as its 128-bit magnitude, dates as the OLE day number, GUIDs as their 16
// bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jet {

// Data type codes of Jet 4 column descriptors.
enum class ColumnType : uint8_t {
  Boolean = 0x01,
  Byte = 0x02,
  Integer = 0x03,
  Long = 0x04,
  Currency = 0x05,
  Single = 0x06,
  Double = 0x07,
  DateTime = 0x08,
  Binary = 0x09,
  Text = 0x0A,
  Ole = 0x0B,
  Memo = 0x0C,
  Guid = 0x0F,
  Numeric = 0x10,
};

// Codes outside the list above (0x0D, 0x0E, 0x11 in Access's own system tables) are kept as
// they are and read as raw bytes.
bool IsKnownColumnType(uint8_t code);
// Upper-case type name as Access tools print it ("LONG", "TEXT", "MEMO" ..., "UNKNOWN_11").
const char* ColumnTypeName(ColumnType type);
// Bytes a fixed-length value of this type takes; 0 for types whose size the column decides.
size_t FixedSizeOf(ColumnType type);

// The type a column of this type declares to SQLite, for the virtual tables and for SQLite-format
// company files alike ("INTEGER", "VARCHAR(50) COLLATE NOCASE", "DECIMAL(18,0)"). maxChars is
// for Text, precision and scale for Numeric.
std::string DeclaredSqlType(ColumnType type, unsigned maxChars, unsigned precision, unsigned scale,
                            const char* textCollation = "NOCASE");
// The column type a declared SQLite type names, read back from the first word that
// DeclaredSqlType writes (any letter case); nullopt for a name it never writes.
std::optional<ColumnType> ColumnTypeOfDeclared(std::string_view declared);

struct Null {
  bool operator==(const Null&) const = default;
};

// Money: the stored 64-bit integer is the amount times 10,000.
struct Currency {
  int64_t scaled = 0;

  std::string ToString() const;  // exact, four decimals: "-12.3400"
  double ToDouble() const;       // correctly rounded
  bool operator==(const Currency&) const = default;
};

// Decimal (Numeric): sign and unsigned 96..128-bit magnitude times 10^-scale.
struct Decimal {
  bool negative = false;
  std::array<uint32_t, 4> words{};  // magnitude, most significant word first
  uint8_t precision = 18;
  uint8_t scale = 0;

  static Decimal FromStored(const uint8_t* stored17, uint8_t precision, uint8_t scale);
  // The value rounded (half to even) to `scale` decimals; nullopt when it then needs more than
  // `precision` digits, or the text is not a number.
  static std::optional<Decimal> FromText(std::string_view text, uint8_t precision, uint8_t scale);
  static std::optional<Decimal> FromInteger(int64_t value, uint8_t precision, uint8_t scale);
  // The double's shortest exact decimal form, then as FromText.
  static std::optional<Decimal> FromDouble(double value, uint8_t precision, uint8_t scale);
  void Store(uint8_t* out17) const;
  std::string ToString() const;  // exact, `scale` decimals: "-1.50"
  double ToDouble() const;       // correctly rounded
  bool IsZero() const { return words == std::array<uint32_t, 4>{}; }
  bool operator==(const Decimal&) const = default;
};

// Date/Time: days since 1899-12-30; the fraction is the time of day, positive even for dates
// before the epoch (-1.25 is 1899-12-29 06:00).
struct DateTime {
  double days = 0;

  std::string ToIsoString() const;  // "YYYY-MM-DDTHH:MM:SS", rounded to the second
  bool operator==(const DateTime&) const = default;
};

// Replication ID in its stored (Windows memory) layout.
struct Guid {
  std::array<uint8_t, 16> bytes{};

  std::string ToString() const;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  bool operator==(const Guid&) const = default;
};

using Binary = std::vector<uint8_t>;

// One column value as read. Text and Memo are UTF-8 strings; Binary and OLE are byte vectors.
using Value = std::variant<Null, bool, uint8_t, int16_t, int32_t, Currency, float, double, DateTime,
                           std::string, Binary, Guid, Decimal>;

inline bool IsNull(const Value& value) {
  return std::holds_alternative<Null>(value);
}

// Human-readable rendering for tools (binary as lower-case hex, dates as ISO text).
std::string ToDisplayString(const Value& value);

}  // namespace jet
