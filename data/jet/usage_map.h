// Jet engine — layer 4: usage maps, the bitmaps saying which pages belong to a table, an index,
// a long-value column, or (page 1) are free. Relies on data pages (a map is one row on a data
// page) and the page cache (reference maps spread over bitmap pages of their own).
#pragma once

#include <cstdint>
#include <vector>

#include "data/jet/data_page.h"
#include "data/jet/page_file.h"

namespace jet {

// Where a map is stored: row `row` of data page `page` (stored as row byte + 24-bit page).
struct UsageMapRef {
  uint8_t row = 0;
  uint32_t page = 0;

  static UsageMapRef Decode(const uint8_t* p) { return UsageMapRef{p[0], Le24(p + 1)}; }
  bool operator==(const UsageMapRef&) const = default;
};

// The set of pages one map lists, read once. Page 1's global map has the opposite meaning (a
// set bit is a free page); callers reading it interpret pages() accordingly.
class UsageMap {
 public:
  enum class Kind { Inline, Reference };

  // Throws Corrupt when the map row, its type or a bitmap page is invalid.
  static UsageMap Read(const PageFile& file, UsageMapRef ref);

  Kind kind() const { return kind_; }
  UsageMapRef ref() const { return ref_; }
  // Ascending page numbers whose bit is set. Pages past the end of the file are left out only
  // by callers that mean to (a table map listing them is corrupt).
  const std::vector<uint32_t>& pages() const { return pages_; }
  bool Contains(uint32_t page) const;

  // Pages one reference-map bitmap page covers.
  static constexpr uint32_t kPagesPerBitmapPage = (kPageSize - 4) * 8;

 private:
  Kind kind_ = Kind::Inline;
  UsageMapRef ref_;
  std::vector<uint32_t> pages_;
};

}  // namespace jet
