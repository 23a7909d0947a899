// Jet engine — layer 5: table definitions (TDEF pages): columns, real and logical indexes, and the
// usage maps a table owns. Its writing pair encodes the definition of a new table and patches the
// counters of an existing one (row count, autonumber, key counts), leaving every byte it does not
// own as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/jet/bytes.h"
#include "data/jet/page_file.h"
#include "data/jet/usage_map.h"
#include "data/jet/value.h"

namespace jet {

inline constexpr uint8_t kColumnFixed = 0x01;
inline constexpr uint8_t kColumnAutoLong = 0x04;
inline constexpr uint8_t kColumnAutoGuid = 0x40;
inline constexpr uint8_t kColumnHyperlink = 0x80;
inline constexpr uint8_t kColumnExtraCompressedUnicode = 0x01;

// One column as the descriptor stores it. `number` is the column's identity in null masks and
// index definitions; it differs from `position` after columns were deleted.
struct ColumnDef {
  std::string name;
  ColumnType type = ColumnType::Long;
  uint16_t number = 0;
  uint16_t position = 0;     // index in TableDef::columns (column-number order)
  uint16_t varSlot = 0;      // variable-length columns: slot in the row's offset table
  uint16_t fixedOffset = 0;  // fixed-length columns: offset in the row's fixed area
  uint16_t length = 0;       // bytes; Text: 2 x characters
  uint8_t flags = 0;
  uint8_t extraFlags = 0;
  uint8_t precision = 0;  // Numeric only
  uint8_t scale = 0;      // Numeric only
  uint16_t collationLcid = 0;
  uint8_t collationVersion = 0;

  bool isFixed() const { return (flags & kColumnFixed) != 0; }
  bool isLongValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
  bool isAutoNumber() const { return (flags & (kColumnAutoLong | kColumnAutoGuid)) != 0; }
  bool isHyperlink() const { return (flags & kColumnHyperlink) != 0; }
  bool compressedUnicode() const { return (extraFlags & kColumnExtraCompressedUnicode) != 0; }
  // Bytes the value takes in the fixed area (0 for booleans, which live in the null mask).
  size_t fixedSize() const;
  // Text: maximum characters.
  uint16_t maxChars() const { return static_cast<uint16_t>(length / 2); }
};

struct IndexColumn {
  uint16_t columnNumber = 0;
  uint16_t position = 0;  // into TableDef::columns
  bool ascending = true;
};

inline constexpr uint8_t kIndexUnique = 0x01;
inline constexpr uint8_t kIndexIgnoreNulls = 0x02;
inline constexpr uint8_t kIndexRequired = 0x08;

// A physical index: the B-tree of entries. Several logical indexes may share one.
struct RealIndexDef {
  uint32_t number = 0;
  std::vector<IndexColumn> columns;
  UsageMapRef pages;
  uint32_t rootPage = 0;
  uint8_t flags = 0;
  uint32_t distinctKeys = 0;  // optimiser statistic; may be stale

  bool unique() const { return (flags & kIndexUnique) != 0; }
  bool ignoreNulls() const { return (flags & kIndexIgnoreNulls) != 0; }
  bool required() const { return (flags & kIndexRequired) != 0; }
};

// An index as users see it (name, primary/foreign key) over a real index.
struct LogicalIndexDef {
  std::string name;
  uint32_t number = 0;
  uint32_t realIndex = 0;  // index into TableDef::realIndexes
  uint8_t kind = 0;        // 0 normal, 1 primary key, 2 foreign key
  uint8_t foreignKeyRole = 0;
  int32_t foreignIndex = -1;
  uint32_t foreignTable = 0;
  uint8_t cascadeUpdates = 0;
  uint8_t cascadeDeletes = 0;

  bool isPrimaryKey() const { return kind == 1; }
  bool isForeignKey() const { return kind == 2; }
};

// The owned and free-space maps of one Memo/OLE column's long-value pages.
struct LongValueColumnMaps {
  uint16_t columnNumber = 0;
  UsageMapRef ownedPages;
  UsageMapRef freeSpacePages;
};

// Everything a table definition says. A plain value; the Database caches one per table.
struct TableDef {
  std::string name;
  bool live = true;      // false once the table is dropped (or its creation rolled back)
  uint64_t changes = 0;  // rows changed through this definition (not stored)
  uint32_t tdefPage = 0;
  std::vector<uint32_t> tdefPages;  // the first page and its continuations
  uint32_t rowCount = 0;
  // Set when a clean read of every page of the table found another number of rows than rowCount
  // says (Access leaves some counts stale): the rows the pages hold, which the next change of
  // the table writes as its count (see ReconcileRowCount in cursor.h). Not stored.
  mutable std::optional<uint32_t> foundRowCount;
  uint32_t lastAutoNumber = 0;
  uint8_t tableType = 0;
  uint16_t maxColumns = 0;     // column numbers ever used, deleted ones included
  uint16_t variableSlots = 0;  // slots in a row's variable-offset table
  UsageMapRef ownedPages;
  UsageMapRef freeSpacePages;
  std::vector<ColumnDef> columns;         // column-number order
  std::vector<RealIndexDef> realIndexes;  // real-index number order
  std::vector<LogicalIndexDef> indexes;   // logical-index number order
  std::vector<LongValueColumnMaps> longValueMaps;

  // Parses the concatenated definition stream. Throws Corrupt or NotSupported.
  static TableDef Parse(std::string name, uint32_t tdefPage, Bytes stream);

  // Case-insensitive (ASCII) lookup; nullptr when absent.
  const ColumnDef* FindColumn(std::string_view columnName) const;
  const ColumnDef* ColumnByNumber(uint16_t number) const;
  const RealIndexDef& RealIndexOf(const LogicalIndexDef& index) const {
    return realIndexes[index.realIndex];
  }
};

// Reads the definition stream starting at `tdefPage`: the whole first page, then bytes 8.. of
// each continuation page. `pages` receives the chain. Throws Corrupt on loops or wrong page types.
std::vector<uint8_t> ReadTdefStream(const PageFile& file, uint32_t tdefPage,
                                    std::vector<uint32_t>* pages);

// Offsets of the counters a writer keeps exact.
inline constexpr size_t kTdefRowCountOffset = 16;
inline constexpr size_t kTdefAutoNumberOffset = 20;
inline constexpr size_t kTdefIndexStatsOffset = 63;  // 12 bytes per real index
inline constexpr uint8_t kTableTypeUser = 0x4E;

// The definition stream of a table as Jet 4 stores it, from the fields of `def` (columns in
// number order with their numbers, slots and offsets as given; real and logical indexes; the
// long-value columns' maps). For new tables: bytes a parsed definition does not keep are written
// as Jackcess and Access write them for a new table.
std::vector<uint8_t> EncodeTdefStream(const TableDef& def);

// Writes `stream` as a table definition starting at page `firstPage`, continuing on the pages in
// `continuation` (exactly as many as the stream needs beyond the first page: see
// TdefPagesNeeded). Every page is marked dirty in `file`'s transaction.
size_t TdefPagesNeeded(size_t streamLength);
void WriteTdefStream(PageFile& file, uint32_t firstPage, const std::vector<uint32_t>& continuation,
                     const std::vector<uint8_t>& stream);

// Overwrites bytes of an existing definition stream in place (the counters above).
void PatchTdef(PageFile& file, const TableDef& def, size_t streamOffset, Bytes bytes);
void WriteTdefCounters(PageFile& file, const TableDef& def);  // row count and autonumber

}  // namespace jet
