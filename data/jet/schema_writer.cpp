// Jet engine — writer, tables (see schema_writer.h).
#include "data/jet/schema_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <unordered_set>

#include "data/jet/cursor.h"
#include "data/jet/index_key.h"
#include "data/jet/index_reader.h"
#include "data/jet/index_writer.h"
#include "data/jet/long_value.h"
#include "data/jet/row.h"
#include "data/jet/text.h"
#include "platform/os.h"

namespace jet {

void LayOutColumns(TableDef& def) {
  uint16_t offset = 0;
  uint16_t slot = 0;
  for (size_t i = 0; i < def.columns.size(); ++i) {
    ColumnDef& c = def.columns[i];
    c.number = static_cast<uint16_t>(i);
    c.position = c.number;
    if (c.isFixed()) {
      c.varSlot = 0;
      c.fixedOffset = c.fixedSize() > 0 ? offset : 0;
      offset = static_cast<uint16_t>(offset + c.fixedSize());
    } else {
      c.fixedOffset = 0;
      c.varSlot = slot++;
    }
  }
  def.maxColumns = static_cast<uint16_t>(def.columns.size());
  def.variableSlots = slot;
}

namespace {

constexpr uint32_t kAcmTableDefault = 0xFFEFF;  // what Access grants on a new table
constexpr uint32_t kAcmFullAccess = 0xFFFFF;
constexpr size_t kMaxNameLength = kMaxObjectNameLength;
// Flags Access gives what it creates: every ordinary column (0x02), every real index (0x80), and
// the foreign-key fields of a logical index that is no foreign key (0x04 each).
constexpr uint8_t kColumnUpdatable = 0x02;
constexpr uint8_t kIndexAccessDefault = 0x80;
constexpr uint8_t kLogicalIndexNotForeign = 0x04;
// An index page's entries start behind its header and entry mask.

[[noreturn]] void RefuseDesign(const std::string& table, const std::string& what) {
  throw Error(Error::Kind::NotSupported, "Cannot create table '" + table + "': " + what);
}

// Now as Access stores it: local time, days since 1899-12-30, to the second.
DateTime Now() {
  const std::tm local = platform::LocalTime(std::time(nullptr));
  // Days from 1899-12-30 to the local date, by the civil-from-days rule.
  int y = local.tm_year + 1900;
  int m = local.tm_mon + 1;
  int d = local.tm_mday;
  y -= m <= 2;
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long daysSince1970 = static_cast<long>(era) * 146097 + doe - 719468;
  double days = static_cast<double>(daysSince1970 + 25569);
  days += (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
  return DateTime{days};
}

// Jet's rule for the names of tables, columns and indexes: 1 to 64 UTF-16 units, no control
// characters, none of . ! ` [ ], no leading space.
bool IsValidObjectName(const std::string& name) {
  std::optional<std::u16string> units = Utf8ToUtf16(name);
  if (!units || units->empty() || units->size() > kMaxNameLength || (*units)[0] == u' ') {
    return false;
  }
  for (char16_t unit : *units) {
    if (unit < 0x20 || unit == u'.' || unit == u'!' || unit == u'`' || unit == u'[' ||
        unit == u']') {
      return false;
    }
  }
  return true;
}

// Whether two names of one table's columns or indexes are the same name to Jet: without regard
// to case, as a General text key compares them.
bool SameName(const std::string& a, const std::string& b) {
  if (EqualsIgnoreAsciiCase(a, b)) return true;
  ColumnDef text;
  text.type = ColumnType::Text;
  text.length = 2 * kMaxTextChars;
  text.collationLcid = 0x0409;
  std::vector<uint8_t> keyA;
  std::vector<uint8_t> keyB;
  return AppendIndexKey(text, true, Value(a), keyA) && AppendIndexKey(text, true, Value(b), keyB) &&
         keyA == keyB;
}

// A new inline map row on the usage-map page in `mapPage`, or on a new one when there is none
// yet or it is full. Its window starts at page 0 and moves when pages far from it are added.
UsageMapRef AddMapRow(PageFile& file, PageAllocator& allocator, std::optional<uint32_t>& mapPage) {
  std::vector<uint8_t> empty = UsageMapWriter::EmptyInlineRow();
  if (!mapPage || !DataPageEditor(file.MarkDirty(*mapPage)).CanInsert(empty.size())) {
    mapPage = allocator.Allocate();
    Page& page = file.MarkDirty(*mapPage);
    page.number = *mapPage;
    DataPageEditor::Initialize(page, 0);
  }
  DataPageEditor editor(file.MarkDirty(*mapPage));
  return UsageMapRef{static_cast<uint8_t>(editor.Insert(empty)), *mapPage};
}

// The owned and free-space maps of every long-value column, both rows of a column on one page.
void AddLongValueMaps(PageFile& file, PageAllocator& allocator, std::optional<uint32_t>& mapPage,
                      TableDef& def) {
  for (const ColumnDef& c : def.columns) {
    if (!c.isLongValue()) continue;
    LongValueColumnMaps lv;
    lv.columnNumber = c.number;
    if (mapPage && !DataPageEditor(file.MarkDirty(*mapPage))
                        .CanInsert(2 * UsageMapWriter::EmptyInlineRow().size() + 2)) {
      mapPage.reset();
    }
    lv.ownedPages = AddMapRow(file, allocator, mapPage);
    lv.freeSpacePages = AddMapRow(file, allocator, mapPage);
    def.longValueMaps.push_back(lv);
  }
}

const ColumnDef& Column(const TableDef& def, const char* name) {
  const ColumnDef* column = def.FindColumn(name);
  if (!column) ThrowCorrupt("system table '" + def.name + "' has no column " + name);
  return *column;
}

// Whether the source's own layout can be kept: no gaps left by deleted columns, every variable
// slot used once, fixed columns apart from each other.
bool CompactLayout(const TableDef& source) {
  if (source.maxColumns != source.columns.size()) return false;
  std::vector<bool> slotUsed(source.variableSlots, false);
  std::vector<std::pair<size_t, size_t>> fixed;
  for (size_t i = 0; i < source.columns.size(); ++i) {
    const ColumnDef& c = source.columns[i];
    if (c.number != i) return false;
    if (c.isFixed()) {
      if (c.fixedSize() > 0) fixed.emplace_back(c.fixedOffset, c.fixedOffset + c.fixedSize());
    } else {
      if (c.varSlot >= slotUsed.size() || slotUsed[c.varSlot]) return false;
      slotUsed[c.varSlot] = true;
    }
  }
  if (std::find(slotUsed.begin(), slotUsed.end(), false) != slotUsed.end()) return false;
  std::sort(fixed.begin(), fixed.end());
  for (size_t i = 1; i < fixed.size(); ++i) {
    if (fixed[i].first < fixed[i - 1].second) return false;
  }
  return true;
}

// The layout a copy gets: the source's own when it is compact (so rows can be copied as they
// are), otherwise that of a new table (LayOutColumns).
TableDef CopyLayout(const TableDef& source, const std::string& name) {
  TableDef def;
  def.name = name;
  def.tableType = kTableTypeUser;
  def.columns = source.columns;
  if (CompactLayout(source)) {
    def.maxColumns = source.maxColumns;
    def.variableSlots = source.variableSlots;
  } else {
    LayOutColumns(def);
  }
  return def;
}

// Rows of `source` can be copied byte for byte into `copy` when every column sits where the copy
// puts it.
bool SameRowLayout(const TableDef& source, const TableDef& copy) {
  if (source.maxColumns != copy.maxColumns || source.variableSlots != copy.variableSlots) {
    return false;
  }
  for (size_t i = 0; i < copy.columns.size(); ++i) {
    const ColumnDef& a = source.columns[i];
    const ColumnDef& b = copy.columns[i];
    if (a.number != b.number || a.isFixed() != b.isFixed()) return false;
    if (a.isFixed() ? a.fixedOffset != b.fixedOffset : a.varSlot != b.varSlot) return false;
  }
  return true;
}

// The source's indexes as the copy keeps them: every logical index but those of a relationship
// (relationships are not carried), over the real indexes they use, renumbered from 0 in their
// order; column numbers follow the copy's layout. An index whose text keys follow a sort order
// this engine cannot write is left out. Map rows and roots are the caller's.
void CopyIndexes(const TableDef& source, TableDef& copy) {
  std::vector<int> realNumber(source.realIndexes.size(), -1);
  for (const LogicalIndexDef& from : source.indexes) {
    if (from.isForeignKey() || from.foreignKeyRole != 0) continue;
    if (from.realIndex >= source.realIndexes.size()) continue;
    const RealIndexDef& real = source.realIndexes[from.realIndex];
    bool keyable = !real.columns.empty();
    for (const IndexColumn& ic : real.columns) {
      keyable = keyable && ic.position < copy.columns.size() &&
                copy.columns[ic.position].type != ColumnType::Ole &&
                !UnsupportedSortOrder(copy.columns[ic.position]);
    }
    if (!keyable) continue;
    if (realNumber[from.realIndex] < 0) {
      RealIndexDef kept;
      kept.number = static_cast<uint32_t>(copy.realIndexes.size());
      kept.flags = real.flags;
      for (const IndexColumn& ic : real.columns) {
        kept.columns.push_back(
            IndexColumn{copy.columns[ic.position].number, ic.position, ic.ascending});
      }
      realNumber[from.realIndex] = static_cast<int>(kept.number);
      copy.realIndexes.push_back(std::move(kept));
    }
    LogicalIndexDef kept;
    kept.name = from.name;
    kept.number = static_cast<uint32_t>(copy.indexes.size());
    kept.realIndex = static_cast<uint32_t>(realNumber[from.realIndex]);
    kept.kind = from.isPrimaryKey() ? 1 : 0;
    kept.cascadeUpdates = kLogicalIndexNotForeign;
    kept.cascadeDeletes = kLogicalIndexNotForeign;
    copy.indexes.push_back(std::move(kept));
  }
}

// The names users know a real index by, for messages.
std::string IndexNames(const TableDef& def, size_t realIndex) {
  std::string names;
  for (const LogicalIndexDef& index : def.indexes) {
    if (index.realIndex != realIndex) continue;
    names += (names.empty() ? "" : "/") + index.name;
  }
  return names;
}

// A property list (LvProp) of a catalog row: "MR2\0", then chunks of a 4-byte length (the
// chunk's own six header bytes included) and a 2-byte type: 0x80 the pool of property names (a
// 2-byte byte length and UTF-16LE each), 0x00 the object's own properties, 0x01 those of one
// column (named in the chunk).
constexpr uint16_t kPropertyObjectBlock = 0x00;
constexpr uint16_t kPropertyNamePool = 0x80;

}  // namespace

const TableDef& SchemaWriter::Table(std::string_view name) const {
  const TableDef* def = ctx_.find(name);
  if (!def) throw Error(Error::Kind::NoSuchTable, "no table named '" + std::string(name) + "'");
  return *def;
}

RowCursor SchemaWriter::Scan(const TableDef& table) const {
  return RowCursor::Scan(ctx_.file, table, UsageMap::Read(ctx_.file, table.ownedPages).pages());
}

void SchemaWriter::CheckNewName(const std::string& name) {
  if (!IsValidObjectName(name)) {
    throw Error(Error::Kind::NotSupported,
                "'" + name +
                    "' is not a valid name for a table: Jet names have 1 to 64 "
                    "characters, no control characters, no . ! ` [ ] and no leading space.");
  }
  // Names are unique within a container as its catalog index compares them: without regard to
  // case, by the General sort order.
  const TableDef& objects = Table("MSysObjects");
  const ColumnDef& nameColumn = Column(objects, "Name");
  if (std::optional<std::string> order = UnsupportedSortOrder(nameColumn)) {
    throw Error(Error::Kind::NotSupported,
                "Cannot create table '" + name + "': the sort order of this database is " + *order +
                    ", and this program keeps text indexes, the catalog's among them, only in "
                    "the General sort order.");
  }
  std::vector<uint8_t> wanted;
  if (!AppendIndexKey(nameColumn, true, Value(name), wanted)) {
    throw Error(Error::Kind::NotSupported, "the name '" + name +
                                               "' cannot be written into the "
                                               "catalog index of this database");
  }
  int32_t container = ctx_.catalog.tablesContainerId();
  for (const CatalogObject& object : ctx_.catalog.objects()) {
    if (object.parentId != container) continue;
    std::vector<uint8_t> key;
    if (EqualsIgnoreAsciiCase(object.name, name) ||
        (AppendIndexKey(nameColumn, true, Value(object.name), key) && key == wanted)) {
      throw Error(Error::Kind::TableExists, "Table '" + object.name + "' already exists.");
    }
  }
}

int64_t SchemaWriter::LargestNumber(const TableDef& table, const ColumnDef& column) {
  // An ascending index led by the column has the largest number at the end of its last leaf.
  for (const RealIndexDef& index : table.realIndexes) {
    if (index.columns.empty() || index.columns[0].position != column.position ||
        !index.columns[0].ascending) {
      continue;
    }
    std::vector<IndexEntry> entries = IndexReader(ctx_.file, table, index).LastEntries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      // A key of a Long: flag 0x7F, then the number big-endian with its sign bit turned over.
      if (it->key.size() >= 5 && it->key[0] == 0x7F) {
        return static_cast<int32_t>(Be32(it->key.data() + 1) ^ 0x80000000u);
      }
    }
    return 0;
  }
  int64_t largest = 0;
  for (RowCursor rows = Scan(table); rows.Next();) {
    if (rows.row().IsNull(column)) continue;
    largest =
        std::max<int64_t>(largest, static_cast<int32_t>(Le32(rows.row().Fixed(column).data())));
  }
  return largest;
}

namespace {

// The copy's long autonumber column; nullptr when it has none.
const ColumnDef* AutoNumberColumn(const TableDef& table) {
  const ColumnDef* autoNumber = nullptr;
  for (const ColumnDef& c : table.columns) {
    if ((c.flags & kColumnAutoLong) && c.type == ColumnType::Long) autoNumber = &c;
  }
  return autoNumber;
}

// Gives a copy laid out with its indexes (CopyLayout, CopyIndexes) its pages: the definition's
// page, then the usage-map rows on usage-map pages of the table's own right after it, in the
// order of a table Access creates (one page holds 57 rows, so a table with many indexes or
// long-value columns takes more; both rows of a long-value column stay on one page), every
// index's root as an empty leaf (its root for good, which the bulk build fills), and the
// continuation pages its definition needs. The definition is written once the rows are in.
void PlaceCopy(PageFile& file, PageAllocator& allocator, UsageMapWriter& maps, TableDef& def) {
  def.tdefPage = allocator.Allocate();
  def.tdefPages = {def.tdefPage};
  std::optional<uint32_t> mapPage;
  def.ownedPages = AddMapRow(file, allocator, mapPage);
  def.freeSpacePages = AddMapRow(file, allocator, mapPage);
  for (RealIndexDef& index : def.realIndexes)
    index.pages = AddMapRow(file, allocator, mapPage);
  AddLongValueMaps(file, allocator, mapPage, def);
  for (RealIndexDef& index : def.realIndexes) {
    index.rootPage = allocator.Allocate();
    WriteEmptyIndexLeaf(file.MarkDirty(index.rootPage), def.tdefPage);
    maps.Add(index.pages, index.rootPage);
  }
  size_t continuationPages = TdefPagesNeeded(EncodeTdefStream(def).size()) - 1;
  for (size_t i = 0; i < continuationPages; ++i)
    def.tdefPages.push_back(allocator.Allocate());
}

// Whether a data page holds rows an update moved, as its slot flags tell: a slot left pointing
// to the row's bytes elsewhere (overflow alone) or the relocated bytes (deleted alone).
bool HasMovedRows(const DataPageView& view) {
  bool moved = false;
  for (uint16_t slot = 0; slot < view.slotCount(); ++slot) {
    uint16_t flags = view.slotFlags(slot);
    if ((flags & (kSlotDeleted | kSlotOverflow)) == kSlotOverflow ||
        (flags & (kSlotDeleted | kSlotOverflow)) == kSlotDeleted) {
      moved = true;
    }
  }
  return moved;
}

// Copies the rows of a table into its copy, which has its pages (PlaceCopy) and is known to the
// table writer: a page whose rows need no change as it is, others row by row; long values into
// the copy's own pages. Gathers each row's index entries for a bulk build of every index once
// the rows are in, and notes the largest autonumber copied.
class RowCopier {
 public:
  RowCopier(PageFile& file, TableWriter& writer, UsageMapWriter& maps, PageAllocator& allocator,
            const TableDef& source, TableDef& copy, bool cloneable)
      : file_(file),
        writer_(writer),
        maps_(maps),
        allocator_(allocator),
        source_(source),
        copy_(copy),
        cloneable_(cloneable),
        autoNumber_(AutoNumberColumn(copy)),
        longValues_(file),
        entries_(copy.realIndexes.size()) {}

