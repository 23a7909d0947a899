// Jet engine — layer 4: usage maps, the bitmaps saying which pages belong to a table, an index, a
// long-value column, or (page 1) are free. Reading is UsageMap; PageAllocator and UsageMapWriter
// are its writing pair: the first hands out and takes back pages through the global map, the second
// adds pages to and removes them from the maps of tables, indexes and long-value columns.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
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

// The pages a map lists, ascending (a copy, safe to loop over while maps change).
inline std::vector<uint32_t> MapPages(const PageFile& file, UsageMapRef ref) {
  return UsageMap::Read(file, ref).pages();
}

// Where the global map lives: row 0 of page 1. A set bit there means the page is free; pages its
// inline window does not cover, or its reference form has no bitmap page for, are in use.
inline constexpr UsageMapRef kGlobalUsageMap{0, 1};

// Hands out pages for new structures and takes freed ones back, keeping the global map exact.
// Works inside the PageFile's write transaction; after a rollback call Forget().
class PageAllocator {
 public:
  explicit PageAllocator(PageFile& file) : file_(file) {}

  // A page for a new structure, filled with zeros and marked dirty: the lowest free page, or a
  // new page at the end of the file.
  uint32_t Allocate();
  // The page no longer belongs to anything. Its content stays as it was (Access leaves freed
  // pages alone); only the global map changes. The inline map grows to cover the page, as Access
  // lengthens it, and turns into a reference map when page 1 has no more room.
  void Free(uint32_t page);
  // Pages the map lists as free (for checks and tests).
  const std::set<uint32_t>& FreePages();
  // Free pages at the end of the file are cut off: the file ends at the last page in use.
  void TrimFileEnd();
  // Drops what was read from the map (after a rollback, or another connection's commit).
  void Forget() { free_.reset(); }

 private:
  void LoadFreePages();
  // Sets (free) or clears (in use) the page's bit; false when the map does not cover the page.
  bool SetBit(uint32_t page, bool free);
  void Cover(uint32_t page);
  void ConvertToReference();

  PageFile& file_;
  std::optional<std::set<uint32_t>> free_;
};

// Adds pages to and removes them from the usage maps of tables, indexes and long-value columns.
// An inline map whose window cannot take a page moves its window, or turns into a reference map
// (same row length) with bitmap pages of its own, as Access does when a table grows.
class UsageMapWriter {
 public:
  UsageMapWriter(PageFile& file, PageAllocator& allocator) : file_(file), allocator_(allocator) {}

  void Add(UsageMapRef map, uint32_t page);
  // Throws Corrupt when the page is not in the map.
  void Remove(UsageMapRef map, uint32_t page);
  // Empties the map; a reference map's bitmap pages are freed.
  void Clear(UsageMapRef map);
  bool Contains(UsageMapRef map, uint32_t page) const;

  // A new, empty inline map row of the usual length (69 bytes), ready to be added to a usage-map
  // page.
  static std::vector<uint8_t> EmptyInlineRow(uint32_t startPage = 0);

 private:
  PageFile& file_;
  PageAllocator& allocator_;
};

}  // namespace jet
