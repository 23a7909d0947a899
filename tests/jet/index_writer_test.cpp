// Index B-tree writing: entries inserted and removed through IndexWriter in copies of the fixtures
// are, after commit and reopening, exactly a sorted model of them, read back by IndexReader; and
// every page of the tree passes checks of its own (written here, independent of the writer):
// header fields, entry mask, free space, prefix, node entries equal to their child's greatest
// entry, the tail rule, leaf and level links, pages listed in the index's usage map and in use in
// the global map, freed pages free again. Row ids are made up: the table's rows are not involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/index_key.h"
#include "data/jet/index_reader.h"
#include "data/jet/index_writer.h"
#include "data/jet/page_file.h"
#include "data/jet/usage_map.h"
#include "jet_test_support.h"

namespace {

using Entry = std::vector<uint8_t>;  // key + 3-byte page + slot, as leaves hold them
using Model = std::set<Entry>;

Entry MakeEntry(const Entry& key, jet::RowId row) {
  Entry e = key;
  e.push_back(static_cast<uint8_t>(row.page >> 16));
  e.push_back(static_cast<uint8_t>(row.page >> 8));
  e.push_back(static_cast<uint8_t>(row.page));
  e.push_back(row.slot);
  return e;
}
Entry KeyOf(const Entry& e) {
  return Entry(e.begin(), e.end() - 4);
}
jet::RowId RowOf(const Entry& e) {
  return jet::RowId{jet::Be24(e.data() + e.size() - 4), e.back()};
}
jet::Bytes View(const Entry& e) {
  return jet::Bytes(e.data(), e.size());
}

// --- the independent checker -------------------------------------------------------------------

struct CheckedPage {
  uint32_t number = 0;
  bool leaf = true;
  uint32_t prev = 0, next = 0, tail = 0;
  size_t prefix = 0;
  std::vector<Entry> entries;
};

struct TreeReport {
  std::vector<Entry> entries;  // leaf entries in tree order
  std::set<uint32_t> pages;
  size_t depth = 0;  // 1: the root is a leaf
  size_t leaves = 0;
  size_t leafBytes = 0;  // bytes the leaves' entries take, as stored
  size_t prefixedPages = 0;
};

class TreeChecker {
 public:
  // `original`: the fixture's bytes; pages that differ from them were written by the writer and
  // must also carry the node mark Access writes at byte 26 (Jackcess-made fixtures leave it 0).
  TreeChecker(const jet::PageFile& file, const jet::TableDef& def, const jet::RealIndexDef& index,
              const std::vector<uint8_t>& original)
      : file_(file), def_(def), index_(index), original_(original) {}

  TreeReport Check() {
    report_ = TreeReport{};
    levels_.clear();
    Walk(index_.rootPage, 0);
    report_.depth = levels_.size();
    for (size_t i = 1; i < report_.entries.size(); ++i) {
      EXPECT_TRUE(report_.entries[i - 1] < report_.entries[i])
          << "leaf entries not strictly increasing at " << i;
    }
    for (size_t level = 0; level < levels_.size(); ++level) {
      const std::vector<CheckedPage>& row = levels_[level];
      bool leaves = level + 1 == levels_.size();
      EXPECT_EQ(row.front().prev, 0u) << "first page of level " << level;
      EXPECT_EQ(row.back().next, 0u) << "last page of level " << level;
      for (size_t i = 0; i + 1 < row.size(); ++i) {
        const CheckedPage& a = row[i];
        const CheckedPage& b = row[i + 1];
        if (leaves) {
          EXPECT_EQ(a.next, b.number) << "leaf " << a.number << " next";
          EXPECT_EQ(b.prev, a.number) << "leaf " << b.number << " prev";
        } else {
          // Node pages may be linked across the whole level or only under one parent.
          EXPECT_TRUE(a.next == b.number || a.next == 0) << "node " << a.number << " next";
          EXPECT_TRUE(b.prev == a.number || b.prev == 0) << "node " << b.number << " prev";
          EXPECT_EQ(a.next == b.number, b.prev == a.number) << "node " << a.number;
        }
      }
    }
    // Every tree page is the index's and in use; the index's map lists nothing else.
    std::vector<uint32_t> listed = jet::UsageMap::Read(file_, index_.pages).pages();
    std::set<uint32_t> mapPages(listed.begin(), listed.end());
    std::set<uint32_t> freePages = FreePages();
    for (uint32_t page : report_.pages) {
      EXPECT_TRUE(mapPages.contains(page)) << "page " << page << " missing from the index map";
      EXPECT_FALSE(freePages.contains(page)) << "page " << page << " free in the global map";
    }
    for (uint32_t page : mapPages) {
      EXPECT_TRUE(report_.pages.contains(page)) << "index map lists page " << page;
    }
    return report_;
  }

