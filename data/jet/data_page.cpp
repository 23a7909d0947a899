// Jet engine — layer 3: data pages (see data_page.h).
#include "data/jet/data_page.h"

#include <cstring>

#include "data/jet/error.h"

namespace jet {

DataPageView::DataPageView(const Page& page) : page_(page) {
  const uint8_t* p = page.bytes.data();
  if (p[0] != kPageTypeData) {
    ThrowCorrupt("page " + std::to_string(page.number) + " is not a data page (type " +
                 std::to_string(p[0]) + ")");
  }
  slotCount_ = Le16(p + 12);
  if (kDataPageHeaderSize + 2u * slotCount_ > kPageSize) {
    ThrowCorrupt("page " + std::to_string(page.number) + " claims " + std::to_string(slotCount_) +
                 " row slots, more than fit");
  }
}

bool IsLongValuePageHeader(const uint8_t* header) {
  return header[0] == kPageTypeData && std::memcmp(header + 4, "LVAL", 4) == 0;
}

bool DataPageView::isLongValuePage() const {
  return IsLongValuePageHeader(page_.bytes.data());
}

uint16_t DataPageView::slotFlags(uint16_t slot) const {
  if (slot >= slotCount_) {
    ThrowCorrupt("page " + std::to_string(page_.number) + " has no row slot " +
                 std::to_string(slot));
  }
  return RawSlot(slot) & static_cast<uint16_t>(~kSlotOffsetMask);
}

Bytes DataPageView::Row(uint16_t slot) const {
  if (slot >= slotCount_) {
    ThrowCorrupt("page " + std::to_string(page_.number) + " has no row slot " +
                 std::to_string(slot));
  }
  // Rows are packed downwards in slot order: a row ends where the previous slot's row starts.
  size_t begin = RawSlot(slot) & kSlotOffsetMask;
  size_t end = slot == 0 ? kPageSize : (RawSlot(slot - 1) & kSlotOffsetMask);
  size_t slotTableEnd = kDataPageHeaderSize + 2u * slotCount_;
  if (begin < slotTableEnd || begin > end || end > kPageSize) {
    ThrowCorrupt("page " + std::to_string(page_.number) + " row " + std::to_string(slot) +
                 " has invalid bounds " + std::to_string(begin) + ".." + std::to_string(end));
  }
  return Bytes(page_.bytes.data() + begin, end - begin);
}

}  // namespace jet

