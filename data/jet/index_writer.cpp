// Jet engine — layer 8c: keeping an index B-tree in step with its rows (see index_writer.h).
#include "data/jet/index_writer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <utility>

#include "data/jet/error.h"

namespace jet {

namespace {

constexpr size_t kFreeSpaceOffset = 2;
constexpr size_t kOwnerOffset = 4;
constexpr size_t kPrevOffset = 12;
constexpr size_t kNextOffset = 16;
constexpr size_t kTailOffset = 20;
constexpr size_t kPrefixOffset = 24;
constexpr size_t kNodeMarkOffset = 26;
constexpr size_t kUsableBytes = kPageSize - kIndexEntriesOffset;  // 3616
constexpr size_t kRowIdBytes = 4;                                 // leaf: 3-byte page + slot
constexpr size_t kChildBytes = 4;                                 // node: child page
constexpr int kMaxDepth = 32;

size_t CommonPrefix(Bytes a, Bytes b) {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i])
    ++i;
  return i;
}

void AppendBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(v >> shift));
}

std::vector<uint8_t> LeafEntry(Bytes key, RowId row) {
  std::vector<uint8_t> entry(key.begin(), key.end());
  entry.push_back(static_cast<uint8_t>(row.page >> 16));
  entry.push_back(static_cast<uint8_t>(row.page >> 8));
  entry.push_back(static_cast<uint8_t>(row.page));
  entry.push_back(row.slot);
  return entry;
}

std::vector<uint8_t> NodeEntry(Bytes bound, uint32_t child) {
  std::vector<uint8_t> entry(bound.begin(), bound.end());
  AppendBe32(entry, child);
  return entry;
}

std::string RowText(RowId row) {
  return "row " + std::to_string(row.page) + ":" + std::to_string(row.slot);
}

}  // namespace

void WriteEmptyIndexLeaf(Page& page, uint32_t tdefPage) {
  std::memset(page.bytes.data(), 0, kPageSize);
  page.bytes[0] = kPageTypeIndexLeaf;
  page.bytes[1] = 0x01;
  PutLe16(page.bytes.data() + kFreeSpaceOffset, static_cast<uint16_t>(kUsableBytes));
  PutLe32(page.bytes.data() + kOwnerOffset, tdefPage);
}

// One index page decoded. Every entry is `prefix` + its own bytes (`data`, back to back, ending
// at `ends`), the page's shared prefix kept apart, so that reading and writing a page whose
// entries keep sharing it are one copy each. Node entries end with their child's page number;
// the bytes before it bound the child's subtree from above.
struct IndexWriter::Image {
  uint32_t number = 0;
  bool leaf = true;
  uint32_t prev = 0;
  uint32_t next = 0;
  uint32_t tail = 0;
  std::vector<uint8_t> prefix;
  std::vector<uint8_t> data;
  std::vector<size_t> ends;

