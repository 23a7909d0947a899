// Input format of the Jet fuzz target. A database is mostly zero bytes (page tails, unused
// pages), so inputs are stored with runs of zeros collapsed: 0xFA, then a 16-bit little-endian
// count n, stands for n zero bytes (n = 0 stands for a literal 0xFA). Everything else is
// literal. Seeds stay a few KB while still covering whole pages, and any byte string is a valid
// input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jet_fuzz {

inline constexpr uint8_t kEscape = 0xFA;

// Expands an input; stops at `limit` bytes so one input cannot ask for gigabytes.
inline std::vector<uint8_t> Expand(const uint8_t* data, size_t size, size_t limit) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < size && out.size() < limit; ++i) {
    if (data[i] != kEscape || i + 2 >= size) {
      out.push_back(data[i]);
      continue;
    }
    size_t count = data[i + 1] | (static_cast<size_t>(data[i + 2]) << 8);
    i += 2;
    if (count == 0) {
      out.push_back(kEscape);
    } else {
      out.resize(std::min(limit, out.size() + count), 0);
    }
  }
  if (out.size() > limit) out.resize(limit);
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
