// jetcheck — one table: its definition stream, its usage maps, its data pages and rows, long
// values, overflow rows, row count and autonumber counter, and then its indexes against the rows.
#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "data/jet/data_page.h"
#include "data/jet/error.h"
#include "data/jet/index_key.h"
#include "data/jet/long_value.h"
#include "data/jet/row.h"
#include "data/jet/text.h"
#include "tools/jetcheck/checker.h"

namespace jetcheck::detail {

namespace {

constexpr size_t kTdefHeaderSize = 8;
constexpr size_t kTdefFixedPart = 63;
constexpr size_t kColumnDescriptorSize = 25;
constexpr size_t kRealIndexStatsSize = 12;
constexpr size_t kRealIndexDefSize = 52;
constexpr size_t kLogicalIndexDefSize = 28;
constexpr size_t kLongValueMapsSize = 10;
constexpr size_t kMaxIndexColumns = 10;
// The largest long value one LVAL row may hold, and the largest LVAL row of a chain.
constexpr size_t kMaxLongValueRow = 4076;
constexpr uint8_t kTableTypeUser = 0x4E;
constexpr uint8_t kTableTypeSystem = 0x53;

std::string RowName(uint32_t page, unsigned slot) {
  return "row " + std::to_string(page) + ":" + std::to_string(slot);
}

class TableCheck {
 public:
  TableCheck(Checker& checker, std::string name, uint32_t tdefPage, std::vector<int32_t>* aceIds)
      : c_(checker),
        name_(std::move(name)),
        tdef_(tdefPage),
        where_("table '" + name_ + "'"),
        aceIds_(aceIds),
        longValues_(checker.file()) {}

  void Run() {
    self_ = c_.AddStructure(name_, where_);
    if (!ReadDefinition()) {
      // Its maps are unknown: the pages that name it as owner stand for it, so they are not
      // reported again as leaked or unlisted.
      for (uint32_t number = 1; number < c_.pageCount(); ++number) {
        const PageInfo& info = c_.page(number);
        bool owned = info.owner == tdef_ && !info.lval &&
                     (info.type == jet::kPageTypeData || info.type == jet::kPageTypeIndexNode ||
                      info.type == jet::kPageTypeIndexLeaf);
        if (owned && info.role == Role::None && !info.marked_free) {
          c_.Claim(number, info.type == jet::kPageTypeData ? Role::Data : Role::Index, self_,
                   name_);
        }
      }
      return;
    }
    ReadMaps();
    ScanRows();
    CheckOverflowTargets();
    CheckLongValuePages();
    CheckCounts();
    for (const jet::RealIndexDef& index : def_.realIndexes) {
      CheckIndex(c_, def_, index, IndexName(index), rows_);
    }
  }

 private:
  void Problem(Kind kind, const std::string& text) { c_.Problem(kind, name_, where_ + text); }
  void Note(Kind kind, const std::string& text) { c_.Note(kind, name_, where_ + text); }

  // --- definition -------------------------------------------------------------------------

  bool ReadDefinition() {
    std::vector<uint8_t> stream;
    std::vector<uint32_t> chain;
    std::unordered_set<uint32_t> seen;
    for (uint32_t current = tdef_; current != 0;) {
      std::string page = ", definition page " + std::to_string(current);
      if (current >= c_.pageCount()) {
        Problem(Kind::TableDefinition, page + ": not in the file");
        return false;
      }
      if (!seen.insert(current).second) {
        Problem(Kind::TableDefinition, page + ": the continuation pages loop back to it");
        return false;
      }
      if (c_.page(current).type != jet::kPageTypeTdef) {
        Problem(Kind::TableDefinition,
                page + ": page type " + std::to_string(c_.page(current).type) + ", not 2");
        return false;
      }
      c_.Claim(current, Role::Tdef, self_, name_);
      jet::PagePtr p = c_.file().Fetch(current);
      if (p->bytes[1] != 0x01) {
        Problem(Kind::TableDefinition,
                page + ": second header byte is " + std::to_string(p->bytes[1]) + ", not 1");
      }
      size_t skip = stream.empty() ? 0 : kTdefHeaderSize;
      stream.insert(stream.end(), p->bytes.begin() + static_cast<ptrdiff_t>(skip), p->bytes.end());
      chain.push_back(current);
      current = jet::Le32(p->bytes.data() + 4);
    }

    size_t declared = jet::Le32(stream.data() + 8);
    std::optional<size_t> end = DefinitionEnd(stream);
    if (!end) return false;
    if (declared != *end) {
      Problem(Kind::TableDefinition, ": length field (offset 8) says " + std::to_string(declared) +
                                         " bytes, the definition ends after " +
                                         std::to_string(*end));
    }
    // Pages needed for the stream: the first holds 4096 bytes, each continuation 4088 more.
    size_t length = std::max(declared, *end);
    size_t needed = length <= jet::kPageSize
                        ? 1
                        : 1 + (length - jet::kPageSize + jet::kPageSize - kTdefHeaderSize - 1) /
                                  (jet::kPageSize - kTdefHeaderSize);
    if (needed != chain.size()) {
      Problem(Kind::TableDefinition, ": " + std::to_string(length) + " definition bytes need " +
                                         std::to_string(needed) + " pages, the chain has " +
                                         std::to_string(chain.size()));
    }
    // Free-space field of each page: bytes left after its share of the stream, less 8, floor 0.
    size_t remaining = length;
    for (size_t i = 0; i < chain.size(); ++i) {
      size_t capacity = i == 0 ? jet::kPageSize : jet::kPageSize - kTdefHeaderSize;
      size_t used = std::min(remaining, capacity);
      remaining -= used;
      size_t left = capacity - used;
      size_t expected = left > kTdefHeaderSize ? left - kTdefHeaderSize : 0;
      jet::PagePtr p = c_.file().Fetch(chain[i]);
      size_t stored = jet::Le16(p->bytes.data() + 2);
      if (stored != expected) {
        Problem(Kind::TableDefinition, ", definition page " + std::to_string(chain[i]) +
                                           ": free-space field is " + std::to_string(stored) +
                                           ", expected " + std::to_string(expected));
      }
    }

    try {
      def_ = jet::TableDef::Parse(name_, tdef_, stream);
      def_.tdefPages = chain;
    } catch (const jet::Error& e) {
      Problem(Kind::TableDefinition, ": " + std::string(e.what()));
      return false;
    }
    CheckDescriptors();
    return true;
  }

