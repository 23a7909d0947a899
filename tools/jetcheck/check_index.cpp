// jetcheck — one real index against its table: the B-tree (page types, owner, usage map, entry
// masks, free-space fields, prefix compression, node entries, tail pointers, sibling links) and the
// entries (strict order, row ids, one entry per live row, recomputed keys, uniqueness). Reads index
// pages itself rather than through the engine's index reader.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>

#include "data/jet/data_page.h"
#include "data/jet/error.h"
#include "tools/jetcheck/checker.h"

namespace jetcheck::detail {

namespace {

constexpr size_t kEntryMaskOffset = 27;
constexpr size_t kEntryMaskBytes = 453;
constexpr size_t kEntriesOffset = 480;
constexpr size_t kEntrySpace = jet::kPageSize - kEntriesOffset;  // 3616
constexpr size_t kPointerBytes = 4;  // leaf: 3-byte page + slot; node: child page
constexpr int kMaxDepth = 32;

struct IndexPage {
  uint32_t number = 0;
  bool leaf = false;
  uint32_t prev = 0;
  uint32_t next = 0;
  uint32_t tail = 0;
  std::vector<uint8_t> data;  // entries, prefix compression undone, back to back
  std::vector<size_t> ends;

  size_t size() const { return ends.size(); }
  const uint8_t* entry(size_t i) const { return data.data() + (i == 0 ? 0 : ends[i - 1]); }
  size_t length(size_t i) const { return ends[i] - (i == 0 ? 0 : ends[i - 1]); }
};

bool Less(const uint8_t* a, size_t an, const uint8_t* b, size_t bn) {
  int c = std::memcmp(a, b, std::min(an, bn));
  return c < 0 || (c == 0 && an < bn);
}

class IndexCheck {
 public:
  IndexCheck(Checker& checker, const jet::TableDef& def, const jet::RealIndexDef& index,
             const std::string& name, const TableRows& rows)
      : c_(checker),
        def_(def),
        index_(index),
        rows_(rows),
        keys_(rows.indexKeys[index.number]),
        name_(name),
        where_("table '" + def.name + "', index '" + name + "'") {}

  void Run() {
    self_ = c_.AddStructure(def_.name, "index '" + name_ + "' of table '" + def_.name + "'");
    std::string mapName = "usage map of " + where_;
    MapContents map = c_.ReadMap(index_.pages, def_.name, mapName, false);
    mapPages_.insert(map.pages.begin(), map.pages.end());
    for (uint32_t bitmap : map.bitmapPages)
      c_.Claim(bitmap, Role::Bitmap, self_, def_.name);
    seen_.assign(rows_.rowIds.size(), 0);

    std::vector<uint8_t> last;
    if (index_.rootPage == 0 || index_.rootPage >= c_.pageCount()) {
      Problem(Kind::IndexTree,
              ": root page " + std::to_string(index_.rootPage) + " is not in the file");
    } else {
      if (map.ok && !mapPages_.count(index_.rootPage)) {
        Problem(Kind::IndexTree, ": root page " + std::to_string(index_.rootPage) +
                                     " is not in the index's usage map");
      }
      Visit(index_.rootPage, 0, last);
      if (lastLeaf_ != 0 && lastLeafNext_ != 0) {
        Problem(Kind::IndexTree, ", page " + std::to_string(lastLeaf_) +
                                     ": the last leaf links to a next page (" +
                                     std::to_string(lastLeafNext_) + ")");
      }
      for (const auto& [depth, node] : lastNode_) {
        if (node.second != 0) {
          Problem(Kind::IndexTree, ", page " + std::to_string(node.first) +
                                       ": the last node page of level " + std::to_string(depth) +
                                       " links to a next page (" + std::to_string(node.second) +
                                       ")");
        }
      }
    }
    if (treeComplete_) CheckCoverage();
    for (uint32_t number : map.pages) {
      if (!visited_.count(number)) {
        c_.AddStray(StrayMapEntry{number, self_, Role::Index, def_.tdefPage, def_.name, mapName});
      }
    }
    Counts& counts = c_.report().counts;
    ++counts.indexes;
    counts.indexEntries += entries_;
    counts.keysNotRecomputed += notRecomputed_;
  }

 private:
  void Problem(Kind kind, const std::string& text) { c_.Problem(kind, def_.name, where_ + text); }

