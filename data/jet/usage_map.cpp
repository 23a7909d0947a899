// Jet engine — layer 4: usage maps (see usage_map.h). Relies on data_page.h and page_file.h.
#include "data/jet/usage_map.h"

#include <algorithm>
#include <string>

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