  // Walks the stream by the counts at offsets 45, 47 and 51 and returns where the 0xFFFF
  // terminator ends; reports what does not fit.
  std::optional<size_t> DefinitionEnd(const std::vector<uint8_t>& s) {
    if (s.size() < kTdefFixedPart) {
      Problem(Kind::TableDefinition, ": definition is only " + std::to_string(s.size()) + " bytes");
      return std::nullopt;
    }
    size_t columns = jet::Le16(s.data() + 45);
    size_t logical = jet::Le32(s.data() + 47);
    size_t real = jet::Le32(s.data() + 51);
    std::string counts = " (" + std::to_string(columns) + " columns, " + std::to_string(real) +
                         " real and " + std::to_string(logical) + " logical indexes)";
    size_t pos = kTdefFixedPart + kRealIndexStatsSize * real;
    auto fits = [&](size_t n) { return pos + n <= s.size(); };
    auto skipNames = [&](size_t count) {
      for (size_t i = 0; i < count; ++i) {
        if (!fits(2)) return false;
        size_t bytes = jet::Le16(s.data() + pos);
        pos += 2;
        if (!fits(bytes)) return false;
        pos += bytes;
      }
      return true;
    };
    std::vector<uint16_t> longColumns;
    if (real > 1000 || logical > 1000 || !fits(kColumnDescriptorSize * columns)) {
      Problem(Kind::TableDefinition, ": counts do not fit the definition" + counts);
      return std::nullopt;
    }
    for (size_t i = 0; i < columns; ++i) {
      const uint8_t* d = s.data() + pos + kColumnDescriptorSize * i;
      if (d[0] == static_cast<uint8_t>(jet::ColumnType::Memo) ||
          d[0] == static_cast<uint8_t>(jet::ColumnType::Ole)) {
        longColumns.push_back(jet::Le16(d + 5));
      }
    }
    pos += kColumnDescriptorSize * columns;
    if (!skipNames(columns) || !fits(kRealIndexDefSize * real + kLogicalIndexDefSize * logical)) {
      Problem(Kind::TableDefinition, ": counts do not fit the definition" + counts);
      return std::nullopt;
    }
    pos += kRealIndexDefSize * real + kLogicalIndexDefSize * logical;
    if (!skipNames(logical)) {
      Problem(Kind::TableDefinition, ": counts do not fit the definition" + counts);
      return std::nullopt;
    }
    std::vector<uint16_t> mapped;
    while (fits(2) && jet::Le16(s.data() + pos) != 0xFFFF && fits(kLongValueMapsSize) &&
           mapped.size() < columns) {
      mapped.push_back(jet::Le16(s.data() + pos));
      pos += kLongValueMapsSize;
    }
    if (!fits(2) || jet::Le16(s.data() + pos) != 0xFFFF) {
      Problem(Kind::TableDefinition,
              ": no 0xFFFF terminator after the blocks the counts announce" + counts);
      return std::nullopt;
    }
    std::vector<uint16_t> sortedLong = longColumns, sortedMapped = mapped;
    std::sort(sortedLong.begin(), sortedLong.end());
    std::sort(sortedMapped.begin(), sortedMapped.end());
    if (mapped.empty() && !longColumns.empty()) {
      // Writers before Access 2000's own format left these blocks out; readers cope.
      Note(Kind::TableDefinition, ": no long-value map blocks for its " +
                                      std::to_string(longColumns.size()) + " Memo/OLE columns");
    } else if (sortedLong != sortedMapped) {
      Problem(Kind::TableDefinition,
              ": " + std::to_string(mapped.size()) + " long-value map blocks for " +
                  std::to_string(longColumns.size()) +
                  " Memo/OLE columns, or blocks naming columns that are not Memo/OLE");
    }
    return pos + 2;
  }

