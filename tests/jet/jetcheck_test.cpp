// jetcheck against real files: every fixture (Access-made, Jet-made and written by another Jet
// library) checks sound, each single planted corruption is caught and names the right table,
// the program's output and exit status, and the test helper that compares a file with
// mdbtools' export.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "data/jet/database.h"
#include "data/jet/long_value.h"
#include "data/jet/usage_map.h"
#include "jet_test_support.h"
#include "tests/fixtures/jet_file_check.h"
#include "tools/jetcheck/jetcheck.h"

namespace {

using jetcheck::Kind;

constexpr size_t kPage = jet::kPageSize;
constexpr const char* kCompanyPassword = "Vrd!2019#Yc-Pass_01";

struct Fixture {
  const char* file;
  const char* password;
};

const Fixture kFixtures[] = {
    {"adox_jet4.mdb", ""},
    {"big.mdb", ""},
    {"compIndexTestV2000.mdb", ""},
    {"company.mdb", ""},
    {"company-pw.mdb", kCompanyPassword},
    {"delColTestV2000.mdb", ""},
    {"delTestV2000.mdb", ""},
    {"encoded.mdb", ""},
    {"encoded-decoded.mdb", ""},
    {"fixedNumericTestV2000.mdb", ""},
    {"overflowTestV2000.mdb", ""},
    {"testUnicodeCompV2003.mdb", ""},
    {"types.mdb", ""},
};

std::string Listing(const jetcheck::Report& report) {
  std::string text;
  for (const jetcheck::Finding& f : report.problems)
    text += "\n  " + jetcheck::FormatProblem(f);
  for (const jetcheck::Finding& f : report.notes)
    text += "\n  " + jetcheck::FormatNote(f);
  return text;
}

// Every fixture, Access-made ones first of all, has no problem. The one note: types.mdb's key of
// "Straße ..." as Jackcess writes it, with ß one accent slot where Access gives it two.
TEST(JetcheckFixtures, EveryFixtureChecksSoundWithoutNotes) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.file);
    std::string path = jet_test::FixturePath(fixture.file);
    jetcheck::Report report = jetcheck::CheckFile(path, fixture.password);
    EXPECT_TRUE(report.sound()) << report.Summary(path) << Listing(report);
    bool jackcessSharpS = std::string(fixture.file) == "types.mdb";
    EXPECT_EQ(report.noteCount, jackcessSharpS ? 1u : 0u) << Listing(report);
    if (jackcessSharpS && !report.notes.empty()) {
      EXPECT_EQ(report.notes[0].kind, Kind::IndexKey) << Listing(report);
    }
    EXPECT_GT(report.counts.tables, 3u);
    EXPECT_GT(report.counts.indexEntries, 0u);
  }
}

TEST(JetcheckFixtures, CountsWhatItChecked) {
  // company.mdb: 10 user tables and 5 system tables, 9,287 user rows, every index entry checked
  // against its row; only keys of non-ASCII text are left to count, order and row ids.
  jetcheck::Report report = jetcheck::CheckFile(jet_test::FixturePath("company.mdb"));
  ASSERT_TRUE(report.sound()) << Listing(report);
  EXPECT_EQ(report.counts.tables, 15u);
  EXPECT_GE(report.counts.rows, 9287u);
  EXPECT_GE(report.counts.indexEntries, 9287u);
  EXPECT_LT(report.counts.keysNotRecomputed * 100, report.counts.indexEntries);
  EXPECT_GT(report.counts.longValues, 0u);
  EXPECT_EQ(report.counts.pages, 309u);
}

TEST(JetcheckFixtures, RefusesWhatItCannotOpen) {
  jetcheck::Report wrong =
      jetcheck::CheckFile(jet_test::FixturePath("company-pw.mdb"), "Vrd!2019#Yc-Pass_02");
  EXPECT_FALSE(wrong.checked);
  EXPECT_FALSE(wrong.sound());
  ASSERT_EQ(wrong.problems.size(), 1u);
  EXPECT_EQ(wrong.problems[0].kind, Kind::File);
  EXPECT_EQ(wrong.problems[0].text.find("Vrd"), std::string::npos);

  jetcheck::Report missing = jetcheck::CheckFile("/nonexistent/file.mdb");
  EXPECT_FALSE(missing.checked);
  EXPECT_EQ(missing.problemCount, 1u);
}

// --- planted corruptions -----------------------------------------------------------------