  std::set<uint32_t> FreePages() const {
    std::vector<uint32_t> free = jet::UsageMap::Read(file_, jet::kGlobalUsageMap).pages();
    return std::set<uint32_t>(free.begin(), free.end());
  }

 private:
  CheckedPage Read(uint32_t number) {
    jet::PagePtr page = file_.Fetch(number);
    const uint8_t* p = page->bytes.data();
    CheckedPage out;
    out.number = number;
    EXPECT_TRUE(p[0] == 0x03 || p[0] == 0x04) << "page " << number << " type " << int(p[0]);
    out.leaf = p[0] == 0x04;
    EXPECT_EQ(p[1], 0x01) << "page " << number;
    EXPECT_EQ(jet::Le32(p + 4), def_.tdefPage) << "page " << number << " owner";
    EXPECT_EQ(jet::Le32(p + 8), 0u) << "page " << number;
    out.prev = jet::Le32(p + 12);
    out.next = jet::Le32(p + 16);
    out.tail = jet::Le32(p + 20);
    if (out.leaf) {
      EXPECT_EQ(out.tail, 0u) << "leaf " << number << " has a tail";
    }
    out.prefix = jet::Le16(p + 24);
    bool written = static_cast<size_t>(number + 1) * jet::kPageSize > original_.size() ||
                   !std::equal(page->bytes.begin(), page->bytes.end(),
                               original_.begin() + static_cast<ptrdiff_t>(number) * jet::kPageSize);
    if (written) {
      EXPECT_EQ(p[26], out.leaf ? 0 : 1) << "page " << number << " byte 26";
    }
    size_t start = 0;
    for (size_t bit = 0; bit < 453 * 8; ++bit) {
      if (!(p[27 + bit / 8] & (1u << (bit % 8)))) continue;
      EXPECT_GT(bit, start) << "page " << number << " mask";
      EXPECT_LE(bit, 3616u) << "page " << number << " mask";
      if (bit <= start || bit > 3616) break;
      Entry e;
      if (!out.entries.empty()) e.assign(p + 480, p + 480 + out.prefix);
      e.insert(e.end(), p + 480 + start, p + 480 + bit);
      out.entries.push_back(std::move(e));
      start = bit;
    }
    EXPECT_EQ(jet::Le16(p + 2), 3616 - start) << "page " << number << " free space";
    if (!out.entries.empty()) {
      EXPECT_LE(out.prefix, out.entries.front().size()) << "page " << number;
      if (out.prefix > 0) ++report_.prefixedPages;
    }
    for (const Entry& e : out.entries)
      EXPECT_GT(e.size(), 4u) << "page " << number << " short entry";
    if (out.leaf) report_.leafBytes += start;
    return out;
  }

  // Returns the subtree's greatest entry.
  Entry Walk(uint32_t number, size_t level) {
    EXPECT_TRUE(report_.pages.insert(number).second) << "page " << number << " reached twice";
    CheckedPage page = Read(number);
    if (levels_.size() <= level) levels_.resize(level + 1);
    levels_[level].push_back(page);
    if (page.leaf) {
      ++report_.leaves;
      if (!leafLevel_) leafLevel_ = level;
      EXPECT_EQ(*leafLevel_, level) << "leaf " << number << " at another depth";
      EXPECT_TRUE(!page.entries.empty() || number == index_.rootPage) << "empty leaf " << number;
      report_.entries.insert(report_.entries.end(), page.entries.begin(), page.entries.end());
      return page.entries.empty() ? Entry{} : page.entries.back();
    }
    // A node with children C1..Ck holds entries for C1..Ck-1 and Ck as its tail; one child: one
    // entry and no tail.
    if (page.tail == 0) {
      EXPECT_EQ(page.entries.size(), 1u) << "node " << number << " without a tail";
    } else {
      EXPECT_GE(page.entries.size(), 1u) << "node " << number << " with only a tail";
    }
    Entry max;
    for (const Entry& e : page.entries) {
      Entry bound(e.begin(), e.end() - 4);
      uint32_t child = jet::Be32(e.data() + e.size() - 4);
      Entry childMax = Walk(child, level + 1);
      EXPECT_EQ(childMax, bound) << "node " << number << " entry for child " << child;
      max = bound;
    }
    if (page.tail != 0) max = Walk(page.tail, level + 1);
    return max;
  }

