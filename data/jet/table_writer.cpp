// Jet engine — writer, rows (see table_writer.h).
#include "data/jet/table_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>

#include "data/jet/cursor.h"
#include "data/jet/error.h"
#include "data/jet/index_key.h"
#include "data/jet/index_reader.h"
#include "data/jet/index_writer.h"
#include "data/jet/long_value.h"

namespace jet {

namespace {

// An update can move a row again; its pointer is always kept in the original slot, but a file
// written by another tool may chain them.
constexpr int kMaxOverflowHops = 16;

std::string RowName(const TableDef& def, RowId id) {
  return "table '" + def.name + "', row " + std::to_string(id.page) + ":" + std::to_string(id.slot);
}

// The names users know a real index by (its logical indexes), for messages.
std::string IndexName(const TableDef& def, size_t realIndex) {
  std::string names;
  for (const LogicalIndexDef& index : def.indexes) {
    if (index.realIndex != realIndex) continue;
    if (!names.empty()) names += "/";
    names += index.name;
  }
  return names.empty() ? "#" + std::to_string(realIndex) : names;
}

Guid NewGuid() {
  static std::random_device device;
  Guid guid;
  for (size_t i = 0; i < guid.bytes.size(); i += 4) {
    uint32_t word = device();
    std::memcpy(guid.bytes.data() + i, &word, 4);
  }
  guid.bytes[7] = static_cast<uint8_t>((guid.bytes[7] & 0x0F) | 0x40);  // version 4
  guid.bytes[8] = static_cast<uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
  return guid;
}

}  // namespace

void TableWriter::ForgetTable(uint32_t tdefPage) {
  insertPage_.erase(tdefPage);
  verified_.erase(tdefPage);
  deferred_.erase(tdefPage);
  for (auto it = longValuePage_.begin(); it != longValuePage_.end();) {
    it = (it->first >> 16) == tdefPage ? longValuePage_.erase(it) : std::next(it);
  }
}

LongValueWriter TableWriter::LongValues(const TableDef& def, const ColumnDef& column) {
  const LongValueColumnMaps* maps = nullptr;
  for (const LongValueColumnMaps& m : def.longValueMaps) {
    if (m.columnNumber == column.number) maps = &m;
  }
  uint64_t key = (static_cast<uint64_t>(def.tdefPage) << 16) | column.number;
  return LongValueWriter(file_, allocator_, maps_, maps, &longValuePage_[key]);
}

// --- finding and placing rows ----------------------------------------------------------------

TableWriter::LocatedRow TableWriter::Locate(const TableDef& def, RowId id) const {
  LocatedRow located;
  located.header = id;
  if (id.page >= file_.pageCount()) {
    throw Error(Error::Kind::NotSupported, RowName(def, id) + " does not exist");
  }
  PagePtr page = file_.Fetch(id.page);
  DataPageView view(*page);
  if (view.owner() != def.tdefPage || id.slot >= view.slotCount()) {
    throw Error(Error::Kind::NotSupported, RowName(def, id) + " does not exist");
  }
  uint16_t flags = view.slotFlags(id.slot);
  if (flags & kSlotDeleted) {
    throw Error(Error::Kind::NotSupported, RowName(def, id) + " has been deleted");
  }
  Bytes bytes = view.Row(id.slot);
  located.data = id;
  for (int hop = 0; flags & kSlotOverflow; ++hop) {
    if (hop == kMaxOverflowHops || bytes.size() < 4) {
      ThrowCorrupt(RowName(def, id) + " has a broken overflow pointer");
    }
    located.overflowed = true;
    located.data = RowId::FromPointer(bytes.data());
    page = file_.Fetch(located.data.page);
    DataPageView target(*page);
    if (target.owner() != def.tdefPage) {
      ThrowCorrupt(RowName(def, id) + " points to a page of another table");
    }
    flags = target.slotFlags(located.data.slot);
    bytes = target.Row(located.data.slot);
    if (flags & kSlotDeleted) break;  // the relocated copy (0x8000 only)
  }
  located.bytes.assign(bytes.begin(), bytes.end());
  return located;
}

bool TableWriter::IsUsable(const TableDef& def, uint32_t page) {
  if (page < 3 || page >= file_.pageCount() || allocator_.FreePages().contains(page)) return false;
  PagePtr current = file_.Fetch(page);
  return current->bytes[0] == kPageTypeData && Le32(current->bytes.data() + 4) == def.tdefPage;
}

RowId TableWriter::PlaceRow(const TableDef& def, Bytes row, uint16_t flags) {
  ++const_cast<TableDef&>(def).changes;
  uint32_t& hint = insertPage_[def.tdefPage];
  auto tryPage = [&](uint32_t number) -> std::optional<RowId> {
    if (!IsUsable(def, number)) return std::nullopt;
    DataPageEditor editor(file_.MarkDirty(number));
    if (editor.CanInsert(row.size())) {
      return RowId{number, static_cast<uint8_t>(editor.Insert(row, flags))};
    }
    // Full for rows like this one: it no longer offers its space.
    if (maps_.Contains(def.freeSpacePages, number)) maps_.Remove(def.freeSpacePages, number);
    return std::nullopt;
  };
  if (hint != 0) {
    if (std::optional<RowId> id = tryPage(hint)) return *id;
  }
  if (def.freeSpacePages.page != 0) {
    std::vector<uint32_t> offered = UsageMap::Read(file_, def.freeSpacePages).pages();
    // The newest pages first, and only a few: an old page's space is not worth a long search.
    int tries = 0;
    for (auto it = offered.rbegin(); it != offered.rend() && tries < 4; ++it, ++tries) {
      if (*it == hint) continue;
      if (std::optional<RowId> id = tryPage(*it)) {
        hint = *it;
        return *id;
      }
    }
  }
  uint32_t number = allocator_.Allocate();
  Page& page = file_.MarkDirty(number);
  page.number = number;
  DataPageEditor::Initialize(page, def.tdefPage);
  DataPageEditor editor(page);
  auto slot = static_cast<uint8_t>(editor.Insert(row, flags));
  maps_.Add(def.ownedPages, number);
  if (def.freeSpacePages.page != 0) maps_.Add(def.freeSpacePages, number);
  hint = number;
  return RowId{number, slot};
}

// --- counters and indexes --------------------------------------------------------------------

void TableWriter::CountRows(TableDef& def, int change) {
  // A count a clean read found stale is corrected with the table's first change.
  int64_t rows = int64_t{def.foundRowCount.value_or(def.rowCount)} + change;
  def.foundRowCount.reset();
  def.rowCount = static_cast<uint32_t>(std::max<int64_t>(rows, 0));
}

void TableWriter::WriteCounters(const TableDef& def) {
  WriteTdefCounters(file_, def);
  for (size_t i = 0; i < def.realIndexes.size(); ++i) {
    uint8_t distinct[4];
    PutLe32(distinct, def.realIndexes[i].distinctKeys);
    PatchTdef(file_, def, kTdefIndexStatsOffset + 12 * i + 4, Bytes(distinct, 4));
  }
}

std::vector<Value> TableWriter::DecodeAll(const TableDef& def, const RowView& row) const {
  LongValueReader longValues(file_);
  std::vector<Value> values;
  values.reserve(def.columns.size());
  for (const ColumnDef& c : def.columns)
    values.push_back(DecodeColumn(c, row, longValues));
  return values;
}

std::optional<std::vector<uint8_t>> TableWriter::KeyOf(const TableDef& def, size_t i,
                                                       const std::vector<Value>& values,
                                                       bool& exempt) const {
  const RealIndexDef& index = def.realIndexes[i];
  std::vector<Value> keyValues;
  bool anyNull = false;
  bool allNull = true;
  for (const IndexColumn& ic : index.columns) {
    const Value& value = values[ic.position];
    bool isNull = IsNull(value) && def.columns[ic.position].type != ColumnType::Boolean;
    anyNull = anyNull || isNull;
    allNull = allNull && isNull;
    keyValues.push_back(value);
  }
  if (anyNull && index.required()) {
    throw Error(Error::Kind::Required,
                "Index or primary key cannot contain a Null value. (table '" + def.name +
                    "', index '" + IndexName(def, i) + "')");
  }
  exempt = anyNull;
  if (allNull && index.ignoreNulls()) return std::nullopt;
  std::vector<uint8_t> key;
  if (!BuildIndexKey(def, index, keyValues, key)) {
    std::string why = "its key cannot be made for these values";
    for (const IndexColumn& ic : index.columns) {
      if (std::optional<std::string> order = UnsupportedSortOrder(def.columns[ic.position])) {
        why = "its text sorts in the order " + *order + ", which this engine cannot keep";
      }
    }
    throw Error(Error::Kind::NotSupported, "Cannot change index '" + IndexName(def, i) +
                                               "' of table '" + def.name + "': " + why + ".");
  }
  return key;
}

namespace {

// "7f 4a 01 00" for messages.
std::string KeyText(const std::vector<uint8_t>& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : key) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text.empty() ? "(none)" : text;
}

// What a row makes for one index, for the check before its entries first change.
struct ExpectedEntry {
  std::vector<uint8_t> key;
  RowId row;
  bool sure = true;    // every text of the key is one whose key Access's files confirm
  std::string values;  // the key's values as shown in messages
};

bool EntryBefore(const std::vector<uint8_t>& keyA, RowId rowA, const std::vector<uint8_t>& keyB,
                 RowId rowB) {
  // Index order: key bytes, then the row id (as its big-endian entry bytes sort).
  if (keyA != keyB) return keyA < keyB;
  return rowA.page != rowB.page ? rowA.page < rowB.page : rowA.slot < rowB.slot;
}

}  // namespace

