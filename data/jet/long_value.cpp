// Jet engine — layer 6a: long values (see long_value.h).
#include "data/jet/long_value.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "data/jet/data_page.h"
#include "data/jet/error.h"
#include "data/jet/table_def.h"

namespace jet {

namespace {

// The row an LVAL reference points at; only LVAL pages may hold long-value rows.
Bytes LongValueRow(const PageFile& file, RowId id, PagePtr& pin) {
  pin = file.Fetch(id.page);
  DataPageView view(*pin);
  if (!view.isLongValuePage()) {
    ThrowCorrupt("long value points at page " + std::to_string(id.page) +
                 ", which is not a long-value page");
  }
  return view.Row(id.slot);
}

}  // namespace

void LongValueReader::Read(Bytes stored, std::vector<uint8_t>& out) const {
  if (stored.size() < kLongValueHeaderSize) {
    ThrowCorrupt("long value reference is " + std::to_string(stored.size()) + " bytes, not 12");
  }
  uint32_t word = Le32(stored.data());
  size_t length = word & kLongValueLengthMask;
  uint32_t kind = word & ~kLongValueLengthMask;
  RowId at = RowId::FromPointer(stored.data() + 4);

  if (kind == kLongValueInline) {
    if (length > stored.size() - kLongValueHeaderSize) {
      ThrowCorrupt("inline long value of " + std::to_string(length) + " bytes overruns its row");
    }
    out.insert(out.end(), stored.begin() + kLongValueHeaderSize,
               stored.begin() + static_cast<ptrdiff_t>(kLongValueHeaderSize + length));
    return;
  }
  if (kind == kLongValueSingleRow) {
    PagePtr pin;
    Bytes row = LongValueRow(*file_, at, pin);
    if (row.size() < length) {
      ThrowCorrupt("long value of " + std::to_string(length) + " bytes but its row on page " +
                   std::to_string(at.page) + " holds " + std::to_string(row.size()));
    }
    out.insert(out.end(), row.begin(), row.begin() + static_cast<ptrdiff_t>(length));
    return;
  }
  if (kind != 0) ThrowCorrupt("long value reference has unknown type bits");

  // Chain: each row starts with a pointer to the next piece.
  size_t remaining = length;
  std::unordered_set<int64_t> seen;
  while (remaining > 0) {
    if (at.page == 0) {
      ThrowCorrupt("long value chain ends with " + std::to_string(remaining) + " of " +
                   std::to_string(length) + " bytes missing");
    }
    if (!seen.insert(at.Packed()).second) {
      ThrowCorrupt("long value chain loops at page " + std::to_string(at.page));
    }
    PagePtr pin;
    Bytes row = LongValueRow(*file_, at, pin);
    if (row.size() < 4)
      ThrowCorrupt("long value chain row on page " + std::to_string(at.page) + " is too short");
    size_t take = std::min(remaining, row.size() - 4);
    out.insert(out.end(), row.begin() + 4, row.begin() + 4 + static_cast<ptrdiff_t>(take));
    remaining -= take;
    at = RowId::FromPointer(row.data());
  }
}

std::vector<uint8_t> EncodeInlineLongValue(Bytes value) {
  std::vector<uint8_t> out(kLongValueHeaderSize + value.size(), 0);
  PutLe32(out.data(), kLongValueInline | static_cast<uint32_t>(value.size()));
  std::copy(value.begin(), value.end(), out.begin() + kLongValueHeaderSize);
  return out;
}

}  // namespace jet