namespace jet {

namespace {

constexpr uint8_t kLongValueSignature[4] = {'L', 'V', 'A', 'L'};

}  // namespace

DataPageEditor::DataPageEditor(Page& page) : page_(page) {
  DataPageView view(page);  // checks the type and that the slot table fits
  // The lowest row must lie below the slot table; edits that move rows check the rest.
  if (slotCount() > 0 && LowestRowStart() < kDataPageHeaderSize + 2u * slotCount()) {
    ThrowCorrupt("page " + std::to_string(page.number) + " has rows over its slot table");
  }
}

void DataPageEditor::CheckRowsInOrder() const {
  size_t previous = kPageSize;
  for (uint16_t slot = 0; slot < slotCount(); ++slot) {
    size_t start = RowStart(slot);
    if (start > previous || start < kDataPageHeaderSize + 2u * slotCount()) {
      ThrowCorrupt("page " + std::to_string(page_.number) + " row " + std::to_string(slot) +
                   " is out of order");
    }
    previous = start;
  }
}

void DataPageEditor::Initialize(Page& page, uint32_t owner) {
  page.bytes.fill(0);
  uint8_t* p = page.bytes.data();
  p[0] = kPageTypeData;
  p[1] = 0x01;
  PutLe16(p + 2, static_cast<uint16_t>(kEmptyDataPageFreeSpace));
  PutLe32(p + 4, owner);
}

void DataPageEditor::InitializeLongValuePage(Page& page) {
  Initialize(page, 0);
  std::memcpy(page.bytes.data() + 4, kLongValueSignature, 4);
}

size_t DataPageEditor::freeSpace() const {
  size_t tableEnd = kDataPageHeaderSize + 2u * slotCount();
  size_t lowest = LowestRowStart();
  return lowest > tableEnd ? lowest - tableEnd : 0;
}

void DataPageEditor::UpdateFreeSpace() {
  PutLe16(bytes() + 2, static_cast<uint16_t>(freeSpace()));
}

void DataPageEditor::SetSlot(uint16_t slot, size_t start, uint16_t flags) {
  PutLe16(bytes() + kDataPageHeaderSize + 2 * slot,
          static_cast<uint16_t>((start & kSlotOffsetMask) | flags));
}

uint16_t DataPageEditor::Flags(uint16_t slot) const {
  return RawSlot(slot) & static_cast<uint16_t>(~kSlotOffsetMask);
}

void DataPageEditor::SetFlags(uint16_t slot, uint16_t flags) {
  SetSlot(slot, RowStart(slot), flags);
}

std::span<uint8_t> DataPageEditor::MutableRow(uint16_t slot) {
  if (slot >= slotCount()) {
    ThrowCorrupt("page " + std::to_string(page_.number) + " has no row slot " +
                 std::to_string(slot));
  }
  return std::span<uint8_t>(bytes() + RowStart(slot), RowEnd(slot) - RowStart(slot));
}

uint16_t DataPageEditor::Insert(Bytes row, uint16_t flags) {
  if (!CanInsert(row.size())) {
    ThrowCorrupt("a row of " + std::to_string(row.size()) + " bytes does not fit on page " +
                 std::to_string(page_.number));
  }
  auto slot = slotCount();
  size_t start = LowestRowStart() - row.size();
  std::memcpy(bytes() + start, row.data(), row.size());
  PutLe16(bytes() + 12, static_cast<uint16_t>(slot + 1));
  SetSlot(slot, start, flags);
  UpdateFreeSpace();
  return slot;
}

void DataPageEditor::ShiftRowsAfter(uint16_t slot, ptrdiff_t delta) {
  if (delta == 0 || slot + 1u >= slotCount()) return;
  size_t from = LowestRowStart();
  size_t to = RowStart(slot);  // end of the rows after `slot`
  std::memmove(bytes() + static_cast<ptrdiff_t>(from) + delta, bytes() + from, to - from);
  for (auto s = static_cast<uint16_t>(slot + 1); s < slotCount(); ++s) {
    SetSlot(s, static_cast<size_t>(static_cast<ptrdiff_t>(RowStart(s)) + delta), Flags(s));
  }
}

void DataPageEditor::Delete(uint16_t slot) {
  CheckRowsInOrder();  // rows are about to move
  MutableRow(slot);
  size_t length = RowEnd(slot) - RowStart(slot);
  ShiftRowsAfter(slot, static_cast<ptrdiff_t>(length));
  SetSlot(slot, RowEnd(slot), kSlotDeleted | kSlotOverflow);
  UpdateFreeSpace();
}

bool DataPageEditor::CanReplace(uint16_t slot, size_t size) const {
  size_t length = RowEnd(slot) - RowStart(slot);
  return size <= length + freeSpace();
}

void DataPageEditor::Replace(uint16_t slot, Bytes row, uint16_t flags) {
  CheckRowsInOrder();  // rows are about to move
  MutableRow(slot);
  size_t length = RowEnd(slot) - RowStart(slot);
  if (!CanReplace(slot, row.size())) {
    ThrowCorrupt("a row of " + std::to_string(row.size()) + " bytes does not fit on page " +
                 std::to_string(page_.number));
  }
  auto delta = static_cast<ptrdiff_t>(length) - static_cast<ptrdiff_t>(row.size());
  ShiftRowsAfter(slot, delta);
  size_t start = RowEnd(slot) - row.size();
  std::memcpy(bytes() + start, row.data(), row.size());
  SetSlot(slot, start, flags);
  UpdateFreeSpace();
}

bool DataPageEditor::HasLiveRows() const {
  for (uint16_t slot = 0; slot < slotCount(); ++slot) {
    if (!(Flags(slot) & kSlotDeleted)) return true;
  }
  return false;
}

}  // namespace jet