void TableWriter::VerifyIndexes(const TableDef& def) {
  if (verified_.contains(def.tdefPage)) return;
  std::vector<std::vector<ExpectedEntry>> expected(def.realIndexes.size());
  for (RowCursor rows = RowCursor::Scan(file_, def, MapPages(file_, def.ownedPages));
       rows.Next();) {
    std::vector<Value> values = DecodeAll(def, rows.row());
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
      bool exempt = false;
      std::optional<std::vector<uint8_t>> key = KeyOf(def, i, values, exempt);
      if (!key) continue;
      ExpectedEntry entry;
      entry.key = std::move(*key);
      entry.row = rows.rowId();
      std::vector<Value> keyValues;
      for (const IndexColumn& ic : def.realIndexes[i].columns) {
        keyValues.push_back(values[ic.position]);
        entry.values += (entry.values.empty() ? "" : ", ") + ToDisplayString(keyValues.back());
      }
      std::vector<uint8_t> lookup;
      bool exact = false;
      entry.sure = BuildLookupKey(def, def.realIndexes[i], keyValues, lookup, exact) && exact;
      expected[i].push_back(std::move(entry));
    }
  }
  for (size_t i = 0; i < def.realIndexes.size(); ++i) {
    const std::vector<ExpectedEntry>& wanted = expected[i];
    std::vector<IndexEntry> stored = IndexReader(file_, def, def.realIndexes[i]).AllEntries();
    // Entry by entry against the rows: a key the row does not make, an entry for no row or a
    // second for one, entries out of order, a row without an entry. A key that differs for a
    // text whose key the engine is not sure of is Access's (or another writer's) and stays: the
    // index writer finds such an entry by its row when it changes.
    std::unordered_map<int64_t, const ExpectedEntry*> byRow;
    for (const ExpectedEntry& entry : wanted)
      byRow[entry.row.Packed()] = &entry;
    std::unordered_map<int64_t, bool> seen;
    std::string what;
    for (size_t k = 0; k < stored.size() && what.empty(); ++k) {
      const IndexEntry& entry = stored[k];
      std::string row =
          "row " + std::to_string(entry.row.page) + ":" + std::to_string(entry.row.slot);
      auto found = byRow.find(entry.row.Packed());
      if (k > 0 && !EntryBefore(stored[k - 1].key, stored[k - 1].row, entry.key, entry.row)) {
        what = "the entry of " + row + " (key " + KeyText(entry.key) +
               ") is not after the entry before it";
      } else if (found == byRow.end()) {
        what = "an entry with key " + KeyText(entry.key) + " for " + row +
               ", which is no row of the table or has no key in this index";
      } else if (seen[entry.row.Packed()]) {
        what = row + " has a second entry, with key " + KeyText(entry.key);
      } else if (entry.key != found->second->key && found->second->sure) {
        what = "the entry of " + row + " (" + found->second->values + ") holds key " +
               KeyText(entry.key) + ", where the row's values give " + KeyText(found->second->key);
      }
      seen[entry.row.Packed()] = true;
    }
    for (size_t k = 0; k < wanted.size() && what.empty(); ++k) {
      const ExpectedEntry& entry = wanted[k];
      if (seen.contains(entry.row.Packed())) continue;
      what = "row " + std::to_string(entry.row.page) + ":" + std::to_string(entry.row.slot) + " (" +
             entry.values + ") has no entry; its key is " + KeyText(entry.key);
    }
    if (what.empty()) continue;
    ThrowCorrupt("index '" + IndexName(def, i) + "' of table '" + def.name +
                 "' holds entries that do not agree with its rows: " + what +
                 "; the table cannot be changed before the database is repaired (Access: "
                 "Compact and Repair)");
  }
  verified_.insert(def.tdefPage);
}