  // One page of the source's page map.
  void CopyPage(const Page& page) {
    if (page.bytes[0] != kPageTypeData) {
      ThrowCorrupt("table '" + source_.name + "': page " + std::to_string(page.number) +
                   " of its page map is not a data page (type " + std::to_string(page.bytes[0]) +
                   ")");
    }
    if (Le32(page.bytes.data() + 4) != source_.tdefPage) return;  // a stale map bit
    // Rows written apart from their slot, or a layout that differs: row by row.
    if (!cloneable_ || HasMovedRows(DataPageView(page))) {
      CopyRowsOf(page);
    } else {
      ClonePage(page);
    }
  }

  uint32_t rows() const { return rows_; }
  int64_t largestNumber() const { return largestNumber_; }
  // The last page cloned; 0 when none was.
  uint32_t lastPage() const { return lastPage_; }
  std::vector<IndexEntryBatch>& entries() { return entries_; }

 private:
  void CopyRowsOf(const Page& page) {
    DataPageView view(page);
    std::vector<RowId> ids;
    for (uint16_t slot = 0; slot < view.slotCount(); ++slot)
      ids.push_back(RowId{page.number, static_cast<uint8_t>(slot)});
    RowCursor cursor = RowCursor::OverRows(file_, source_, std::move(ids));
    while (cursor.Next())
      CopyRow(cursor.row());
  }

