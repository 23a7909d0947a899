// Jet engine — layer 4: usage maps (see usage_map.h).
#include "data/jet/usage_map.h"

#include <algorithm>
#include <string>
#include <utility>

#include "data/jet/error.h"

namespace jet {

namespace {

void CollectBits(const uint8_t* bitmap, size_t bytes, uint64_t firstPage,
                 std::vector<uint32_t>& out) {
  for (size_t k = 0; k < bytes; ++k) {
    uint8_t bits = bitmap[k];
    while (bits != 0) {
      int b = __builtin_ctz(bits);
      bits = static_cast<uint8_t>(bits & (bits - 1));
      uint64_t page = firstPage + 8 * k + static_cast<uint64_t>(b);
      if (page > 0xFFFFFFu) ThrowCorrupt("usage map lists page number " + std::to_string(page));
      out.push_back(static_cast<uint32_t>(page));
    }
  }
}

}  // namespace

UsageMap UsageMap::Read(const PageFile& file, UsageMapRef ref) {
  UsageMap map;
  map.ref_ = ref;
  std::string where =
      "usage map (page " + std::to_string(ref.page) + " row " + std::to_string(ref.row) + ")";
  try {
    PagePtr page = file.Fetch(ref.page);
    DataPageView view(*page);
    Bytes row = view.Row(ref.row);
    if (row.empty()) ThrowCorrupt("the map row is empty");
    if (row[0] == 0x00) {
      if (row.size() < 5) ThrowCorrupt("the inline map row is too short");
      map.kind_ = Kind::Inline;
      CollectBits(row.data() + 5, row.size() - 5, Le32(row.data() + 1), map.pages_);
    } else if (row[0] == 0x01) {
      map.kind_ = Kind::Reference;
      size_t pointers = (row.size() - 1) / 4;
      for (size_t k = 0; k < pointers; ++k) {
        uint32_t bitmapPage = Le32(row.data() + 1 + 4 * k);
        if (bitmapPage == 0) continue;
        PagePtr bitmap = file.Fetch(bitmapPage);
        if (bitmap->bytes[0] != kPageTypeUsageBitmap) {
          ThrowCorrupt("page " + std::to_string(bitmapPage) + " is not a usage bitmap page");
        }
        CollectBits(bitmap->bytes.data() + 4, kPageSize - 4,
                    static_cast<uint64_t>(k) * kPagesPerBitmapPage, map.pages_);
      }
    } else {
      ThrowCorrupt("unknown map type " + std::to_string(row[0]));
    }
  } catch (const Error& e) {
    RethrowWithContext(e, where);
  }
  // Bitmap pages are visited in order, so pages_ is already ascending and free of duplicates.
  return map;
}

bool UsageMap::Contains(uint32_t page) const {
  return std::binary_search(pages_.begin(), pages_.end(), page);
}

}  // namespace jet