// A fixture's bytes to damage, with the engine's view of the undamaged file to find things.
struct Copy {
  std::vector<uint8_t> bytes;
  std::unique_ptr<jet::Database> db;
  explicit Copy(const char* name)
      : bytes(jet_test::ReadFileBytes(jet_test::FixturePath(name))),
        db(jet::Database::Open(jet_test::FixturePath(name), "")) {}
  uint8_t* Page(uint32_t number) {
    if ((size_t{number} + 1) * kPage > bytes.size()) throw std::out_of_range("no such page");
    return bytes.data() + size_t{number} * kPage;
  }
  const jet::TableDef& Table(const char* name) { return db->Table(name); }
};

struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// A data-page row's bytes, from the slot table.
Span RowSpan(const uint8_t* page, unsigned slot) {
  size_t begin = jet::Le16(page + 14 + 2 * slot) & jet::kSlotOffsetMask;
  size_t end = slot == 0 ? kPage : jet::Le16(page + 14 + 2 * (slot - 1)) & jet::kSlotOffsetMask;
  return Span{begin, end};
}

void SetSlotFlags(uint8_t* page, unsigned slot, uint16_t flags) {
  uint16_t raw = jet::Le16(page + 14 + 2 * slot) & jet::kSlotOffsetMask;
  jet::PutLe16(page + 14 + 2 * slot, static_cast<uint16_t>(raw | flags));
}

// Sets or clears `page`'s bit in the usage map at `ref` (inline or reference form).
void SetMapBit(Copy& copy, jet::UsageMapRef ref, uint32_t page, bool set) {
  uint8_t* mapPage = copy.Page(ref.page);
  Span row = RowSpan(mapPage, ref.row);
  uint8_t* r = mapPage + row.begin;
  uint8_t* byte = nullptr;
  size_t bit = 0;
  if (r[0] == 0x00) {
    size_t k = page - jet::Le32(r + 1);
    ASSERT_LT(5 + k / 8, row.end - row.begin) << "page outside the inline map's window";
    byte = r + 5 + k / 8;
    bit = k % 8;
  } else {
    uint32_t bitmap = jet::Le32(r + 1 + 4 * (page / jet::UsageMap::kPagesPerBitmapPage));
    ASSERT_NE(bitmap, 0u);
    size_t k = page % jet::UsageMap::kPagesPerBitmapPage;
    byte = copy.Page(bitmap) + 4 + k / 8;
    bit = k % 8;
  }
  if (set) {
    *byte = static_cast<uint8_t>(*byte | (1u << bit));
  } else {
    *byte = static_cast<uint8_t>(*byte & ~(1u << bit));
  }
}

// Stored entries of an index page (without the shared prefix, as on the page).
std::vector<Span> IndexEntries(const uint8_t* page) {
  std::vector<Span> entries;
  size_t start = 0;
  for (size_t k = 0; k < 453 * 8; ++k) {
    if ((page[27 + k / 8] >> (k % 8)) & 1) {
      entries.push_back(Span{480 + start, 480 + k});
      start = k;
    }
  }
  return entries;
}

uint32_t FirstLeaf(Copy& copy, uint32_t root) {
  uint32_t page = root;
  while (copy.Page(page)[0] == jet::kPageTypeIndexNode) {
    Span first = IndexEntries(copy.Page(page)).front();
    page = jet::Be32(copy.Page(page) + first.end - 4);
  }
  return page;
}

// The first table (in catalog order) with an index whose root is a node page.
std::pair<std::string, jet::RealIndexDef> TwoLevelIndex(Copy& copy) {
  for (const std::string& name : copy.db->UserTableNames()) {
    for (const jet::RealIndexDef& index : copy.Table(name.c_str()).realIndexes) {
      if (copy.Page(index.rootPage)[0] == jet::kPageTypeIndexNode) return {name, index};
    }
  }
  ADD_FAILURE() << "no two-level index";
  return {};
}

// File offset of a column's stored bytes in the first row (table order) matching `want`.
size_t ColumnOffset(Copy& copy, const char* table, const char* column,
                    const std::function<bool(jet::Bytes)>& want) {
  const jet::TableDef& def = copy.Table(table);
  const jet::ColumnDef& c = *def.FindColumn(column);
  for (jet::RowCursor cursor = copy.db->Scan(def); cursor.Next();) {
    if (cursor.row().IsNull(c)) continue;
    jet::Bytes raw = cursor.row().Raw(c);
    if (!want(raw)) continue;
    jet::Bytes row = cursor.row().bytes();
    auto at = std::search(copy.bytes.begin(), copy.bytes.end(), row.begin(), row.end());
    if (at == copy.bytes.end()) continue;
    return static_cast<size_t>(at - copy.bytes.begin()) +
           static_cast<size_t>(raw.data() - row.data());
  }
  ADD_FAILURE() << "no such value in " << table << "." << column;
  return 0;
}

