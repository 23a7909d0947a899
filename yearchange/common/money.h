// Money as the commands compute with it: an exact whole number of ten-thousandths in 64 bits, the
// unit of a Currency column (amounts here are in paise; four places hold them and a Currency
// amount alike). A stored amount is read once, at the edge, into Money; sums and differences are
// exact and checked; only then is an amount compared with zero, written back or put into text.
// So a bill of 1,000.10 paid by 600.05 and 400.05 leaves exactly 0, however the doubles add up.
//
// How stored values arrive: a Double column gives its double; a Currency column gives the double
// nearest its amount (the Jet engine hands its tables to SQLite so, and the SQLite format keeps
// that double, or an integer for a whole amount). That double identifies the amount exactly below
// about 5.5e11 (2^39), so both read back exactly by the rule of FromDouble.
#pragma once

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "data/value.h"

namespace yearchange {

class Money {
 public:
  constexpr Money() = default;  // 0
  static constexpr Money TenThousandths(int64_t units) { return Money(units); }
  constexpr int64_t tenThousandths() const { return units_; }

  // The amount a stored value means: a double by the rule of FromDouble, a whole number times
  // 10,000, a text by its decimal digits (Type mismatch (13) when it is no number), True as -1.
  // A Null raises Invalid use of Null (94); FromValueOrZero reads it as 0.
  static Money FromValue(const data::Value& value);
  static Money FromValueOrZero(const data::Value& value);

  // The amount a double means: the decimal it was typed as (the shortest one that reads back as
  // this double) rounded to four places, ties away from zero. For an amount typed with at most
  // four places this is that amount, up to about 5.5e11, and an amount typed in paise up to about
  // 7e13; the double's exact binary value, rounded to four places, would read 1e13 + 0.37 as
  // 10000000000000.3691. NaN, infinities and amounts beyond the 64-bit range raise Overflow (6).
  static Money FromDouble(double number);

  // The double nearest the amount: what a Double column receives.
  double ToDouble() const;
  // The amount as a value to write: a Double column stores the double nearest it; a Currency
  // column, whose engine turns that double back into the one amount of four places it is nearest
  // to, the exact amount (below about 5.5e11, where a double still tells amounts apart).
  data::Value ToValue() const;
  // In full, at most four decimals and no trailing zeros: "1234567890123.4568", "600", "-0.5".
  std::string ToText() const;

  // Exact; leaving the 64-bit range raises Overflow (6) instead of wrapping.
  Money operator+(Money other) const;
  Money operator-(Money other) const;
  Money& operator+=(Money other) { return *this = *this + other; }
  Money& operator-=(Money other) { return *this = *this - other; }

  friend constexpr auto operator<=>(Money, Money) = default;
  friend constexpr bool operator==(Money, Money) = default;

 private:
  constexpr explicit Money(int64_t units) : units_(units) {}
  // The amount of a decimal text (blanks around it allowed, an exponent too) at four places,
  // ties away from zero; Type mismatch (13) when the text is no number.
  static Money FromDecimalText(std::string_view text);

  int64_t units_ = 0;
};

// For test failure messages.
void PrintTo(Money money, std::ostream* out);

}  // namespace yearchange
