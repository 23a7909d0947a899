// Jet engine — layer 3: data pages and their row slots. Relies on the page cache. Table rows,
// long-value (LVAL) rows and usage-map rows all live on pages of this shape; this layer checks a
// slot's bounds so no layer above reads outside a page.
#pragma once

#include <cstdint>
#include <string>

#include "data/jet/bytes.h"
#include "data/jet/page_file.h"

namespace jet {

inline constexpr uint8_t kPageTypeData = 0x01;
inline constexpr uint8_t kPageTypeTdef = 0x02;
inline constexpr uint8_t kPageTypeIndexNode = 0x03;
inline constexpr uint8_t kPageTypeIndexLeaf = 0x04;
inline constexpr uint8_t kPageTypeUsageBitmap = 0x05;

inline constexpr uint16_t kSlotDeleted = 0x8000;   // also marks the relocated half of an overflow
inline constexpr uint16_t kSlotOverflow = 0x4000;  // row holds a pointer to its real bytes
inline constexpr uint16_t kSlotOffsetMask = 0x1FFF;
inline constexpr size_t kDataPageHeaderSize = 14;

// A row's place: page and slot. Index entries, long-value references and overflow pointers all
// use this pair; the virtual tables use Packed() as the SQLite rowid.
struct RowId {
  uint32_t page = 0;
  uint8_t slot = 0;

  int64_t Packed() const { return static_cast<int64_t>(page) * 256 + slot; }
  static RowId Unpack(int64_t packed) {
    return RowId{static_cast<uint32_t>(packed / 256), static_cast<uint8_t>(packed % 256)};
  }
  // The 4-byte "row, 24-bit page" pointer used by overflow rows and long values.
  static RowId FromPointer(const uint8_t* p) { return RowId{Le24(p + 1), p[0]}; }
  bool operator==(const RowId&) const = default;
};

// Read-only view of one data page. Holds a reference to the page, not ownership.
class DataPageView {
 public:
  // Throws Corrupt unless the page is a data page with a slot table that fits.
  explicit DataPageView(const Page& page);

  uint32_t owner() const { return Le32(page_.bytes.data() + 4); }
  bool isLongValuePage() const;
  uint16_t slotCount() const { return slotCount_; }
  uint16_t slotFlags(uint16_t slot) const;
  // The row's bytes, flags ignored. Throws Corrupt for a slot out of range or a row that does
  // not fit between the slot table and the end of the row above it.
  Bytes Row(uint16_t slot) const;

 private:
  uint16_t RawSlot(uint16_t slot) const {
    return Le16(page_.bytes.data() + kDataPageHeaderSize + 2 * slot);
  }

  const Page& page_;
  uint16_t slotCount_;
};

}  // namespace jet