std::function<bool(jet::Bytes)> LongValueOfKind(uint32_t kind) {
  return [kind](jet::Bytes raw) {
    return raw.size() >= 12 && (jet::Le32(raw.data()) & ~jet::kLongValueLengthMask) == kind;
  };
}

// The first slot of `table`'s data pages whose flags are exactly `flags`: (page, slot).
std::pair<uint32_t, unsigned> SlotWithFlags(Copy& copy, const char* table, uint16_t flags) {
  for (uint32_t number : copy.db->DataPages(copy.Table(table))) {
    uint8_t* page = copy.Page(number);
    for (unsigned s = 0; s < jet::Le16(page + 12); ++s) {
      if ((jet::Le16(page + 14 + 2 * s) & ~jet::kSlotOffsetMask) == flags) return {number, s};
    }
  }
  ADD_FAILURE() << "no slot with flags " << flags;
  return {0, 0};
}

// Pages the global usage map marks free, within the file.
std::vector<uint32_t> FreePages(Copy& copy) {
  std::vector<uint32_t> free;
  jet::UsageMap global = jet::UsageMap::Read(copy.db->file(), jet::UsageMapRef{0, 1});
  for (uint32_t page : global.pages()) {
    if (page < copy.bytes.size() / kPage) free.push_back(page);
  }
  if (free.empty()) ADD_FAILURE() << "no free page";
  return free;
}

struct Corruption {
  const char* name;
  const char* file;
  const char* table;  // the table the problem must name
  Kind kind;
  std::function<void(Copy&)> apply;
};

std::ostream& operator<<(std::ostream& out, const Corruption& c) {
  return out << c.name;
}

const char* kBalance = "ACC_BALANCE_2019_2020";
const char* kMaster = "ACC_MASTER_2019_2020";