namespace jet {

LongValueWriter::LongValueWriter(PageFile& file, PageAllocator& allocator,
                                 UsageMapWriter& mapWriter, const LongValueColumnMaps* maps,
                                 uint32_t* pageHint)
    : file_(file),
      allocator_(allocator),
      maps_(mapWriter),
      columnMaps_(maps),
      pageHint_(pageHint) {}

RowId LongValueWriter::InsertRow(Bytes row, bool wholePage) {
  // Rows of a chain fill a page each; smaller values share the column's current page.
  if (!wholePage && pageHint_ && *pageHint_ != 0 && *pageHint_ < file_.pageCount()) {
    PagePtr current = file_.Fetch(*pageHint_);
    if (IsLongValuePageHeader(current->bytes.data())) {
      Page& page = file_.MarkDirty(*pageHint_);
      DataPageEditor editor(page);
      if (editor.CanInsert(row.size())) {
        return RowId{page.number, static_cast<uint8_t>(editor.Insert(row))};
      }
      // Full: it no longer offers free space to this column.
      if (columnMaps_ && maps_.Contains(columnMaps_->freeSpacePages, page.number)) {
        maps_.Remove(columnMaps_->freeSpacePages, page.number);
      }
    }
  }
  uint32_t number = allocator_.Allocate();
  Page& page = file_.MarkDirty(number);
  page.number = number;
  DataPageEditor::InitializeLongValuePage(page);
  DataPageEditor editor(page);
  auto slot = static_cast<uint8_t>(editor.Insert(row));
  if (columnMaps_) {
    maps_.Add(columnMaps_->ownedPages, number);
    if (!wholePage && editor.CanInsert(1)) maps_.Add(columnMaps_->freeSpacePages, number);
  }
  if (!wholePage && pageHint_) *pageHint_ = number;
  return RowId{number, slot};
}

std::array<uint8_t, kLongValueHeaderSize> LongValueWriter::Store(Bytes value) {
  if (value.size() > kLongValueLengthMask) {
    throw Error(Error::Kind::TooLong, "a long value of " + std::to_string(value.size()) +
                                          " bytes is longer than Jet can store");
  }
  std::array<uint8_t, kLongValueHeaderSize> reference{};
  auto length = static_cast<uint32_t>(value.size());
  if (value.size() <= kMaxSingleRowLongValue) {
    RowId at = InsertRow(value, false);
    PutLe32(reference.data(), kLongValueSingleRow | length);
    at.ToPointer(reference.data() + 4);
    return reference;
  }
  // A chain: written from its last piece backwards, so that each row can point at the next.
  size_t pieces = (value.size() + kMaxChainPieceData - 1) / kMaxChainPieceData;
  RowId next{0, 0};
  std::vector<uint8_t> row;
  for (size_t i = pieces; i-- > 0;) {
    size_t begin = i * kMaxChainPieceData;
    size_t take = std::min(kMaxChainPieceData, value.size() - begin);
    row.assign(4, 0);
    if (next.page != 0) next.ToPointer(row.data());
    row.insert(row.end(), value.begin() + static_cast<ptrdiff_t>(begin),
               value.begin() + static_cast<ptrdiff_t>(begin + take));
    next = InsertRow(row, take == kMaxChainPieceData);
  }
  PutLe32(reference.data(), length);
  next.ToPointer(reference.data() + 4);
  return reference;
}

void LongValueWriter::Free(Bytes stored) {
  if (stored.size() < kLongValueHeaderSize) {
    ThrowCorrupt("long value reference is " + std::to_string(stored.size()) + " bytes, not 12");
  }
  uint32_t word = Le32(stored.data());
  uint32_t kind = word & ~kLongValueLengthMask;
  if (kind == kLongValueInline) return;
  RowId at = RowId::FromPointer(stored.data() + 4);
  size_t remaining = word & kLongValueLengthMask;
  std::unordered_set<int64_t> seen;
  while (at.page != 0) {
    if (!seen.insert(at.Packed()).second) {
      ThrowCorrupt("long value chain loops at page " + std::to_string(at.page));
    }
    Page& page = file_.MarkDirty(at.page);
    DataPageEditor editor(page);
    if (!IsLongValuePageHeader(page.bytes.data())) {
      ThrowCorrupt("long value points at page " + std::to_string(at.page) +
                   ", which is not a long-value page");
    }
    RowId next{0, 0};
    std::span<uint8_t> row = editor.MutableRow(at.slot);
    if (kind == 0) {
      if (row.size() < 4) ThrowCorrupt("long value chain row is too short");
      next = RowId::FromPointer(row.data());
      remaining -= std::min(remaining, row.size() - 4);
    }
    editor.Delete(at.slot);
    // The freed bytes may take new values of this column again.
    if (columnMaps_ && !maps_.Contains(columnMaps_->freeSpacePages, at.page) &&
        maps_.Contains(columnMaps_->ownedPages, at.page)) {
      maps_.Add(columnMaps_->freeSpacePages, at.page);
    }
    if (kind != 0 || remaining == 0) break;
    at = next;
  }
}

}  // namespace jet