  void CheckDescriptors() {
    if (def_.tableType != kTableTypeUser && def_.tableType != kTableTypeSystem) {
      Problem(Kind::TableDefinition,
              ": table type byte (offset 40) is " + std::to_string(def_.tableType));
    }
    std::vector<int> slotUser(def_.variableSlots, -1);
    std::vector<const jet::ColumnDef*> fixed;
    for (const jet::ColumnDef& c : def_.columns) {
      std::string col = ", column '" + c.name + "'";
      if (c.number >= def_.maxColumns) {
        Problem(Kind::TableDefinition, col + ": column number " + std::to_string(c.number) +
                                           " is not below the column count at offset 41 (" +
                                           std::to_string(def_.maxColumns) + ")");
      }
      if (c.isFixed()) {
        if (c.type != jet::ColumnType::Boolean) fixed.push_back(&c);
        if (2 + c.fixedOffset + c.fixedSize() > jet::kMaxRowSize) {
          Problem(Kind::TableDefinition, col + ": fixed offset " + std::to_string(c.fixedOffset) +
                                             " lies outside any row");
        }
      } else if (c.varSlot < slotUser.size()) {
        if (slotUser[c.varSlot] >= 0) {
          Problem(Kind::TableDefinition, col + ": variable slot " + std::to_string(c.varSlot) +
                                             " is also used by column number " +
                                             std::to_string(slotUser[c.varSlot]));
        }
        slotUser[c.varSlot] = c.number;
      }
      if (c.type == jet::ColumnType::Text && (c.length % 2 != 0 || c.length > 510)) {
        Problem(Kind::TableDefinition,
                col + ": text length " + std::to_string(c.length) + " bytes is not 2 x 1..255");
      }
    }
    std::sort(fixed.begin(), fixed.end(), [](const jet::ColumnDef* a, const jet::ColumnDef* b) {
      return a->fixedOffset < b->fixedOffset;
    });
    for (size_t i = 1; i < fixed.size(); ++i) {
      if (fixed[i - 1]->fixedOffset + fixed[i - 1]->fixedSize() > fixed[i]->fixedOffset) {
        Problem(Kind::TableDefinition, ", column '" + fixed[i]->name + "': fixed offset " +
                                           std::to_string(fixed[i]->fixedOffset) +
                                           " overlaps column '" + fixed[i - 1]->name + "'");
      }
    }
    for (const jet::RealIndexDef& index : def_.realIndexes) {
      if (index.columns.empty() || index.columns.size() > kMaxIndexColumns) {
        Problem(Kind::TableDefinition, ", index '" + IndexName(index) + "': " +
                                           std::to_string(index.columns.size()) + " columns");
      }
    }
  }

  std::string IndexName(const jet::RealIndexDef& index) const {
    std::string name;
    for (const jet::LogicalIndexDef& logical : def_.indexes) {
      if (logical.realIndex != index.number) continue;
      name += (name.empty() ? "" : "/") + logical.name;
    }
    return name.empty() ? "#" + std::to_string(index.number) : name;
  }

  // --- usage maps -------------------------------------------------------------------------