const Corruption kCorruptions[] = {
    {"data page holding rows left out of its owned map", "company.mdb", kMaster, Kind::UsageMap,
     [](Copy& c) {
       const jet::TableDef& def = c.Table(kMaster);
       uint32_t number = c.db->DataPages(def).front();
       SetMapBit(c, def.ownedPages, number, false);
       if (def.freeSpacePages.page != 0) SetMapBit(c, def.freeSpacePages, number, false);
     }},
    {"row count off by one", "company.mdb", kMaster, Kind::RowCount,
     [](Copy& c) { ++c.Page(c.Table(kMaster).tdefPage)[16]; }},
    {"definition length off by one", "company.mdb", "ACC_DETAILS_2019_2020", Kind::TableDefinition,
     [](Copy& c) { ++c.Page(c.Table("ACC_DETAILS_2019_2020").tdefPage)[8]; }},
    {"definition free-space field wrong", "company.mdb", "ITEMS_2019_2020", Kind::TableDefinition,
     [](Copy& c) { ++c.Page(c.Table("ITEMS_2019_2020").tdefPage)[2]; }},
    {"column count at offset 45 one short", "types.mdb", "AllTypes", Kind::TableDefinition,
     [](Copy& c) { --c.Page(c.Table("AllTypes").tdefPage)[45]; }},
    {"text column narrowed below its values", "company.mdb", kMaster, Kind::Row,
     [](Copy& c) {
       // AM_AccName's descriptor: its length field (offset 23) drops to 2 characters.
       const jet::TableDef& def = c.Table(kMaster);
       uint8_t* tdef = c.Page(def.tdefPage);
       size_t descriptors = 63 + 12 * def.realIndexes.size();
       for (size_t i = 0; i < def.columns.size(); ++i) {
         uint8_t* d = tdef + descriptors + 25 * i;
         if (jet::Le16(d + 5) == def.FindColumn("AM_AccName")->number) jet::PutLe16(d + 23, 4);
       }
     }},
    {"autonumber counter below the largest id", "types.mdb", "AllTypes", Kind::AutoNumber,
     [](Copy& c) { jet::PutLe32(c.Page(c.Table("AllTypes").tdefPage) + 20, 1); }},
    {"page in use marked free in the global map", "company.mdb", kMaster, Kind::GlobalUsageMap,
     [](Copy& c) {
       SetMapBit(c, jet::UsageMapRef{0, 1}, c.Table(kMaster).tdefPage, true);
     }},
    {"data page missing from its owned map", "company.mdb", kBalance, Kind::UsageMap,
     [](Copy& c) {
       const jet::TableDef& def = c.Table(kBalance);
       SetMapBit(c, def.ownedPages, c.db->DataPages(def)[1], false);
     }},
    {"usage-map page row count too low", "company.mdb", kMaster, Kind::UsageMap,
     [](Copy& c) { jet::PutLe16(c.Page(c.Table(kMaster).ownedPages.page) + 12, 2); }},
    {"owned map listing a free page", "overflowTestV2000.mdb", "Table1", Kind::UsageMap,
     [](Copy& c) { SetMapBit(c, c.Table("Table1").ownedPages, FreePages(c).front(), true); }},
    {"usage map row of an unknown type", "company.mdb", "Vouchers_2019_2020", Kind::UsageMap,
     [](Copy& c) {
       jet::UsageMapRef ref = c.Table("Vouchers_2019_2020").ownedPages;
       c.Page(ref.page)[RowSpan(c.Page(ref.page), ref.row).begin] = 7;
     }},
    {"data-page free-space field wrong", "company.mdb", kBalance, Kind::DataPage,
     [](Copy& c) { c.Page(c.db->DataPages(c.Table(kBalance))[0])[2] -= 2; }},
    {"slot offsets increasing", "company.mdb", kBalance, Kind::DataPage,
     [](Copy& c) {
       uint8_t* page = c.Page(c.db->DataPages(c.Table(kBalance))[0]);
       uint16_t first = jet::Le16(page + 14);
       jet::PutLe16(page + 14, jet::Le16(page + 16));
       jet::PutLe16(page + 16, first);
     }},
    {"live row flagged deleted, index entries left", "company.mdb", "ITEMS_2019_2020",
     Kind::IndexEntries,
     [](Copy& c) {
       SetSlotFlags(c.Page(c.db->DataPages(c.Table("ITEMS_2019_2020"))[0]), 0, 0xC000);
     }},
    {"overflow target not flagged 0x8000", "overflowTestV2000.mdb", "Table1", Kind::Overflow,
     [](Copy& c) {
       auto [page, slot] = SlotWithFlags(c, "Table1", jet::kSlotDeleted);
       uint8_t* p = c.Page(page);
       jet::PutLe16(p + 14 + 2 * slot,
                    static_cast<uint16_t>(jet::Le16(p + 14 + 2 * slot) & jet::kSlotOffsetMask));
     }},
    {"overflow pointer into another table's page", "overflowTestV2000.mdb", "Table1",
     Kind::Overflow,
     [](Copy& c) {
       auto [page, slot] = SlotWithFlags(c, "Table1", jet::kSlotOverflow);
       uint8_t* pointer = c.Page(page) + RowSpan(c.Page(page), slot).begin;
       uint32_t catalogPage = c.db->DataPages(c.Table("MSysObjects"))[0];
       pointer[1] = static_cast<uint8_t>(catalogPage);
       pointer[2] = static_cast<uint8_t>(catalogPage >> 8);
       pointer[3] = static_cast<uint8_t>(catalogPage >> 16);
     }},
    {"long-value chain cut short", "types.mdb", "AllTypes", Kind::LongValue,
     [](Copy& c) {
       size_t at = ColumnOffset(c, "AllTypes", "MemoVal", LongValueOfKind(0));
       jet::RowId first = jet::RowId::FromPointer(c.bytes.data() + at + 4);
       uint8_t* next = c.Page(first.page) + RowSpan(c.Page(first.page), first.slot).begin;
       std::fill(next, next + 4, 0);
     }},
    {"inline long value over 64 bytes", "types.mdb", "AllTypes", Kind::LongValue,
     [](Copy& c) {
       size_t at = ColumnOffset(c, "AllTypes", "MemoVal", LongValueOfKind(jet::kLongValueInline));
       jet::PutLe32(c.bytes.data() + at, jet::kLongValueInline | 65);
     }},
    {"two rows sharing one long-value row", "types.mdb", "AllTypes", Kind::LongValue,
     [](Copy& c) {
       auto single = LongValueOfKind(jet::kLongValueSingleRow);
       size_t first = ColumnOffset(c, "AllTypes", "MemoVal", single);
       int seen = 0;
       size_t second = ColumnOffset(c, "AllTypes", "MemoVal",
                                    [&](jet::Bytes raw) { return single(raw) && seen++ == 1; });
       std::copy(c.bytes.begin() + static_cast<ptrdiff_t>(first),
                 c.bytes.begin() + static_cast<ptrdiff_t>(first + 8),
                 c.bytes.begin() + static_cast<ptrdiff_t>(second));
     }},
    {"long-value page missing from its column's map", "types.mdb", "AllTypes", Kind::LongValue,
     [](Copy& c) {
       const jet::TableDef& def = c.Table("AllTypes");
       size_t at =
           ColumnOffset(c, "AllTypes", "MemoVal", LongValueOfKind(jet::kLongValueSingleRow));
       uint32_t page = jet::RowId::FromPointer(c.bytes.data() + at + 4).page;
       for (const jet::LongValueColumnMaps& maps : def.longValueMaps) {
         if (maps.columnNumber == def.FindColumn("MemoVal")->number) {
           SetMapBit(c, maps.ownedPages, page, false);
         }
       }
     }},
    {"index key byte flipped", "company.mdb", kBalance, Kind::IndexKey,
     [](Copy& c) {
       uint8_t* leaf = c.Page(FirstLeaf(c, c.Table(kBalance).realIndexes[0].rootPage));
       Span entry = IndexEntries(leaf)[5];
       leaf[entry.end - 5] ^= 0x01;  // last key byte, before the row pointer
     }},
    {"two index entries swapped", "company.mdb", "Vouchers_2019_2020", Kind::IndexEntries,
     [](Copy& c) {
       uint8_t* leaf = c.Page(FirstLeaf(c, c.Table("Vouchers_2019_2020").realIndexes[0].rootPage));
       std::vector<Span> entries = IndexEntries(leaf);
       for (size_t i = 1; i + 1 < entries.size(); ++i) {
         Span a = entries[i], b = entries[i + 1];
         if (a.end - a.begin != b.end - b.begin) continue;
         std::swap_ranges(leaf + a.begin, leaf + a.end, leaf + b.begin);
         return;
       }
       ADD_FAILURE() << "no two neighbouring entries of one length";
     }},
    {"index entry dropped", "types.mdb", "AllTypes", Kind::IndexEntries,
     [](Copy& c) {
       uint8_t* leaf = c.Page(c.Table("AllTypes").realIndexes[0].rootPage);
       std::vector<Span> entries = IndexEntries(leaf);
       Span last = entries.back();
       size_t bit = last.end - 480;
       leaf[27 + bit / 8] = static_cast<uint8_t>(leaf[27 + bit / 8] & ~(1u << (bit % 8)));
       std::fill(leaf + last.begin, leaf + last.end, 0);
       jet::PutLe16(leaf + 2, static_cast<uint16_t>(jet::Le16(leaf + 2) + last.end - last.begin));
     }},
    {"duplicate key in a unique index", "types.mdb", "AllTypes", Kind::UniqueIndex,
     [](Copy& c) {
       uint8_t* leaf = c.Page(c.Table("AllTypes").realIndexes[0].rootPage);
       std::vector<Span> entries = IndexEntries(leaf);
       Span a = entries[3], b = entries[4];
       ASSERT_EQ(a.end - a.begin, b.end - b.begin);
       std::copy(leaf + a.begin, leaf + a.end - 4, leaf + b.begin);
     }},
    {"node entry differs from its child's last entry", "company.mdb", "", Kind::IndexTree,
     [](Copy& c) {
       auto [table, index] = TwoLevelIndex(c);
       uint8_t* root = c.Page(index.rootPage);
       root[IndexEntries(root)[0].end - 5] ^= 0x01;
     }},
    {"leaf next link broken", "company.mdb", "", Kind::IndexTree,
     [](Copy& c) {
       auto [table, index] = TwoLevelIndex(c);
       jet::PutLe32(c.Page(FirstLeaf(c, index.rootPage)) + 16, 0);
     }},
    {"index page missing from the index's map", "company.mdb", "", Kind::IndexTree,
     [](Copy& c) {
       auto [table, index] = TwoLevelIndex(c);
       SetMapBit(c, index.pages, FirstLeaf(c, index.rootPage), false);
     }},
};