  // Copies one row from its stored form, long values into the copy's own pages.
  void CopyRow(const RowView& row) {
    std::vector<StoredColumn> columns(copy_.columns.size());
    for (size_t i = 0; i < copy_.columns.size(); ++i) {
      const ColumnDef& from = source_.columns[i];
      const ColumnDef& to = copy_.columns[i];
      columns[i] = KeepColumn(from, row);
      if (to.isLongValue() && columns[i].present &&
          (Le32(columns[i].bytes.data()) & ~kLongValueLengthMask) != kLongValueInline) {
        value_.clear();
        longValues_.Read(columns[i].bytes, value_);
        auto reference = writer_.LongValues(copy_, to).Store(value_);
        columns[i].bytes.assign(reference.begin(), reference.end());
      }
    }
    RowId id = writer_.PlaceRow(copy_, AssembleRow(copy_, columns));
    NoteRow(row, id);
  }

  // The page as it is, now the copy's; only references to long values change.
  void ClonePage(const Page& page) {
    DataPageView view(page);
    uint32_t target = allocator_.Allocate();
    Page& clone = file_.MarkDirty(target);
    clone.bytes = page.bytes;
    clone.number = target;
    PutLe32(clone.bytes.data() + 4, copy_.tdefPage);
    maps_.Add(copy_.ownedPages, target);
    lastPage_ = target;
    DataPageEditor editor(clone);
    for (uint16_t slot = 0; slot < view.slotCount(); ++slot) {
      if (view.slotFlags(slot) & kSlotDeleted) continue;
      Bytes bytes = view.Row(slot);
      RowView row(bytes, source_);
      for (const ColumnDef& c : source_.columns) {
        if (!c.isLongValue() || row.IsNull(c)) continue;
        Bytes raw = row.Raw(c);
        if ((Le32(raw.data()) & ~kLongValueLengthMask) == kLongValueInline) continue;
        value_.clear();
        longValues_.Read(raw, value_);
        auto reference = writer_.LongValues(copy_, copy_.columns[c.position]).Store(value_);
        size_t offset = static_cast<size_t>(raw.data() - bytes.data());
        std::memcpy(editor.MutableRow(slot).data() + offset, reference.data(), reference.size());
      }
      NoteRow(row, RowId{target, static_cast<uint8_t>(slot)});
    }
  }