  void ReadMaps() {
    std::string ownedName = "owned-pages map of " + where_;
    MapContents owned = c_.ReadMap(def_.ownedPages, name_, ownedName, false);
    if (!owned.ok) {
      // Reported already; the pages naming the table as owner stand in for the map, so its rows
      // and indexes are still checked.
      for (uint32_t number = 1; number < c_.pageCount(); ++number) {
        const PageInfo& info = c_.page(number);
        if (info.type == jet::kPageTypeData && !info.lval && info.owner == tdef_ &&
            !info.marked_free) {
          owned.pages.push_back(number);
        }
      }
    }
    for (uint32_t number : owned.pages) {
      const PageInfo& info = c_.page(number);
      if (info.type == jet::kPageTypeData && !info.lval && info.owner == tdef_) {
        if (c_.Claim(number, Role::Data, self_, name_)) dataPages_.push_back(number);
      } else {
        c_.AddStray(StrayMapEntry{number, self_, Role::Data, tdef_, name_, ownedName});
      }
    }
    dataPageSet_.insert(dataPages_.begin(), dataPages_.end());
    for (uint32_t bitmap : owned.bitmapPages)
      c_.Claim(bitmap, Role::Bitmap, self_, name_);
    MapContents free = c_.ReadMap(def_.freeSpacePages, name_, "free-space map of " + where_, true);
    for (uint32_t bitmap : free.bitmapPages)
      c_.Claim(bitmap, Role::Bitmap, self_, name_);
    SubsetCheck(free.pages, owned, "free-space map", "owned-pages map");

    for (const jet::LongValueColumnMaps& maps : def_.longValueMaps) {
      const jet::ColumnDef* column = def_.ColumnByNumber(maps.columnNumber);
      std::string colName = column ? column->name : "#" + std::to_string(maps.columnNumber);
      int32_t structure = ColumnStructure(maps.columnNumber, colName);
      std::string what = "long-value map of column '" + colName + "' of " + where_;
      MapContents lvOwned = c_.ReadMap(maps.ownedPages, name_, what, false);
      for (uint32_t number : lvOwned.pages) {
        if (c_.page(number).lval) {
          c_.Claim(number, Role::LongValue, structure, name_);
          lvPageColumn_.emplace(number, maps.columnNumber);
        } else {
          c_.AddStray(StrayMapEntry{number, structure, Role::LongValue, tdef_, name_, what});
        }
      }
      for (uint32_t bitmap : lvOwned.bitmapPages)
        c_.Claim(bitmap, Role::Bitmap, structure, name_);
      MapContents lvFree =
          c_.ReadMap(maps.freeSpacePages, name_,
                     "long-value free-space map of column '" + colName + "' of " + where_, true);
      for (uint32_t bitmap : lvFree.bitmapPages)
        c_.Claim(bitmap, Role::Bitmap, structure, name_);
      SubsetCheck(lvFree.pages, lvOwned, "long-value free-space map of column '" + colName + "'",
                  "its owned map");
    }
  }

  void SubsetCheck(const std::vector<uint32_t>& subset, const MapContents& owned,
                   const std::string& subsetName, const std::string& ownedName) {
    if (!owned.ok) return;
    for (uint32_t number : subset) {
      if (!std::binary_search(owned.pages.begin(), owned.pages.end(), number)) {
        Problem(Kind::UsageMap, ": the " + subsetName + " lists page " + std::to_string(number) +
                                    ", which the " + ownedName + " does not");
      }
    }
  }

  int32_t ColumnStructure(uint16_t columnNumber, const std::string& colName) {
    auto found = columnStructure_.find(columnNumber);
    if (found != columnStructure_.end()) return found->second;
    int32_t id = c_.AddStructure(name_, "long values of column '" + colName + "' of " + where_);
    columnStructure_.emplace(columnNumber, id);
    return id;
  }

  // --- rows -------------------------------------------------------------------------------

  void ScanRows() {
    rows_.indexKeys.resize(def_.realIndexes.size());
    for (const jet::ColumnDef& c : def_.columns) {
      if (c.isAutoNumber() && (c.flags & jet::kColumnAutoLong) && c.type == jet::ColumnType::Long) {
        autoColumn_ = &c;
      }
      if (aceIds_ && c.name == "ObjectId" && c.type == jet::ColumnType::Long) aceColumn_ = &c;
      for (const jet::RealIndexDef& index : def_.realIndexes) {
        for (const jet::IndexColumn& ic : index.columns) {
          if (ic.position == c.position) indexed_.push_back(c.position);
        }
      }
    }
    std::sort(indexed_.begin(), indexed_.end());
    indexed_.erase(std::unique(indexed_.begin(), indexed_.end()), indexed_.end());
    values_.resize(def_.columns.size());

    for (uint32_t number : dataPages_) {
      try {
        ScanPage(number);
      } catch (const jet::Error& e) {
        Problem(Kind::DataPage, ", page " + std::to_string(number) + ": " + e.what());
        c_.page(number).holdsRows = true;  // unknown: judge it as a page in use
      }
    }
    c_.report().counts.rows += rows_.rowIds.size();
  }

  void ScanPage(uint32_t number) {
    jet::PagePtr page = c_.file().Fetch(number);
    jet::DataPageView view(*page);
    if (!c_.CheckSlotTable(*page, name_, where_ + ", data page")) {
      // Rows cannot be cut out of this page; its live slots still count, so the row count and
      // the indexes are judged against them rather than reported again.
      for (uint16_t slot = 0; slot < view.slotCount(); ++slot) {
        if (!(view.slotFlags(slot) & jet::kSlotDeleted)) {
          AddUndecodedRow(jet::RowId{number, static_cast<uint8_t>(slot)});
          c_.page(number).holdsRows = true;
        }
      }
      return;
    }
    for (uint16_t slot = 0; slot < view.slotCount(); ++slot) {
      uint16_t flags = view.slotFlags(slot);
      jet::Bytes bytes = view.Row(slot);
      jet::RowId id{number, static_cast<uint8_t>(slot)};
      if ((flags & jet::kSlotDeleted) && (flags & jet::kSlotOverflow)) continue;
      c_.page(number).holdsRows = true;
      if (flags & jet::kSlotDeleted) {
        // The relocated half of an overflowed row: reached only through its pointer.
        relocated_.emplace(id.Packed(), 0);
        if (bytes.size() > jet::kMaxRowSize) {
          Problem(Kind::Row, ", " + RowName(number, slot) + ": relocated row of " +
                                 std::to_string(bytes.size()) + " bytes, more than 4060");
        }
        continue;
      }
      if (flags & jet::kSlotOverflow) {
        std::optional<jet::Bytes> target = FollowOverflow(id, bytes);
        if (target) {
          AddRow(id, *target);
        } else {
          AddUndecodedRow(id);
        }
        continue;
      }
      AddRow(id, bytes);
    }
  }