  const jet::PageFile& file_;
  const jet::TableDef& def_;
  const jet::RealIndexDef& index_;
  const std::vector<uint8_t>& original_;
  TreeReport report_;
  std::vector<std::vector<CheckedPage>> levels_;
  std::optional<size_t> leafLevel_;
};

// --- a writable copy of a fixture ----------------------------------------------------------------

class WritableCopy {
 public:
  WritableCopy(const std::string& fixture, const std::string& table)
      : original_(jet_test::ReadFileBytes(jet_test::FixturePath(fixture))), temp_(original_) {
    def_ = jet::Database::Open(temp_.path(), "")->Table(table);
    Reopen();
  }

  // Closes and opens the file again, so what follows reads what the commit wrote.
  void Reopen() {
    maps_.reset();
    allocator_.reset();
    file_.reset();
    file_ = jet::PageFile::Open(temp_.path(), jet::OpenMode::kJournal);
    allocator_ = std::make_unique<jet::PageAllocator>(*file_);
    maps_ = std::make_unique<jet::UsageMapWriter>(*file_, *allocator_);
  }
  void Begin() { file_->Begin(); }
  void CommitAndReopen() {
    file_->Commit();
    Reopen();
  }

  const jet::TableDef& def() const { return def_; }
  const jet::RealIndexDef& Index(const std::string& logicalName) const {
    for (const jet::LogicalIndexDef& logical : def_.indexes) {
      if (logical.name == logicalName) return def_.RealIndexOf(logical);
    }
    throw std::runtime_error("no index " + logicalName);
  }
  jet::IndexWriter Writer(const jet::RealIndexDef& index) {
    return jet::IndexWriter(*file_, *allocator_, *maps_, def_, index);
  }
  jet::PageFile& file() { return *file_; }
  jet::PageAllocator& allocator() { return *allocator_; }

  Model Entries(const jet::RealIndexDef& index) const {
    Model model;
    for (const jet::IndexEntry& e : jet::IndexReader(*file_, def_, index).AllEntries())
      model.insert(MakeEntry(e.key, e.row));
    return model;
  }
  // The tree checks, the reader and the checker both see exactly `model`, and lookups through
  // the node pages find every row of a sample of keys.
  TreeReport Check(const jet::RealIndexDef& index, const Model& model) const {
    TreeReport report = TreeChecker(*file_, def_, index, original_).Check();
    EXPECT_EQ(Entries(index), model);
    EXPECT_TRUE(
        std::equal(report.entries.begin(), report.entries.end(), model.begin(), model.end()));
    jet::IndexReader reader(*file_, def_, index);
    size_t step = std::max<size_t>(1, model.size() / 100);
    size_t n = 0;
    for (auto it = model.begin(); it != model.end(); ++it, ++n) {
      if (n % step != 0) continue;
      Entry key = KeyOf(*it);
      std::vector<jet::RowId> expected;
      for (auto match = model.lower_bound(key);
           match != model.end() && match->size() >= key.size() &&
           std::equal(key.begin(), key.end(), match->begin());
           ++match)
        expected.push_back(RowOf(*match));
      EXPECT_EQ(reader.FindPrefix(View(key)), expected) << "lookup of entry " << n;
    }
    return report;
  }
  std::set<uint32_t> FreePages(const jet::RealIndexDef& index) const {
    return TreeChecker(*file_, def_, index, original_).FreePages();
  }