  size_t size() const { return ends.size(); }
  size_t Begin(size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
  Bytes Own(size_t i) const { return Bytes(data.data() + Begin(i), ends[i] - Begin(i)); }
  size_t Length(size_t i) const { return prefix.size() + ends[i] - Begin(i); }
  uint8_t At(size_t i, size_t pos) const {
    return pos < prefix.size() ? prefix[pos] : data[Begin(i) + pos - prefix.size()];
  }
  // The entry without its last `drop` bytes (a node entry without its child: drop 4).
  std::vector<uint8_t> Full(size_t i, size_t drop = 0) const {
    std::vector<uint8_t> out(prefix);
    Bytes own = Own(i);
    out.insert(out.end(), own.begin(), own.end());
    out.resize(out.size() - drop);
    return out;
  }
  std::vector<uint8_t> Bound(size_t i) const { return Full(i, kChildBytes); }
  uint32_t Child(size_t i) const {
    size_t end = Length(i);
    return (static_cast<uint32_t>(At(i, end - 4)) << 24) |
           (static_cast<uint32_t>(At(i, end - 3)) << 16) |
           (static_cast<uint32_t>(At(i, end - 2)) << 8) | At(i, end - 1);
  }
  // Children of a node: one per entry, then the tail.
  size_t Children() const { return size() + (tail != 0 ? 1 : 0); }
  uint32_t ChildAt(size_t c) const { return c < size() ? Child(c) : tail; }

  // Unsigned byte order of the entry without its last `drop` bytes against `other`.
  int Compare(size_t i, Bytes other, size_t drop = 0) const {
    size_t length = Length(i) - drop;
    size_t head = std::min(prefix.size(), length);
    size_t n = std::min(head, other.size());
    if (int c = n == 0 ? 0 : std::memcmp(prefix.data(), other.data(), n); c != 0) return c;
    if (other.size() < head) return 1;
    Bytes own = Own(i).first(length - head);
    Bytes rest = other.subspan(head);
    n = std::min(own.size(), rest.size());
    if (int c = n == 0 ? 0 : std::memcmp(own.data(), rest.data(), n); c != 0) return c;
    return own.size() < rest.size() ? -1 : own.size() > rest.size() ? 1 : 0;
  }
  // The first entry not below `entry`.
  size_t LowerBound(Bytes entry) const {
    size_t low = 0;
    size_t high = size();
    while (low < high) {
      size_t mid = (low + high) / 2;
      if (Compare(mid, entry) < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }
  bool StartsWith(size_t i, Bytes key) const {
    if (Length(i) < key.size()) return false;
    for (size_t pos = 0; pos < key.size(); ++pos) {
      if (At(i, pos) != key[pos]) return false;
    }
    return true;
  }

  void Insert(size_t i, const std::vector<uint8_t>& entry) {
    size_t shared = CommonPrefix(prefix, entry);
    if (shared < prefix.size()) Unshare(shared);
    size_t at = Begin(i);
    size_t length = entry.size() - prefix.size();
    data.insert(data.begin() + static_cast<ptrdiff_t>(at),
                entry.begin() + static_cast<ptrdiff_t>(prefix.size()), entry.end());
    ends.insert(ends.begin() + static_cast<ptrdiff_t>(i), at + length);
    for (size_t k = i + 1; k < ends.size(); ++k)
      ends[k] += length;
  }
  void Erase(size_t i) {
    size_t at = Begin(i);
    size_t length = ends[i] - at;
    data.erase(data.begin() + static_cast<ptrdiff_t>(at),
               data.begin() + static_cast<ptrdiff_t>(at + length));
    ends.erase(ends.begin() + static_cast<ptrdiff_t>(i));
    for (size_t k = i; k < ends.size(); ++k)
      ends[k] -= length;
  }
  void Replace(size_t i, const std::vector<uint8_t>& entry) {
    Erase(i);
    Insert(i, entry);
  }
  void Append(const std::vector<uint8_t>& entry) { Insert(size(), entry); }
  // Keeps only the first `length` bytes of the prefix shared, giving the rest back to every entry.
  void Unshare(size_t length) {
    size_t moved = prefix.size() - length;
    std::vector<uint8_t> grown;
    grown.reserve(data.size() + moved * size());
    size_t begin = 0;
    for (size_t& end : ends) {
      grown.insert(grown.end(), prefix.begin() + static_cast<ptrdiff_t>(length), prefix.end());
      grown.insert(grown.end(), data.begin() + static_cast<ptrdiff_t>(begin),
                   data.begin() + static_cast<ptrdiff_t>(end));
      begin = end;
      end = grown.size();
    }
    data = std::move(grown);
    prefix.resize(length);
  }
  // Entries [a, b) on a page of their own.
  Image Slice(size_t a, size_t b) const {
    Image part;
    part.leaf = leaf;
    part.prefix = prefix;
    part.data.assign(data.begin() + static_cast<ptrdiff_t>(Begin(a)),
                     data.begin() + static_cast<ptrdiff_t>(Begin(b)));
    for (size_t i = a; i < b; ++i)
      part.ends.push_back(ends[i] - Begin(a));
    return part;
  }
  // What entries [first, last) share beyond `prefix` (the page then shares more).
  size_t ExtraShared(size_t first, size_t last) const {
    return last - first >= 2 ? CommonPrefix(Own(first), Own(last - 1)) : 0;
  }
  // Bytes the entries [first, last) take on a page, sharing the prefix of the first and the last
  // of them.
  size_t StoredSize(size_t first, size_t last) const {
    if (last == first) return 0;
    return prefix.size() + Begin(last) - Begin(first) -
           (last - first - 1) * ExtraShared(first, last);
  }
};

// One page on the way from the root to a leaf, and which of its children the way took (the
// number of entries when it took the tail).
struct IndexWriter::Level {
  Image page;
  size_t index = 0;
};

// What settling one page means for its parent.
struct IndexWriter::Change {
  bool removed = false;
  std::optional<std::vector<uint8_t>> newMax;  // the subtree's greatest entry changed to this
  std::vector<std::pair<std::vector<uint8_t>, uint32_t>>
      splitOff;  // new pages before it: bound, page
};

IndexWriter::IndexWriter(PageFile& file, PageAllocator& allocator, UsageMapWriter& maps,
                         const TableDef& def, const RealIndexDef& index)
    : file_(file),
      allocator_(allocator),
      maps_(maps),
      tableName_(def.name),
      tdefPage_(def.tdefPage),
      indexNumber_(index.number),
      rootPage_(index.rootPage),
      pagesMap_(index.pages),
      unique_(index.unique()) {}

IndexWriter::~IndexWriter() = default;
IndexWriter::IndexWriter(IndexWriter&&) noexcept = default;

std::string IndexWriter::Where() const {
  return "table '" + tableName_ + "', index " + std::to_string(indexNumber_);
}

// --- pages -----------------------------------------------------------------------------------

IndexWriter::Image IndexWriter::Read(uint32_t number) const {
  auto fail = [number](const std::string& what) {
    ThrowCorrupt("index page " + std::to_string(number) + " " + what);
  };
  if (number == 0) ThrowCorrupt("index page number 0");
  PagePtr page = file_.Fetch(number);
  const uint8_t* p = page->bytes.data();
  if (p[0] != kPageTypeIndexLeaf && p[0] != kPageTypeIndexNode) {
    fail("has page type " + std::to_string(p[0]));
  }
  if (Le32(p + kOwnerOffset) != tdefPage_) fail("belongs to another table");
  Image image;
  image.number = number;
  image.leaf = p[0] == kPageTypeIndexLeaf;
  image.prev = Le32(p + kPrevOffset);
  image.next = Le32(p + kNextOffset);
  image.tail = image.leaf ? 0 : Le32(p + kTailOffset);
  size_t prefix = Le16(p + kPrefixOffset);
  const uint8_t* entries = p + kIndexEntriesOffset;

  // Bit k of the mask set: an entry ends k bytes into the entry area. Read eight mask bytes at a
  // time; most pages hold hundreds of entries and every call reads a few pages.
  const uint8_t* mask = p + kIndexEntryMaskOffset;
  image.ends.reserve(256);
  size_t shortest = kPageSize;  // the shortest entry, shared prefix included
  size_t start = 0;
  for (size_t byte = 0; byte < kIndexEntryMaskBytes; byte += 8) {
    uint64_t bits = 0;
    if (byte + 8 <= kIndexEntryMaskBytes) {
      bits = Le64(mask + byte);
    } else {
      for (size_t k = byte; k < kIndexEntryMaskBytes; ++k)
        bits |= static_cast<uint64_t>(mask[k]) << (8 * (k - byte));
    }
    while (bits != 0) {
      size_t end = byte * 8 + static_cast<size_t>(__builtin_ctzll(bits));
      bits &= bits - 1;
      shortest = std::min(shortest, (image.ends.empty() ? 0 : prefix) + end - start);
      image.ends.push_back(end);
      start = end;
    }
  }
  if (start > kUsableBytes || (!image.ends.empty() && image.ends.front() < prefix)) {
    fail("has an invalid entry mask or prefix");
  }
  if (shortest <= kRowIdBytes) fail("has a short entry");
  if (image.ends.empty()) return image;
  // The first entry holds the shared prefix; the rest of the stored bytes are the entries' own.
  image.prefix.assign(entries, entries + prefix);
  image.data.assign(entries + prefix, entries + start);
  for (size_t& end : image.ends)
    end -= prefix;
  return image;
}

void IndexWriter::Write(const Image& image) {
  size_t n = image.size();
  if (image.StoredSize(0, n) > kUsableBytes) {
    ThrowCorrupt("index page " + std::to_string(image.number) + " was left overfull");
  }
  // A page shares the common prefix of its first and last entries; one entry shares nothing.
  size_t extra = image.ExtraShared(0, n);
  size_t shared = n >= 2 ? image.prefix.size() + extra : 0;
  Page& page = file_.MarkDirty(image.number);
  uint8_t* p = page.bytes.data();
  std::memset(p, 0, kPageSize);
  p[0] = image.leaf ? kPageTypeIndexLeaf : kPageTypeIndexNode;
  p[1] = 0x01;
  PutLe32(p + kOwnerOffset, tdefPage_);
  PutLe32(p + kPrevOffset, image.prev);
  PutLe32(p + kNextOffset, image.next);
  PutLe32(p + kTailOffset, image.leaf ? 0 : image.tail);
  PutLe16(p + kPrefixOffset, static_cast<uint16_t>(shared));
  p[kNodeMarkOffset] = image.leaf ? 0x00 : 0x01;
  uint8_t* entries = p + kIndexEntriesOffset;
  uint8_t* mask = p + kIndexEntryMaskOffset;
  size_t offset = 0;
  if (n > 0) {
    std::memcpy(entries, image.prefix.data(), image.prefix.size());
    offset = image.prefix.size();
  }
  if (extra == 0) {
    if (!image.data.empty()) std::memcpy(entries + offset, image.data.data(), image.data.size());
    for (size_t end : image.ends) {
      size_t at = offset + end;
      mask[at / 8] |= static_cast<uint8_t>(1u << (at % 8));
    }
    offset += image.data.size();
  } else {
    for (size_t i = 0; i < n; ++i) {
      Bytes own = image.Own(i);
      size_t skip = i == 0 ? 0 : extra;
      std::memcpy(entries + offset, own.data() + skip, own.size() - skip);
      offset += own.size() - skip;
      mask[offset / 8] |= static_cast<uint8_t>(1u << (offset % 8));
    }
  }
  PutLe16(p + kFreeSpaceOffset, static_cast<uint16_t>(kUsableBytes - offset));
}

void IndexWriter::SetLink(uint32_t page, size_t offset, uint32_t value) {
  PagePtr current = file_.Fetch(page);
  uint8_t type = current->bytes[0];
  if ((type != kPageTypeIndexLeaf && type != kPageTypeIndexNode) ||
      Le32(current->bytes.data() + kOwnerOffset) != tdefPage_) {
    ThrowCorrupt("an index page links to page " + std::to_string(page) +
                 ", which is not a page of the index");
  }
  PutLe32(file_.MarkDirty(page).bytes.data() + offset, value);
}

uint32_t IndexWriter::AllocatePage() {
  uint32_t page = allocator_.Allocate();
  maps_.Add(pagesMap_, page);
  return page;
}

void IndexWriter::FreePage(uint32_t page) {
  // A page missing from the index's map is freed all the same: the map is what lies then.
  if (maps_.Contains(pagesMap_, page)) maps_.Remove(pagesMap_, page);
  allocator_.Free(page);
}

// --- finding entries -------------------------------------------------------------------------

// The child of a node that the first entry not below a search (at `index`, the number of entries
// when none is) leads to: that entry's, else the tail, else in a node without one the last
// entry's. `index` becomes the child's place.
uint32_t IndexWriter::ChildAt(const Image& node, size_t& index) {
  if (index < node.size()) return node.Child(index);
  if (node.tail != 0) return node.tail;
  if (node.size() > 0) {
    index = node.size() - 1;
    return node.Child(index);
  }
  ThrowCorrupt("index node page " + std::to_string(node.number) + " has no children");
}

size_t IndexWriter::NodeLowerBound(const Image& node, Bytes search) {
  size_t low = 0;
  size_t high = node.size();
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (node.Compare(mid, search, kChildBytes) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

bool IndexWriter::LeadsTo(Bytes search, const std::vector<Level>& levels) {
  if (levels.empty()) return false;
  for (size_t depth = 0; depth + 1 < levels.size(); ++depth) {
    size_t index = NodeLowerBound(levels[depth].page, search);
    if (ChildAt(levels[depth].page, index) != levels[depth + 1].page.number ||
        index != levels[depth].index) {
      return false;
    }
  }
  return true;
}

std::vector<IndexWriter::Level> IndexWriter::Descend(Bytes search) const {
  std::vector<Level> levels;
  uint32_t current = rootPage_;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    Image image = Read(current);
    if (image.leaf) {
      levels.push_back(Level{std::move(image), 0});
      return levels;
    }
    // The first entry not below the search leads to the child that holds it; past them all lies
    // the tail (or, in a node without one, the last entry's child).
    size_t index = NodeLowerBound(image, search);
    uint32_t child = ChildAt(image, index);
    levels.push_back(Level{std::move(image), index});
    for (const Level& above : levels) {
      if (above.page.number == child) {
        ThrowCorrupt("index tree loops at page " + std::to_string(child));
      }
    }
    current = child;
  }
  ThrowCorrupt("index tree is deeper than " + std::to_string(kMaxDepth) + " levels");
}

// Entries that start with `key` sit together in index order, so the entries with exactly this key
// are found by walking outwards from where the key belongs until the entries stop starting with
// it; usually the first neighbour decides.
bool IndexWriter::KeyExistsAround(const Image& leaf, size_t leftStart, size_t rightStart, Bytes key,
                                  RowId row) const {
  std::vector<uint8_t> own = LeafEntry(key, row);
  // 1: another row's entry with this key; 0: keep looking; -1: past the entries starting with it.
  auto verdict = [&](const Image& page, size_t i) {
    if (!page.StartsWith(i, key)) return -1;
    return page.Length(i) == own.size() && page.Compare(i, own) != 0 ? 1 : 0;
  };
  for (bool leftwards : {true, false}) {
    std::optional<Image> other;
    const Image* page = &leaf;
    size_t i = leftwards ? leftStart : rightStart;
    for (uint32_t hops = 0;; ++hops) {
      int found = 0;
      if (leftwards) {
        while (found == 0 && i > 0)
          found = verdict(*page, --i);
      } else {
        while (found == 0 && i < page->size())
          found = verdict(*page, i++);
      }
      if (found == 1) return true;
      uint32_t neighbour = leftwards ? page->prev : page->next;
      if (found == -1 || neighbour == 0) break;
      if (hops > file_.pageCount()) ThrowCorrupt("index leaf pages loop");
      other = Read(neighbour);
      page = &*other;
      if (!page->leaf)
        ThrowCorrupt("index leaf chain reaches node page " + std::to_string(neighbour));
      i = leftwards ? page->size() : 0;
    }
  }
  return false;
}

std::vector<uint8_t> IndexWriter::FindEntryOfRow(RowId row) const {
  std::vector<uint8_t> rowBytes = LeafEntry(Bytes(), row);
  uint32_t current = Descend(Bytes()).back().page.number;
  std::unordered_set<uint32_t> seen;
  while (current != 0) {
    if (!seen.insert(current).second) ThrowCorrupt("index leaf pages loop");
    Image page = Read(current);
    if (!page.leaf) ThrowCorrupt("index leaf chain reaches node page " + std::to_string(current));
    for (size_t i = 0; i < page.size(); ++i) {
      size_t end = page.Length(i);
      bool match = true;
      for (size_t k = 0; k < kRowIdBytes && match; ++k)
        match = page.At(i, end - kRowIdBytes + k) == rowBytes[k];
      if (match) return page.Full(i);
    }
    current = page.next;
  }
  ThrowCorrupt("the index has no entry for " + RowText(row));
}

std::vector<uint8_t> IndexWriter::SubtreeMax(uint32_t page) const {
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    Image image = Read(page);
    if (image.leaf || image.tail == 0) {
      if (image.size() == 0) {
        ThrowCorrupt("index page " + std::to_string(page) + " inside the tree is empty");
      }
      return image.leaf ? image.Full(image.size() - 1) : image.Bound(image.size() - 1);
    }
    page = image.tail;
  }
  ThrowCorrupt("index tree is deeper than " + std::to_string(kMaxDepth) + " levels");
}

// --- changing the tree -----------------------------------------------------------------------

// Splits a page's children (leaf: entries) into runs that each fit on a page, left to right.
// Node runs keep two children at least, so every node keeps a tail. Appending at the right end
// of a level (or prepending at its left end) leaves the old pages full and starts a small new
// one, so tables filled in key order get dense indexes; elsewhere the halves are even.
std::vector<std::pair<size_t, size_t>> IndexWriter::Partition(const Image& image, Edge edge) const {
  size_t count = image.leaf ? image.size() : image.Children();
  size_t least = image.leaf ? 1 : 2;
  auto fits = [&](size_t a, size_t b) {
    if (image.leaf) return image.StoredSize(a, b) <= kUsableBytes;
    return b - a < 2 ? image.StoredSize(a, a + 1) <= kUsableBytes
                     : image.StoredSize(a, b - 1) <= kUsableBytes;
  };
  std::vector<std::pair<size_t, size_t>> runs;
  if (fits(0, count) || count < 2 * least) {
    runs.emplace_back(0, count);
    return runs;
  }
  if (edge == Edge::Append) {
    size_t a = 0;
    while (!fits(a, count) && count - a >= 2 * least) {
      size_t b = a + least;
      while (b + 1 <= count - least && fits(a, b + 1))
        ++b;
      runs.emplace_back(a, b);
      a = b;
    }
    runs.emplace_back(a, count);
    return runs;
  }
  if (edge == Edge::Prepend) {
    size_t b = count;
    while (!fits(0, b) && b >= 2 * least) {
      size_t a = b - least;
      while (a - 1 >= least && fits(a - 1, b))
        --a;
      runs.emplace_back(a, b);
      b = a;
    }
    runs.emplace_back(0, b);
    std::reverse(runs.begin(), runs.end());
    return runs;
  }
  // Even halves by stored bytes, halved again while a half does not fit.
  auto halve = [&](auto& self, size_t a, size_t b) -> void {
    if (fits(a, b) || b - a < 2 * least) {
      runs.emplace_back(a, b);
      return;
    }
    size_t bytesBefore = image.Begin(a);
    size_t last = std::min(b, image.size());
    size_t middle = (image.Begin(last) - bytesBefore) / 2;
    size_t k = a + least;
    while (k < b - least && image.Begin(std::min(k, image.size())) - bytesBefore < middle)
      ++k;
    self(self, a, k);
    self(self, k, b);
  };
  halve(halve, 0, count);
  return runs;
}

// Brings the page at `depth` (already changed in memory) back into shape and writes it: an empty
// page leaves the tree, a node keeps its tail, a root with one child takes over that child's
// content, an overfull page splits (the root first hands its content to a new child, since its
// own number must not change). Returns what the parent must do about it.
IndexWriter::Change IndexWriter::SettleLevel(std::vector<Level>& levels, size_t& depth, Edge edge) {
  Change change;
  bool root = depth == 0;
  {
    Image& page = levels[depth].page;
    if (page.size() == 0 && page.tail == 0) {
      if (root) {
        page = Image{};
        page.number = rootPage_;
        Write(page);
        return change;
      }
      if (page.prev != 0) SetLink(page.prev, kNextOffset, page.next);
      if (page.next != 0) SetLink(page.next, kPrevOffset, page.prev);
      FreePage(page.number);
      change.removed = true;
      return change;
    }
    if (!page.leaf) {
      if (page.tail == 0 && page.size() >= 2) {
        page.tail = page.Child(page.size() - 1);
        page.Erase(page.size() - 1);
      } else if (page.tail != 0 && page.size() == 0 && !root) {
        // A single child is held as an entry (no tail), so its bound must be written out.
        page.Append(NodeEntry(SubtreeMax(page.tail), page.tail));
        page.tail = 0;
      }
    }
    if (root) {
      while (!page.leaf && page.Children() == 1) {
        uint32_t only = page.ChildAt(0);
        Image child = Read(only);
        FreePage(only);
        child.number = rootPage_;
        child.prev = 0;
        child.next = 0;
        page = std::move(child);
      }
    }
  }
  std::vector<std::pair<size_t, size_t>> runs = Partition(levels[depth].page, edge);
  if (runs.size() > 1) {
    if (root) {
      Level top;
      top.page.number = rootPage_;
      top.page.leaf = false;
      top.page.tail = AllocatePage();
      top.index = 0;
      levels[0].page.number = top.page.tail;
      levels.insert(levels.begin(), std::move(top));
      ++depth;
    }
    Image original = std::move(levels[depth].page);
    // A run of children: a leaf's entries, or a node's entries with the last child as tail.
    auto slice = [&](size_t a, size_t b) {
      if (original.leaf) return original.Slice(a, b);
      Image part = original.Slice(a, b - 1);
      part.tail = original.ChildAt(b - 1);
      return part;
    };
    std::vector<uint32_t> numbers;
    for (size_t r = 0; r + 1 < runs.size(); ++r)
      numbers.push_back(AllocatePage());
    for (size_t r = 0; r + 1 < runs.size(); ++r) {
      auto [a, b] = runs[r];
      Image part = slice(a, b);
      part.number = numbers[r];
      part.prev = r == 0 ? original.prev : numbers[r - 1];
      part.next = r + 2 < runs.size() ? numbers[r + 1] : original.number;
      change.splitOff.emplace_back(original.leaf ? original.Full(b - 1) : original.Bound(b - 1),
                                   numbers[r]);
      Write(part);
    }
    if (original.prev != 0) SetLink(original.prev, kNextOffset, numbers.front());
    Image rest = slice(runs.back().first, runs.back().second);
    rest.number = original.number;
    rest.prev = numbers.back();
    rest.next = original.next;
    levels[depth].page = std::move(rest);
  }
  Write(levels[depth].page);
  return change;
}

void IndexWriter::Settle(std::vector<Level>& levels, Edge edge, Change pending) {
  size_t depth = levels.size() - 1;
  // A plain vector and a flag rather than an optional: GCC 12 at -O3 warns falsely about moving
  // optional vectors around this loop.
  bool hasNewMax = pending.newMax.has_value();
  std::vector<uint8_t> newMax = hasNewMax ? std::move(*pending.newMax) : std::vector<uint8_t>();
  bool modified = true;
  for (;;) {
    Change change;
    if (modified) change = SettleLevel(levels, depth, edge);
    if (depth == 0) return;
    Image& parent = levels[depth - 1].page;
    size_t& index = levels[depth - 1].index;
    bool wasTail = index >= parent.size();
    bool hasParentMax = false;
    std::vector<uint8_t> parentMax;
    modified = false;
    edge = Edge::Middle;
    if (change.removed) {
      if (!wasTail) {
        bool wasLast = index + 1 == parent.size();
        parent.Erase(index);
        if (wasLast && parent.tail == 0 && parent.size() > 0) {
          parentMax = parent.Bound(parent.size() - 1);
          hasParentMax = true;
        }
      } else if (parent.size() > 0) {
        // The tail went: the child before it becomes the tail, and its bound the node's greatest.
        parentMax = parent.Bound(parent.size() - 1);
        hasParentMax = true;
        parent.tail = parent.Child(parent.size() - 1);
        parent.Erase(parent.size() - 1);
      } else {
        parent.tail = 0;
      }
      modified = true;
    } else {
      if (hasNewMax) {
        if (!wasTail) {
          parent.Replace(index, NodeEntry(newMax, parent.Child(index)));
          if (index + 1 == parent.size() && parent.tail == 0) {
            parentMax = newMax;
            hasParentMax = true;
          }
          modified = true;
        } else {
          parentMax = newMax;
          hasParentMax = true;
        }
      }
      if (!change.splitOff.empty()) {
        bool lastChild = wasTail || (parent.tail == 0 && index + 1 == parent.size());
        if (lastChild && parent.next == 0) {
          edge = Edge::Append;
        } else if (index == 0 && parent.prev == 0) {
          edge = Edge::Prepend;
        }
        for (auto& [bound, page] : change.splitOff) {
          parent.Insert(index, NodeEntry(bound, page));
          ++index;
        }
        modified = true;
      }
    }
    if (!modified && !hasParentMax) return;
    newMax = std::move(parentMax);
    hasNewMax = hasParentMax;
    --depth;
  }
}

// --- public operations -----------------------------------------------------------------------

namespace {

void CheckKey(Bytes key) {
  if (key.empty()) throw Error(Error::Kind::NotSupported, "an index key cannot be empty");
  if (key.size() > IndexWriter::kMaxKeyBytes) {
    throw Error(Error::Kind::NotSupported,
                "an index key of " + std::to_string(key.size()) + " bytes is longer than " +
                    std::to_string(IndexWriter::kMaxKeyBytes) + ", the most index pages can take");
  }
}

}  // namespace

bool IndexWriter::Insert(Bytes key, RowId row, bool exemptFromUnique) {
  try {
    CheckKey(key);
    std::vector<uint8_t> entry = LeafEntry(key, row);
    std::vector<Level> levels =
        LeadsTo(entry, remembered_) ? std::move(remembered_) : Descend(entry);
    remembered_.clear();
    Image& leaf = levels.back().page;
    size_t pos = leaf.LowerBound(entry);
    if (pos < leaf.size() && leaf.Compare(pos, entry) == 0) {
      ThrowCorrupt("the index already has this entry for " + RowText(row));
    }
    bool existed = KeyExistsAround(leaf, pos, pos, key, row);
    if (existed && unique_ && !exemptFromUnique) {
      throw Error(Error::Kind::Duplicate, "another row already has this key");
    }
    Edge edge = Edge::Middle;
    if (pos == leaf.size() && leaf.next == 0) {
      edge = Edge::Append;
    } else if (pos == 0 && leaf.prev == 0) {
      edge = Edge::Prepend;
    }
    Change change;
    if (pos == leaf.size()) change.newMax = entry;
    leaf.Insert(pos, entry);
    Settle(levels, edge, std::move(change));
    return !existed;
  } catch (const Error& e) {
    RethrowWithContext(e, Where());
  }
}

bool IndexWriter::WouldDuplicate(Bytes key, RowId row) const {
  if (!unique_) return false;
  try {
    CheckKey(key);
    std::vector<uint8_t> entry = LeafEntry(key, row);
    std::vector<Level> levels = Descend(entry);
    const Image& leaf = levels.back().page;
    size_t pos = leaf.LowerBound(entry);
    return KeyExistsAround(leaf, pos, pos, key, row);
  } catch (const Error& e) {
    RethrowWithContext(e, Where());
  }
}

bool IndexWriter::CheckBeforeInsert(Bytes key, RowId row) {
  remembered_.clear();
  if (!unique_) return false;
  try {
    CheckKey(key);
    std::vector<uint8_t> entry = LeafEntry(key, row);
    remembered_ = Descend(entry);
    const Image& leaf = remembered_.back().page;
    size_t pos = leaf.LowerBound(entry);
    return KeyExistsAround(leaf, pos, pos, key, row);
  } catch (const Error& e) {
    remembered_.clear();
    RethrowWithContext(e, Where());
  }
}

bool IndexWriter::Remove(Bytes key, RowId row) {
  remembered_.clear();
  try {
    std::vector<uint8_t> entry = LeafEntry(key, row);
    std::vector<Level> levels = Descend(entry);
    size_t pos = levels.back().page.LowerBound(entry);
    auto found = [&] {
      const Image& leaf = levels.back().page;
      return pos < leaf.size() && leaf.Compare(pos, entry) == 0;
    };
    if (!found()) {
      // The row's entry under another key (its values were keyed differently when it was
      // written): find it by row, then take the usual way down to it.
      entry = FindEntryOfRow(row);
      levels = Descend(entry);
      pos = levels.back().page.LowerBound(entry);
      if (!found()) {
        ThrowCorrupt("the entry for " + RowText(row) + " cannot be reached from the index root");
      }
    }
    Image& leaf = levels.back().page;
    Bytes storedKey(entry.data(), entry.size() - kRowIdBytes);
    bool othersRemain = KeyExistsAround(leaf, pos, pos + 1, storedKey, row);
    bool wasLast = pos + 1 == leaf.size();
    leaf.Erase(pos);
    Change change;
    if (wasLast && leaf.size() > 0) {
      change.newMax = leaf.Full(leaf.size() - 1);
    }
    Settle(levels, Edge::Middle, std::move(change));
    return !othersRemain;
  } catch (const Error& e) {
    RethrowWithContext(e, Where());
  }
}

void IndexEntryBatch::Add(Bytes key, RowId row, bool exemptFromUnique) {
  CheckKey(key);
  Entry entry;
  entry.offset = static_cast<uint32_t>(bytes_.size());
  entry.length = static_cast<uint16_t>(key.size() + kRowIdBytes);
  entry.exempt = exemptFromUnique;
  bytes_.insert(bytes_.end(), key.begin(), key.end());
  bytes_.push_back(static_cast<uint8_t>(row.page >> 16));
  bytes_.push_back(static_cast<uint8_t>(row.page >> 8));
  bytes_.push_back(static_cast<uint8_t>(row.page));
  bytes_.push_back(row.slot);
  for (size_t i = 0; i < 8; ++i) {
    entry.head = (entry.head << 8) | (i < entry.length ? bytes_[entry.offset + i] : 0);
  }
  entries_.push_back(entry);
}

uint32_t IndexWriter::Build(IndexEntryBatch batch) {
  remembered_.clear();
  try {
    const std::vector<uint8_t>& bytes = batch.bytes_;
    std::vector<IndexEntryBatch::Entry>& entries = batch.entries_;
    auto view = [&](const IndexEntryBatch::Entry& e) {
      return Bytes(bytes.data() + e.offset, e.length);
    };
    auto equal = [](Bytes a, Bytes b) {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
    };
    // Rows copied in key order (an autonumber key) come sorted already.
    auto inOrder = [&](const IndexEntryBatch::Entry& a, const IndexEntryBatch::Entry& b) {
      if (a.head != b.head) return a.head < b.head;
      int c = std::memcmp(bytes.data() + a.offset, bytes.data() + b.offset,
                          std::min(a.length, b.length));
      return c != 0 ? c < 0 : a.length < b.length;
    };
    if (!std::is_sorted(entries.begin(), entries.end(), inOrder)) {
      std::sort(entries.begin(), entries.end(), inOrder);
    }
    uint32_t distinct = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      Bytes entry = view(entries[i]);
      Bytes key = entry.first(entry.size() - kRowIdBytes);
      if (i > 0) {
        Bytes before = view(entries[i - 1]);
        if (equal(before, entry)) {
          RowId row{static_cast<uint32_t>((entry[key.size()] << 16) | (entry[key.size() + 1] << 8) |
                                          entry[key.size() + 2]),
                    entry[key.size() + 3]};
          ThrowCorrupt("the index would get the entry of " + RowText(row) + " twice");
        }
        if (equal(before.first(before.size() - kRowIdBytes), key)) {
          if (unique_ && !entries[i].exempt) {
            throw Error(Error::Kind::Duplicate, "another row already has this key");
          }
          continue;
        }
      }
      ++distinct;
    }
    Image root = Read(rootPage_);
    if (!root.leaf || root.size() != 0) ThrowCorrupt("a bulk build needs an index without entries");
    if (entries.empty()) return 0;

    // One level: its pages (numbered once the level above is known to be needed) and the
    // greatest leaf entry under each, which the level above names them by.
    std::vector<Image> level;
    std::vector<std::vector<uint8_t>> maxima;
    // Entries go on a page while they fit, sharing the prefix of the first and the last.
    auto fits = [](Bytes first, Bytes next, size_t sum, size_t count) {
      size_t stored =
          count == 0 ? next.size() : sum + next.size() - count * CommonPrefix(first, next);
      return stored <= kUsableBytes;
    };
    for (size_t i = 0; i < entries.size();) {
      Image leaf;
      Bytes first = view(entries[i]);
      size_t sum = 0;
      for (; i < entries.size(); ++i) {
        Bytes entry = view(entries[i]);
        if (!fits(first, entry, sum, leaf.size())) break;
        leaf.data.insert(leaf.data.end(), entry.begin(), entry.end());
        leaf.ends.push_back(leaf.data.size());
        sum += entry.size();
      }
      maxima.push_back(leaf.Full(leaf.size() - 1));
      level.push_back(std::move(leaf));
    }

    while (level.size() > 1) {
      for (Image& page : level)
        page.number = AllocatePage();
      for (size_t k = 0; k < level.size(); ++k) {
        level[k].prev = k > 0 ? level[k - 1].number : 0;
        level[k].next = k + 1 < level.size() ? level[k + 1].number : 0;
        Write(level[k]);
      }
      // The nodes above: an entry for each child while they fit, the next child as the tail.
      std::vector<Image> parents;
      std::vector<std::vector<uint8_t>> parentMaxima;
      for (size_t c = 0; c < level.size();) {
        Image node;
        node.leaf = false;
        std::vector<uint8_t> first = NodeEntry(maxima[c], level[c].number);
        size_t sum = 0;
        size_t last = c;
        for (; c < level.size(); ++c) {
          std::vector<uint8_t> entry = NodeEntry(maxima[c], level[c].number);
          if (!fits(first, entry, sum, node.size())) break;
          node.data.insert(node.data.end(), entry.begin(), entry.end());
          node.ends.push_back(node.data.size());
          sum += entry.size();
          last = c;
        }
        if (c < level.size()) {
          node.tail = level[c].number;
          last = c++;
        } else if (node.size() >= 2) {
          // The last child of all is the tail, not an entry.
          node.Erase(node.size() - 1);
          node.tail = level[last].number;
        }
        parentMaxima.push_back(maxima[last]);
        parents.push_back(std::move(node));
      }
      level = std::move(parents);
      maxima = std::move(parentMaxima);
    }
    level[0].number = rootPage_;
    Write(level[0]);
    return distinct;
  } catch (const Error& e) {
    RethrowWithContext(e, Where());
  }
}

void IndexWriter::Clear() {
  remembered_.clear();
  try {
    // Every page the tree reaches, read before anything changes.
    std::vector<uint32_t> treePages;
    std::unordered_set<uint32_t> seen{rootPage_};
    std::vector<uint32_t> pending{rootPage_};
    while (!pending.empty()) {
      uint32_t number = pending.back();
      pending.pop_back();
      Image image = Read(number);
      if (number != rootPage_) treePages.push_back(number);
      if (image.leaf) continue;
      for (size_t c = 0; c < image.Children(); ++c) {
        uint32_t child = image.ChildAt(c);
        if (!seen.insert(child).second)
          ThrowCorrupt("index tree loops at page " + std::to_string(child));
        pending.push_back(child);
      }
    }
    // Index pages the map still lists although the tree lost them (a writer that freed them
    // without telling the map, or one that never freed them at all) go too.
    const std::set<uint32_t>& freePages = allocator_.FreePages();
    std::vector<uint32_t> strays;
    UsageMap listed = UsageMap::Read(file_, pagesMap_);
    for (uint32_t page : listed.pages()) {
      if (seen.contains(page) || page >= file_.pageCount() || freePages.contains(page)) continue;
      PagePtr content = file_.Fetch(page);
      uint8_t type = content->bytes[0];
      if ((type == kPageTypeIndexLeaf || type == kPageTypeIndexNode) &&
          Le32(content->bytes.data() + kOwnerOffset) == tdefPage_) {
        strays.push_back(page);
      }
    }
    for (uint32_t page : treePages)
      allocator_.Free(page);
    for (uint32_t page : strays)
      allocator_.Free(page);
    // Page by page rather than UsageMapWriter::Clear, so a reference map keeps its bitmap pages
    // instead of freeing them and taking one back for the root at once.
    for (uint32_t page : listed.pages()) {
      if (page != rootPage_) maps_.Remove(pagesMap_, page);
    }
    if (!listed.Contains(rootPage_)) maps_.Add(pagesMap_, rootPage_);
    Image empty;
    empty.number = rootPage_;
    Write(empty);
  } catch (const Error& e) {
    RethrowWithContext(e, Where());
  }
}

}  // namespace jet