class JetcheckCorruption : public ::testing::TestWithParam<Corruption> {};

TEST_P(JetcheckCorruption, IsCaughtAndNamesTheTable) {
  const Corruption& corruption = GetParam();
  Copy copy(corruption.file);
  std::string table = corruption.table;
  if (table.empty()) table = TwoLevelIndex(copy).first;
  corruption.apply(copy);
  ASSERT_FALSE(::testing::Test::HasFailure());
  jet_test::TempFile file(copy.bytes);
  jetcheck::Report report = jetcheck::CheckFile(file.path());
  EXPECT_FALSE(report.sound());
  bool named =
      std::any_of(report.problems.begin(), report.problems.end(), [&](const jetcheck::Finding& f) {
        return f.kind == corruption.kind && f.table == table &&
               f.text.find("'" + table + "'") != std::string::npos;
      });
  EXPECT_TRUE(named) << "expected a " << jetcheck::KindName(corruption.kind)
                     << " problem naming table '" << table << "'; got:" << Listing(report);
}

INSTANTIATE_TEST_SUITE_P(Planted, JetcheckCorruption, ::testing::ValuesIn(kCorruptions));

// What Access itself leaves behind is reported as a note and keeps the file sound.
TEST(JetcheckTolerated, StaleBitsAndLeaksAreNotes) {
  struct Case {
    const char* name;
    const char* file;
    const char* table;
    Kind kind;
    std::function<void(Copy&)> apply;
  };
  const Case cases[] = {
      {"owned map still listing a page another table's index now uses", "company.mdb", kMaster,
       Kind::UsageMap,
       [](Copy& c) {
         uint32_t reused = c.Table("ACC_DETAILS_2019_2020").realIndexes[0].rootPage;
         SetMapBit(c, c.Table(kMaster).ownedPages, reused, true);
       }},
      {"emptied data page freed but still in its owned map", "company.mdb",
       "Z_PATCH_HISTORY_52_700", Kind::UsageMap,
       [](Copy& c) {
         const jet::TableDef& def = c.Table("Z_PATCH_HISTORY_52_700");
         ASSERT_TRUE(def.realIndexes.empty());
         uint32_t number = c.db->DataPages(def).front();
         for (unsigned s = 0; s < jet::Le16(c.Page(number) + 12); ++s)
           SetSlotFlags(c.Page(number), s, 0xC000);
         jet::PutLe32(c.Page(def.tdefPage) + 16, 0);
         SetMapBit(c, jet::UsageMapRef{0, 1}, number, true);
       }},
      {"emptied data page left out of its owned map, not freed", "company.mdb",
       "Z_PATCH_HISTORY_52_700", Kind::UsageMap,
       [](Copy& c) {
         const jet::TableDef& def = c.Table("Z_PATCH_HISTORY_52_700");
         uint32_t number = c.db->DataPages(def).front();
         for (unsigned s = 0; s < jet::Le16(c.Page(number) + 12); ++s)
           SetSlotFlags(c.Page(number), s, 0xC000);
         jet::PutLe32(c.Page(def.tdefPage) + 16, 0);
         SetMapBit(c, def.ownedPages, number, false);
         if (def.freeSpacePages.page != 0) SetMapBit(c, def.freeSpacePages, number, false);
       }},
      {"system table's stale row count", "company.mdb", "MSysQueries", Kind::RowCount,
       [](Copy& c) { c.Page(c.Table("MSysQueries").tdefPage)[16] += 5; }},
      {"free page not marked free", "overflowTestV2000.mdb", "", Kind::Leak,
       [](Copy& c) {
         SetMapBit(c, jet::UsageMapRef{0, 1}, FreePages(c).front(), false);
       }},
  };
  for (const Case& tolerated : cases) {
    SCOPED_TRACE(tolerated.name);
    Copy copy(tolerated.file);
    tolerated.apply(copy);
    jet_test::TempFile file(copy.bytes);
    jetcheck::Report report = jetcheck::CheckFile(file.path());
    EXPECT_TRUE(report.sound()) << Listing(report);
    EXPECT_TRUE(std::any_of(report.notes.begin(), report.notes.end(),
                            [&](const jetcheck::Finding& f) {
                              return f.kind == tolerated.kind && f.table == tolerated.table;
                            }))
        << Listing(report);
  }
}