void TableWriter::CheckIndexChanges(const TableDef& def, std::vector<IndexChange>& changes,
                                    RowId row) {
  for (IndexChange& change : changes) {
    if (change.oldKey == change.newKey) continue;
    VerifyIndexes(def);
    if (change.newKey && def.realIndexes[change.index].unique() && !change.exempt) {
      change.checker = std::make_shared<IndexWriter>(file_, allocator_, maps_, def,
                                                     def.realIndexes[change.index]);
      if (change.checker->CheckBeforeInsert(*change.newKey, row)) {
        throw Error(Error::Kind::Duplicate,
                    "The changes you requested to the table were not successful because they "
                    "would create duplicate values in the index, primary key, or relationship. "
                    "(table '" +
                        def.name + "', index '" + IndexName(def, change.index) + "')");
      }
    }
  }
}

void TableWriter::ApplyIndexChanges(TableDef& def, const std::vector<IndexChange>& changes,
                                    RowId row) {
  for (const IndexChange& change : changes) {
    if (change.oldKey == change.newKey) continue;
    RealIndexDef& index = def.realIndexes[change.index];
    std::optional<IndexWriter> own;
    IndexWriter* writer = change.checker.get();
    if (!writer) writer = &own.emplace(file_, allocator_, maps_, def, index);
    if (change.oldKey && writer->Remove(*change.oldKey, row) && index.distinctKeys > 0) {
      --index.distinctKeys;
    }
    if (change.newKey && writer->Insert(*change.newKey, row, change.exempt)) ++index.distinctKeys;
  }
}

