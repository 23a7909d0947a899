// Jet engine — layer 3: data pages and their row slots. Table rows, long-value (LVAL) rows and
// usage-map rows all live on pages of this shape; this layer checks a slot's bounds so no layer
// above reads outside a page, and edits pages the way Access does: rows packed downwards from the
// end of the page in slot order, slots never renumbered, a deleted row's bytes given back at once,
// the free-space field always exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "data/jet/bytes.h"
#include "data/jet/page_file.h"

namespace jet {

// Jet refuses rows longer than this: what one data page holds besides its header and a slot.
inline constexpr size_t kMaxRowSize = 4060;

inline constexpr uint8_t kPageTypeData = 0x01;
inline constexpr uint8_t kPageTypeTdef = 0x02;
inline constexpr uint8_t kPageTypeIndexNode = 0x03;
inline constexpr uint8_t kPageTypeIndexLeaf = 0x04;
inline constexpr uint8_t kPageTypeUsageBitmap = 0x05;

// Index pages (nodes and leaves): the bit mask that marks where each entry ends, and the entries
// after it up to the end of the page.
inline constexpr size_t kIndexEntryMaskOffset = 27;
inline constexpr size_t kIndexEntryMaskBytes = 453;
inline constexpr size_t kIndexEntriesOffset = 480;

inline constexpr uint16_t kSlotDeleted = 0x8000;   // also marks the relocated half of an overflow
inline constexpr uint16_t kSlotOverflow = 0x4000;  // row holds a pointer to its real bytes
inline constexpr uint16_t kSlotOffsetMask = 0x1FFF;
inline constexpr size_t kDataPageHeaderSize = 14;
// Jet keeps at most this many row slots on one page.
inline constexpr uint16_t kMaxRowsPerPage = 255;
// Free bytes of an empty data page.
inline constexpr size_t kEmptyDataPageFreeSpace = kPageSize - kDataPageHeaderSize;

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
  void ToPointer(uint8_t* p) const {
    p[0] = slot;
    p[1] = static_cast<uint8_t>(page);
    p[2] = static_cast<uint8_t>(page >> 8);
    p[3] = static_cast<uint8_t>(page >> 16);
  }
  bool operator==(const RowId&) const = default;
  auto operator<=>(const RowId&) const = default;
};

// True when a page's first eight bytes mark a data page of long values (owner "LVAL").
bool IsLongValuePageHeader(const uint8_t* header);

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

// Edits one data page in place (a page the caller has marked dirty). Every edit keeps the rows
// packed below the slot table in slot order and the free-space field equal to the bytes between
// the slot table and the lowest row, as Access writes them.
class DataPageEditor {
 public:
  // Throws Corrupt unless the page is a data page whose slot table fits; edits that move rows
  // first check that the slots are in order.
  explicit DataPageEditor(Page& page);

  // Makes `page` an empty data page owned by `owner` (a table's definition page, or 0 for a
  // usage-map page); InitializeLongValuePage() makes an empty long-value page.
  static void Initialize(Page& page, uint32_t owner);
  static void InitializeLongValuePage(Page& page);

  uint16_t slotCount() const { return Le16(bytes() + 12); }
  size_t freeSpace() const;
  // True when a row of `size` bytes fits in a new slot.
  bool CanInsert(size_t size) const {
    return slotCount() < kMaxRowsPerPage && size + 2 <= freeSpace();
  }
  // Adds a row in a new slot (the next number) and returns the slot. The caller checks CanInsert.
  uint16_t Insert(Bytes row, uint16_t flags = 0);
  // Deletes the row as Access does: its bytes go, the rows below move up, the slot stays, marked
  // deleted (0xC000) and zero-length.
  void Delete(uint16_t slot);
  // True when the row in `slot` could be replaced by one of `size` bytes on this page.
  bool CanReplace(uint16_t slot, size_t size) const;
  // Replaces the row's bytes (any length that CanReplace allows) and sets the slot's flags.
  void Replace(uint16_t slot, Bytes row, uint16_t flags);
  void SetFlags(uint16_t slot, uint16_t flags);
  uint16_t Flags(uint16_t slot) const;
  // The row's bytes, writable in place (same length).
  std::span<uint8_t> MutableRow(uint16_t slot);
  // Live rows (neither deleted nor a relocated copy).
  bool HasLiveRows() const;

 private:
  const uint8_t* bytes() const { return page_.bytes.data(); }
  uint8_t* bytes() { return page_.bytes.data(); }
  uint16_t RawSlot(uint16_t slot) const { return Le16(bytes() + kDataPageHeaderSize + 2 * slot); }
  size_t RowStart(uint16_t slot) const { return RawSlot(slot) & kSlotOffsetMask; }
  size_t RowEnd(uint16_t slot) const { return slot == 0 ? kPageSize : RowStart(slot - 1); }
  size_t LowestRowStart() const {
    return slotCount() == 0 ? kPageSize : RowStart(static_cast<uint16_t>(slotCount() - 1));
  }
  void SetSlot(uint16_t slot, size_t start, uint16_t flags);
  // Throws Corrupt unless every row starts at or below the one before it, above the slot table.
  void CheckRowsInOrder() const;
  // Moves the rows of slots after `slot` by `delta` bytes (positive: towards the page's end).
  void ShiftRowsAfter(uint16_t slot, ptrdiff_t delta);
  void UpdateFreeSpace();

  Page& page_;
};

}  // namespace jet
