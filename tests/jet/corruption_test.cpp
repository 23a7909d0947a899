// Damaged files: each kind of broken structure gives a jet::Error that names the table and the
// page, through the API and through SQLite, and random damage never does worse than that.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <random>

#include "data/jet/database.h"
#include "data/jet/index_reader.h"
#include "data/jet/long_value.h"
#include "data/jet/vtab.h"
#include "jet_test_support.h"

namespace {

using Kind = jet::Error::Kind;

constexpr size_t kPage = jet::kPageSize;

// Where things are in the original file, found through the engine itself.
struct Layout {
  std::vector<uint8_t> bytes;
  std::unique_ptr<jet::Database> db;
  explicit Layout(const char* name)
      : bytes(jet_test::ReadFileBytes(jet_test::FixturePath(name))),
        db(jet::Database::Open(jet_test::FixturePath(name), "")) {}
  uint8_t* PageBytes(uint32_t page) { return bytes.data() + page * kPage; }
};

// The first row of `table` whose `column` is stored out of row; returns its 12-byte reference.
std::vector<uint8_t> LongValueRef(const jet::Database& db, const char* table, const char* column,
                                  uint32_t kind) {
  const jet::TableDef& def = db.Table(table);
  const jet::ColumnDef& c = *def.FindColumn(column);
  for (jet::RowCursor cursor = db.Scan(def); cursor.Next();) {
    if (cursor.row().IsNull(c)) continue;
    jet::Bytes raw = cursor.row().Raw(c);
    if ((jet::Le32(raw.data()) & ~jet::kLongValueLengthMask) == kind) {
      return std::vector<uint8_t>(raw.begin(), raw.begin() + 12);
    }
  }
  ADD_FAILURE() << "no such long value";
  return std::vector<uint8_t>(12, 0);
}

struct Damage {
  const char* name;
  const char* file;
  const char* table;
  // Changes the bytes; returns the page number the error must name.
  std::function<uint32_t(Layout&)> apply;
  const char* messagePart;
};

std::ostream& operator<<(std::ostream& out, const Damage& d) {
  return out << d.name;
}

uint32_t FirstDataPage(Layout& l, const char* table) {
  return l.db->DataPages(l.db->Table(table)).front();
}

// The descriptor of `column` in `table`'s definition (its first page holds every descriptor of
// these tables).
uint8_t* Descriptor(Layout& l, const char* table, const char* column) {
  const jet::TableDef& def = l.db->Table(table);
  uint8_t* page = l.PageBytes(def.tdefPage);
  size_t at = jet::kTdefIndexStatsOffset + 12 * def.realIndexes.size();
  uint16_t number = def.FindColumn(column)->number;
  for (size_t i = 0; i < def.columns.size(); ++i, at += 25) {
    if (jet::Le16(page + at + 5) == number) return page + at;
  }
  ADD_FAILURE() << "no descriptor for " << column;
  return page + at;
}

const char* kMaster = "ACC_MASTER_2019_2020";

const Damage kDamages[] = {
    // A damaged table definition is refused with the table and the column, before any row of it
    // is read or copied.
    {"definitionColumnEntryOverwritten", "company.mdb", kMaster,
     [](Layout& l) {
       std::fill_n(Descriptor(l, kMaster, "AM_Address"), 16, uint8_t{0xB3});
       return l.db->Table(kMaster).tdefPage;
     },
     "unknown column type 179"},
    {"definitionLongOfTwoBytes", "company.mdb", kMaster,
     [](Layout& l) {
       jet::PutLe16(Descriptor(l, kMaster, "AM_AccId") + 23, 2);
       return l.db->Table(kMaster).tdefPage;
     },
     "column 'AM_AccId' of type LONG has length 2"},
    {"definitionFixedColumnsOverlap", "company.mdb", kMaster,
     [](Layout& l) {
       const jet::TableDef& def = l.db->Table(kMaster);
       uint16_t first = def.FindColumn("AM_AccId")->fixedOffset;
       jet::PutLe16(Descriptor(l, kMaster, "AM_GrpNo") + 21, static_cast<uint16_t>(first + 2));
       return def.tdefPage;
     },
     "overlaps column"},
    {"definitionVariableSlotShared", "company.mdb", kMaster,
     [](Layout& l) {
       const jet::TableDef& def = l.db->Table(kMaster);
       uint16_t slot = def.FindColumn("AM_AccName")->varSlot;
       jet::PutLe16(Descriptor(l, kMaster, "AM_Address") + 7, slot);
       return def.tdefPage;
     },
     "shares variable slot"},
    {"definitionColumnNumberPastCount", "company.mdb", kMaster,
     [](Layout& l) {
       const jet::TableDef& def = l.db->Table(kMaster);
       jet::PutLe16(Descriptor(l, kMaster, "AM_Address") + 5, 300);
       return def.tdefPage;
     },
     "column number 300"},
    {"slotCountTooLarge", "company.mdb", "ACC_MASTER_2019_2020",
     [](Layout& l) {
       uint32_t page = FirstDataPage(l, "ACC_MASTER_2019_2020");
       jet::PutLe16(l.PageBytes(page) + 12, 0x0900);
       return page;
     },
     "row slots"},
    {"rowStartsInsideHeader", "company.mdb", "ACC_MASTER_2019_2020",
     [](Layout& l) {
       uint32_t page = FirstDataPage(l, "ACC_MASTER_2019_2020");
       jet::PutLe16(l.PageBytes(page) + 14 + 2 * 3, 0x0004);
       return page;
     },
     "invalid bounds"},
    {"rowColumnCountHuge", "company.mdb", "REFERENCE_2019_2020",
     [](Layout& l) {
       uint32_t page = FirstDataPage(l, "REFERENCE_2019_2020");
       uint8_t* p = l.PageBytes(page);
       jet::PutLe16(p + (jet::Le16(p + 14) & 0x1FFF), 0xFFF0);
       return page;
     },
     "too short"},
    {"variableOffsetPastRow", "company.mdb", "ACC_MASTER_2019_2020",
     [](Layout& l) {
       uint32_t page = FirstDataPage(l, "ACC_MASTER_2019_2020");
       uint8_t* p = l.PageBytes(page);
       // Row 0 ends at the page end; its null mask (2 bytes for 14 columns) and slot count come
       // last, then the offsets of slot 0, 1, ...
       jet::PutLe16(p + kPage - 2 - 2 - 2, 0x0F00);
       return page;
     },
     "invalid variable bounds"},
    {"definitionPageWrongType", "company.mdb", "ITEMS_2019_2020",
     [](Layout& l) {
       uint32_t page = l.db->Table("ITEMS_2019_2020").tdefPage;
       l.PageBytes(page)[0] = 0x01;
       return page;
     },
     "not a table definition page"},
    {"definitionLoopsToItself", "company.mdb", "ITEMS_2019_2020",
     [](Layout& l) {
       uint32_t page = l.db->Table("ITEMS_2019_2020").tdefPage;
       jet::PutLe32(l.PageBytes(page) + 4, page);
       return page;
     },
     "loop"},
    {"definitionColumnCountHuge", "company.mdb", "ITEMS_2019_2020",
     [](Layout& l) {
       uint32_t page = l.db->Table("ITEMS_2019_2020").tdefPage;
       jet::PutLe16(l.PageBytes(page) + 45, 0xFFFF);
       return page;
     },
     "do not fit"},
    {"ownedMapOfUnknownType", "company.mdb", "ITEMS_2019_2020",
     [](Layout& l) {
       jet::UsageMapRef ref = l.db->Table("ITEMS_2019_2020").ownedPages;
       uint8_t* p = l.PageBytes(ref.page);
       p[jet::Le16(p + 14 + 2 * ref.row) & 0x1FFF] = 0x07;
       return ref.page;
     },
     "unknown map type"},
    {"longValuePageNotLval", "types.mdb", "AllTypes",
     [](Layout& l) {
       auto ref = LongValueRef(*l.db, "AllTypes", "MemoVal", jet::kLongValueSingleRow);
       uint32_t page = jet::Le24(ref.data() + 5);
       std::memcpy(l.PageBytes(page) + 4, "XXXX", 4);
       return page;
     },
     "not a long-value page"},
    {"longValueChainLoops", "types.mdb", "AllTypes",
     [](Layout& l) {
       auto ref = LongValueRef(*l.db, "AllTypes", "OleVal", 0);
       uint32_t page = jet::Le24(ref.data() + 5);
       uint8_t* p = l.PageBytes(page);
       uint8_t* row = p + (jet::Le16(p + 14 + 2 * ref[4]) & 0x1FFF);
       std::memcpy(row, ref.data() + 4, 4);  // the first piece points at itself
       return page;
     },
     "loops"},
    // A data page of the map whose header lost its type: reading it would lose its rows.
    {"dataPageOfTheMapNotADataPage", "company.mdb", "REFERENCE_2019_2020",
     [](Layout& l) {
       uint32_t page = FirstDataPage(l, "REFERENCE_2019_2020");
       l.PageBytes(page)[0] = 0x04;
       return page;
     },
     "is not a data page"},
    // A data page whose owner was damaged is skipped like a stale map bit; its rows are missed,
    // which the row count gives away.
    {"dataPageOwnerDamaged", "company.mdb", "REFERENCE_2019_2020",
     [](Layout& l) {
       uint32_t page = FirstDataPage(l, "REFERENCE_2019_2020");
       jet::PutLe32(l.PageBytes(page) + 4, 99999);
       return page;
     },
     "counts 2839 rows but only"},
    {"overflowPointsPastEnd", "overflowTestV2000.mdb", "Table1",
     [](Layout& l) {
       uint32_t page = FirstDataPage(l, "Table1");
       uint8_t* p = l.PageBytes(page);
       for (uint16_t slot = 0; slot < jet::Le16(p + 12); ++slot) {
         uint16_t entry = jet::Le16(p + 14 + 2 * slot);
         if ((entry & 0xC000) == 0x4000) {
           p[(entry & 0x1FFF) + 3] = 0x7F;  // page number's high byte
           return page;
         }
       }
       ADD_FAILURE() << "no overflow row";
       return page;
     },
     "past the end of the file"},
};

class DamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamageTest, ReadingNamesTableAndPage) {
  const Damage& damage = GetParam();
  Layout layout(damage.file);
  uint32_t page = damage.apply(layout);
  jet_test::TempFile file(layout.bytes);
  std::string where = std::string("table '") + damage.table + "'";
  std::string pageText = "page " + std::to_string(page);