void TableWriter::AssignAutoNumbers(TableDef& def, std::vector<Value>& values) {
  for (const ColumnDef& c : def.columns) {
    Value& value = values[c.position];
    if ((c.flags & kColumnAutoLong) && c.type == ColumnType::Long) {
      if (IsNull(value)) {
        if (def.lastAutoNumber >= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
          throw Error(Error::Kind::OutOfRange,
                      "The AutoNumber of table '" + def.name + "' cannot grow past 2147483647.");
        }
        value = static_cast<int32_t>(++def.lastAutoNumber);
      } else if (const int32_t* given = std::get_if<int32_t>(&value);
                 given && *given > 0 && static_cast<uint32_t>(*given) > def.lastAutoNumber) {
        def.lastAutoNumber = static_cast<uint32_t>(*given);
      }
    } else if ((c.flags & kColumnAutoGuid) && c.type == ColumnType::Guid && IsNull(value)) {
      value = NewGuid();
    }
  }
}

void TableWriter::NoteAutoNumber(TableDef& def, const std::vector<std::optional<Value>>& changes) {
  for (const ColumnDef& c : def.columns) {
    if (!(c.flags & kColumnAutoLong) || !changes[c.position]) continue;
    if (const int32_t* given = std::get_if<int32_t>(&*changes[c.position]);
        given && *given > 0 && static_cast<uint32_t>(*given) > def.lastAutoNumber) {
      def.lastAutoNumber = static_cast<uint32_t>(*given);
    }
  }
}

