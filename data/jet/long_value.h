// Jet engine — layer 6a: long values (Memo and OLE). Relies on data pages and the page cache.
// A row holds a 12-byte reference to each long value; the bytes follow it inline, sit in one row
// of an LVAL page, or run through a chain of LVAL rows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data/jet/bytes.h"
#include "data/jet/page_file.h"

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

}  // namespace jet