 private:
  std::vector<uint8_t> original_;
  jet_test::TempFile temp_;
  jet::TableDef def_;
  std::unique_ptr<jet::PageFile> file_;
  std::unique_ptr<jet::PageAllocator> allocator_;
  std::unique_ptr<jet::UsageMapWriter> maps_;
};

// Made-up keys: a flag byte, one of a few shared text-like prefixes (so pages can share a
// prefix), then bytes of a hash; lengths vary.
Entry MadeUpKey(uint64_t n, size_t length) {
  std::mt19937_64 hash(n * 0x9E3779B97F4A7C15ull + 1);
  Entry key{0x7F};
  static const char* const kPrefixes[] = {"4A4C4D4F5153", "6062646668696B6D", "3638", ""};
  std::string prefix = kPrefixes[n % 4];
  for (size_t i = 0; i + 1 < prefix.size(); i += 2)
    key.push_back(static_cast<uint8_t>(std::stoi(prefix.substr(i, 2), nullptr, 16)));
  while (key.size() < length) {
    key.push_back(static_cast<uint8_t>(0x07 + hash() % 0x70));
  }
  key.push_back(0x01);
  key.push_back(0x00);
  return key;
}

jet::RowId MadeUpRow(size_t n) {
  return jet::RowId{static_cast<uint32_t>(5000 + n / 200), static_cast<uint8_t>(n % 200)};
}

// --- scenarios -----------------------------------------------------------------------------------

enum class Order { Ascending, Descending, Random };

struct FillCase {
  const char* name;
  Order order;
  Order removal;
  size_t count;
  size_t rowsPerKey;                  // > 1: equal keys on several rows
  size_t minKeyLength, maxKeyLength;  // before the two closing bytes
  size_t minDepth;
};

void PrintTo(const FillCase& c, std::ostream* os) {
  *os << c.name;
}

class FillAndEmpty : public ::testing::TestWithParam<FillCase> {};

void Arrange(std::vector<Entry>& entries, Order order, std::mt19937& random) {
  std::sort(entries.begin(), entries.end());
  if (order == Order::Descending) std::reverse(entries.begin(), entries.end());
  if (order == Order::Random) std::shuffle(entries.begin(), entries.end(), random);
}

// An emptied index filled until it has three levels or more, then emptied entry by entry (checked
// half-way) back to an empty root leaf, every page it used free again.
TEST_P(FillAndEmpty, GrowsToThreeLevelsAndShrinksToAnEmptyRoot) {
  const FillCase& c = GetParam();
  WritableCopy copy("types.mdb", "AllTypes");
  const jet::RealIndexDef& index = copy.Index("TextCIdx");
  std::set<uint32_t> freeAtStart = copy.FreePages(index);

  std::vector<Entry> entries;
  for (size_t n = 0; n < c.count; ++n) {
    size_t length = c.minKeyLength + (n / c.rowsPerKey) % (c.maxKeyLength - c.minKeyLength + 1);
    entries.push_back(MakeEntry(MadeUpKey(n / c.rowsPerKey, length), MadeUpRow(n)));
  }
  std::mt19937 random(42);
  Arrange(entries, c.order, random);

  copy.Begin();
  copy.Writer(index).Clear();
  Model model;
  std::map<Entry, size_t> keyCounts;
  {
    jet::IndexWriter writer = copy.Writer(index);
    for (const Entry& e : entries) {
      bool newKey = writer.Insert(View(KeyOf(e)), RowOf(e), false);
      ASSERT_EQ(newKey, keyCounts[KeyOf(e)]++ == 0);
      model.insert(e);
    }
  }
  copy.CommitAndReopen();
  TreeReport full = copy.Check(index, model);
  EXPECT_GE(full.depth, c.minDepth);
  EXPECT_GT(full.prefixedPages, 0u);
  double fill = double(full.leafBytes) / double(full.leaves * 3616);
  // Filling in key order (either way) leaves full pages behind; random order at least half-full.
  EXPECT_GT(fill, c.order == Order::Random ? 0.5 : 0.9) << full.leaves << " leaves";
  std::set<uint32_t> used = full.pages;

  Arrange(entries, c.removal, random);
  TreeReport empty;
  for (size_t half : {entries.size() / 2, entries.size()}) {
    copy.Begin();
    jet::IndexWriter writer = copy.Writer(index);
    for (size_t i = half == entries.size() ? entries.size() / 2 : 0; i < half; ++i) {
      const Entry& e = entries[i];
      bool lastOfKey = writer.Remove(View(KeyOf(e)), RowOf(e));
      ASSERT_EQ(lastOfKey, --keyCounts[KeyOf(e)] == 0);
      model.erase(e);
    }
    copy.CommitAndReopen();
    empty = copy.Check(index, model);
  }
  EXPECT_EQ(empty.depth, 1u);
  EXPECT_EQ(empty.pages, std::set<uint32_t>{index.rootPage});
  std::set<uint32_t> freeAtEnd = copy.FreePages(index);
  for (uint32_t page : used) {
    if (page != index.rootPage) {
      EXPECT_TRUE(freeAtEnd.contains(page)) << "page " << page;
    }
  }
  for (uint32_t page : freeAtStart)
    EXPECT_TRUE(freeAtEnd.contains(page)) << "page " << page;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FillAndEmpty,
    ::testing::Values(
        // Removing in key order empties whole pages one after another.
        FillCase{"Ascending", Order::Ascending, Order::Ascending, 8000, 1, 30, 50, 3},
        FillCase{"Descending", Order::Descending, Order::Descending, 8000, 1, 30, 50, 3},
        FillCase{"Random", Order::Random, Order::Random, 6000, 1, 30, 50, 3},
        FillCase{"RandomWithEqualKeys", Order::Random, Order::Random, 6000, 3, 30, 50, 3},
        // Three entries to a page: every split and merge path at several levels.
        FillCase{"LongestKeys", Order::Random, Order::Random, 300, 1,
                 jet::IndexWriter::kMaxKeyBytes - 2, jet::IndexWriter::kMaxKeyBytes - 2, 4}),
    [](const ::testing::TestParamInfo<FillCase>& param) { return std::string(param.param.name); });

// The key Jet stores for a Long value in `index`'s first column.
Entry LongKey(const jet::TableDef& def, const jet::RealIndexDef& index, int32_t value) {
  Entry key;
  std::vector<jet::Value> values{jet::Value(value)};
  EXPECT_TRUE(jet::BuildIndexKey(def, index, values, key));
  return key;
}

// A new key for the index's first column.
using KeyMaker = Entry (*)(const jet::TableDef&, const jet::RealIndexDef&, std::mt19937&);

Entry RandomLongKey(const jet::TableDef& def, const jet::RealIndexDef& index,
                    std::mt19937& random) {
  return LongKey(def, index, std::uniform_int_distribution<int32_t>(-300000, 300000)(random));
}

// Account-like names with what General text keys treat specially: case, accents, ß, hyphens,
// apostrophes, spaces, digits.
Entry RandomNameKey(const jet::TableDef& def, const jet::RealIndexDef& index,
                    std::mt19937& random) {
  static const char* const kParts[] = {"Sales",   "sales",      "Côte",  "Straße",
                                       "O'Brien", "Sub-Ledger", "Bank",  "bank ",
                                       "Éclair",  "2019",       "Kasse", "A"};
  std::string name;
  for (size_t n = 1 + random() % 3; n > 0; --n) {
    if (!name.empty()) name += ' ';
    name += kParts[random() % std::size(kParts)];
  }
  name += ' ' + std::to_string(random() % 50);
  Entry key;
  std::vector<jet::Value> values{jet::Value(name)};
  EXPECT_TRUE(jet::BuildIndexKey(def, index, values, key)) << name;
  return key;
}

struct ExistingCase {
  const char* name;
  const char* fixture;
  const char* table;
  const char* index;
  KeyMaker newKey;
  size_t inserts;
  size_t removes;  // of the entries the file came with, in random order
  size_t minDepthBefore;
  bool prefixedBefore;  // some pages share a prefix: edits meet compressed pages
};

void PrintTo(const ExistingCase& c, std::ostream* os) {
  *os << c.name;
}

class ExistingTree : public ::testing::TestWithParam<ExistingCase> {};

// Trees Access and another writer built: the checker accepts them as they are; new keys go in
// below, between and above the present ones (equal keys on new rows too where the index allows
// them), present entries go, and the result is the model again.
TEST_P(ExistingTree, InsertsAndRemovesAmongPresentEntries) {
  const ExistingCase& c = GetParam();
  WritableCopy copy(c.fixture, c.table);
  const jet::RealIndexDef& index = copy.Index(c.index);
  Model model = copy.Entries(index);
  TreeReport before = copy.Check(index, model);
  EXPECT_GE(before.depth, c.minDepthBefore);
  EXPECT_EQ(before.prefixedPages > 0, c.prefixedBefore);

  std::mt19937 random(7);
  const std::vector<Entry> present(model.begin(), model.end());
  std::vector<Entry> old = present;
  std::shuffle(old.begin(), old.end(), random);
  old.resize(std::min(c.removes, old.size()));

  copy.Begin();
  jet::IndexWriter writer = copy.Writer(index);
  size_t inserted = 0;
  size_t removed = 0;
  for (size_t n = 0; inserted < c.inserts; ++n) {
    Entry key = n % 10 == 0 ? KeyOf(present[random() % present.size()])
                            : c.newKey(copy.def(), index, random);
    jet::RowId row = MadeUpRow(n);
    if (index.unique() && writer.WouldDuplicate(View(key), row)) continue;
    writer.Insert(View(key), row, false);
    model.insert(MakeEntry(key, row));
    ++inserted;
    // Interleaved with the removals, so both meet pages the other has just changed.
    if (removed < old.size()) {
      writer.Remove(View(KeyOf(old[removed])), RowOf(old[removed]));
      model.erase(old[removed++]);
    }
  }
  for (; removed < old.size(); ++removed) {
    writer.Remove(View(KeyOf(old[removed])), RowOf(old[removed]));
    model.erase(old[removed]);
  }
  copy.CommitAndReopen();
  copy.Check(index, model);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ExistingTree,
    ::testing::Values(
        // Access-made: a descending key, one node page over prefix-compressed leaves.
        ExistingCase{"AccessDescending", "compIndexTestV2000.mdb", "Table1", "CD_AGENTE",
                     RandomLongKey, 3000, 512, 2, true},
        // Three levels of a 200,000-entry primary key.
        ExistingCase{"DeepPrimaryKey", "big.mdb", "Ledger200k", "PrimaryKey", RandomLongKey, 20000,
                     60000, 3, true},
        // Text keys of varying length in the chart of accounts.
        ExistingCase{"AccountNames", "company.mdb", "ACC_MASTER_2019_2020", "AM_AccName",
                     RandomNameKey, 4000, 306, 1, false}),
    [](const ::testing::TestParamInfo<ExistingCase>& param) {
      return std::string(param.param.name);
    });

// A unique index refuses another row's key without touching a page; the row's own entry never
// counts against it; an exempt entry (a Null key) may repeat the key, and the return values say
// when a key appears and disappears.
TEST(IndexWriterUnique, RefusesDuplicatesBeforeChangingAnything) {
  WritableCopy copy("types.mdb", "AllTypes");
  const jet::RealIndexDef& index = copy.Index("PrimaryKey");
  ASSERT_TRUE(index.unique());
  Model model = copy.Entries(index);
  const Entry present = *std::next(model.begin(), 5);
  const Entry key = KeyOf(present);
  const jet::RowId other{9000, 1};

  copy.Begin();
  jet::IndexWriter writer = copy.Writer(index);
  EXPECT_TRUE(writer.WouldDuplicate(View(key), other));
  EXPECT_FALSE(writer.WouldDuplicate(View(key), RowOf(present)));
  EXPECT_FALSE(writer.WouldDuplicate(View(LongKey(copy.def(), index, 777777)), other));
  try {
    writer.Insert(View(key), other, false);
    ADD_FAILURE() << "a duplicate key was accepted";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::Duplicate) << e.what();
    EXPECT_NE(std::string(e.what()).find("AllTypes"), std::string::npos) << e.what();
  }
  try {
    writer.Insert(View(key), RowOf(present), false);
    ADD_FAILURE() << "the same entry was added twice";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::Corrupt) << e.what();
  }
  EXPECT_THROW(writer.Insert(View(Entry(jet::IndexWriter::kMaxKeyBytes + 1, 0x7F)), other, false),
               jet::Error);
  EXPECT_EQ(copy.file().dirtyCount(), 0u);

  EXPECT_FALSE(writer.Insert(View(key), other, true));  // exempt: the key was there already
  model.insert(MakeEntry(key, other));
  EXPECT_FALSE(writer.Remove(View(key), RowOf(present)));  // `other` still has the key
  model.erase(present);
  EXPECT_TRUE(writer.Remove(View(key), other));
  model.erase(MakeEntry(key, other));
  EXPECT_TRUE(writer.Insert(View(key), other, false));  // free again
  model.insert(MakeEntry(key, other));
  copy.CommitAndReopen();
  copy.Check(index, model);
}

