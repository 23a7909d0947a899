// Jet engine — layer 5: table definitions (see table_def.h).
#include "data/jet/table_def.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "data/jet/data_page.h"
#include "data/jet/error.h"
#include "data/jet/text.h"

namespace jet {

namespace {

constexpr size_t kColumnDescriptorSize = 25;
constexpr size_t kRealIndexStatsSize = 12;
constexpr size_t kRealIndexDefSize = 52;
constexpr size_t kLogicalIndexDefSize = 28;
constexpr size_t kLongValueMapsSize = 10;
constexpr size_t kRealIndexMaxColumns = 10;

std::string ReadName(ByteReader& reader) {
  uint16_t bytes = reader.U16();
  const uint8_t* p = reader.Take(bytes);
  std::string name;
  AppendUtf16LeAsUtf8(p, bytes, name);
  return name;
}

// A descriptor's fields against what Jet 4 allows and against the table's counts: a damaged
// descriptor must stop the table from being read or copied, not be carried into a new file.
void CheckColumnDescriptor(const ColumnDef& c, const TableDef& def, const std::string& where) {
  auto code = static_cast<uint8_t>(c.type);
  // 0x0D, 0x0E and 0x11 appear in Access's own system tables; nothing else outside the list.
  if (!IsKnownColumnType(code) && code != 0x0D && code != 0x0E && code != 0x11) {
    ThrowCorrupt(where + " has the unknown column type " + std::to_string(code));
  }
  if (c.name.empty())
    ThrowCorrupt("a column without a name (column number " + std::to_string(c.number) + ")");
  if (c.number >= def.maxColumns) {
    ThrowCorrupt(where + " has column number " + std::to_string(c.number) +
                 ", not below the table's column count " + std::to_string(def.maxColumns));
  }
  size_t ownSize = FixedSizeOf(c.type);
  if (ownSize != 0 && c.length != ownSize) {
    ThrowCorrupt(where + " of type " + ColumnTypeName(c.type) + " has length " +
                 std::to_string(c.length) + ", not " + std::to_string(ownSize));
  }
  if (c.type == ColumnType::Text && (c.length % 2 != 0 || c.length > 510)) {
    ThrowCorrupt(where + " has a text length of " + std::to_string(c.length) +
                 " bytes, not 2 x 1..255");
  }
  if ((c.flags & kColumnAutoLong) && c.type != ColumnType::Long) {
    ThrowCorrupt(where + " is a long autonumber of type " + ColumnTypeName(c.type));
  }
  if ((c.flags & kColumnAutoGuid) && c.type != ColumnType::Guid) {
    ThrowCorrupt(where + " is a GUID autonumber of type " + ColumnTypeName(c.type));
  }
  if (c.type == ColumnType::Numeric && (c.precision == 0 || c.scale > c.precision)) {
    ThrowCorrupt(where + " has decimal precision " + std::to_string(c.precision) + " and scale " +
                 std::to_string(c.scale));
  }
  if (c.isFixed() && 2 + c.fixedOffset + c.fixedSize() > kMaxRowSize) {
    ThrowCorrupt(where + " lies outside any row (fixed offset " + std::to_string(c.fixedOffset) +
                 ")");
  }
}

}  // namespace

size_t ColumnDef::fixedSize() const {
  if (type == ColumnType::Boolean) return 0;
  size_t size = FixedSizeOf(type);
  return size != 0 ? size : length;
}

std::vector<uint8_t> ReadTdefStream(const PageFile& file, uint32_t tdefPage,
                                    std::vector<uint32_t>* pages) {
  std::vector<uint8_t> stream;
  std::unordered_set<uint32_t> seen;
  uint32_t current = tdefPage;
  while (true) {
    if (!seen.insert(current).second) {
      ThrowCorrupt("table definition pages loop back to page " + std::to_string(current));
    }
    PagePtr page = file.Fetch(current);
    if (page->bytes[0] != kPageTypeTdef) {
      ThrowCorrupt("page " + std::to_string(current) + " is not a table definition page (type " +
                   std::to_string(page->bytes[0]) + ")");
    }
    if (pages) pages->push_back(current);
    size_t skip = stream.empty() ? 0 : 8;
    stream.insert(stream.end(), page->bytes.begin() + static_cast<ptrdiff_t>(skip),
                  page->bytes.end());
    current = Le32(page->bytes.data() + 4);
    if (current == 0) break;
  }
  uint32_t declared = Le32(stream.data() + 8);
  if (declared > stream.size()) {
    ThrowCorrupt("table definition declares " + std::to_string(declared) +
                 " bytes but its pages hold " + std::to_string(stream.size()));
  }
  return stream;
}

namespace {

// How many of each part the definition holds, as its header gives them.
struct TdefCounts {
  uint16_t columns = 0;
  uint32_t logicalIndexes = 0;
  uint32_t realIndexes = 0;
};

// The definition's header: row count, autonumber, table type, column and slot counts, the counts
// of the parts that follow, and the table's usage maps.
TdefCounts ReadHeader(ByteReader& r, TableDef& def) {
  r.Seek(16);
  def.rowCount = r.U32();
  def.lastAutoNumber = r.U32();
  r.Seek(40);
  def.tableType = r.U8();
  def.maxColumns = r.U16();
  def.variableSlots = r.U16();
  TdefCounts counts;
  counts.columns = r.U16();
  counts.logicalIndexes = r.U32();
  counts.realIndexes = r.U32();
  def.ownedPages = UsageMapRef::Decode(r.Take(4));
  def.freeSpacePages = UsageMapRef::Decode(r.Take(4));
  return counts;
}

// Counts come from the file: check them against the stream before sizing anything by them.
void CheckCounts(const ByteReader& r, const TdefCounts& counts, size_t streamSize) {
  size_t fixedPartEnd = r.pos() + static_cast<size_t>(counts.realIndexes) * kRealIndexStatsSize +
                        static_cast<size_t>(counts.columns) * (kColumnDescriptorSize + 2) +
                        static_cast<size_t>(counts.realIndexes) * kRealIndexDefSize +
                        static_cast<size_t>(counts.logicalIndexes) * (kLogicalIndexDefSize + 2);
  if (counts.realIndexes > 1000 || counts.logicalIndexes > 1000 || fixedPartEnd > streamSize) {
    ThrowCorrupt("table definition counts do not fit (" + std::to_string(counts.columns) +
                 " columns, " + std::to_string(counts.realIndexes) + " real and " +
                 std::to_string(counts.logicalIndexes) + " logical indexes)");
  }
}

// Each real index's statistics; only its count of distinct keys is kept.
std::vector<uint32_t> ReadDistinctKeys(ByteReader& r, uint32_t realCount) {
  std::vector<uint32_t> distinct(realCount);
  for (uint32_t i = 0; i < realCount; ++i) {
    const uint8_t* s = r.Take(kRealIndexStatsSize);
    distinct[i] = Le32(s + 4);
  }
  return distinct;
}

// The column descriptors, then the columns' names, in the order the file keeps them.
std::vector<ColumnDef> ReadColumns(ByteReader& r, uint16_t columnCount) {
  std::vector<ColumnDef> columns(columnCount);
  for (ColumnDef& c : columns) {
    const uint8_t* d = r.Take(kColumnDescriptorSize);
    c.type = static_cast<ColumnType>(d[0]);
    c.number = Le16(d + 5);
    c.varSlot = Le16(d + 7);
    if (c.type == ColumnType::Numeric) {
      c.precision = d[11];
      c.scale = d[12];
    } else {
      c.collationLcid = Le16(d + 11);
    }
    c.collationVersion = d[14];
    c.flags = d[15];
    c.extraFlags = d[16];
    c.fixedOffset = Le16(d + 21);
    c.length = Le16(d + 23);
  }
  for (ColumnDef& c : columns)
    c.name = ReadName(r);
  return columns;
}

// Puts the columns in the order of their numbers, gives each its position in that order and
// checks each against the table: numbers and variable slots used once, fixed columns inside a
// row.
void OrderAndCheckColumns(std::vector<ColumnDef>& columns, const TableDef& def) {
  std::sort(columns.begin(), columns.end(),
            [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
  std::vector<const ColumnDef*> slotUsers(def.variableSlots, nullptr);
  for (size_t i = 0; i < columns.size(); ++i) {
    ColumnDef& c = columns[i];
    c.position = static_cast<uint16_t>(i);
    if (i > 0 && columns[i - 1].number == c.number) {
      ThrowCorrupt("two columns share column number " + std::to_string(c.number));
    }
    std::string where = "column '" + c.name + "'";
    CheckColumnDescriptor(c, def, where);
    if (!c.isFixed() && c.varSlot < slotUsers.size()) {
      if (slotUsers[c.varSlot]) {
        ThrowCorrupt(where + " shares variable slot " + std::to_string(c.varSlot) +
                     " with column '" + slotUsers[c.varSlot]->name + "'");
      }
      slotUsers[c.varSlot] = &c;
    }
    if (c.isFixed()) {
      if (c.isLongValue()) ThrowCorrupt(where + " is a long value marked fixed-length");
      if (c.fixedOffset + c.fixedSize() > kPageSize) {
        ThrowCorrupt(where + " lies outside any row (fixed offset " +
                     std::to_string(c.fixedOffset) + ")");
      }
    } else if (c.varSlot >= def.variableSlots) {
      ThrowCorrupt(where + " uses variable slot " + std::to_string(c.varSlot) + " of " +
                   std::to_string(def.variableSlots));
    }
    if (c.type == ColumnType::Numeric && (c.scale > 28 || c.precision > 28)) {
      ThrowCorrupt(where + " has decimal precision " + std::to_string(c.precision) + " and scale " +
                   std::to_string(c.scale));
    }
  }
}

// Fixed columns may not overlap (booleans take no bytes).
void CheckFixedColumnsApart(const std::vector<ColumnDef>& columns) {
  std::vector<const ColumnDef*> fixed;
  for (const ColumnDef& c : columns) {
    if (c.isFixed() && c.fixedSize() > 0) fixed.push_back(&c);
  }
  std::sort(fixed.begin(), fixed.end(),
            [](const ColumnDef* a, const ColumnDef* b) { return a->fixedOffset < b->fixedOffset; });
  for (size_t i = 1; i < fixed.size(); ++i) {
    if (fixed[i - 1]->fixedOffset + fixed[i - 1]->fixedSize() > fixed[i]->fixedOffset) {
      ThrowCorrupt("column '" + fixed[i]->name + "' (fixed offset " +
                   std::to_string(fixed[i]->fixedOffset) + ") overlaps column '" +
                   fixed[i - 1]->name + "'");
    }
  }
}

// The real indexes: up to ten key columns each (numbers of columns the table has, none of them
// OLE), their usage map, root page and flags.
void ReadRealIndexes(ByteReader& r, const std::vector<uint32_t>& distinct, TableDef& def) {
  def.realIndexes.resize(distinct.size());
  for (uint32_t i = 0; i < distinct.size(); ++i) {
    RealIndexDef& index = def.realIndexes[i];
    const uint8_t* d = r.Take(kRealIndexDefSize);
    index.number = i;
    index.distinctKeys = distinct[i];
    for (size_t k = 0; k < kRealIndexMaxColumns; ++k) {
      uint16_t number = Le16(d + 4 + 3 * k);
      if (number == 0xFFFF) continue;
      const ColumnDef* column = def.ColumnByNumber(number);
      if (!column) {
        ThrowCorrupt("index " + std::to_string(i) + " refers to missing column number " +
                     std::to_string(number));
      }
      uint8_t order = d[4 + 3 * k + 2];
      if (order > 1 || column->type == ColumnType::Ole) {
        ThrowCorrupt("index " + std::to_string(i) + " on column '" + column->name + "' has " +
                     (order > 1 ? "an unknown order byte " + std::to_string(order)
                                : std::string("an OLE column, which Jet does not index")));
      }
      index.columns.push_back(
          IndexColumn{number, column->position, (d[4 + 3 * k + 2] & 0x01) != 0});
    }
    if (index.columns.empty()) ThrowCorrupt("index " + std::to_string(i) + " has no columns");
    index.pages = UsageMapRef::Decode(d + 34);
    index.rootPage = Le32(d + 38);
    index.flags = d[46];
  }
}

// The logical indexes, each over one of the real ones, then their names; kept in the order of
// their numbers.
void ReadLogicalIndexes(ByteReader& r, uint32_t logicalCount, TableDef& def) {
  const size_t realCount = def.realIndexes.size();
  def.indexes.resize(logicalCount);
  for (LogicalIndexDef& index : def.indexes) {
    const uint8_t* d = r.Take(kLogicalIndexDefSize);
    index.number = Le32(d + 4);
    index.realIndex = Le32(d + 8);
    index.foreignKeyRole = d[12];
    index.foreignIndex = static_cast<int32_t>(Le32(d + 13));
    index.foreignTable = Le32(d + 17);
    index.cascadeUpdates = d[21];
    index.cascadeDeletes = d[22];
    index.kind = d[23];
    if (index.realIndex >= realCount) {
      ThrowCorrupt("logical index " + std::to_string(index.number) + " refers to real index " +
                   std::to_string(index.realIndex) + " of " + std::to_string(realCount));
    }
  }
  for (LogicalIndexDef& index : def.indexes)
    index.name = ReadName(r);
  std::stable_sort(
      def.indexes.begin(), def.indexes.end(),
      [](const LogicalIndexDef& a, const LogicalIndexDef& b) { return a.number < b.number; });
}

// The usage maps of the long-value columns. Older writers leave these blocks out; the 0xFFFF
// terminator (or the stream's end) stops them.
void ReadLongValueMaps(ByteReader& r, TableDef& def) {
  while (r.pos() + kLongValueMapsSize <= r.size() && Le16(r.At(r.pos(), 2)) != 0xFFFF &&
         def.longValueMaps.size() < def.columns.size()) {
    const uint8_t* d = r.Take(kLongValueMapsSize);
    def.longValueMaps.push_back(
        LongValueColumnMaps{Le16(d), UsageMapRef::Decode(d + 2), UsageMapRef::Decode(d + 6)});
  }
}

}  // namespace

TableDef TableDef::Parse(std::string name, uint32_t tdefPage, Bytes stream) {
  TableDef def;
  def.name = std::move(name);
  def.tdefPage = tdefPage;
  ByteReader r(stream, "table definition");
  const TdefCounts counts = ReadHeader(r, def);
  CheckCounts(r, counts, stream.size());
  const std::vector<uint32_t> distinct = ReadDistinctKeys(r, counts.realIndexes);
  std::vector<ColumnDef> columns = ReadColumns(r, counts.columns);
  OrderAndCheckColumns(columns, def);
  CheckFixedColumnsApart(columns);
  def.columns = std::move(columns);
  ReadRealIndexes(r, distinct, def);
  ReadLogicalIndexes(r, counts.logicalIndexes, def);
  ReadLongValueMaps(r, def);
  return def;
}

const ColumnDef* TableDef::FindColumn(std::string_view columnName) const {
  for (const ColumnDef& c : columns) {
    if (EqualsIgnoreAsciiCase(c.name, columnName)) return &c;
  }
  return nullptr;
}

const ColumnDef* TableDef::ColumnByNumber(uint16_t number) const {
  auto found = std::lower_bound(columns.begin(), columns.end(), number,
                                [](const ColumnDef& c, uint16_t n) { return c.number < n; });
  return found != columns.end() && found->number == number ? &*found : nullptr;
}

}  // namespace jet

namespace jet {

namespace {

constexpr uint32_t kTdefMagic = 0x00000659;
constexpr uint32_t kRealIndexMagic = 0x00000783;
constexpr size_t kTdefPageHeader = 8;

void AppendLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void AppendMapRef(std::vector<uint8_t>& out, UsageMapRef ref) {
  out.push_back(ref.row);
  out.push_back(static_cast<uint8_t>(ref.page));
  out.push_back(static_cast<uint8_t>(ref.page >> 8));
  out.push_back(static_cast<uint8_t>(ref.page >> 16));
}

void AppendName(std::vector<uint8_t>& out, const std::string& name) {
  std::optional<std::u16string> units = Utf8ToUtf16(name);
  if (!units) throw Error(Error::Kind::NotSupported, "the name '" + name + "' is not valid text");
  AppendLe16(out, static_cast<uint16_t>(units->size() * 2));
  for (char16_t unit : *units)
    AppendLe16(out, static_cast<uint16_t>(unit));
}

// Position of a stream offset on the definition's pages.
std::pair<size_t, size_t> StreamPosition(size_t offset) {
  if (offset < kPageSize) return {0, offset};
  size_t rest = offset - kPageSize;
  return {1 + rest / (kPageSize - kTdefPageHeader),
          kTdefPageHeader + rest % (kPageSize - kTdefPageHeader)};
}

}  // namespace

std::vector<uint8_t> EncodeTdefStream(const TableDef& def) {
  std::vector<uint8_t> out(kTdefIndexStatsOffset, 0);
  out[0] = kPageTypeTdef;
  out[1] = 0x01;
  PutLe32(out.data() + 12, kTdefMagic);
  PutLe32(out.data() + kTdefRowCountOffset, def.rowCount);
  PutLe32(out.data() + kTdefAutoNumberOffset, def.lastAutoNumber);
  out[24] = 0x01;  // every Jet 4 file holds 1 here; autonumbering needs it
  out[40] = def.tableType;
  PutLe16(out.data() + 41, def.maxColumns);
  PutLe16(out.data() + 43, def.variableSlots);
  PutLe16(out.data() + 45, static_cast<uint16_t>(def.columns.size()));
  PutLe32(out.data() + 47, static_cast<uint32_t>(def.indexes.size()));
  PutLe32(out.data() + 51, static_cast<uint32_t>(def.realIndexes.size()));
  std::vector<uint8_t> ref;
  AppendMapRef(ref, def.ownedPages);
  AppendMapRef(ref, def.freeSpacePages);
  std::copy(ref.begin(), ref.end(), out.begin() + 55);

  for (const RealIndexDef& index : def.realIndexes) {
    AppendLe32(out, 0);
    AppendLe32(out, index.distinctKeys);
    AppendLe32(out, 0);
  }
  for (const ColumnDef& c : def.columns) {
    out.push_back(static_cast<uint8_t>(c.type));
    AppendLe32(out, kTdefMagic);
    AppendLe16(out, c.number);
    AppendLe16(out, c.isFixed() ? 0 : c.varSlot);
    AppendLe16(out, c.number);
    if (c.type == ColumnType::Numeric) {
      out.push_back(c.precision);
      out.push_back(c.scale);
    } else {
      AppendLe16(out, c.collationLcid);
    }
    out.push_back(0);
    out.push_back(c.collationVersion);
    out.push_back(c.flags);
    out.push_back(c.extraFlags);
    AppendLe32(out, 0);
    AppendLe16(out, c.isFixed() ? c.fixedOffset : 0);
    AppendLe16(out, c.length);
  }
  for (const ColumnDef& c : def.columns)
    AppendName(out, c.name);
  for (const RealIndexDef& index : def.realIndexes) {
    AppendLe32(out, kRealIndexMagic);
    for (size_t k = 0; k < 10; ++k) {
      if (k < index.columns.size()) {
        AppendLe16(out, index.columns[k].columnNumber);
        out.push_back(index.columns[k].ascending ? 0x01 : 0x00);
      } else {
        AppendLe16(out, 0xFFFF);
        out.push_back(0);
      }
    }
    AppendMapRef(out, index.pages);
    AppendLe32(out, index.rootPage);
    AppendLe32(out, 0);
    out.push_back(index.flags);
    out.insert(out.end(), 5, 0);
  }
  for (const LogicalIndexDef& index : def.indexes) {
    AppendLe32(out, kTdefMagic);
    AppendLe32(out, index.number);
    AppendLe32(out, index.realIndex);
    out.push_back(index.foreignKeyRole);
    AppendLe32(out, static_cast<uint32_t>(index.foreignIndex));
    AppendLe32(out, index.foreignTable);
    out.push_back(index.cascadeUpdates);
    out.push_back(index.cascadeDeletes);
    out.push_back(index.kind);
    AppendLe32(out, 0);
  }
  for (const LogicalIndexDef& index : def.indexes)
    AppendName(out, index.name);
  for (const LongValueColumnMaps& maps : def.longValueMaps) {
    AppendLe16(out, maps.columnNumber);
    AppendMapRef(out, maps.ownedPages);
    AppendMapRef(out, maps.freeSpacePages);
  }
  AppendLe16(out, 0xFFFF);
  PutLe32(out.data() + 8, static_cast<uint32_t>(out.size()));
  return out;
}

size_t TdefPagesNeeded(size_t streamLength) {
  if (streamLength <= kPageSize) return 1;
  size_t rest = streamLength - kPageSize;
  return 1 + (rest + kPageSize - kTdefPageHeader - 1) / (kPageSize - kTdefPageHeader);
}

void WriteTdefStream(PageFile& file, uint32_t firstPage, const std::vector<uint32_t>& continuation,
                     const std::vector<uint8_t>& stream) {
  if (TdefPagesNeeded(stream.size()) != continuation.size() + 1) {
    throw Error(Error::Kind::NotSupported, "table definition pages do not match its length");
  }
  std::vector<uint32_t> pages{firstPage};
  pages.insert(pages.end(), continuation.begin(), continuation.end());
  size_t at = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    Page& page = file.MarkDirty(pages[i]);
    page.bytes.fill(0);
    size_t begin = i == 0 ? 0 : kTdefPageHeader;
    size_t take = std::min(stream.size() - at, kPageSize - begin);
    if (i == 0) {
      std::copy(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(take), page.bytes.begin());
    } else {
      std::copy(stream.begin() + static_cast<ptrdiff_t>(at),
                stream.begin() + static_cast<ptrdiff_t>(at + take),
                page.bytes.begin() + static_cast<ptrdiff_t>(begin));
    }
    at += take;
    page.bytes[0] = kPageTypeTdef;
    page.bytes[1] = 0x01;
    // A one-page definition keeps "4096 - length - 8" here, as Access writes it; on a chain every
    // page counts what is left of it.
    size_t used = begin + take;
    size_t free = 0;
    if (pages.size() == 1) {
      if (kPageSize >= stream.size() + kTdefPageHeader) {
        free = kPageSize - stream.size() - kTdefPageHeader;
      }
    } else if (kPageSize - used > kTdefPageHeader) {
      free = kPageSize - used - kTdefPageHeader;
    }
    PutLe16(page.bytes.data() + 2, static_cast<uint16_t>(free));
    PutLe32(page.bytes.data() + 4, i + 1 < pages.size() ? pages[i + 1] : 0);
  }
}

void PatchTdef(PageFile& file, const TableDef& def, size_t streamOffset, Bytes bytes) {
  Page* page = nullptr;
  size_t pageOfPage = SIZE_MAX;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto [pageIndex, offset] = StreamPosition(streamOffset + i);
    if (pageIndex >= def.tdefPages.size()) {
      ThrowCorrupt("table '" + def.name + "': definition offset " +
                   std::to_string(streamOffset + i) + " lies past its pages");
    }
    if (pageIndex != pageOfPage) {
      page = &file.MarkDirty(def.tdefPages[pageIndex]);
      pageOfPage = pageIndex;
    }
    page->bytes[offset] = bytes[i];
  }
}

void WriteTdefCounters(PageFile& file, const TableDef& def) {
  uint8_t counters[8];
  PutLe32(counters, def.rowCount);
  PutLe32(counters + 4, def.lastAutoNumber);
  PatchTdef(file, def, kTdefRowCountOffset, Bytes(counters, 8));
}

}  // namespace jet
