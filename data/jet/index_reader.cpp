// Jet engine — layer 8b: reading index B-trees (see index_reader.h).
#include "data/jet/index_reader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

#include "data/jet/error.h"

namespace jet {

namespace {

constexpr size_t kLeafRowIdBytes = 4;  // 3-byte page + slot, big-endian
constexpr size_t kNodeChildBytes = 4;  // child page, big-endian
constexpr int kMaxDepth = 32;

bool StartsWith(Bytes entry, Bytes prefix) {
  return entry.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), entry.begin());
}

bool LessThan(Bytes a, Bytes b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

// The decoded entries of one index page, prefix compression undone, stored back to back.
struct IndexReader::Entries {
  std::vector<uint8_t> data;
  std::vector<size_t> ends;

  size_t size() const { return ends.size(); }
  Bytes operator[](size_t i) const {
    size_t begin = i == 0 ? 0 : ends[i - 1];
    return Bytes(data.data() + begin, ends[i] - begin);
  }
};

IndexReader::Entries IndexReader::ReadPage(uint32_t pageNumber, bool& isLeaf, uint32_t& next,
                                           uint32_t& tail) const {
  ++pagesVisited_;
  PagePtr page = file_.Fetch(pageNumber);
  const uint8_t* p = page->bytes.data();
  std::string where = "index page " + std::to_string(pageNumber);
  if (p[0] != kPageTypeIndexLeaf && p[0] != kPageTypeIndexNode) {
    ThrowCorrupt(where + " has page type " + std::to_string(p[0]));
  }
  if (Le32(p + 4) != def_.tdefPage) ThrowCorrupt(where + " belongs to another table");
  isLeaf = p[0] == kPageTypeIndexLeaf;
  next = Le32(p + 16);
  tail = Le32(p + 20);
  size_t prefixLength = Le16(p + 24);
  size_t trailer = isLeaf ? kLeafRowIdBytes : kNodeChildBytes;

  Entries entries;
  size_t start = 0;
  for (size_t byte = 0; byte < kIndexEntryMaskBytes; ++byte) {
    uint8_t bits = p[kIndexEntryMaskOffset + byte];
    while (bits != 0) {
      size_t end = byte * 8 + static_cast<size_t>(__builtin_ctz(bits));
      bits = static_cast<uint8_t>(bits & (bits - 1));
      if (end <= start || kIndexEntriesOffset + end > kPageSize) {
        ThrowCorrupt(where + " has an invalid entry mask");
      }
      if (entries.size() == 0) {
        if (prefixLength > end) ThrowCorrupt(where + " has a prefix longer than its first entry");
      } else {
        // Later entries are stored without the prefix they share with the first.
        entries.data.insert(entries.data.end(), p + kIndexEntriesOffset,
                            p + kIndexEntriesOffset + prefixLength);
      }
      entries.data.insert(entries.data.end(), p + kIndexEntriesOffset + start,
                          p + kIndexEntriesOffset + end);
      entries.ends.push_back(entries.data.size());
      if (entries[entries.size() - 1].size() <= trailer) ThrowCorrupt(where + " has a short entry");
      start = end;
    }
  }
  return entries;
}

uint32_t IndexReader::DescendTo(std::optional<Bytes> key) const {
  uint32_t current = index_.rootPage;
  std::unordered_set<uint32_t> seen;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (!seen.insert(current).second) {
      ThrowCorrupt("index tree loops at page " + std::to_string(current));
    }
    bool isLeaf;
    uint32_t next, tail;
    Entries entries = ReadPage(current, isLeaf, next, tail);
    if (isLeaf) return current;
    // A node entry repeats its child's last entry; the first one not below the key leads to the
    // child holding the first match. Past all entries (and without a key: always) lies the tail
    // child.
    uint32_t child = tail;
    for (size_t i = 0; key && i < entries.size(); ++i) {
      Bytes e = entries[i];
      if (!LessThan(e.first(e.size() - kNodeChildBytes), *key)) {
        child = Be32(e.data() + e.size() - kNodeChildBytes);
        break;
      }
    }
    if (child == 0 && entries.size() > 0) {
      Bytes last = entries[entries.size() - 1];
      child = Be32(last.data() + last.size() - kNodeChildBytes);
    }
    if (child == 0) return 0;
    current = child;
  }
  ThrowCorrupt("index tree is deeper than " + std::to_string(kMaxDepth) + " levels");
}

template <typename Visit>
void IndexReader::WalkLeaves(uint32_t firstLeaf, Bytes key, Visit visit) const {
  std::unordered_set<uint32_t> seen;
  uint32_t current = firstLeaf;
  while (current != 0) {
    if (!seen.insert(current).second) {
      ThrowCorrupt("index leaf pages loop at page " + std::to_string(current));
    }
    bool isLeaf;
    uint32_t next, tail;
    Entries entries = ReadPage(current, isLeaf, next, tail);
    if (!isLeaf) ThrowCorrupt("index leaf chain reaches node page " + std::to_string(current));
    for (size_t i = 0; i < entries.size(); ++i) {
      Bytes e = entries[i];
      Bytes entryKey = e.first(e.size() - kLeafRowIdBytes);
      if (LessThan(e, key)) continue;
      if (!StartsWith(entryKey, key)) return;
      const uint8_t* id = e.data() + e.size() - kLeafRowIdBytes;
      if (!visit(entryKey, RowId{Be24(id), id[3]})) return;
    }
    current = next;
  }
}

std::vector<RowId> IndexReader::FindPrefix(Bytes keyPrefix) const {
  pagesVisited_ = 0;
  std::vector<RowId> rows;
  try {
    uint32_t leaf = DescendTo(keyPrefix);
    WalkLeaves(leaf, keyPrefix, [&](Bytes, RowId row) {
      rows.push_back(row);
      return true;
    });
  } catch (const Error& e) {
    RethrowWithContext(e, "table '" + def_.name + "', index " + std::to_string(index_.number));
  }
  return rows;
}

std::vector<IndexEntry> IndexReader::LastEntries() const {
  pagesVisited_ = 0;
  std::vector<IndexEntry> last;
  try {
    uint32_t leaf = DescendTo(std::nullopt);
    if (leaf == 0) return last;
    bool isLeaf;
    uint32_t next, tail;
    Entries entries = ReadPage(leaf, isLeaf, next, tail);
    for (size_t i = 0; i < entries.size(); ++i) {
      Bytes e = entries[i];
      const uint8_t* id = e.data() + e.size() - kLeafRowIdBytes;
      last.push_back(IndexEntry{std::vector<uint8_t>(e.begin(), e.end() - kLeafRowIdBytes),
                                RowId{Be24(id), id[3]}});
    }
  } catch (const Error& e) {
    RethrowWithContext(e, "table '" + def_.name + "', index " + std::to_string(index_.number));
  }
  return last;
}

std::vector<IndexEntry> IndexReader::AllEntries() const {
  pagesVisited_ = 0;
  std::vector<IndexEntry> all;
  try {
    uint32_t leaf = DescendTo(Bytes());
    WalkLeaves(leaf, Bytes(), [&](Bytes key, RowId row) {
      all.push_back(IndexEntry{std::vector<uint8_t>(key.begin(), key.end()), row});
      return true;
    });
  } catch (const Error& e) {
    RethrowWithContext(e, "table '" + def_.name + "', index " + std::to_string(index_.number));
  }
  return all;
}

}  // namespace jet