  // Visits a subtree; `last` receives its last leaf entry. False when the subtree is unusable.
  bool Visit(uint32_t number, int depth, std::vector<uint8_t>& last) {
    std::string at = ", page " + std::to_string(number);
    if (depth > kMaxDepth) {
      Problem(Kind::IndexTree, at + ": the tree is deeper than " + std::to_string(kMaxDepth));
      return Incomplete();
    }
    if (number == 0 || number >= c_.pageCount()) {
      Problem(Kind::IndexTree, at + ": not in the file");
      return Incomplete();
    }
    if (!visited_.insert(number).second) {
      Problem(Kind::IndexTree, at + ": reached twice in the tree");
      return Incomplete();
    }
    const PageInfo& info = c_.page(number);
    if (info.type != jet::kPageTypeIndexNode && info.type != jet::kPageTypeIndexLeaf) {
      Problem(Kind::IndexTree,
              at + ": page type " + std::to_string(info.type) + ", not an index page");
      return Incomplete();
    }
    if (info.owner != def_.tdefPage) {
      Problem(Kind::IndexTree, at + ": owner field is " + std::to_string(info.owner) +
                                   ", not the table's definition page " +
                                   std::to_string(def_.tdefPage));
    }
    if (!mapPages_.count(number) && number != index_.rootPage) {
      Problem(Kind::IndexTree, at + ": not in the index's usage map");
    }
    c_.Claim(number, Role::Index, self_, def_.name);

    IndexPage page;
    if (!Read(number, page)) return Incomplete();
    if (page.leaf) {
      VisitLeaf(page, depth);
      if (page.size() > 0) {
        last.assign(page.entry(page.size() - 1),
                    page.entry(page.size() - 1) + page.length(page.size() - 1));
      } else {
        last.clear();
      }
      return true;
    }
    LinkNode(page, depth);
    if (page.tail != 0 && page.size() == 0) {
      Problem(Kind::IndexTree, at + ": a node page whose only child is its tail (an only child "
                                    "needs an entry)");
    } else if (page.tail == 0 && page.size() != 1) {
      Problem(Kind::IndexTree, at + ": a node page with " + std::to_string(page.size()) +
                                   " entries and no tail page");
    }
    bool ok = true;
    for (size_t i = 0; i < page.size(); ++i) {
      const uint8_t* e = page.entry(i);
      size_t n = page.length(i);
      uint32_t child = jet::Be32(e + n - kPointerBytes);
      std::vector<uint8_t> childLast;
      if (!Visit(child, depth + 1, childLast)) {
        ok = false;
        continue;
      }
      if (childLast.size() != n - kPointerBytes ||
          std::memcmp(childLast.data(), e, childLast.size()) != 0) {
        Problem(Kind::IndexTree,
                at + ", entry " + std::to_string(i) + ": node entry for child " +
                    std::to_string(child) + " is " + HexBytes(e, n - kPointerBytes) +
                    ", the child's last entry is " + HexBytes(childLast.data(), childLast.size()));
      }
      last = std::move(childLast);
    }
    if (page.tail != 0) {
      std::vector<uint8_t> tailLast;
      if (Visit(page.tail, depth + 1, tailLast)) {
        last = std::move(tailLast);
      } else {
        ok = false;
      }
    }
    return ok;
  }

  bool Incomplete() {
    treeComplete_ = false;
    return false;
  }