  // The data of an overflowed row, or nullopt (reported) when the pointer is wrong.
  std::optional<jet::Bytes> FollowOverflow(jet::RowId id, jet::Bytes pointer) {
    std::string where = ", " + RowName(id.page, id.slot) + " (overflow pointer)";
    if (pointer.size() < 4) {
      Problem(Kind::Overflow, where + ": the row has no 4-byte pointer");
      return std::nullopt;
    }
    jet::RowId target = jet::RowId::FromPointer(pointer.data());
    std::string to = ": points to " + RowName(target.page, target.slot);
    if (!dataPageSet_.count(target.page)) {
      Problem(Kind::Overflow, where + to + ", which is not on a data page of the table");
      return std::nullopt;
    }
    jet::PagePtr page = c_.file().Fetch(target.page);
    jet::DataPageView view(*page);
    if (target.slot >= view.slotCount()) {
      Problem(Kind::Overflow, where + to + ", a slot the page does not have");
      return std::nullopt;
    }
    uint16_t flags = view.slotFlags(target.slot);
    if (flags != jet::kSlotDeleted) {
      Problem(Kind::Overflow,
              where + to + ", whose slot flags are 0x" + HexFlags(flags) + ", not 0x8000 alone");
      return std::nullopt;
    }
    ++overflowTargets_[target.Packed()];
    pinned_.push_back(page);  // the row view must outlive this call
    if (pinned_.size() > 64) pinned_.erase(pinned_.begin());
    return view.Row(target.slot);
  }

  static std::string HexFlags(uint16_t flags) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", flags);
    return buf;
  }

  uint32_t NewRow(jet::RowId id) {
    uint32_t number = static_cast<uint32_t>(rows_.rowIds.size());
    rows_.rowIds.push_back(id.Packed());
    rows_.rowNumber.emplace(id.Packed(), number);
    return number;
  }

  void AddUndecodedRow(jet::RowId id) {
    NewRow(id);
    for (IndexKeys& keys : rows_.indexKeys) {
      keys.keys.emplace_back();
      keys.flags.push_back(kKeyUnknown);
    }
  }

  void AddRow(jet::RowId id, jet::Bytes bytes) {
    std::string where = ", " + RowName(id.page, id.slot);
    if (bytes.size() > jet::kMaxRowSize) {
      Problem(Kind::Row, where + ": " + std::to_string(bytes.size()) + " bytes, more than 4060");
    }
    jet::RowView row;
    try {
      row = jet::RowView(bytes, def_);
    } catch (const jet::Error& e) {
      Problem(Kind::Row, where + ": " + e.what());
      AddUndecodedRow(id);
      return;
    }
    NewRow(id);
    bool decodable = CheckRowLayout(row, bytes, where);
    for (const jet::ColumnDef& c : def_.columns) {
      if (c.type == jet::ColumnType::Boolean || row.IsNull(c)) continue;
      jet::Bytes raw;
      try {
        raw = row.Raw(c);
      } catch (const jet::Error& e) {
        Problem(Kind::Row, where + ": " + e.what());
        decodable = false;
        continue;
      }
      CheckValue(c, raw, where);
    }
    for (size_t position : indexed_)
      values_[position].reset();
    for (size_t i = 0; i < def_.realIndexes.size(); ++i) {
      AddKey(row, def_.realIndexes[i], rows_.indexKeys[i], decodable, where);
    }
  }

  // The row's column count, variable-slot count and fixed area against the definition.
  bool CheckRowLayout(const jet::RowView& row, jet::Bytes bytes, const std::string& where) {
    bool ok = true;
    if (row.columnCount() > def_.maxColumns) {
      Problem(Kind::Row, where + ": stores " + std::to_string(row.columnCount()) +
                             " columns, the table has " + std::to_string(def_.maxColumns));
      ok = false;
    }
    if (def_.variableSlots > 0) {
      size_t maskBytes = (row.columnCount() + 7u) / 8u;
      size_t slots = jet::Le16(bytes.data() + bytes.size() - maskBytes - 2);
      if (slots > def_.variableSlots) {
        Problem(Kind::Row, where + ": stores " + std::to_string(slots) +
                               " variable-length slots, the table has " +
                               std::to_string(def_.variableSlots));
        ok = false;
      }
    }
    for (const jet::ColumnDef& c : def_.columns) {
      if (!c.isFixed() || c.type == jet::ColumnType::Boolean || c.number >= row.columnCount()) {
        continue;
      }
      try {
        row.Fixed(c);
      } catch (const jet::Error&) {
        Problem(Kind::Row, where + ": the fixed-length area ends before column '" + c.name +
                               "' (offset " + std::to_string(c.fixedOffset) + ")");
        ok = false;
      }
    }
    return ok;
  }

