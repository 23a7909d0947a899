// Jet engine — layer 7: row cursors (see cursor.h).
#include "data/jet/cursor.h"

#include <algorithm>
#include <string>

#include "data/jet/error.h"

namespace jet {

namespace {

// Overflowed rows point to their data; an update can move a row again, so allow a few hops but
// never loop.
constexpr int kMaxOverflowHops = 16;

}  // namespace

RowCursor::RowCursor(const PageFile& file, const TableDef& def)
    : file_(&file), def_(&def), longValues_(file) {}

RowCursor RowCursor::Scan(const PageFile& file, const TableDef& def,
                          std::vector<uint32_t> dataPages) {
  RowCursor cursor(file, def);
  cursor.scan_ = true;
  cursor.pages_ = std::move(dataPages);
  cursor.expectedRows_ = def.rowCount;
  cursor.changesAtStart_ = def.changes;
  return cursor;
}

RowCursor RowCursor::OverRows(const PageFile& file, const TableDef& def, std::vector<RowId> rows) {
  RowCursor cursor(file, def);
  cursor.scan_ = false;
  cursor.rows_ = std::move(rows);
  return cursor;
}

void RowCursor::Fail(const Error& error, uint32_t page) const {
  RethrowWithContext(error, "table '" + def_->name + "', page " + std::to_string(page));
}

bool RowCursor::Next() {
  return scan_ ? NextInScan() : NextInList();
}

bool RowCursor::NextInScan() {
  while (true) {
    if (page_ && slot_ < slotCount_) {
      uint16_t slot = slot_++;
      try {
        DataPageView view(*page_);
        if (Load(RowId{page_->number, static_cast<uint8_t>(slot)}, view)) {
          ++rowsSeen_;
          return true;
        }
      } catch (const Error& e) {
        Fail(e, page_->number);
      }
      continue;
    }
    page_.reset();
    if (next_ >= pages_.size()) {
      if (rowsSeen_ != expectedRows_ && def_->changes == changesAtStart_) {
        ReconcileRowCount(*file_, *def_, pages_, rowsSeen_);
      }
      return false;
    }
    uint32_t number = pages_[next_++];
    try {
      PagePtr page = file_->Fetch(number);
      // A table's map lists only data pages. One owned by another table is a bit Access left
      // behind when the page changed hands: not this table's rows.
      if (page->bytes[0] != kPageTypeData) {
        ThrowCorrupt("page " + std::to_string(number) + " in the page map of table '" + def_->name +
                     "' is not a data page (type " + std::to_string(page->bytes[0]) + ")");
      }
      if (Le32(page->bytes.data() + 4) != def_->tdefPage) continue;
      DataPageView view(*page);
      if (view.slotCount() > 255) ThrowCorrupt("more than 255 row slots");
      slotCount_ = view.slotCount();
      slot_ = 0;
      page_ = std::move(page);
    } catch (const Error& e) {
      Fail(e, number);
    }
  }
}

namespace {

// Why a page of a table's map may have lost rows; "" for a whole data page of the table.
std::string PageDamage(const Page& page, uint32_t tdefPage) {
  const uint8_t* b = page.bytes.data();
  if (b[0] != kPageTypeData) return "is not a data page";
  if (Le32(b + 4) != tdefPage) return "is not the table's";
  size_t slots = Le16(b + 12);
  size_t tableEnd = kDataPageHeaderSize + 2 * slots;
  if (slots > kMaxRowsPerPage || tableEnd > kPageSize) return "has a damaged slot table";
  size_t previous = kPageSize;
  for (size_t s = 0; s < slots; ++s) {
    size_t start = Le16(b + kDataPageHeaderSize + 2 * s) & kSlotOffsetMask;
    if (start < tableEnd || start > previous) return "has row slots out of order";
    previous = start;
  }
  if (Le16(b + 2) != previous - tableEnd) return "has a free-space field that does not fit";
  return "";
}

}  // namespace

void ReconcileRowCount(const PageFile& file, const TableDef& def,
                       const std::vector<uint32_t>& dataPages, uint32_t found) {
  auto lost = [&](uint32_t page, const std::string& why) {
    ThrowCorrupt("table '" + def.name + "' counts " + std::to_string(def.rowCount) +
                 " rows but only " + std::to_string(found) +
                 " could be read from its pages (page " + std::to_string(page) + " " + why + ")");
  };
  for (uint32_t number : dataPages) {
    PagePtr page = file.Fetch(number);
    uint32_t owner = Le32(page->bytes.data() + 4);
    if (page->bytes[0] == kPageTypeData && owner != def.tdefPage) {
      // A bit Access left when the page changed hands is fine; an owner that is no table's
      // definition is a damaged header, and the page's rows are lost to the scan.
      if (owner > 0 && owner < file.pageCount() && file.Fetch(owner)->bytes[0] == kPageTypeTdef) {
        continue;
      }
      lost(number, "names no table as its owner");
    }
    std::string damage = PageDamage(*page, def.tdefPage);
    if (!damage.empty()) lost(number, damage);
  }
  // Rows the map does not reach: pages of the table's own that it leaves out.
  std::vector<uint32_t> mapped(dataPages);
  std::sort(mapped.begin(), mapped.end());
  for (uint32_t number = 1; number < file.pageCount(); ++number) {
    if (std::binary_search(mapped.begin(), mapped.end(), number)) continue;
    PagePtr page = file.Fetch(number);
    const uint8_t* b = page->bytes.data();
    if (b[0] != kPageTypeData || Le32(b + 4) != def.tdefPage ||
        !PageDamage(*page, def.tdefPage).empty()) {
      continue;
    }
    DataPageView view(*page);
    for (uint16_t slot = 0; slot < view.slotCount(); ++slot) {
      if (!(view.slotFlags(slot) & kSlotDeleted))
        lost(number, "holds rows of the table but is not in its page map");
    }
  }
  def.foundRowCount = found;
}

bool RowCursor::NextInList() {
  while (next_ < rows_.size()) {
    RowId id = rows_[next_++];
    try {
      PagePtr page = file_->Fetch(id.page);
      DataPageView view(*page);
      if (view.owner() != def_->tdefPage) {
        ThrowCorrupt("row " + std::to_string(id.slot) + " belongs to another table");
      }
      if (id.slot >= view.slotCount()) ThrowCorrupt("no row slot " + std::to_string(id.slot));
      page_ = std::move(page);
      if (Load(id, view)) return true;
    } catch (const Error& e) {
      Fail(e, id.page);
    }
  }
  return false;
}

bool RowCursor::Load(RowId id, const DataPageView& view) {
  uint16_t flags = view.slotFlags(id.slot);
  // 0x8000 alone marks the relocated copy of an overflowed row, reached only via its pointer.
  if (flags & kSlotDeleted) return false;
  rowId_ = id;
  if (!(flags & kSlotOverflow)) {
    rowPage_ = page_;
    row_ = RowView(view.Row(id.slot), *def_);
    return true;
  }
  Bytes pointer = view.Row(id.slot);
  for (int hop = 0; hop < kMaxOverflowHops; ++hop) {
    if (pointer.size() < 4)
      ThrowCorrupt("overflow row " + std::to_string(id.slot) + " has no pointer");
    RowId target = RowId::FromPointer(pointer.data());
    PagePtr page = file_->Fetch(target.page);
    DataPageView targetView(*page);
    if (targetView.owner() != def_->tdefPage) {
      ThrowCorrupt("overflow row " + std::to_string(id.slot) + " points to page " +
                   std::to_string(target.page) + " of another table");
    }
    uint16_t targetFlags = targetView.slotFlags(target.slot);
    Bytes bytes = targetView.Row(target.slot);
    rowPage_ = std::move(page);
    if (targetFlags & kSlotOverflow && !(targetFlags & kSlotDeleted)) {
      pointer = bytes;
      continue;
    }
    row_ = RowView(bytes, *def_);
    return true;
  }
  ThrowCorrupt("overflow row " + std::to_string(id.slot) + " is more than " +
               std::to_string(kMaxOverflowHops) + " hops from its data");
}

Value RowCursor::Get(const ColumnDef& column) const {
  try {
    return DecodeColumn(column, row_, longValues_);
  } catch (const Error& e) {
    Fail(e, rowId_.page);
  }
}

std::vector<Value> RowCursor::GetAll() const {
  std::vector<Value> values;
  values.reserve(def_->columns.size());
  for (const ColumnDef& c : def_->columns)
    values.push_back(Get(c));
  return values;
}

}  // namespace jet
