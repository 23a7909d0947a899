// Jet engine — layer 3: data pages (see data_page.h). Relies on page_file.h.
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

bool DataPageView::isLongValuePage() const {
  return std::memcmp(page_.bytes.data() + 4, "LVAL", 4) == 0;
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