  auto db = jet::Database::Open(file.path(), "");
  try {
    const jet::TableDef& def = db->Table(damage.table);
    for (jet::RowCursor cursor = db->Scan(def); cursor.Next();)
      cursor.GetAll();
    ADD_FAILURE() << "read the damaged table without an error";
  } catch (const jet::Error& e) {
    std::string message = e.what();
    EXPECT_EQ(e.kind(), Kind::Corrupt) << message;
    EXPECT_NE(message.find(where), std::string::npos) << message;
    EXPECT_NE(message.find(pageText), std::string::npos) << message;
    EXPECT_NE(message.find(damage.messagePart), std::string::npos) << message;
  }

  // Through SQLite the same message reaches the caller, from the attach or from the statement.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> sql(raw, sqlite3_close);
  auto fresh = jet::Database::Open(file.path(), "");
  std::string message;
  try {
    jet::AttachVirtualTables(sql.get(), *fresh);
    std::string query = std::string("SELECT * FROM \"") + damage.table + "\"";
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(sql.get(), query.c_str(), -1, &statement, nullptr), SQLITE_OK);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    EXPECT_NE(rc, SQLITE_DONE);
    message = sqlite3_errmsg(sql.get());
    sqlite3_finalize(statement);
  } catch (const jet::Error& e) {
    message = e.what();
  }
  EXPECT_NE(message.find(where), std::string::npos) << message;
  EXPECT_NE(message.find(pageText), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Damages, DamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& param) {
                           return std::string(param.param.name);
                         });