  void CheckValue(const jet::ColumnDef& c, jet::Bytes raw, const std::string& where) {
    std::string col = where + ", column '" + c.name + "'";
    switch (c.type) {
      case jet::ColumnType::Text: {
        if (c.isFixed()) return;
        size_t chars = 0;
        if (raw.size() >= 2 && raw[0] == 0xFF && raw[1] == 0xFE) {
          if (!c.compressedUnicode()) {
            Problem(Kind::Row, col + ": compressed text in a column that does not allow it");
          }
          std::optional<std::u16string> units = jet::Utf8ToUtf16(jet::DecodeJetText(raw));
          chars = units ? units->size() : 0;
        } else {
          if (raw.size() % 2 != 0) {
            Problem(Kind::Row, col + ": " + std::to_string(raw.size()) +
                                   " bytes of uncompressed text, an odd count");
          }
          chars = raw.size() / 2;
        }
        if (chars > c.maxChars()) {
          Problem(Kind::Row, col + ": " + std::to_string(chars) +
                                 " characters, more than the column's " +
                                 std::to_string(c.maxChars()));
        }
        return;
      }
      case jet::ColumnType::Binary:
        if (!c.isFixed() && raw.size() > c.length) {
          Problem(Kind::Row, col + ": " + std::to_string(raw.size()) +
                                 " bytes, more than the column's " + std::to_string(c.length));
        }
        return;
      case jet::ColumnType::Memo:
      case jet::ColumnType::Ole:
        CheckLongValue(c, raw, col);
        return;
      case jet::ColumnType::Long:
        if (&c == autoColumn_ && raw.size() >= 4) {
          int32_t value = static_cast<int32_t>(jet::Le32(raw.data()));
          if (!maxAuto_ || value > *maxAuto_) maxAuto_ = value;
        }
        if (&c == aceColumn_ && raw.size() >= 4) {
          aceIds_->push_back(static_cast<int32_t>(jet::Le32(raw.data())));
        }
        return;
      default:
        return;
    }
  }

  void AddKey(const jet::RowView& row, const jet::RealIndexDef& index, IndexKeys& out,
              bool decodable, const std::string& where) {
    uint8_t flags = kKeyAllNull;
    std::string key;
    bool computed = decodable;
    std::vector<uint8_t> bytes;
    for (const jet::IndexColumn& ic : index.columns) {
      const jet::ColumnDef& c = def_.columns[ic.position];
      std::optional<jet::Value>& value = values_[ic.position];
      if (!value) {
        try {
          value = jet::DecodeColumn(c, row, longValues_);
        } catch (const jet::Error& e) {
          Problem(Kind::Row, where + ", column '" + c.name + "': " + e.what());
          value = jet::Null{};
          computed = false;
          flags |= kKeyUnknown;
        }
      }
      bool null = c.type != jet::ColumnType::Boolean && jet::IsNull(*value);
      if (null) {
        flags |= kKeyAnyNull;
      } else {
        flags &= static_cast<uint8_t>(~kKeyAllNull);
      }
      if (computed && !jet::AppendIndexKey(c, ic.ascending, *value, bytes)) computed = false;
    }
    if (computed) {
      flags |= kKeyComputed;
      key.assign(bytes.begin(), bytes.end());
      std::vector<jet::Value> keyValues;
      for (const jet::IndexColumn& ic : index.columns)
        keyValues.push_back(*values_[ic.position]);
      std::vector<uint8_t> lookup;
      bool exact = false;
      if (!jet::BuildLookupKey(def_, index, keyValues, lookup, exact) || !exact) {
        flags |= kKeyUnsure;
      }
    }
    out.keys.push_back(std::move(key));
    out.flags.push_back(flags);
  }

  // --- long values ------------------------------------------------------------------------

