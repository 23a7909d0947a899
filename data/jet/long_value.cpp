// Jet engine — layer 6a: long values (see long_value.h). Relies on data_page.h and page_file.h.
#include "data/jet/long_value.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "data/jet/data_page.h"
#include "data/jet/error.h"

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