TEST(JetcheckTolerated, PermissionsForAMissingObjectAreANote) {
  Copy copy("company.mdb");
  const jet::TableDef& aces = copy.Table("MSysACEs");
  const jet::ColumnDef& objectId = *aces.FindColumn("ObjectId");
  // The first ACE row of a table object, moved to an object id no catalog row has.
  size_t at = ColumnOffset(copy, "MSysACEs", "ObjectId", [](jet::Bytes raw) {
    return jet::Le32(raw.data()) == 24;  // ACC_MASTER_2019_2020's definition page
  });
  ASSERT_EQ(objectId.type, jet::ColumnType::Long);
  jet::PutLe32(copy.bytes.data() + at, 777777);
  jet_test::TempFile file(copy.bytes);
  jetcheck::Report report = jetcheck::CheckFile(file.path());
  EXPECT_TRUE(std::any_of(report.notes.begin(), report.notes.end(), [](const jetcheck::Finding& f) {
    return f.kind == Kind::Permissions && f.text.find("777777") != std::string::npos;
  })) << Listing(report);
}

// Page 1's map may also be a reference map whose bitmap pages say which pages are free.
TEST(JetcheckGlobalMap, ReadsTheReferenceForm) {
  Copy copy("company.mdb");
  uint32_t bitmapPage = static_cast<uint32_t>(copy.bytes.size() / kPage);
  std::vector<uint8_t> bitmap(kPage, 0);
  bitmap[0] = jet::kPageTypeUsageBitmap;
  bitmap[1] = 0x01;
  uint8_t* page1 = copy.Page(1);
  Span row = RowSpan(page1, 0);
  ASSERT_EQ(page1[row.begin], 0x00);
  ASSERT_EQ(jet::Le32(page1 + row.begin + 1), 0u);  // the inline window starts at page 0
  // Same free pages as the inline form, except the new bitmap page itself, now in use.
  std::copy(page1 + row.begin + 5, page1 + row.end, bitmap.begin() + 4);
  bitmap[4 + bitmapPage / 8] =
      static_cast<uint8_t>(bitmap[4 + bitmapPage / 8] & ~(1u << (bitmapPage % 8)));
  std::fill(page1 + row.begin, page1 + row.end, 0);
  page1[row.begin] = 0x01;
  jet::PutLe32(page1 + row.begin + 1, bitmapPage);
  copy.bytes.insert(copy.bytes.end(), bitmap.begin(), bitmap.end());

  jet_test::TempFile sound(copy.bytes);
  jetcheck::Report report = jetcheck::CheckFile(sound.path());
  EXPECT_TRUE(report.sound()) << Listing(report);
  EXPECT_EQ(report.noteCount, 0u) << Listing(report);

  uint32_t used = copy.Table(kMaster).tdefPage;
  copy.Page(bitmapPage)[4 + used / 8] |= static_cast<uint8_t>(1u << (used % 8));
  jet_test::TempFile broken(copy.bytes);
  report = jetcheck::CheckFile(broken.path());
  EXPECT_TRUE(std::any_of(report.problems.begin(), report.problems.end(),
                          [](const jetcheck::Finding& f) {
                            return f.kind == Kind::GlobalUsageMap && f.table == kMaster;
                          }))
      << Listing(report);
}