  // What a copied row adds: its index entries, its autonumber, one to the count.
  void NoteRow(const RowView& row, RowId id) {
    GatherEntries(row, id);
    if (autoNumber_ && !row.IsNull(*autoNumber_)) {
      Bytes raw = row.Fixed(source_.columns[autoNumber_->position]);
      largestNumber_ = std::max<int64_t>(largestNumber_, static_cast<int32_t>(Le32(raw.data())));
    }
    ++rows_;
  }

  void GatherEntries(const RowView& row, RowId id) {
    for (size_t i = 0; i < copy_.realIndexes.size(); ++i) {
      const RealIndexDef& index = copy_.realIndexes[i];
      keyValues_.clear();
      bool anyNull = false;
      bool allNull = true;
      for (const IndexColumn& ic : index.columns) {
        const ColumnDef& column = source_.columns[ic.position];
        keyValues_.push_back(DecodeColumn(column, row, longValues_));
        bool isNull = IsNull(keyValues_.back()) && column.type != ColumnType::Boolean;
        anyNull = anyNull || isNull;
        allNull = allNull && isNull;
      }
      if (anyNull && index.required()) {
        throw Error(Error::Kind::Required,
                    "Index or primary key cannot contain a Null value. (table '" + source_.name +
                        "', index '" + IndexNames(copy_, i) + "')");
      }
      if (allNull && index.ignoreNulls()) continue;
      key_.clear();
      if (!BuildIndexKey(copy_, index, keyValues_, key_)) {
        throw Error(Error::Kind::NotSupported,
                    "Cannot copy index '" + IndexNames(copy_, i) + "' of table '" + source_.name +
                        "': the key of row " + std::to_string(id.page) + ":" +
                        std::to_string(id.slot) + " cannot be made.");
      }
      entries_[i].Add(key_, id, anyNull);
    }
  }