// --- the three changes -----------------------------------------------------------------------

StoredColumn TableWriter::EncodeValue(const TableDef& def, const ColumnDef& column,
                                      const Value& value) {
  if (!column.isLongValue() || IsNull(value)) return EncodeStoredColumn(column, value, nullptr);
  LongValueWriter longValues = LongValues(def, column);
  return EncodeStoredColumn(column, value, &longValues);
}

TableWriter::DeferredEntries* TableWriter::Deferred(TableDef& def) {
  if (def.realIndexes.empty()) return nullptr;
  if (auto found = deferred_.find(def.tdefPage); found != deferred_.end()) return &found->second;
  if (def.foundRowCount.value_or(def.rowCount) != 0) return nullptr;
  for (const RealIndexDef& index : def.realIndexes) {
    PagePtr root = file_.Fetch(index.rootPage);
    // An empty leaf: no entries, the whole page free.
    if (root->bytes[0] != kPageTypeIndexLeaf ||
        Le16(root->bytes.data() + 2) != kPageSize - kIndexEntriesOffset) {
      return nullptr;
    }
  }
  VerifyIndexes(def);  // no rows the count misses, no entries for none
  DeferredEntries& gathered = deferred_[def.tdefPage];
  gathered.def = &def;
  gathered.entries.resize(def.realIndexes.size());
  gathered.keys.resize(def.realIndexes.size());
  return &gathered;
}

void TableWriter::SettleIndexes(uint32_t tdefPage) {
  auto found = deferred_.find(tdefPage);
  if (found == deferred_.end()) return;
  DeferredEntries gathered = std::move(found->second);
  deferred_.erase(found);
  TableDef& def = *gathered.def;
  for (size_t i = 0; i < def.realIndexes.size(); ++i) {
    RealIndexDef& index = def.realIndexes[i];
    index.distinctKeys =
        IndexWriter(file_, allocator_, maps_, def, index).Build(std::move(gathered.entries[i]));
  }
  WriteCounters(def);
  verified_.insert(def.tdefPage);
}

void TableWriter::SettleAllIndexes() {
  while (!deferred_.empty())
    SettleIndexes(deferred_.begin()->first);
}

RowId TableWriter::Insert(TableDef& def, std::vector<Value> values) {
  if (values.size() != def.columns.size()) {
    throw Error(Error::Kind::NotSupported, "a row for table '" + def.name + "' needs " +
                                               std::to_string(def.columns.size()) + " values");
  }
  uint32_t autoNumberBefore = def.lastAutoNumber;
  try {
    AssignAutoNumbers(def, values);
    std::vector<IndexChange> indexes;
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
      IndexChange change;
      change.index = i;
      change.newKey = KeyOf(def, i, values, change.exempt);
      indexes.push_back(std::move(change));
    }
    DeferredEntries* deferred = Deferred(def);
    if (deferred) {
      for (const IndexChange& change : indexes) {
        if (!change.newKey || change.exempt || !def.realIndexes[change.index].unique()) continue;
        const std::string key(change.newKey->begin(), change.newKey->end());
        if (deferred->keys[change.index].contains(key)) {
          throw Error(Error::Kind::Duplicate,
                      "The changes you requested to the table were not successful because they "
                      "would create duplicate values in the index, primary key, or relationship. "
                      "(table '" +
                          def.name + "', index '" + IndexName(def, change.index) + "')");
        }
      }
    } else {
      CheckIndexChanges(def, indexes, RowId{});
    }

    // Long values go to pages of their own first; the row then holds their references.
    std::vector<StoredColumn> columns(def.columns.size());
    for (const ColumnDef& c : def.columns)
      columns[c.position] = EncodeValue(def, c, values[c.position]);
    std::vector<uint8_t> row = AssembleRow(def, columns);
    RowId id = PlaceRow(def, row);
    if (deferred) {
      for (const IndexChange& change : indexes) {
        if (!change.newKey) continue;
        deferred->entries[change.index].Add(*change.newKey, id, change.exempt);
        if (!change.exempt && def.realIndexes[change.index].unique()) {
          deferred->keys[change.index].emplace(change.newKey->begin(), change.newKey->end());
        }
      }
    } else {
      ApplyIndexChanges(def, indexes, id);
    }
    CountRows(def, +1);
    WriteCounters(def);
    return id;
  } catch (...) {
    def.lastAutoNumber = autoNumberBefore;
    throw;
  }
}