namespace jet {

namespace {

constexpr size_t kInlineHeader = 5;  // type byte + start page
constexpr size_t kUsualMapRowSize = 69;

bool IsInline(std::span<const uint8_t> row) {
  return !row.empty() && row[0] == 0x00;
}

void CheckRow(std::span<const uint8_t> row, UsageMapRef ref) {
  if (row.empty() || (row[0] == 0x00 && row.size() < kInlineHeader) || row[0] > 0x01) {
    ThrowCorrupt("usage map (page " + std::to_string(ref.page) + " row " + std::to_string(ref.row) +
                 ") has an unknown form");
  }
}

// The bit of `page` in an inline row; nullopt outside its window.
std::optional<std::pair<size_t, uint8_t>> InlineBit(std::span<const uint8_t> row, uint32_t page) {
  uint32_t start = Le32(row.data() + 1);
  uint64_t span = static_cast<uint64_t>(row.size() - kInlineHeader) * 8;
  if (page < start || page - start >= span) return std::nullopt;
  uint32_t bit = page - start;
  return std::make_pair(kInlineHeader + bit / 8, static_cast<uint8_t>(1u << (bit % 8)));
}

std::vector<uint32_t> InlinePages(std::span<const uint8_t> row) {
  std::vector<uint32_t> pages;
  CollectBits(row.data() + kInlineHeader, row.size() - kInlineHeader, Le32(row.data() + 1), pages);
  return pages;
}

// Rewrites an inline row's window to start at `start` with the given pages set; false when they
// do not all fit.
bool RebuildInline(std::span<uint8_t> row, uint32_t start, const std::vector<uint32_t>& pages) {
  uint64_t span = static_cast<uint64_t>(row.size() - kInlineHeader) * 8;
  for (uint32_t page : pages) {
    if (page < start || page - start >= span) return false;
  }
  std::fill(row.begin() + kInlineHeader, row.end(), 0);
  PutLe32(row.data() + 1, start);
  for (uint32_t page : pages) {
    uint32_t bit = page - start;
    row[kInlineHeader + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  return true;
}

std::string MapName(UsageMapRef ref) {
  return "usage map (page " + std::to_string(ref.page) + " row " + std::to_string(ref.row) + ")";
}

void InitializeBitmapPage(Page& page) {
  page.bytes.fill(0);
  page.bytes[0] = kPageTypeUsageBitmap;
  page.bytes[1] = 0x01;
}

}  // namespace

// --- the global map --------------------------------------------------------------------------

void PageAllocator::LoadFreePages() {
  if (free_) return;
  free_.emplace();
  UsageMap map = UsageMap::Read(file_, kGlobalUsageMap);
  for (uint32_t page : map.pages()) {
    // Access shows the pages past the end of the file as free; those are not ours to hand out.
    if (page > 1 && page < file_.pageCount()) free_->insert(page);
  }
}

const std::set<uint32_t>& PageAllocator::FreePages() {
  LoadFreePages();
  return *free_;
}

bool PageAllocator::SetBit(uint32_t page, bool free) {
  Page& globalPage = file_.MarkDirty(kGlobalUsageMap.page);
  DataPageEditor editor(globalPage);
  std::span<uint8_t> row = editor.MutableRow(kGlobalUsageMap.row);
  CheckRow(row, kGlobalUsageMap);
  if (IsInline(row)) {
    auto bit = InlineBit(row, page);
    if (!bit) return false;
    if (free) {
      row[bit->first] |= bit->second;
    } else {
      row[bit->first] &= static_cast<uint8_t>(~bit->second);
    }
    return true;
  }
  size_t k = page / UsageMap::kPagesPerBitmapPage;
  if (1 + 4 * k + 4 > row.size()) return false;
  uint32_t bitmapPage = Le32(row.data() + 1 + 4 * k);
  if (bitmapPage == 0) return false;
  uint32_t bit = page % UsageMap::kPagesPerBitmapPage;
  Page& bitmap = file_.MarkDirty(bitmapPage);
  uint8_t& byte = bitmap.bytes[4 + bit / 8];
  if (free) {
    byte |= static_cast<uint8_t>(1u << (bit % 8));
  } else {
    byte &= static_cast<uint8_t>(~(1u << (bit % 8)));
  }
  return true;
}

uint32_t PageAllocator::Allocate() {
  LoadFreePages();
  if (!free_->empty()) {
    uint32_t page = *free_->begin();
    free_->erase(free_->begin());
    SetBit(page, false);
    file_.MarkDirtyZeroed(page);
    return page;
  }
  uint32_t page = file_.AppendPage();
  SetBit(page, false);  // the map may cover pages past the old end, shown as free
  return page;
}

void PageAllocator::TrimFileEnd() {
  LoadFreePages();
  uint32_t end = file_.pageCount();
  // Their bits stay set: the map shows pages past the end of the file as free, as Access does.
  while (end > 3 && free_->contains(end - 1)) {
    free_->erase(end - 1);
    --end;
  }
  file_.ShrinkTo(end);
}

void PageAllocator::Free(uint32_t page) {
  if (page < 2) ThrowCorrupt("page " + std::to_string(page) + " cannot be freed");
  LoadFreePages();
  if (!SetBit(page, true)) {
    Cover(page);
    if (!SetBit(page, true))
      ThrowCorrupt("the global usage map cannot cover page " + std::to_string(page));
  }
  free_->insert(page);
}

void PageAllocator::Cover(uint32_t page) {
  Page& globalPage = file_.MarkDirty(kGlobalUsageMap.page);
  DataPageEditor editor(globalPage);
  std::span<uint8_t> row = editor.MutableRow(kGlobalUsageMap.row);
  if (!IsInline(row)) {
    // A reference map without a bitmap page for this range: give it one (at the end of the file,
    // so that handing it out needs no map of its own).
    size_t k = page / UsageMap::kPagesPerBitmapPage;
    if (1 + 4 * k + 4 > row.size()) {
      ThrowCorrupt("the global usage map cannot cover page " + std::to_string(page));
    }
    if (Le32(row.data() + 1 + 4 * k) != 0) return;  // that range has its bitmap page already
    uint32_t bitmapPage = file_.AppendPage();
    InitializeBitmapPage(file_.MarkDirty(bitmapPage));
    PutLe32(editor.MutableRow(kGlobalUsageMap.row).data() + 1 + 4 * k, bitmapPage);
    SetBit(bitmapPage, false);
    return;
  }
  // Lengthen the inline window, as Access does while a file grows.
  uint32_t start = Le32(row.data() + 1);
  uint64_t end = start + static_cast<uint64_t>(row.size() - kInlineHeader) * 8;
  uint32_t newStart = std::min(start, page & ~7u);
  uint64_t newEnd = std::max<uint64_t>(end, (static_cast<uint64_t>(page) + 8) & ~7ull);
  size_t newLength = kInlineHeader + static_cast<size_t>((newEnd - newStart) / 8);
  if (!editor.CanReplace(kGlobalUsageMap.row, newLength)) {
    ConvertToReference();
    Cover(page);
    return;
  }
  std::vector<uint8_t> grown(newLength, 0);
  grown[0] = 0x00;
  std::vector<uint32_t> pages = InlinePages(row);
  RebuildInline(grown, newStart, pages);
  editor.Replace(kGlobalUsageMap.row, grown, editor.Flags(kGlobalUsageMap.row));
}

void PageAllocator::ConvertToReference() {
  LoadFreePages();
  Page& globalPage = file_.MarkDirty(kGlobalUsageMap.page);
  DataPageEditor editor(globalPage);
  std::vector<uint8_t> reference(kUsualMapRowSize, 0);
  reference[0] = 0x01;
  editor.Replace(kGlobalUsageMap.row, reference, editor.Flags(kGlobalUsageMap.row));
  for (uint32_t page : *free_) {
    if (!SetBit(page, true)) {
      Cover(page);
      SetBit(page, true);
    }
  }
}

// --- maps of tables, indexes and columns ------------------------------------------------------

std::vector<uint8_t> UsageMapWriter::EmptyInlineRow(uint32_t startPage) {
  std::vector<uint8_t> row(kUsualMapRowSize, 0);
  PutLe32(row.data() + 1, startPage);
  return row;
}

bool UsageMapWriter::Contains(UsageMapRef map, uint32_t page) const {
  // One bit, looked up where it lives: reading a whole reference map would cost a scan of its
  // bitmap pages for every row.
  PagePtr mapPage = file_.Fetch(map.page);
  Bytes row = DataPageView(*mapPage).Row(map.row);
  CheckRow(row, map);
  if (IsInline(row)) {
    auto bit = InlineBit(row, page);
    return bit && (row[bit->first] & bit->second) != 0;
  }
  size_t k = page / UsageMap::kPagesPerBitmapPage;
  if (1 + 4 * k + 4 > row.size()) return false;
  uint32_t bitmapPage = Le32(row.data() + 1 + 4 * k);
  if (bitmapPage == 0) return false;
  uint32_t bit = page % UsageMap::kPagesPerBitmapPage;
  return (file_.Fetch(bitmapPage)->bytes[4 + bit / 8] >> (bit % 8)) & 1;
}

void UsageMapWriter::Add(UsageMapRef map, uint32_t page) {
  auto row = [&] {
    std::span<uint8_t> r = DataPageEditor(file_.MarkDirty(map.page)).MutableRow(map.row);
    CheckRow(r, map);
    return r;
  };
  std::span<uint8_t> current = row();
  if (IsInline(current)) {
    if (auto bit = InlineBit(current, page)) {
      current[bit->first] |= bit->second;
      return;
    }
    // Outside the window: move it if all pages still fit, else switch to the reference form.
    std::vector<uint32_t> pages = InlinePages(current);
    pages.push_back(page);
    uint32_t lowest = *std::min_element(pages.begin(), pages.end()) & ~7u;
    if (RebuildInline(current, lowest, pages)) return;
    std::fill(current.begin(), current.end(), 0);
    current[0] = 0x01;
    for (uint32_t p : pages)
      Add(map, p);
    return;
  }
  size_t k = page / UsageMap::kPagesPerBitmapPage;
  if (1 + 4 * k + 4 > current.size()) {
    ThrowCorrupt(MapName(map) + " cannot cover page " + std::to_string(page));
  }
  uint32_t bitmapPage = Le32(current.data() + 1 + 4 * k);
  if (bitmapPage == 0) {
    bitmapPage = allocator_.Allocate();
    InitializeBitmapPage(file_.MarkDirty(bitmapPage));
    PutLe32(row().data() + 1 + 4 * k, bitmapPage);
  }
  uint32_t bit = page % UsageMap::kPagesPerBitmapPage;
  file_.MarkDirty(bitmapPage).bytes[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

void UsageMapWriter::Remove(UsageMapRef map, uint32_t page) {
  std::span<uint8_t> row = DataPageEditor(file_.MarkDirty(map.page)).MutableRow(map.row);
  CheckRow(row, map);
  auto missing = [&] {
    ThrowCorrupt(MapName(map) + " does not list page " + std::to_string(page));
  };
  if (IsInline(row)) {
    auto bit = InlineBit(row, page);
    if (!bit || !(row[bit->first] & bit->second)) missing();
    row[bit->first] &= static_cast<uint8_t>(~bit->second);
    return;
  }
  size_t k = page / UsageMap::kPagesPerBitmapPage;
  uint32_t bitmapPage = 1 + 4 * k + 4 <= row.size() ? Le32(row.data() + 1 + 4 * k) : 0;
  if (bitmapPage == 0) missing();
  uint32_t bit = page % UsageMap::kPagesPerBitmapPage;
  uint8_t& byte = file_.MarkDirty(bitmapPage).bytes[4 + bit / 8];
  if (!(byte & (1u << (bit % 8)))) missing();
  byte &= static_cast<uint8_t>(~(1u << (bit % 8)));
}

void UsageMapWriter::Clear(UsageMapRef map) {
  std::span<uint8_t> row = DataPageEditor(file_.MarkDirty(map.page)).MutableRow(map.row);
  CheckRow(row, map);
  if (IsInline(row)) {
    std::fill(row.begin() + kInlineHeader, row.end(), 0);
    return;
  }
  std::vector<uint32_t> bitmapPages;
  for (size_t k = 0; 1 + 4 * k + 4 <= row.size(); ++k) {
    uint32_t bitmapPage = Le32(row.data() + 1 + 4 * k);
    if (bitmapPage != 0) bitmapPages.push_back(bitmapPage);
    PutLe32(row.data() + 1 + 4 * k, 0);
  }
  for (uint32_t bitmapPage : bitmapPages)
    allocator_.Free(bitmapPage);
}

}  // namespace jet
