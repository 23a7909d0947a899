// Jet engine — layer 8c: keeping one index B-tree in step with its table's rows. Node and leaf
// pages of entries behind an entry mask, optionally sharing a prefix, leaves and same-level nodes
// linked left to right, the last child of a node held only in its "tail" field.
//
// Every page this writer produces follows what Access writes: entries strictly increasing as
// unsigned bytes (key + 3-byte page + slot, big-endian); a node entry is the greatest entry of its
// child's subtree followed by the child's page number, the last child is the tail (a node with a
// single child keeps one entry and no tail); free-space field, entry mask and prefix length exact;
// byte 26 is 1 on node pages. Pages that fill up split (new page linked in before the old one,
// which keeps the upper entries), splits cascade up to the root, which keeps its page number
// because the table definition points at it; a root left with a single child takes over that
// child's content. Pages that empty are unlinked, removed from their parent and freed in both the
// global map and the index's usage map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/jet/bytes.h"
#include "data/jet/data_page.h"
#include "data/jet/page_file.h"
#include "data/jet/table_def.h"
#include "data/jet/usage_map.h"

namespace jet {

// Maintains one real index of one table inside the PageFile's open write transaction. Holds no
// page content between calls (but the way down CheckBeforeInsert keeps for the Insert right after
// it), so it stays correct across savepoint rollbacks and other writers of the same transaction;
// it copies what it needs of the definitions (the root page never moves).
//
// Refusals change no page: Duplicate; NotSupported for an empty key or one longer than
// kMaxKeyBytes; Corrupt for an entry that is already there or a row that has none to remove. An
// Error found half-way (Corrupt, Io) may leave the transaction's pages half-changed: the caller
// then rolls back to a savepoint or the whole transaction. After a savepoint rollback the
// PageAllocator must Forget() what it read; this class needs nothing.
// Makes `page` an empty leaf of an index of the table whose definition is at tdefPage: the root a
// new index starts with.
void WriteEmptyIndexLeaf(Page& page, uint32_t tdefPage);

// The entries of one index gathered for a bulk build (IndexWriter::Build), in any order: key
// bytes as BuildIndexKey makes them and the row each belongs to, back to back in one buffer.
class IndexEntryBatch {
 public:
  // `exemptFromUnique` as for IndexWriter::Insert (a Null in the key).
  void Add(Bytes key, RowId row, bool exemptFromUnique);
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  friend class IndexWriter;
  struct Entry {
    uint64_t head = 0;    // the entry's first 8 bytes big-endian (zeros past its end): sorts first
    uint32_t offset = 0;  // into bytes_: key, then the row as a leaf entry stores it
    uint16_t length = 0;  // key + 4
    bool exempt = false;
  };
  std::vector<uint8_t> bytes_;
  std::vector<Entry> entries_;
};

class IndexWriter {
 public:
  // Keys longer than this make entries too large for three to share a node page, which splitting
  // needs; Insert refuses them with NotSupported.
  static constexpr size_t kMaxKeyBytes = 1197;

  IndexWriter(PageFile& file, PageAllocator& allocator, UsageMapWriter& maps, const TableDef& def,
              const RealIndexDef& index);
  ~IndexWriter();
  IndexWriter(IndexWriter&&) noexcept;

  // Adds the entry for `row` (key bytes as BuildIndexKey makes them). For a unique index, throws
  // Error(Kind::Duplicate) before changing anything when another row's entry has the same key
  // bytes, unless `exemptFromUnique` (Jet lets Nulls repeat in a unique index; the caller decides).
  // Throws Corrupt when this very entry (key and row) is already there. Returns true when no entry
  // with equal key bytes existed before: a new distinct key for the table's statistics.
  bool Insert(Bytes key, RowId row, bool exemptFromUnique);

  // True when Insert(key, row, false) would throw Duplicate: the index is unique and another
  // row's entry has the same key bytes. The row's own entry does not count, so an update can ask
  // before it removes the old entry.
  bool WouldDuplicate(Bytes key, RowId row) const;
  // WouldDuplicate, keeping the way down it took for the Insert that follows, which then reads
  // no page again where the entry goes the same way. Only for an Insert with no savepoint
  // rollback and no other writer of this index in between (a row's insert: check, place, insert).
  bool CheckBeforeInsert(Bytes key, RowId row);

  // Removes exactly this entry. When the key leads nowhere (it was computed differently when the
  // entry was written) the entry of `row` is looked for leaf by leaf and removed; Corrupt when
  // the index has no entry for the row at all. Returns true when no other entry with the removed
  // entry's key bytes remains.
  bool Remove(Bytes key, RowId row);

  // Fills an index that has no entries yet (its root an empty leaf) with `entries` at once: sorted,
  // leaves filled from the left, then each level of nodes above them the same way, the level of
  // one page written into the root. Pages of a level are allocated together and linked left to
  // right. Throws before writing anything: Duplicate as Insert does, Corrupt for an entry given
  // twice, NotSupported for a key Insert refuses. Returns the number of distinct keys.
  uint32_t Build(IndexEntryBatch entries);

  // Empties the index: every page but the root is freed (global map and the index's usage map),
  // the root becomes an empty leaf.
  void Clear();

 private:
  struct Image;
  struct Level;
  struct Change;
  enum class Edge { Middle, Append, Prepend };

  std::string Where() const;
  Image Read(uint32_t page) const;
  void Write(const Image& image);
  std::vector<Level> Descend(Bytes search) const;
  static size_t NodeLowerBound(const Image& node, Bytes search);
  static uint32_t ChildAt(const Image& node, size_t& index);
  // Whether a way down taken earlier is the one `search` takes through the same pages.
  static bool LeadsTo(Bytes search, const std::vector<Level>& levels);
  bool KeyExistsAround(const Image& leaf, size_t leftStart, size_t rightStart, Bytes key,
                       RowId row) const;
  std::vector<uint8_t> FindEntryOfRow(RowId row) const;
  std::vector<uint8_t> SubtreeMax(uint32_t page) const;
  std::vector<std::pair<size_t, size_t>> Partition(const Image& image, Edge edge) const;
  void Settle(std::vector<Level>& levels, Edge edge, Change change);
  Change SettleLevel(std::vector<Level>& levels, size_t& depth, Edge edge);
  void SetLink(uint32_t page, size_t offset, uint32_t value);
  uint32_t AllocatePage();
  void FreePage(uint32_t page);

  PageFile& file_;
  PageAllocator& allocator_;
  UsageMapWriter& maps_;
  std::string tableName_;
  uint32_t tdefPage_;
  uint32_t indexNumber_;
  uint32_t rootPage_;
  UsageMapRef pagesMap_;
  bool unique_;
  // The way down of the last CheckBeforeInsert, pages as read then; empty after any change.
  std::vector<Level> remembered_;
};

}  // namespace jet