void TableWriter::Update(TableDef& def, RowId id,
                         const std::vector<std::optional<Value>>& changes) {
  SettleIndexes(def.tdefPage);
  ++def.changes;
  if (changes.size() != def.columns.size()) {
    throw Error(Error::Kind::NotSupported, "a change of table '" + def.name + "' needs " +
                                               std::to_string(def.columns.size()) + " values");
  }
  LocatedRow located = Locate(def, id);
  RowView old(located.bytes, def);

  std::vector<IndexChange> indexes;
  // Only the indexes over a changed column can get another key; the others are left alone.
  std::vector<size_t> touched;
  for (size_t i = 0; i < def.realIndexes.size(); ++i) {
    const std::vector<IndexColumn>& keyColumns = def.realIndexes[i].columns;
    if (std::any_of(keyColumns.begin(), keyColumns.end(),
                    [&](const IndexColumn& c) { return changes[c.position].has_value(); })) {
      touched.push_back(i);
    }
  }
  if (!touched.empty()) {
    std::vector<Value> before = DecodeAll(def, old);
    std::vector<Value> after = before;
    for (size_t i = 0; i < changes.size(); ++i) {
      if (changes[i]) after[i] = *changes[i];
    }
    for (size_t i : touched) {
      IndexChange change;
      change.index = i;
      bool oldExempt = false;
      change.oldKey = KeyOf(def, i, before, oldExempt);
      change.newKey = KeyOf(def, i, after, change.exempt);
      indexes.push_back(std::move(change));
    }
    CheckIndexChanges(def, indexes, id);
  }

  std::vector<StoredColumn> columns(def.columns.size());
  std::vector<StoredColumn> replacedLongValues;
  std::vector<const ColumnDef*> replacedColumns;
  for (const ColumnDef& c : def.columns) {
    const std::optional<Value>& change = changes[c.position];
    StoredColumn& column = columns[c.position];
    if (!change) {
      column = KeepColumn(c, old);
      continue;
    }
    if (c.isLongValue()) {
      StoredColumn previous = KeepColumn(c, old);
      if (previous.present) {
        replacedLongValues.push_back(std::move(previous));
        replacedColumns.push_back(&c);
      }
    }
    column = EncodeValue(def, c, *change);
  }
  std::vector<uint8_t> row = AssembleRow(def, columns);

  if (!located.overflowed) {
    DataPageEditor editor(file_.MarkDirty(id.page));
    if (editor.CanReplace(id.slot, row.size())) {
      editor.Replace(id.slot, row, 0);
    } else {
      // The row moves; its slot keeps a pointer, so index entries still find it.
      RowId moved = PlaceRow(def, row, kSlotDeleted);
      std::array<uint8_t, 4> pointer{};
      moved.ToPointer(pointer.data());
      DataPageEditor(file_.MarkDirty(id.page)).Replace(id.slot, pointer, kSlotOverflow);
    }
  } else {
    DataPageEditor editor(file_.MarkDirty(located.data.page));
    if (editor.CanReplace(located.data.slot, row.size())) {
      editor.Replace(located.data.slot, row, kSlotDeleted);
    } else {
      editor.Delete(located.data.slot);
      RowId moved = PlaceRow(def, row, kSlotDeleted);
      std::array<uint8_t, 4> pointer{};
      moved.ToPointer(pointer.data());
      DataPageEditor(file_.MarkDirty(id.page)).Replace(id.slot, pointer, kSlotOverflow);
    }
  }

  for (size_t i = 0; i < replacedLongValues.size(); ++i) {
    LongValues(def, *replacedColumns[i]).Free(replacedLongValues[i].bytes);
  }
  ApplyIndexChanges(def, indexes, id);
  NoteAutoNumber(def, changes);
  CountRows(def, 0);
  WriteCounters(def);
}

