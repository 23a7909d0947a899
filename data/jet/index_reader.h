// Jet engine — layer 8b: reading index B-trees. Index pages hold entries (key bytes + row id)
// behind a bit mask, optionally sharing a prefix; node pages point at children, leaves are linked
// left to right.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "data/jet/bytes.h"
#include "data/jet/data_page.h"
#include "data/jet/page_file.h"
#include "data/jet/table_def.h"

namespace jet {

// One leaf entry: the key bytes and the row they index.
struct IndexEntry {
  std::vector<uint8_t> key;
  RowId row;
};

// Reads one real index of one table. Borrows the PageFile and TableDef.
class IndexReader {
 public:
  IndexReader(const PageFile& file, const TableDef& def, const RealIndexDef& index)
      : file_(file), def_(def), index_(index) {}

  // Rows whose key starts with `keyPrefix`, in index order; descends from the root and walks the
  // leaves only as far as the matching entries go.
  std::vector<RowId> FindPrefix(Bytes keyPrefix) const;

  // Every entry in index order (for checks and tools).
  std::vector<IndexEntry> AllEntries() const;
  // The entries of the last leaf (the largest keys), in index order; empty for an empty index.
  std::vector<IndexEntry> LastEntries() const;

  // Index pages read by the last call (for tests showing a lookup did not scan).
  size_t pagesVisited() const { return pagesVisited_; }

 private:
  struct Entries;
  Entries ReadPage(uint32_t pageNumber, bool& isLeaf, uint32_t& next, uint32_t& tail) const;
  // The leaf holding the first entry not below `key`; without a key, the last leaf.
  uint32_t DescendTo(std::optional<Bytes> key) const;
  template <typename Visit>
  void WalkLeaves(uint32_t firstLeaf, Bytes key, Visit visit) const;

  const PageFile& file_;
  const TableDef& def_;
  const RealIndexDef& index_;
  mutable size_t pagesVisited_ = 0;
};

}  // namespace jet
