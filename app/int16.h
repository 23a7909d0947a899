// 16-bit arithmetic of years, ids and counters: every conversion and step leaving -32768..32767
// raises Overflow (6), as the program's integers always have.
#pragma once

#include <cstdint>

namespace app {

int16_t ToInt16Checked(int64_t value);
int16_t ToInt16Checked(double value);  // rounds half to even first, like a conversion to Integer
int32_t ToInt32Checked(int64_t value);
int32_t ToInt32Checked(double value);

int16_t Add16(int16_t a, int16_t b);
inline int16_t Inc16(int16_t a) {
  return Add16(a, 1);
}
inline int16_t Dec16(int16_t a) {
  return Add16(a, -1);
}

}  // namespace app