// An entry whose key was computed differently is still found and removed by its row id, also
// when the wrong key leads to another leaf; a row with no entry at all is Corrupt, and nothing
// changes.
TEST(IndexWriterRemove, FindsTheEntryByRowWhenTheKeyDiffers) {
  WritableCopy copy("big.mdb", "Ledger200k");
  const jet::RealIndexDef& index = copy.Index("PrimaryKey");
  Model model = copy.Entries(index);
  const Entry middle = *std::next(model.begin(), static_cast<ptrdiff_t>(model.size() / 2));
  const Entry first = *model.begin();

  copy.Begin();
  jet::IndexWriter writer = copy.Writer(index);
  try {
    writer.Remove(View(KeyOf(middle)), jet::RowId{0xFFFFFF, 0xFF});
    ADD_FAILURE() << "a missing entry was removed";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::Corrupt) << e.what();
  }
  EXPECT_EQ(copy.file().dirtyCount(), 0u);
  EXPECT_TRUE(writer.Remove(View(KeyOf(first)), RowOf(middle)));
  model.erase(middle);
  EXPECT_TRUE(writer.Remove(View(LongKey(copy.def(), index, -5)), RowOf(first)));
  model.erase(first);
  copy.CommitAndReopen();
  copy.Check(index, model);
}