// --- the program ---------------------------------------------------------------------------

TEST(JetcheckProgram, PrintsProblemsAndExitsByVerdict) {
  ASSERT_TRUE(std::filesystem::exists(JETCHECK_PROGRAM));
  fixtures::ProgramOutput sound = fixtures::RunProgram(
      {JETCHECK_PROGRAM, "--password", kCompanyPassword, jet_test::FixturePath("company-pw.mdb")});
  EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
  EXPECT_NE(sound.out.find(": sound"), std::string::npos) << sound.out;
  EXPECT_EQ(sound.out.find(kCompanyPassword), std::string::npos);

  Copy copy("company.mdb");
  ++copy.Page(copy.Table(kMaster).tdefPage)[16];
  jet_test::TempFile file(copy.bytes);
  fixtures::ProgramOutput broken = fixtures::RunProgram({JETCHECK_PROGRAM, file.path()});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("problem [row-count] table 'ACC_MASTER_2019_2020'"), std::string::npos)
      << broken.out;
  EXPECT_NE(broken.out.find(": 1 problem"), std::string::npos) << broken.out;

  fixtures::ProgramOutput quiet = fixtures::RunProgram({JETCHECK_PROGRAM, "--quiet", file.path()});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out.rfind("problem [row-count]", 0), 0u) << quiet.out;
  EXPECT_EQ(quiet.out.find("jetcheck:"), std::string::npos) << quiet.out;

  fixtures::ProgramOutput refused = fixtures::RunProgram(
      {JETCHECK_PROGRAM, "--password", "wrong", jet_test::FixturePath("company-pw.mdb")});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(fixtures::RunProgram({JETCHECK_PROGRAM}).status, 2);
}

