// Jet engine — layer 7: row cursors (see cursor.h). Relies on data_page.h, row.h and
// long_value.h.
#include "data/jet/cursor.h"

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
      if (rowsSeen_ < expectedRows_ && def_->changes == changesAtStart_) {
        ThrowCorrupt("table '" + def_->name + "' counts " + std::to_string(expectedRows_) +
                     " rows but only " + std::to_string(rowsSeen_) +
                     " could be read from its pages" +
                     (skippedPage_ ? " (page " + std::to_string(skippedPage_) +
                                         " of its map holds another table's rows)"
                                   : std::string()));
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
      if (Le32(page->bytes.data() + 4) != def_->tdefPage) {
        if (skippedPage_ == 0) skippedPage_ = number;
        continue;
      }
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