// An index whose leaf chain loops is reported, not followed for ever.
TEST(DamageTest, IndexLeafLoopIsReported) {
  Layout layout("compIndexTestV2000.mdb");
  const jet::TableDef& def = layout.db->Table("Table1");
  const jet::RealIndexDef& index = def.realIndexes[0];
  std::vector<jet::IndexEntry> entries =
      jet::IndexReader(layout.db->file(), def, index).AllEntries();
  ASSERT_FALSE(entries.empty());
  // Find the leftmost leaf: the root is a node whose first entry's last 4 bytes name a child.
  uint8_t* root = layout.PageBytes(index.rootPage);
  ASSERT_EQ(root[0], 0x03);
  uint32_t firstLeaf = 0;
  for (size_t bit = 0; bit < 453 * 8 && firstLeaf == 0; ++bit) {
    if (root[27 + bit / 8] & (1 << (bit % 8))) firstLeaf = jet::Be32(root + 480 + bit - 4);
  }
  ASSERT_NE(firstLeaf, 0u);
  jet::PutLe32(layout.PageBytes(firstLeaf) + 16, firstLeaf);
  jet_test::TempFile file(layout.bytes);
  auto db = jet::Database::Open(file.path(), "");
  const jet::TableDef& damaged = db->Table("Table1");
  try {
    jet::IndexReader(db->file(), damaged, damaged.realIndexes[0]).AllEntries();
    ADD_FAILURE() << "no error";
  } catch (const jet::Error& e) {
    EXPECT_NE(std::string(e.what()).find("loop"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("table 'Table1'"), std::string::npos) << e.what();
  }
}

// Random damage to the pages a small database is made of: opening and reading everything either
// works or throws jet::Error. (The fuzz target explores this far longer; this keeps a quick,
// repeatable sample in every test run.)
TEST(DamageTest, RandomDamageOnlyEverRaisesJetErrors) {
  std::vector<uint8_t> original =
      jet_test::ReadFileBytes(jet_test::FixturePath("delColTestV2000.mdb"));
  std::mt19937 random(20240601);
  size_t failures = 0;
  for (int round = 0; round < 150; ++round) {
    std::vector<uint8_t> bytes = original;
    int changes = 1 + static_cast<int>(random() % 16);
    for (int k = 0; k < changes; ++k) {
      size_t at = random() % bytes.size();
      bytes[at] = static_cast<uint8_t>(random());
    }
    jet_test::TempFile file(bytes);
    try {
      auto db = jet::Database::Open(file.path(), "");
      for (const jet::CatalogObject* object : db->catalog().Tables(false)) {
        const jet::TableDef& def = db->Table(object->name);
        for (jet::RowCursor cursor = db->Scan(def); cursor.Next();)
          cursor.GetAll();
        for (const jet::RealIndexDef& index : def.realIndexes) {
          jet::IndexReader(db->file(), def, index).AllEntries();
        }
      }
      sqlite3* raw = nullptr;
      sqlite3_open(":memory:", &raw);
      std::unique_ptr<sqlite3, decltype(&sqlite3_close)> sql(raw, sqlite3_close);
      jet::AttachVirtualTables(sql.get(), *db);
      sqlite3_exec(sql.get(), "SELECT * FROM Table1 WHERE id = 3", nullptr, nullptr, nullptr);
    } catch (const jet::Error&) {
      ++failures;
    }
  }
  EXPECT_GT(failures, 0u);
}

}  // namespace