  void CheckLongValue(const jet::ColumnDef& c, jet::Bytes raw, const std::string& col) {
    if (raw.size() < jet::kLongValueHeaderSize) {
      Problem(Kind::LongValue,
              col + ": reference of " + std::to_string(raw.size()) + " bytes, not 12");
      return;
    }
    uint32_t word = jet::Le32(raw.data());
    size_t length = word & jet::kLongValueLengthMask;
    uint32_t kind = word & ~jet::kLongValueLengthMask;
    jet::RowId at = jet::RowId::FromPointer(raw.data() + 4);
    if (kind == jet::kLongValueInline) {
      if (length > jet::kMaxInlineLongValue) {
        Problem(Kind::LongValue,
                col + ": inline value of " + std::to_string(length) + " bytes, more than 64");
      }
      if (length > raw.size() - jet::kLongValueHeaderSize) {
        Problem(Kind::LongValue, col + ": inline value of " + std::to_string(length) +
                                     " bytes runs past its " + std::to_string(raw.size()) +
                                     "-byte field");
      }
      return;
    }
    ++c_.report().counts.longValues;
    if (kind == jet::kLongValueSingleRow) {
      if (length > kMaxLongValueRow) {
        Problem(Kind::LongValue,
                col + ": single-row value of " + std::to_string(length) + " bytes, more than 4076");
      }
      std::optional<jet::Bytes> row = LongValueRow(c, at, col);
      if (row && row->size() < length) {
        Problem(Kind::LongValue, col + ": value of " + std::to_string(length) + " bytes but " +
                                     RowName(at.page, at.slot) + " holds " +
                                     std::to_string(row->size()));
      }
      return;
    }
    if (kind != 0) {
      Problem(Kind::LongValue, col + ": reference has unknown type bits 0x" +
                                   HexFlags(static_cast<uint16_t>(kind >> 16)) + "0000");
      return;
    }
    size_t remaining = length;
    std::unordered_set<int64_t> seen;
    while (true) {
      if (remaining == 0) {
        if (at.page != 0) {
          Problem(Kind::LongValue, col + ": chain of " + std::to_string(length) +
                                       " bytes goes on to " + RowName(at.page, at.slot) +
                                       " after its last piece");
        }
        return;
      }
      if (at.page == 0) {
        Problem(Kind::LongValue, col + ": chain ends " + std::to_string(remaining) + " of " +
                                     std::to_string(length) + " bytes short");
        return;
      }
      if (!seen.insert(at.Packed()).second) {
        Problem(Kind::LongValue, col + ": chain loops back to " + RowName(at.page, at.slot));
        return;
      }
      std::optional<jet::Bytes> row = LongValueRow(c, at, col);
      if (!row) return;
      if (row->size() < 4 || row->size() > kMaxLongValueRow) {
        Problem(Kind::LongValue, col + ": chain " + RowName(at.page, at.slot) + " of " +
                                     std::to_string(row->size()) + " bytes");
        return;
      }
      remaining -= std::min(remaining, row->size() - 4);
      at = jet::RowId::FromPointer(row->data());
    }
  }

  // An LVAL row a reference points at, checked and counted; nullopt (reported) if unusable.
  std::optional<jet::Bytes> LongValueRow(const jet::ColumnDef& c, jet::RowId at,
                                         const std::string& col) {
    std::string to = ": points to " + RowName(at.page, at.slot);
    if (at.page == 0 || at.page >= c_.pageCount()) {
      Problem(Kind::LongValue, col + to + ", a page not in the file");
      return std::nullopt;
    }
    if (!c_.page(at.page).lval) {
      Problem(Kind::LongValue, col + to + ", which is not on a long-value (LVAL) page");
      return std::nullopt;
    }
    bool columnHasMap = false;
    for (const jet::LongValueColumnMaps& maps : def_.longValueMaps) {
      columnHasMap = columnHasMap || maps.columnNumber == c.number;
    }
    auto mapped = lvPageColumn_.find(at.page);
    if (columnHasMap) {
      if ((mapped == lvPageColumn_.end() || mapped->second != c.number) &&
          misplacedPages_.insert(at.page).second) {
        Problem(Kind::LongValue, col + to + ", but page " + std::to_string(at.page) +
                                     " is not in the column's long-value map");
      }
    }
    if (mapped == lvPageColumn_.end()) {
      // No map lists it (reported above when the column has one): the references are what
      // keeps the page in use.
      c_.Claim(at.page, Role::LongValue, ColumnStructure(c.number, c.name), name_);
      lvPageColumn_.emplace(at.page, c.number);
    }
    jet::PagePtr page = c_.file().Fetch(at.page);
    jet::DataPageView view(*page);
    if (at.slot >= view.slotCount()) {
      Problem(Kind::LongValue, col + to + ", a slot the page does not have");
      return std::nullopt;
    }
    if (view.slotFlags(at.slot) & jet::kSlotDeleted) {
      Problem(Kind::LongValue, col + to + ", a deleted row");
      return std::nullopt;
    }
    ++lvReferences_[at.Packed()];
    pinned_.push_back(page);
    if (pinned_.size() > 64) pinned_.erase(pinned_.begin());
    return view.Row(at.slot);
  }