// Clearing a three-level tree gives back every page but the root, which stays where the table
// definition points, as an empty leaf.
TEST(IndexWriterClear, FreesEveryPageButTheRoot) {
  WritableCopy copy("big.mdb", "Ledger200k");
  const jet::RealIndexDef& index = copy.Index("PrimaryKey");
  std::set<uint32_t> used = copy.Check(index, copy.Entries(index)).pages;
  ASSERT_GT(used.size(), 100u);
  copy.Begin();
  copy.Writer(index).Clear();
  copy.CommitAndReopen();
  TreeReport empty = copy.Check(index, Model{});
  EXPECT_EQ(empty.pages, std::set<uint32_t>{index.rootPage});
  std::set<uint32_t> free = copy.FreePages(index);
  for (uint32_t page : used) {
    EXPECT_EQ(free.contains(page), page != index.rootPage) << "page " << page;
  }
}

// The writer keeps nothing between calls: after a savepoint rollback undid splits it made, it
// goes on from the pages as they are.
TEST(IndexWriterSavepoint, WorksOnAfterARollbackToASavepoint) {
  WritableCopy copy("types.mdb", "AllTypes");
  const jet::RealIndexDef& index = copy.Index("TextCIdx");
  Model model = copy.Entries(index);
  copy.Begin();
  jet::IndexWriter writer = copy.Writer(index);
  for (size_t n = 0; n < 500; ++n) {
    Entry key = MadeUpKey(n, 40);
    writer.Insert(View(key), MadeUpRow(n), false);
    model.insert(MakeEntry(key, MadeUpRow(n)));
  }
  copy.file().Savepoint(0);
  for (size_t n = 500; n < 3000; ++n)
    writer.Insert(View(MadeUpKey(n, 40)), MadeUpRow(n), false);
  copy.file().RollbackToSavepoint(0);
  copy.allocator().Forget();
  for (size_t n = 3000; n < 5000; ++n) {
    Entry key = MadeUpKey(n, 40);
    writer.Insert(View(key), MadeUpRow(n), false);
    model.insert(MakeEntry(key, MadeUpRow(n)));
  }
  copy.CommitAndReopen();
  copy.Check(index, model);
}