void TableWriter::Delete(TableDef& def, RowId id) {
  SettleIndexes(def.tdefPage);
  ++def.changes;
  LocatedRow located = Locate(def, id);
  RowView old(located.bytes, def);
  std::vector<IndexChange> indexes;
  if (!def.realIndexes.empty()) {
    std::vector<Value> before = DecodeAll(def, old);
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
      IndexChange change;
      change.index = i;
      change.oldKey = KeyOf(def, i, before, change.exempt);
      indexes.push_back(std::move(change));
    }
    CheckIndexChanges(def, indexes, id);
  }
  for (const ColumnDef& c : def.columns) {
    if (!c.isLongValue() || old.IsNull(c)) continue;
    LongValues(def, c).Free(old.Raw(c));
  }
  if (located.overflowed)
    DataPageEditor(file_.MarkDirty(located.data.page)).Delete(located.data.slot);
  DataPageEditor(file_.MarkDirty(id.page)).Delete(id.slot);
  // The page has room again.
  if (def.freeSpacePages.page != 0 && !maps_.Contains(def.freeSpacePages, id.page)) {
    maps_.Add(def.freeSpacePages, id.page);
  }
  ApplyIndexChanges(def, indexes, id);
  CountRows(def, -1);
  WriteCounters(def);
}

void TableWriter::FreeUnmappedLongValues(const TableDef& def) {
  bool everyColumnMapped = true;
  for (const ColumnDef& c : def.columns) {
    if (!c.isLongValue()) continue;
    bool mapped =
        std::any_of(def.longValueMaps.begin(), def.longValueMaps.end(),
                    [&](const LongValueColumnMaps& m) { return m.columnNumber == c.number; });
    everyColumnMapped = everyColumnMapped && mapped;
  }
  if (!everyColumnMapped) {
    std::vector<std::pair<const ColumnDef*, std::vector<uint8_t>>> references;
    RowCursor rows = RowCursor::Scan(file_, def, UsageMap::Read(file_, def.ownedPages).pages());
    while (rows.Next()) {
      for (const ColumnDef& c : def.columns) {
        if (!c.isLongValue() || rows.row().IsNull(c)) continue;
        Bytes raw = rows.row().Raw(c);
        references.emplace_back(&c, std::vector<uint8_t>(raw.begin(), raw.end()));
      }
    }
    for (const auto& [column, reference] : references)
      LongValues(def, *column).Free(reference);
  }
}

void TableWriter::DeleteAll(TableDef& def) {
  ++def.changes;
  ForgetTable(def.tdefPage);
  FreeUnmappedLongValues(def);
  for (const LongValueColumnMaps& m : def.longValueMaps) {
    for (uint32_t page : MapPages(file_, m.ownedPages)) {
      if (page >= file_.pageCount() || allocator_.FreePages().contains(page)) continue;
      PagePtr current = file_.Fetch(page);
      if (IsLongValuePageHeader(current->bytes.data())) {
        allocator_.Free(page);
      }
    }
    maps_.Clear(m.ownedPages);
    if (m.freeSpacePages.page != 0) maps_.Clear(m.freeSpacePages);
  }
  // Data pages: only those the table really owns (a map may list stale pages of others).
  for (uint32_t page : MapPages(file_, def.ownedPages)) {
    if (IsUsable(def, page)) allocator_.Free(page);
  }
  maps_.Clear(def.ownedPages);
  if (def.freeSpacePages.page != 0) maps_.Clear(def.freeSpacePages);
  for (RealIndexDef& index : def.realIndexes) {
    IndexWriter(file_, allocator_, maps_, def, index).Clear();
    index.distinctKeys = 0;
  }
  def.foundRowCount.reset();
  def.rowCount = 0;
  WriteCounters(def);
}

}  // namespace jet