  // Decodes an index page: header fields, entry mask, prefix, free-space field.
  bool Read(uint32_t number, IndexPage& page) {
    std::string at = ", page " + std::to_string(number);
    jet::PagePtr p = c_.file().Fetch(number);
    const uint8_t* b = p->bytes.data();
    page.number = number;
    page.leaf = b[0] == jet::kPageTypeIndexLeaf;
    page.prev = jet::Le32(b + 12);
    page.next = jet::Le32(b + 16);
    page.tail = jet::Le32(b + 20);
    if (b[1] != 0x01) {
      Problem(Kind::IndexTree, at + ": second header byte is " + std::to_string(b[1]) + ", not 1");
    }
    if (page.leaf && page.tail != 0) {
      Problem(Kind::IndexTree,
              at + ": a leaf page with a tail page (" + std::to_string(page.tail) + ")");
    }
    size_t prefix = jet::Le16(b + 24);
    size_t start = 0;
    for (size_t byte = 0; byte < kEntryMaskBytes; ++byte) {
      for (uint8_t bits = b[kEntryMaskOffset + byte]; bits != 0;
           bits = static_cast<uint8_t>(bits & (bits - 1))) {
        size_t end = byte * 8 + static_cast<size_t>(__builtin_ctz(bits));
        if (end > kEntrySpace) {
          Problem(Kind::IndexTree, at + ": the entry mask marks an entry ending at " +
                                       std::to_string(end) + ", past the page");
          return false;
        }
        if (page.ends.empty()) {
          if (prefix > end) {
            Problem(Kind::IndexTree, at + ": shared prefix of " + std::to_string(prefix) +
                                         " bytes is longer than the first entry");
            return false;
          }
        } else {
          page.data.insert(page.data.end(), b + kEntriesOffset, b + kEntriesOffset + prefix);
        }
        page.data.insert(page.data.end(), b + kEntriesOffset + start, b + kEntriesOffset + end);
        page.ends.push_back(page.data.size());
        if (page.length(page.size() - 1) <= kPointerBytes) {
          Problem(Kind::IndexTree, at + ", entry " + std::to_string(page.size() - 1) + ": only " +
                                       std::to_string(page.length(page.size() - 1)) + " bytes");
          return false;
        }
        start = end;
      }
    }
    if (prefix > 0 && page.ends.empty()) {
      Problem(Kind::IndexTree, at + ": a shared prefix on a page without entries");
    }
    size_t stored = jet::Le16(b + 2);
    if (stored != kEntrySpace - start) {
      Problem(Kind::IndexTree, at + ": free-space field is " + std::to_string(stored) +
                                   ", the entries leave " + std::to_string(kEntrySpace - start));
    }
    if (page.ends.empty() && number != index_.rootPage) {
      Problem(Kind::IndexTree, at + ": an empty page inside the tree");
    }
    if (!page.leaf && page.ends.empty() && page.tail == 0) {
      Problem(Kind::IndexTree, at + ": a node page without children");
      return false;
    }
    return true;
  }

  // Node pages of one level may be linked, by Access only under one parent; a link present must
  // lead to the neighbour in key order and be returned by it.
  void LinkNode(const IndexPage& page, int depth) {
    std::string at = ", page " + std::to_string(page.number);
    auto found = lastNode_.find(depth);
    if (found == lastNode_.end()) {
      if (page.prev != 0) {
        Problem(Kind::IndexTree, at + ": the first node page of level " + std::to_string(depth) +
                                     " links to a previous page (" + std::to_string(page.prev) +
                                     ")");
      }
    } else {
      uint32_t left = found->second.first;
      uint32_t leftNext = found->second.second;
      bool linked = leftNext == page.number && page.prev == left;
      bool unlinked = leftNext == 0 && page.prev == 0;
      if (!linked && !unlinked) {
        Problem(Kind::IndexTree, at + ": node links disagree with the neighbour page " +
                                     std::to_string(left) + " (its next " +
                                     std::to_string(leftNext) + ", this page's previous " +
                                     std::to_string(page.prev) + ")");
      }
    }
    lastNode_[depth] = {page.number, page.next};
  }

  void VisitLeaf(const IndexPage& page, int depth) {
    std::string at = ", page " + std::to_string(page.number);
    if (leafDepth_ < 0) {
      leafDepth_ = depth;
    } else if (leafDepth_ != depth) {
      Problem(Kind::IndexTree, at + ": a leaf at depth " + std::to_string(depth) +
                                   ", others are at depth " + std::to_string(leafDepth_));
    }
    if (page.prev != lastLeaf_) {
      Problem(Kind::IndexTree, at + ": previous-page link is " + std::to_string(page.prev) +
                                   ", the leaf before it is " + std::to_string(lastLeaf_));
    }
    if (lastLeaf_ != 0 && lastLeafNext_ != page.number) {
      Problem(Kind::IndexTree, ", page " + std::to_string(lastLeaf_) + ": next-page link is " +
                                   std::to_string(lastLeafNext_) + ", the leaf after it is " +
                                   std::to_string(page.number));
    }
    lastLeaf_ = page.number;
    lastLeafNext_ = page.next;
    for (size_t i = 0; i < page.size(); ++i) {
      Entry(page, i);
    }
  }