// A bulk build of an emptied index from entries in random order: the tree the checker accepts,
// three levels deep, leaves filled but for the last, equal keys on several rows in row order; a
// second build into a tree that has entries is refused.
TEST(IndexWriterBuild, FillsAnEmptyIndexBottomUp) {
  WritableCopy copy("types.mdb", "AllTypes");
  const jet::RealIndexDef& index = copy.Index("TextCIdx");
  ASSERT_FALSE(index.unique());
  std::vector<Entry> entries;
  for (size_t n = 0; n < 60000; ++n)
    entries.push_back(MakeEntry(MadeUpKey(n / 3, 8 + n / 3 % 50), MadeUpRow(n)));
  std::mt19937 random(11);
  std::shuffle(entries.begin(), entries.end(), random);
  copy.Begin();
  jet::IndexWriter writer = copy.Writer(index);
  writer.Clear();
  jet::IndexEntryBatch batch;
  for (const Entry& e : entries)
    batch.Add(View(KeyOf(e)), RowOf(e), false);
  std::set<Entry> keys;
  for (const Entry& e : entries)
    keys.insert(KeyOf(e));
  EXPECT_EQ(writer.Build(std::move(batch)), keys.size());
  jet::IndexEntryBatch again;
  again.Add(View(MadeUpKey(1, 10)), MadeUpRow(1), false);
  EXPECT_THROW(writer.Build(std::move(again)), jet::Error);
  copy.CommitAndReopen();
  TreeReport report = copy.Check(index, Model(entries.begin(), entries.end()));
  EXPECT_GE(report.depth, 3u);
  // Filled from the left: every leaf but the last holds nearly all a page can.
  EXPECT_GT(report.leafBytes, (report.leaves - 1) * (3616 - 120));
}

