// Jet engine — layer 6a: long values (Memo and OLE). A row holds a 12-byte reference to each long
// value; the bytes follow it inline, sit in one row of an LVAL page, or run through a chain of LVAL
// rows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data/jet/bytes.h"
#include "data/jet/page_file.h"
#include "data/jet/usage_map.h"

namespace jet {

inline constexpr size_t kLongValueHeaderSize = 12;
inline constexpr uint32_t kLongValueInline = 0x80000000u;
inline constexpr uint32_t kLongValueSingleRow = 0x40000000u;
inline constexpr uint32_t kLongValueLengthMask = 0x3FFFFFFFu;
// Access refuses inline values longer than this.
inline constexpr size_t kMaxInlineLongValue = 64;

// Resolves long-value references through the page cache. Holds no state of its own.
class LongValueReader {
 public:
  explicit LongValueReader(const PageFile& file) : file_(&file) {}

  // `stored` is the column's bytes in the row (reference plus any inline data). Appends the value
  // to `out`. Throws Corrupt for bad references, broken or looping chains, or short rows.
  void Read(Bytes stored, std::vector<uint8_t>& out) const;

 private:
  const PageFile* file_;
};

// Where long values that do not fit inline are put when a row is encoded. The writer implements
// it over LVAL pages; tests implement it in memory. Returns the 12-byte reference to store.
class LongValueStore {
 public:
  virtual ~LongValueStore() = default;
  virtual std::array<uint8_t, kLongValueHeaderSize> Store(Bytes value) = 0;
};

// The stored bytes of a value kept inline in its row (reference header + data).
std::vector<uint8_t> EncodeInlineLongValue(Bytes value);

// Jet keeps at most this many bytes of a long value in one LVAL row ...
inline constexpr size_t kMaxSingleRowLongValue = 4076;
// ... and this many in each row of a chain, after the 4-byte pointer to the next row.
inline constexpr size_t kMaxChainPieceData = 4072;

// Writes long values of one Memo/OLE column to LVAL pages inside the open transaction: one row
// when the value fits (at most 4076 bytes), a chain otherwise, on pages listed in the column's
// usage maps. Free() gives a value's rows back as Access does (deleted, zero-length).
class LongValueWriter final : public LongValueStore {
 public:
  // `maps` may be null for a table written by an older tool that kept no maps for its long-value
  // columns: the pages are then tracked by the global map only.
  LongValueWriter(PageFile& file, PageAllocator& allocator, UsageMapWriter& mapWriter,
                  const struct LongValueColumnMaps* maps, uint32_t* pageHint);

  // Values of at most 64 bytes belong inline in the row; Store() is for the others.
  std::array<uint8_t, kLongValueHeaderSize> Store(Bytes value) override;
  // `stored` is the column's bytes in a row (reference and any inline data).
  void Free(Bytes stored);

 private:
  RowId InsertRow(Bytes row, bool wholePage);

  PageFile& file_;
  PageAllocator& allocator_;
  UsageMapWriter& maps_;
  const LongValueColumnMaps* columnMaps_;
  uint32_t* pageHint_;  // the LVAL page this column last wrote to, kept by the caller (0: none)
};

}  // namespace jet