  void Entry(const IndexPage& page, size_t i) {
    const uint8_t* e = page.entry(i);
    size_t n = page.length(i);
    size_t keyLength = n - kPointerBytes;
    jet::RowId row{jet::Be24(e + keyLength), e[n - 1]};
    std::string at = ", page " + std::to_string(page.number) + ", entry " + std::to_string(i) +
                     " (row " + std::to_string(row.page) + ":" + std::to_string(row.slot) + ")";
    ++entries_;
    if (havePrevious_ && !Less(previous_.data(), previous_.size(), e, n)) {
      Problem(Kind::IndexEntries, at + ": not after the entry before it (" +
                                      HexBytes(previous_.data(), previous_.size()) + " then " +
                                      HexBytes(e, n) + ")");
    }
    auto found = rows_.rowNumber.find(row.Packed());
    uint8_t flags = kKeyUnknown;
    if (found == rows_.rowNumber.end()) {
      Problem(Kind::IndexEntries, at + ": no live row of the table is there");
    } else {
      uint32_t r = found->second;
      flags = keys_.flags[r];
      if (seen_[r]) {
        Problem(Kind::IndexEntries, at + ": the row already has an entry in this index");
      }
      seen_[r] = 1;
      if (flags & kKeyComputed) {
        const std::string& key = keys_.keys[r];
        if (key.size() != keyLength || std::memcmp(key.data(), e, keyLength) != 0) {
          std::string text = at + ": stored key " + HexBytes(e, keyLength) +
                             ", the row's values give " +
                             HexBytes(reinterpret_cast<const uint8_t*>(key.data()), key.size());
          if (flags & kKeyUnsure) {
            // Our key for this text rests on tables Access's files do not confirm.
            c_.Note(Kind::IndexKey, def_.name,
                    where_ + text + " (its text holds characters whose key is not sure)");
          } else {
            Problem(Kind::IndexKey, text);
          }
        }
      } else {
        ++notRecomputed_;
      }
      if (index_.ignoreNulls() && (flags & kKeyAllNull)) {
        Problem(Kind::IndexEntries,
                at + ": an entry for a row whose key columns are all NULL, in an index that "
                     "ignores NULLs");
      }
      if (index_.required() && (flags & kKeyAnyNull)) {
        Problem(Kind::IndexEntries, at + ": the row has NULL in a column of a required index");
      }
    }
    if (index_.unique() && havePrevious_ && !(flags & kKeyAnyNull) && !previousAnyNull_ &&
        previous_.size() == n && std::memcmp(previous_.data(), e, keyLength) == 0) {
      Problem(Kind::UniqueIndex,
              at + ": the same key as the entry before it (" + HexBytes(e, keyLength) + ")");
    }
    previous_.assign(e, e + n);
    previousAnyNull_ = (flags & kKeyAnyNull) != 0;
    havePrevious_ = true;
  }

  void CheckCoverage() {
    for (size_t r = 0; r < seen_.size(); ++r) {
      if (seen_[r]) continue;
      if (index_.ignoreNulls() && (keys_.flags[r] & kKeyAllNull)) continue;
      jet::RowId row = jet::RowId::Unpack(rows_.rowIds[r]);
      Problem(Kind::IndexEntries, ": row " + std::to_string(row.page) + ":" +
                                      std::to_string(row.slot) + " has no entry");
    }
  }

  Checker& c_;
  const jet::TableDef& def_;
  const jet::RealIndexDef& index_;
  const TableRows& rows_;
  const IndexKeys& keys_;
  std::string name_;
  std::string where_;
  int32_t self_ = -1;

  std::unordered_set<uint32_t> mapPages_;
  std::unordered_set<uint32_t> visited_;
  std::vector<uint8_t> seen_;
  bool treeComplete_ = true;
  int leafDepth_ = -1;
  uint32_t lastLeaf_ = 0;
  uint32_t lastLeafNext_ = 0;
  std::map<int, std::pair<uint32_t, uint32_t>> lastNode_;  // depth -> (page, its next link)
  std::vector<uint8_t> previous_;
  bool havePrevious_ = false;
  bool previousAnyNull_ = false;
  uint64_t entries_ = 0;
  uint64_t notRecomputed_ = 0;
};

}  // namespace

void CheckIndex(Checker& checker, const jet::TableDef& def, const jet::RealIndexDef& index,
                const std::string& indexName, const TableRows& rows) {
  IndexCheck check(checker, def, index, indexName, rows);
  try {
    check.Run();
  } catch (const jet::Error& e) {
    checker.Problem(Kind::IndexTree, def.name,
                    "table '" + def.name + "', index '" + indexName +
                        "': the check of this index stopped: " + e.what());
  }
}

}  // namespace jetcheck::detail