  void CheckLongValuePages() {
    std::vector<std::pair<uint32_t, uint16_t>> pages(lvPageColumn_.begin(), lvPageColumn_.end());
    std::sort(pages.begin(), pages.end());
    for (const auto& [number, column] : pages) {
      const jet::ColumnDef* c = def_.ColumnByNumber(column);
      std::string what =
          where_ + ", long-value page of column '" + (c ? c->name : std::to_string(column)) + "'";
      try {
        jet::PagePtr page = c_.file().Fetch(number);
        if (!c_.CheckSlotTable(*page, name_, what)) {
          c_.page(number).holdsRows = true;  // unknown: judge it as a page in use
          continue;
        }
        jet::DataPageView view(*page);
        for (uint16_t slot = 0; slot < view.slotCount(); ++slot) {
          if (view.slotFlags(slot) & jet::kSlotDeleted) continue;
          c_.page(number).holdsRows = true;
          jet::RowId id{number, static_cast<uint8_t>(slot)};
          auto found = lvReferences_.find(id.Packed());
          uint32_t references = found == lvReferences_.end() ? 0 : found->second;
          if (references == 0) {
            Note(Kind::Leak, ", long-value " + RowName(number, slot) + " of column '" +
                                 (c ? c->name : std::to_string(column)) + "' is used by no row");
          } else if (references > 1) {
            Problem(Kind::LongValue, ", long-value " + RowName(number, slot) + " is used by " +
                                         std::to_string(references) + " references");
          }
          if (view.Row(slot).size() > kMaxLongValueRow) {
            Problem(Kind::LongValue, ", long-value " + RowName(number, slot) + " has " +
                                         std::to_string(view.Row(slot).size()) +
                                         " bytes, more than 4076");
          }
        }
      } catch (const jet::Error& e) {
        Problem(Kind::LongValue, ", page " + std::to_string(number) + ": " + e.what());
      }
    }
  }

  // --- overflow, counts -------------------------------------------------------------------

  void CheckOverflowTargets() {
    std::vector<std::pair<int64_t, uint32_t>> relocated(relocated_.begin(), relocated_.end());
    std::sort(relocated.begin(), relocated.end());
    for (const auto& [packed, unused] : relocated) {
      (void)unused;
      auto found = overflowTargets_.find(packed);
      uint32_t references = found == overflowTargets_.end() ? 0 : found->second;
      if (references == 1) continue;
      jet::RowId id = jet::RowId::Unpack(packed);
      Problem(Kind::Overflow, ", " + RowName(id.page, id.slot) +
                                  " (flag 0x8000, a relocated row) is the target of " +
                                  std::to_string(references) + " overflow pointers, not 1");
    }
  }

  void CheckCounts() {
    size_t live = rows_.rowIds.size();
    if (def_.rowCount != live) {
      std::string text = ": the definition says " + std::to_string(def_.rowCount) +
                         " rows, the data pages hold " + std::to_string(live);
      // Access leaves the counts of its own system tables stale (MSysQueries in widely shared
      // files) and reads them by their pages; a user table's count is what Access reports as
      // its number of records.
      bool system = def_.tableType != jet::kTableTypeUser || def_.name.starts_with("MSys");
      if (system) {
        Note(Kind::RowCount, text + " (a system table's count, which Access leaves stale too)");
      } else {
        Problem(Kind::RowCount, text);
      }
    }
    if (autoColumn_ && maxAuto_ && *maxAuto_ > 0 &&
        static_cast<uint32_t>(*maxAuto_) > def_.lastAutoNumber) {
      Problem(Kind::AutoNumber, ", column '" + autoColumn_->name + "': the autonumber counter " +
                                    "(offset 20) is " + std::to_string(def_.lastAutoNumber) +
                                    ", below the largest value " + std::to_string(*maxAuto_));
    }
  }

  Checker& c_;
  std::string name_;
  uint32_t tdef_;
  std::string where_;
  std::vector<int32_t>* aceIds_;
  jet::LongValueReader longValues_;
  int32_t self_ = -1;
  jet::TableDef def_;

  std::vector<uint32_t> dataPages_;
  std::unordered_set<uint32_t> dataPageSet_;
  TableRows rows_;
  std::vector<size_t> indexed_;                    // positions of columns some index uses
  std::vector<std::optional<jet::Value>> values_;  // per row, decoded index columns
  const jet::ColumnDef* autoColumn_ = nullptr;
  const jet::ColumnDef* aceColumn_ = nullptr;
  std::optional<int32_t> maxAuto_;

  std::unordered_map<int64_t, uint32_t> relocated_;
  std::unordered_map<int64_t, uint32_t> overflowTargets_;
  std::unordered_map<uint32_t, uint16_t> lvPageColumn_;  // LVAL page -> column number
  std::unordered_map<uint16_t, int32_t> columnStructure_;
  std::unordered_map<int64_t, uint32_t> lvReferences_;
  std::unordered_set<uint32_t> misplacedPages_;
  std::vector<jet::PagePtr> pinned_;
};

}  // namespace

void CheckTable(Checker& checker, const std::string& name, uint32_t tdefPage,
                std::vector<int32_t>* aceObjectIds) {
  TableCheck check(checker, name, tdefPage, aceObjectIds);
  try {
    check.Run();
  } catch (const jet::Error& e) {
    checker.Problem(Kind::TableDefinition, name,
                    "table '" + name + "': the check of this table stopped: " + e.what());
  }
}

}  // namespace jetcheck::detail