// A unique index's build refuses a second row with a key before writing a page (Nulls may
// repeat), and so does one that gets an entry twice.
TEST(IndexWriterBuild, RefusesDuplicatesBeforeWriting) {
  WritableCopy copy("types.mdb", "AllTypes");
  const jet::RealIndexDef& index = copy.Index("PrimaryKey");
  ASSERT_TRUE(index.unique());
  copy.Begin();
  jet::IndexWriter writer = copy.Writer(index);
  writer.Clear();
  const size_t dirty = copy.file().dirtyCount();
  const Entry key = LongKey(copy.def(), index, 42);
  struct Case {
    const char* name;
    bool exempt;
    jet::RowId second;
    jet::Error::Kind kind;
  };
  for (const Case& c :
       {Case{"duplicate key", false, jet::RowId{7001, 3}, jet::Error::Kind::Duplicate},
        Case{"same entry twice", true, jet::RowId{7000, 1}, jet::Error::Kind::Corrupt}}) {
    SCOPED_TRACE(c.name);
    jet::IndexEntryBatch batch;
    for (int32_t id = 0; id < 1000; ++id)
      batch.Add(View(LongKey(copy.def(), index, id + 100)), MadeUpRow(static_cast<size_t>(id)),
                false);
    batch.Add(View(key), jet::RowId{7000, 1}, c.exempt);
    batch.Add(View(key), c.second, c.exempt);
    try {
      writer.Build(std::move(batch));
      ADD_FAILURE() << "built";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
    }
    EXPECT_EQ(copy.file().dirtyCount(), dirty);
  }
  jet::IndexEntryBatch nulls;
  nulls.Add(View(key), jet::RowId{7000, 1}, true);
  nulls.Add(View(key), jet::RowId{7000, 2}, true);
  EXPECT_EQ(writer.Build(std::move(nulls)), 1u);
  copy.CommitAndReopen();
  copy.Check(index,
             Model{MakeEntry(key, jet::RowId{7000, 1}), MakeEntry(key, jet::RowId{7000, 2})});
}

// 100,000 entries in random order into an emptied index: well under a second, so loading a
// table's rows is not held up by its indexes.
TEST(IndexWriterSpeed, HundredThousandInserts) {
  WritableCopy copy("big.mdb", "Ledger200k");
  const jet::RealIndexDef& index = copy.Index("PrimaryKey");
  std::vector<int32_t> ids(100000);
  for (size_t i = 0; i < ids.size(); ++i)
    ids[i] = static_cast<int32_t>(i * 3 + 1);
  std::mt19937 random(3);
  std::shuffle(ids.begin(), ids.end(), random);
  std::vector<Entry> keys;
  for (int32_t id : ids)
    keys.push_back(LongKey(copy.def(), index, id));

  copy.Begin();
  jet::IndexWriter writer = copy.Writer(index);
  writer.Clear();
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < keys.size(); ++i)
    writer.Insert(View(keys[i]), MadeUpRow(i), false);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("seconds", std::to_string(seconds));
  std::printf("100,000 inserts: %.3f s\n", seconds);
  Model model;
  for (size_t i = 0; i < keys.size(); ++i)
    model.insert(MakeEntry(keys[i], MadeUpRow(i)));
  copy.CommitAndReopen();
  copy.Check(index, model);
#ifdef NDEBUG
  // About 0.3 s on the build machine; the bound only catches work that grows out of proportion
  // (a shared machine under load must not fail it).
  EXPECT_LT(seconds, 10.0);
#endif
}

}  // namespace