  PageFile& file_;
  TableWriter& writer_;
  UsageMapWriter& maps_;
  PageAllocator& allocator_;
  const TableDef& source_;
  TableDef& copy_;
  const bool cloneable_;
  const ColumnDef* const autoNumber_;
  LongValueReader longValues_;
  std::vector<IndexEntryBatch> entries_;
  uint32_t rows_ = 0;
  int64_t largestNumber_ = 0;
  uint32_t lastPage_ = 0;
  // Buffers used again from row to row.
  std::vector<uint8_t> value_;
  std::vector<Value> keyValues_;
  std::vector<uint8_t> key_;
};

// Hands each of `pages` to `use`, in order. Runs of neighbours are read from the file with one
// call into one buffer and looked at through one page image: a copy needs them once, and through
// the cache every page would be a read and an allocation of its own. Pages this transaction
// changed, and every page of an encoded file, come through the cache.
template <typename Use>
void ForEachPage(PageFile& file, const std::vector<uint32_t>& pages, Use use) {
  constexpr size_t kRunPages = 64;
  std::vector<uint8_t> run;
  Page image;
  for (size_t i = 0; i < pages.size();) {
    size_t count = 0;
    if (file.encodingKey() == 0) {
      while (i + count < pages.size() && count < kRunPages &&
             pages[i + count] == pages[i] + count && pages[i + count] < file.pageCount() &&
             !file.IsDirty(pages[i + count])) {
        ++count;
      }
    }
    if (count > 0) {
      run.resize(count * kPageSize);
      count = file.ReadRaw(uint64_t{pages[i]} * kPageSize, run.data(), run.size()) / kPageSize;
    }
    if (count == 0) {
      use(*file.Fetch(pages[i]));
      ++i;
      continue;
    }
    for (size_t k = 0; k < count; ++k) {
      image.number = pages[i + k];
      std::memcpy(image.bytes.data(), run.data() + k * kPageSize, kPageSize);
      use(image);
    }
    i += count;
  }
}

}  // namespace

const TableDef& SchemaWriter::CopyTable(const TableDef& source, const std::string& newName,
                                        bool withRows) {
  CheckNewName(newName);
  PageFile& file = ctx_.file;
  TableDef def = CopyLayout(source, newName);
  const bool cloneable = SameRowLayout(source, def);
  CopyIndexes(source, def);
  const std::vector<uint8_t> properties = ColumnProperties(source);
  PlaceCopy(file, ctx_.allocator, ctx_.maps, def);

  // The copy's definition lives with the others from now on, at a fixed address.
  TableDef& copy = ctx_.adopt(std::make_unique<TableDef>(std::move(def)));
  ctx_.rows.ForgetTable(copy.tdefPage);

  RowCopier copier(file, ctx_.rows, ctx_.maps, ctx_.allocator, source, copy, cloneable);
  const ColumnDef* autoNumber = AutoNumberColumn(copy);
  std::vector<uint32_t> sourcePages;
  int64_t largestNumber = 0;
  if (withRows) {
    sourcePages = UsageMap::Read(file, source.ownedPages).pages();
  } else if (autoNumber) {
    largestNumber = LargestNumber(source, source.columns[autoNumber->position]);
  }
  ForEachPage(file, sourcePages, [&](const Page& page) { copier.CopyPage(page); });
  if (copier.lastPage() != 0 && DataPageEditor(file.MarkDirty(copier.lastPage())).CanInsert(1)) {
    ctx_.maps.Add(copy.freeSpacePages, copier.lastPage());
  }
  if (withRows) {
    if (copier.rows() != source.foundRowCount.value_or(source.rowCount)) {
      ReconcileRowCount(file, source, sourcePages, copier.rows());
    }
    largestNumber = copier.largestNumber();
  }

  for (size_t i = 0; i < copy.realIndexes.size(); ++i) {
    RealIndexDef& index = copy.realIndexes[i];
    index.distinctKeys = IndexWriter(file, ctx_.allocator, ctx_.maps, copy, index)
                             .Build(std::move(copier.entries()[i]));
  }
  // Built from the very rows the copy holds: no need to check them before the first change.
  ctx_.rows.NoteIndexesAgree(copy.tdefPage);

  copy.rowCount = copier.rows();
  copy.lastAutoNumber = autoNumber ? static_cast<uint32_t>(std::max<int64_t>(largestNumber, 0)) : 0;
  std::vector<uint8_t> stream = EncodeTdefStream(copy);
  WriteTdefStream(file, copy.tdefPage,
                  std::vector<uint32_t>(copy.tdefPages.begin() + 1, copy.tdefPages.end()), stream);
  AddCatalogRows(copy, properties);
  ctx_.catalog = Catalog::Read(file);
  ctx_.forget(copy);
  return copy;
}

std::vector<uint8_t> SchemaWriter::ColumnProperties(const TableDef& table) {
  const TableDef& objects = Table("MSysObjects");
  const ColumnDef* lvProp = objects.FindColumn("LvProp");
  if (!lvProp) return {};
  const ColumnDef& id = Column(objects, "Id");
  Value stored = Null{};
  for (RowCursor rows = Scan(objects); rows.Next();) {
    Value rowId = rows.Get(id);
    if (std::get_if<int32_t>(&rowId) &&
        static_cast<uint32_t>(std::get<int32_t>(rowId)) == table.tdefPage) {
      stored = rows.Get(*lvProp);
      break;
    }
  }
  const Binary* blob = std::get_if<Binary>(&stored);
  static constexpr uint8_t kMagic[] = {'M', 'R', '2', 0};
  if (!blob || blob->size() < 4 || !std::equal(kMagic, kMagic + 4, blob->begin())) return {};
  // Chunks as they are, but for the table's GUID, the identity Access gives each table object:
  // the copy is another one. A blob this reading does not follow is not carried at all.
  std::vector<std::u16string> names;
  std::vector<uint8_t> kept(blob->begin(), blob->begin() + 4);
  bool any = false;
  for (size_t at = 4; at < blob->size();) {
    if (blob->size() - at < 6) return {};
    const uint8_t* chunk = blob->data() + at;
    const uint32_t length = Le32(chunk);
    const uint16_t type = Le16(chunk + 4);
    if (length < 6 || length > blob->size() - at) return {};
    at += length;
    if (type == kPropertyNamePool) {
      for (size_t p = 6; p < length;) {
        if (length - p < 2 || length - p - 2 < Le16(chunk + p)) return {};
        const size_t bytes = Le16(chunk + p);
        std::u16string name;
        for (size_t k = 0; k + 1 < bytes; k += 2)
          name.push_back(static_cast<char16_t>(Le16(chunk + p + 2 + k)));
        names.push_back(std::move(name));
        p += 2 + bytes;
      }
      kept.insert(kept.end(), chunk, chunk + length);
      continue;
    }
    if (type != kPropertyObjectBlock) {
      kept.insert(kept.end(), chunk, chunk + length);
      any = true;
      continue;
    }
    // The table's own block: its name part, then records of a 2-byte length (inclusive), a DDL
    // flag, a type, the 2-byte index of the name in the pool, the value's length and the value.
    if (length < 10 || Le32(chunk + 6) < 4 || Le32(chunk + 6) > length - 6) return {};
    const size_t records = 6 + Le32(chunk + 6);
    std::vector<uint8_t> block(chunk, chunk + records);
    for (size_t p = records; p < length;) {
      const size_t size = length - p >= 2 ? Le16(chunk + p) : 0;
      if (size < 8 || size > length - p) return {};
      const size_t name = Le16(chunk + p + 4);
      if (name >= names.size()) return {};
      if (names[name] != u"GUID") block.insert(block.end(), chunk + p, chunk + p + size);
      p += size;
    }
    if (block.size() > records) {
      PutLe32(block.data(), static_cast<uint32_t>(block.size()));
      kept.insert(kept.end(), block.begin(), block.end());
      any = true;
    }
  }
  return any ? kept : std::vector<uint8_t>();
}

void SchemaWriter::AddCatalogRows(const TableDef& table, const std::vector<uint8_t>& properties) {
  const TableDef& objects = Table("MSysObjects");
  const TableDef& aces = Table("MSysACEs");
  int32_t container = ctx_.catalog.tablesContainerId();

  // A new object is owned by the database's owner (the MSysDb row), and gets the permissions
  // Access gives a new table: each account the Tables container grants the table default.
  Value owner = Null{};
  {
    RowCursor rows = Scan(objects);
    const ColumnDef& name = Column(objects, "Name");
    const ColumnDef& type = Column(objects, "Type");
    while (rows.Next()) {
      Value n = rows.Get(name);
      Value t = rows.Get(type);
      if (std::get_if<std::string>(&n) && std::get<std::string>(n) == "MSysDb" &&
          std::get_if<int16_t>(&t) && std::get<int16_t>(t) == 2) {
        owner = rows.Get(Column(objects, "Owner"));
      }
    }
  }
  std::vector<Value> sids;
  std::vector<Value> everySid;
  {
    const ColumnDef& objectId = Column(aces, "ObjectId");
    const ColumnDef& sid = Column(aces, "SID");
    const ColumnDef& acm = Column(aces, "ACM");
    RowCursor rows = Scan(aces);
    while (rows.Next()) {
      Value id = rows.Get(objectId);
      if (!std::get_if<int32_t>(&id) || std::get<int32_t>(id) != container) continue;
      Value mask = rows.Get(acm);
      everySid.push_back(rows.Get(sid));
      if (std::get_if<int32_t>(&mask) &&
          static_cast<uint32_t>(std::get<int32_t>(mask)) == kAcmTableDefault) {
        sids.push_back(rows.Get(sid));
      }
    }
  }
  uint32_t acmValue = kAcmTableDefault;
  if (sids.empty()) {
    sids = everySid;
    acmValue = kAcmFullAccess;
  }

  TableDef& objectsDef = ctx_.writable(objects);
  std::vector<Value> row(objectsDef.columns.size(), Null{});
  DateTime now = Now();
  auto set = [&](const char* name, Value value) {
    row[Column(objectsDef, name).position] = std::move(value);
  };
  set("Id", static_cast<int32_t>(table.tdefPage));
  set("ParentId", container);
  set("Name", table.name);
  set("Type", static_cast<int16_t>(kObjectTypeLocalTable));
  set("DateCreate", now);
  set("DateUpdate", now);
  set("Owner", owner);
  set("Flags", static_cast<int32_t>(0));
  if (!properties.empty()) set("LvProp", Binary(properties));
  ctx_.rows.Insert(objectsDef, std::move(row));
  ctx_.forget(objectsDef);

  TableDef& acesDef = ctx_.writable(aces);
  for (const Value& sid : sids) {
    std::vector<Value> ace(acesDef.columns.size(), Null{});
    ace[Column(acesDef, "ObjectId").position] = static_cast<int32_t>(table.tdefPage);
    ace[Column(acesDef, "SID").position] = sid;
    ace[Column(acesDef, "ACM").position] = static_cast<int32_t>(acmValue);
    ace[Column(acesDef, "FInheritable").position] = false;
    ctx_.rows.Insert(acesDef, std::move(ace));
  }
  ctx_.forget(acesDef);
}

void SchemaWriter::RemoveCatalogRows(const TableDef& table) {
  auto deleteWhere = [&](const char* tableName, const char* columnName) {
    TableDef& def = ctx_.writable(Table(tableName));
    const ColumnDef& column = Column(def, columnName);
    std::vector<RowId> doomed;
    RowCursor rows = Scan(def);
    while (rows.Next()) {
      Value id = rows.Get(column);
      if (std::get_if<int32_t>(&id) &&
          static_cast<uint32_t>(std::get<int32_t>(id)) == table.tdefPage) {
        doomed.push_back(rows.rowId());
      }
    }
    for (RowId id : doomed)
      ctx_.rows.Delete(def, id);
    ctx_.forget(def);
  };
  deleteWhere("MSysACEs", "ObjectId");
  deleteWhere("MSysObjects", "Id");
}

void SchemaWriter::DropTable(TableDef& table) {
  PageFile& file = ctx_.file;
  PageAllocator& allocator = ctx_.allocator;
  UsageMapWriter& maps = ctx_.maps;

  // Jet refuses to drop a table that a relationship names until the relationship is removed.
  for (const LogicalIndexDef& index : table.indexes) {
    if (index.isForeignKey() || index.foreignKeyRole != 0) {
      throw Error(Error::Kind::NotSupported,
                  "Cannot delete table '" + table.name +
                      "': it takes part in one or more relationships. Remove them first.");
    }
  }
  if (const TableDef* relationships = ctx_.find("MSysRelationships")) {
    const ColumnDef* from = relationships->FindColumn("szObject");
    const ColumnDef* to = relationships->FindColumn("szReferencedObject");
    RowCursor rows = Scan(*relationships);
    while (rows.Next()) {
      for (const ColumnDef* column : {from, to}) {
        if (!column) continue;
        Value name = rows.Get(*column);
        if (std::get_if<std::string>(&name) &&
            EqualsIgnoreAsciiCase(std::get<std::string>(name), table.name)) {
          throw Error(Error::Kind::NotSupported,
                      "Cannot delete table '" + table.name +
                          "': it takes part in one or more relationships. Remove them first.");
        }
      }
    }
  }

  RemoveCatalogRows(table);
  ctx_.rows.ForgetTable(table.tdefPage);
  ctx_.rows.FreeUnmappedLongValues(table);

  // A page is freed only when its header says it is the table's: a map may list stale pages.
  auto freeOwned = [&](std::vector<uint32_t> pages, auto isOwned) {
    std::erase_if(pages, [&](uint32_t page) {
      return page < 3 || page >= file.pageCount() || allocator.FreePages().contains(page);
    });
    std::vector<std::array<uint8_t, 8>> headers = file.PeekHeaders(pages);
    for (size_t i = 0; i < pages.size(); ++i) {
      if (isOwned(headers[i])) allocator.Free(pages[i]);
    }
  };
  std::vector<UsageMapRef> mapRows{table.ownedPages};
  if (table.freeSpacePages.page != 0) mapRows.push_back(table.freeSpacePages);
  freeOwned(MapPages(file, table.ownedPages), [&](const std::array<uint8_t, 8>& p) {
    return p[0] == kPageTypeData && Le32(p.data() + 4) == table.tdefPage;
  });
  for (const LongValueColumnMaps& lv : table.longValueMaps) {
    freeOwned(MapPages(file, lv.ownedPages),
              [](const std::array<uint8_t, 8>& p) { return IsLongValuePageHeader(p.data()); });
    mapRows.push_back(lv.ownedPages);
    if (lv.freeSpacePages.page != 0) mapRows.push_back(lv.freeSpacePages);
  }
  for (const RealIndexDef& index : table.realIndexes) {
    freeOwned(MapPages(file, index.pages), [&](const std::array<uint8_t, 8>& p) {
      return (p[0] == kPageTypeIndexLeaf || p[0] == kPageTypeIndexNode) &&
             Le32(p.data() + 4) == table.tdefPage;
    });
    mapRows.push_back(index.pages);
  }
  // The map rows themselves: emptied (a reference map's bitmap pages go back), then deleted from
  // their page as Access deletes rows; a map page left without rows is freed.
  std::vector<UsageMapRef> distinct;
  for (const UsageMapRef& ref : mapRows) {
    if (std::find(distinct.begin(), distinct.end(), ref) == distinct.end()) distinct.push_back(ref);
  }
  std::unordered_set<uint32_t> mapPages;
  for (const UsageMapRef& ref : distinct) {
    maps.Clear(ref);
    DataPageEditor(file.MarkDirty(ref.page)).Delete(ref.row);
    mapPages.insert(ref.page);
  }
  for (uint32_t page : mapPages) {
    if (!DataPageEditor(file.MarkDirty(page)).HasLiveRows() && page > 2) allocator.Free(page);
  }
  for (uint32_t page : table.tdefPages)
    allocator.Free(page);

  table.live = false;
  ctx_.catalog = Catalog::Read(file);
  ctx_.forget(table);
}

// --- new tables ----------------------------------------------------------------------------------

void WriteNewTable(PageFile& file, PageAllocator& allocator, UsageMapWriter& maps, TableDef& def,
                   std::optional<uint32_t>& mapPage, MapRowOrder order) {
  def.ownedPages = AddMapRow(file, allocator, mapPage);
  def.freeSpacePages = AddMapRow(file, allocator, mapPage);
  auto indexMaps = [&] {
    for (RealIndexDef& index : def.realIndexes)
      index.pages = AddMapRow(file, allocator, mapPage);
  };
  if (order == MapRowOrder::kIndexesFirst) {
    indexMaps();
    AddLongValueMaps(file, allocator, mapPage, def);
  } else {
    AddLongValueMaps(file, allocator, mapPage, def);
    indexMaps();
  }
  // Every index starts as one empty leaf, its root for good; its map lists it.
  for (RealIndexDef& index : def.realIndexes) {
    index.rootPage = allocator.Allocate();
    WriteEmptyIndexLeaf(file.MarkDirty(index.rootPage), def.tdefPage);
    maps.Add(index.pages, index.rootPage);
  }
  std::vector<uint8_t> stream = EncodeTdefStream(def);
  def.tdefPages.resize(1, def.tdefPage);
  for (size_t i = 1; i < TdefPagesNeeded(stream.size()); ++i)
    def.tdefPages.push_back(allocator.Allocate());
  WriteTdefStream(file, def.tdefPage,
                  std::vector<uint32_t>(def.tdefPages.begin() + 1, def.tdefPages.end()), stream);
}

namespace {

constexpr const char* kNameRule =
    "Jet names have 1 to 64 characters, no control characters, no . ! ` [ ] and no leading "
    "space.";

// A table has 1 to kMaxTableColumns columns and at most kMaxTableIndexes indexes.
void CheckDesignCounts(const NewTable& design) {
  if (design.columns.empty()) RefuseDesign(design.name, "a table needs at least one column.");
  if (design.columns.size() > kMaxTableColumns) {
    RefuseDesign(design.name, "it has " + std::to_string(design.columns.size()) +
                                  " columns; a table has at most " +
                                  std::to_string(kMaxTableColumns) + ".");
  }
  if (design.indexes.size() > kMaxTableIndexes) {
    RefuseDesign(design.name, "it has " + std::to_string(design.indexes.size()) +
                                  " indexes; a table has at most " +
                                  std::to_string(kMaxTableIndexes) + ".");
  }
}

// Sets the column's type, length and fixed flag from the design, within what Jet 4 holds of each
// type.
void SetColumnType(ColumnDef& c, const NewColumn& from, const std::string& table) {
  const std::string where = "column '" + from.name + "'";
  switch (from.type) {
    case ColumnType::Text:
      if (from.size < 1 || from.size > kMaxTextChars) {
        RefuseDesign(table, where + " is Text of " + std::to_string(from.size) +
                                " characters; Text holds 1 to 255 characters (use Memo for more).");
      }
      c.length = static_cast<uint16_t>(2 * from.size);
      if (from.compressedUnicode) c.extraFlags = kColumnExtraCompressedUnicode;
      break;
    case ColumnType::Memo:
      if (from.compressedUnicode) c.extraFlags = kColumnExtraCompressedUnicode;
      break;
    case ColumnType::Binary:
      if (from.size < 1 || from.size > kMaxBinaryBytes) {
        RefuseDesign(table, where + " is Binary of " + std::to_string(from.size) +
                                " bytes; Binary holds 1 to 255 bytes (use OLE Object for more).");
      }
      c.length = from.size;
      break;
    case ColumnType::Ole:
      break;
    case ColumnType::Numeric:
      if (from.precision < 1 || from.precision > kMaxNumericPrecision ||
          from.scale > from.precision) {
        RefuseDesign(table, where + " is Decimal(" + std::to_string(from.precision) + ", " +
                                std::to_string(from.scale) +
                                "); precision is 1 to 28 digits and the scale at most the "
                                "precision.");
      }
      c.flags |= kColumnFixed;
      c.precision = from.precision;
      c.scale = from.scale;
      c.collationLcid = 0;
      c.collationVersion = 0;
      c.length = static_cast<uint16_t>(FixedSizeOf(ColumnType::Numeric));
      break;
    case ColumnType::Boolean:
      c.flags |= kColumnFixed;
      c.length = 1;
      break;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency:
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::Guid:
      c.flags |= kColumnFixed;
      c.length = static_cast<uint16_t>(FixedSizeOf(from.type));
      break;
    default:
      RefuseDesign(table, where + " has a type Jet 4 cannot create (code " +
                              std::to_string(static_cast<int>(from.type)) + ").");
  }
}

// The designed columns, in their order, as Access makes them: a valid name none of the others
// has, the type's layout, the database's sort order, at most one AutoNumber (a Long).
void AddDesignColumns(TableDef& def, const NewTable& design, const DatabaseHeader& header) {
  bool autoNumberSeen = false;
  for (const NewColumn& from : design.columns) {
    if (!IsValidObjectName(from.name)) {
      RefuseDesign(design.name, "'" + from.name + "' is not a valid column name: " + kNameRule);
    }
    for (const ColumnDef& earlier : def.columns) {
      if (SameName(earlier.name, from.name)) {
        RefuseDesign(design.name,
                     "columns '" + earlier.name + "' and '" + from.name + "' have the same name.");
      }
    }
    ColumnDef c;
    c.name = from.name;
    c.type = from.type;
    c.flags = kColumnUpdatable;
    // Access writes the database's sort order into every column but a decimal one, whose bytes
    // there hold precision and scale; only text and memo keys depend on it.
    c.collationLcid = header.collationLcid;
    c.collationVersion = header.collationVersion;
    SetColumnType(c, from, design.name);
    if (from.autoNumber) {
      if (from.type != ColumnType::Long) {
        RefuseDesign(design.name, "column '" + from.name +
                                      "': only a Long Integer column can be an AutoNumber.");
      }
      if (autoNumberSeen) RefuseDesign(design.name, "a table has at most one AutoNumber column.");
      autoNumberSeen = true;
      c.flags |= kColumnAutoLong;
    }
    def.columns.push_back(c);
  }
}

// The part of every row that does not depend on its values (column count, fixed area, the
// variable columns' offsets, the null mask) must fit in a row.
void CheckLeastRow(const TableDef& def) {
  size_t fixedArea = 0;
  for (const ColumnDef& c : def.columns) {
    if (c.isFixed()) fixedArea = std::max<size_t>(fixedArea, c.fixedOffset + c.fixedSize());
  }
  size_t leastRow = 2 + fixedArea + (def.variableSlots > 0 ? 4 + 2 * def.variableSlots : 0) +
                    (def.columns.size() + 7) / 8;
  if (leastRow > kMaxRowSize) {
    RefuseDesign(def.name, "its fixed-size columns take " + std::to_string(leastRow) +
                               " bytes of every row; a row holds at most " +
                               std::to_string(kMaxRowSize) + ".");
  }
}

// The table's column a key names: by name as the table finds names, or else as Jet compares
// them; nullptr when it has none.
const ColumnDef* KeyColumn(const TableDef& def, const std::string& name) {
  const ColumnDef* column = def.FindColumn(name);
  if (!column) {
    for (const ColumnDef& c : def.columns) {
      if (SameName(c.name, name)) column = &c;
    }
  }
  return column;
}

// The real index a designed index needs: its key columns (each a column of the table, no OLE
// Object, none twice) with their directions, and its flags.
RealIndexDef DesignRealIndex(const TableDef& def, const NewIndex& from) {
  const std::string where = "index '" + from.name + "'";
  RealIndexDef real;
  for (const NewIndexColumn& key : from.columns) {
    const ColumnDef* column = KeyColumn(def, key.name);
    if (!column) {
      RefuseDesign(def.name,
                   where + " names column '" + key.name + "', which the table does not have.");
    }
    if (column->type == ColumnType::Ole) {
      RefuseDesign(def.name,
                   where + ": OLE Object column '" + column->name + "' cannot be indexed.");
    }
    for (const IndexColumn& earlier : real.columns) {
      if (earlier.position == column->position) {
        RefuseDesign(def.name, where + " names column '" + column->name + "' twice.");
      }
    }
    real.columns.push_back(IndexColumn{column->number, column->position, !key.descending});
  }
  real.flags = kIndexAccessDefault;
  if (from.unique || from.primaryKey) real.flags |= kIndexUnique;
  if (from.primaryKey) real.flags |= kIndexRequired;
  if (from.ignoreNulls) real.flags |= kIndexIgnoreNulls;
  return real;
}

// Whether two real indexes have the same key (columns and directions) and the same rules.
bool SameKey(const RealIndexDef& a, const RealIndexDef& b) {
  if (a.flags != b.flags || a.columns.size() != b.columns.size()) return false;
  for (size_t k = 0; k < a.columns.size(); ++k) {
    if (a.columns[k].columnNumber != b.columns[k].columnNumber ||
        a.columns[k].ascending != b.columns[k].ascending) {
      return false;
    }
  }
  return true;
}

// The designed index `i`: a valid name no earlier index has, 1 to kMaxIndexColumns columns.
void CheckDesignIndex(const NewTable& design, size_t i) {
  const NewIndex& from = design.indexes[i];
  if (!IsValidObjectName(from.name)) {
    RefuseDesign(design.name, "'" + from.name + "' is not a valid index name: " + kNameRule);
  }
  for (size_t k = 0; k < i; ++k) {
    if (SameName(design.indexes[k].name, from.name)) {
      RefuseDesign(design.name, "indexes '" + design.indexes[k].name + "' and '" + from.name +
                                    "' have the same name.");
    }
  }
  if (from.columns.empty() || from.columns.size() > kMaxIndexColumns) {
    RefuseDesign(design.name, "index '" + from.name + "' has " +
                                  std::to_string(from.columns.size()) +
                                  " columns; an index has 1 to 10.");
  }
}

// The designed indexes, in their order, each a logical index over a real one; logical indexes
// over the same key with the same rules share one real index. At most one is the primary key.
void AddDesignIndexes(TableDef& def, const NewTable& design) {
  bool primaryKeySeen = false;
  for (size_t i = 0; i < design.indexes.size(); ++i) {
    const NewIndex& from = design.indexes[i];
    CheckDesignIndex(design, i);
    if (from.primaryKey) {
      if (primaryKeySeen) RefuseDesign(design.name, "a table has at most one primary key.");
      primaryKeySeen = true;
    }
    RealIndexDef real = DesignRealIndex(def, from);
    auto found = std::find_if(def.realIndexes.begin(), def.realIndexes.end(),
                              [&](const RealIndexDef& other) { return SameKey(other, real); });
    LogicalIndexDef logical;
    logical.name = from.name;
    logical.number = static_cast<uint32_t>(i);
    if (found == def.realIndexes.end()) {
      real.number = static_cast<uint32_t>(def.realIndexes.size());
      logical.realIndex = real.number;
      def.realIndexes.push_back(real);
    } else {
      logical.realIndex = found->number;
    }
    logical.kind = from.primaryKey ? 1 : 0;
    // What Access writes into the foreign-key fields of an index that is not one.
    logical.cascadeUpdates = kLogicalIndexNotForeign;
    logical.cascadeDeletes = kLogicalIndexNotForeign;
    def.indexes.push_back(logical);
  }
}

}  // namespace

TableDef SchemaWriter::CheckDesign(const NewTable& design) const {
  CheckDesignCounts(design);
  TableDef def;
  def.name = design.name;
  def.tableType = kTableTypeUser;
  AddDesignColumns(def, design, ctx_.header);
  LayOutColumns(def);
  CheckLeastRow(def);
  AddDesignIndexes(def, design);
  return def;
}

const TableDef& SchemaWriter::CreateTable(const NewTable& design) {
  CheckNewName(design.name);
  TableDef def = CheckDesign(design);
  PageFile& file = ctx_.file;
  // The definition's page, then a page for the table's usage maps right after it, as Access
  // places them, then the indexes' roots.
  def.tdefPage = ctx_.allocator.Allocate();
  def.tdefPages = {def.tdefPage};
  std::optional<uint32_t> mapPage;
  WriteNewTable(file, ctx_.allocator, ctx_.maps, def, mapPage, MapRowOrder::kIndexesFirst);

  TableDef& made = ctx_.adopt(std::make_unique<TableDef>(std::move(def)));
  ctx_.rows.ForgetTable(made.tdefPage);
  AddCatalogRows(made);
  ctx_.catalog = Catalog::Read(file);
  ctx_.forget(made);
  return made;
}

}  // namespace jet
