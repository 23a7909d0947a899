// Input format of the Jet fuzz target. A database is mostly zero bytes (page tails, unused
// pages), so inputs are stored with runs of zeros collapsed: 0xFA, then a 16-bit little-endian
// count n, stands for n zero bytes (n = 0 stands for a literal 0xFA). Everything else is
// literal. Seeds stay a few KB while still covering whole pages, and any byte string is a valid
// input.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace jet_fuzz {

inline constexpr uint8_t kEscape = 0xFA;

// Expands an input; stops at `limit` bytes so one input cannot ask for gigabytes. Sizes the
// result first, since growing it run by run dominated the fuzzer's time.
inline std::vector<uint8_t> Expand(const uint8_t* data, size_t size, size_t limit) {
  auto walk = [&](auto emit) {
    size_t length = 0;
    for (size_t i = 0; i < size && length < limit; ++i) {
      if (data[i] != kEscape || i + 2 >= size) {
        emit(length++, data[i], 1);
        continue;
      }
      size_t count = data[i + 1] | (static_cast<size_t>(data[i + 2]) << 8);
      i += 2;
      if (count == 0) {
        emit(length++, kEscape, 1);
      } else {
        count = std::min(count, limit - length);
        emit(length, 0, count);
        length += count;
      }
    }
    return std::min(length, limit);
  };
  std::vector<uint8_t> out(walk([](size_t, uint8_t, size_t) {}), 0);
  walk([&](size_t at, uint8_t byte, size_t count) {
    if (byte != 0 && at < out.size()) out[at] = byte;  // zeros are already there
    (void)count;
  });
  return out;
}

// The inverse, for making seeds from real files.
inline std::vector<uint8_t> Collapse(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < file.size();) {
    size_t run = 0;
    while (i + run < file.size() && file[i + run] == 0 && run < 0xFFFF)
      ++run;
    if (run >= 4) {
      out.push_back(kEscape);
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(static_cast<uint8_t>(run >> 8));
      i += run;
    } else if (file[i] == kEscape) {
      out.insert(out.end(), {kEscape, 0, 0});
      ++i;
    } else {
      out.push_back(file[i++]);
    }
  }
  return out;
}

}  // namespace jet_fuzz
