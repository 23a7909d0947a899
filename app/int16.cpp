#include "app/int16.h"

#include <cmath>
#include <limits>

#include "app/errors.h"

namespace app {

namespace {

// Round half to even, as a conversion of a floating value to an integer type does.
double RoundHalfEven(double value) {
  if (!std::isfinite(value)) RaiseOverflow();
  return std::nearbyint(value);  // default rounding mode is to nearest, ties to even
}

}  // namespace

int16_t ToInt16Checked(int64_t value) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
    RaiseOverflow();
  }
  return static_cast<int16_t>(value);
}

int16_t ToInt16Checked(double value) {
  const double rounded = RoundHalfEven(value);
  if (rounded < -32768.0 || rounded > 32767.0) RaiseOverflow();
  return static_cast<int16_t>(rounded);
}

int32_t ToInt32Checked(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    RaiseOverflow();
  }
  return static_cast<int32_t>(value);
}

int32_t ToInt32Checked(double value) {
  const double rounded = RoundHalfEven(value);
  if (rounded < -2147483648.0 || rounded > 2147483647.0) RaiseOverflow();
  return static_cast<int32_t>(rounded);
}

int16_t Add16(int16_t a, int16_t b) {
  return ToInt16Checked(static_cast<int64_t>(a) + static_cast<int64_t>(b));
}

}  // namespace app