// --- the large company file ----------------------------------------------------------------

// large-company.mdb.xz lives with the shared test files, not in the repository (12 MB packed).
std::string LargeCompanyArchive() {
  for (const std::string& candidate :
       {jet_test::FixturePath("large-company.mdb.xz"),
        std::string(JET_SHARED_DATA_DIR) + "/large-company.mdb.xz"}) {
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return "";
}

TEST(JetcheckLargeFile, LargeCompanyIsSoundWithinSeconds) {
  std::string archive = LargeCompanyArchive();
  if (archive.empty()) GTEST_SKIP() << "large-company.mdb.xz is not available";
  jet_test::TempFile dir(std::vector<uint8_t>{});
  std::string packed = dir.dir() + "/large-company.mdb.xz";
  std::filesystem::copy_file(archive, packed);
  fixtures::ProgramOutput unpacked = fixtures::RunProgram({"xz", "-d", packed});
  if (unpacked.status < 0) GTEST_SKIP() << "xz is not installed";
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  std::string path = dir.dir() + "/large-company.mdb";

  auto start = std::chrono::steady_clock::now();
  jetcheck::Report report = jetcheck::CheckFile(path, "Bench#2019-Pass0001");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(report.sound()) << Listing(report);
  EXPECT_EQ(report.counts.indexes, 21u);
  EXPECT_EQ(report.counts.pages, 18940u);
  EXPECT_GE(report.counts.indexEntries, 1891471u);
  // About two seconds on the project's machines; a generous bound against a slow machine.
  EXPECT_LT(seconds, 30.0) << report.Summary(path);
  RecordProperty("jetcheck_seconds", std::to_string(seconds));

  fixtures::ExpectMdbToolsAgree(path, "Bench#2019-Pass0001");
}

// --- the test helper -----------------------------------------------------------------------

TEST(JetFileCheck, EveryFixtureAgreesWithMdbTools) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.file);
    fixtures::ExpectSoundJetFile(jet_test::FixturePath(fixture.file), fixture.password);
  }
}

TEST(JetFileCheck, ReturnsTheExportedRows) {
  std::vector<fixtures::ExportedTable> tables =
      fixtures::ExpectSoundJetFileAndExport(jet_test::FixturePath("types.mdb"));
  ASSERT_EQ(tables.size(), 1u);
  const fixtures::ExportedTable& all = tables[0];
  EXPECT_EQ(all.name, "AllTypes");
  ASSERT_EQ(all.rows.size(), 20u);
  ASSERT_EQ(all.columns.size(), 17u);
  EXPECT_EQ(all.columns[0], "ID");
  EXPECT_EQ(all.rows[0][0], std::optional<std::string>("1"));
  EXPECT_EQ(all.rows[0][10], std::optional<std::string>("Plain ASCII"));
  EXPECT_EQ(all.rows[1][2], std::nullopt);  // row 2 is NULL wherever it can be
}

TEST(JetFileCheck, ReportsValuesTheReaderDoesNotReturn) {
  std::string path = jet_test::FixturePath("types.mdb");
  std::vector<fixtures::ExportedTable> tables = fixtures::ExportWithMdbTools(path);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_TRUE(fixtures::CompareExportWithReader(path, "", tables[0]).empty());

  fixtures::ExportedTable changed = tables[0];
  changed.rows[4][4] = "12345";        // a LongVal that no row has
  changed.rows[7][10] = std::nullopt;  // a text turned NULL
  std::vector<std::string> differences = fixtures::CompareExportWithReader(path, "", changed);
  ASSERT_EQ(differences.size(), 2u);
  EXPECT_NE(differences[0].find("LongVal"), std::string::npos) << differences[0];
  EXPECT_NE(differences[1].find("TextC"), std::string::npos) << differences[1];

  changed = tables[0];
  changed.rows.pop_back();
  EXPECT_FALSE(fixtures::CompareExportWithReader(path, "", changed).empty());
}

TEST(JetFileCheck, FailsTheTestOnAProblem) {
  // A damage only jetcheck sees (the rows still read and export alike).
  Copy copy("types.mdb");
  copy.Page(copy.db->DataPages(copy.Table("AllTypes"))[0])[2] -= 2;
  jet_test::TempFile file(copy.bytes);
  EXPECT_NONFATAL_FAILURE(fixtures::ExpectSoundJetFile(file.path()), "table 'AllTypes'");
}

}  // namespace
