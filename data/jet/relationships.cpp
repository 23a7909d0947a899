// Jet engine — relationships and the write rules built on them. See relationships.h.
#include "data/jet/relationships.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "data/jet/collation.h"
#include "data/jet/properties.h"
#include "data/jet/row_store.h"
#include "data/jet/text.h"

namespace jet {

namespace {

std::string TextOf(const Value& v) {
  const std::string* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}

int32_t LongOf(const Value& v) {
  if (const int32_t* i = std::get_if<int32_t>(&v)) return *i;
  if (const int16_t* i = std::get_if<int16_t>(&v)) return *i;
  return 0;
}

std::optional<double> NumberOf(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::optional<double> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          return x ? -1.0 : 0.0;
        } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                             std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
                             std::is_same_v<T, double>) {
          return static_cast<double>(x);
        } else if constexpr (std::is_same_v<T, Currency> || std::is_same_v<T, Decimal>) {
          return x.ToDouble();
        } else if constexpr (std::is_same_v<T, DateTime>) {
          return x.days;
        } else {
          return std::nullopt;
        }
      },
      v);
}

// Key values equal as Jet matches a foreign key with its parent's: text by the General order
// (letter case ignored), numbers by value.
bool KeyEquals(const Value& a, const Value& b) {
  const std::string* x = std::get_if<std::string>(&a);
  const std::string* y = std::get_if<std::string>(&b);
  if (x && y) return CompareJetText(*x, *y) == 0;
  std::optional<double> m = NumberOf(a);
  std::optional<double> n = NumberOf(b);
  if (m && n) return *m == *n;
  return a == b;
}

bool AnyNull(const std::vector<Value>& key) {
  return std::any_of(key.begin(), key.end(), [](const Value& v) { return IsNull(v); });
}

std::vector<const ColumnDef*> ColumnsOf(const TableDef& table,
                                        const std::vector<std::string>& names) {
  std::vector<const ColumnDef*> columns;
  for (const std::string& name : names) {
    const ColumnDef* column = table.FindColumn(name);
    if (!column) {
      throw Error(Error::Kind::Corrupt, "a relationship names field '" + name + "', which table '" +
                                            table.name + "' does not have");
    }
    columns.push_back(column);
  }
  return columns;
}

std::vector<Value> KeyOf(const std::vector<Value>& row, const std::vector<const ColumnDef*>& cols) {
  std::vector<Value> key;
  for (const ColumnDef* c : cols)
    key.push_back(row[c->position]);
  return key;
}

// Rows of `table` whose `columns` equal `key`: through an index led by those columns where the
// key has their types, else by a scan.
std::vector<RowId> RowsWithKey(const RowStore& db, const TableDef& table,
                               const std::vector<const ColumnDef*>& columns,
                               const std::vector<Value>& key, size_t limit) {
  std::vector<RowId> found;
  auto matches = [&](const RowCursor& rows) {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (!KeyEquals(rows.Get(*columns[i]), key[i])) return false;
    }
    return true;
  };
  std::optional<RowCursor> cursor;
  for (const RealIndexDef& index : table.realIndexes) {
    if (index.columns.size() < columns.size()) continue;
    std::vector<Value> ordered;
    for (size_t i = 0; i < columns.size(); ++i) {
      auto at = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef* c) {
        return c->position == index.columns[i].position;
      });
      if (at == columns.end()) break;
      const Value& v = key[static_cast<size_t>(at - columns.begin())];
      ordered.push_back(v);
    }
    if (ordered.size() != columns.size()) continue;
    bool sameKinds = true;
    for (size_t i = 0; i < columns.size() && sameKinds; ++i) {
      const ColumnType type = columns[i]->type;
      const Value& v = key[i];
      sameKinds = (type == ColumnType::Long && std::holds_alternative<int32_t>(v)) ||
                  (type == ColumnType::Integer && std::holds_alternative<int16_t>(v)) ||
                  (type == ColumnType::Byte && std::holds_alternative<uint8_t>(v)) ||
                  ((type == ColumnType::Text || type == ColumnType::Memo) &&
                   std::holds_alternative<std::string>(v));
    }
    if (!sameKinds) continue;
    cursor = db.Seek(table, index, ordered);
    if (cursor) break;
  }
  RowCursor rows = cursor ? std::move(*cursor) : db.Scan(table);
  while (found.size() < limit && rows.Next()) {
    if (matches(rows)) found.push_back(rows.rowId());
  }
  return found;
}

[[noreturn]] void ThrowRelatedRecordsExist(const std::string& child) {
  ThrowRuleError(kJetErrorRelatedRecordsExist,
                 "The record cannot be deleted or changed because "
                 "table '" +
                     child + "' includes related records.");
}

bool IsSystemTable(const TableDef& table) {
  return table.name.size() >= 4 && EqualsIgnoreAsciiCase(table.name.substr(0, 4), "MSys");
}

}  // namespace

std::vector<Relationship> ReadRelationships(const RowStore& database) {
  std::vector<Relationship> relationships;
  const TableDef* table = database.FindTable("MSysRelationships");
  if (!table || table->rowCount == 0) return relationships;
  const ColumnDef* name = table->FindColumn("szRelationship");
  const ColumnDef* child = table->FindColumn("szObject");
  const ColumnDef* childColumn = table->FindColumn("szColumn");
  const ColumnDef* parent = table->FindColumn("szReferencedObject");
  const ColumnDef* parentColumn = table->FindColumn("szReferencedColumn");
  const ColumnDef* order = table->FindColumn("icolumn");
  const ColumnDef* grbit = table->FindColumn("grbit");
  if (!name || !child || !childColumn || !parent || !parentColumn || !order || !grbit) {
    throw Error(Error::Kind::Corrupt, "MSysRelationships lacks one of its fields");
  }
  struct Pair {
    int32_t order;
    std::string child, parent;
  };
  std::vector<std::vector<Pair>> pairs;
  for (RowCursor rows = database.Scan(*table); rows.Next();) {
    const std::string relationshipName = TextOf(rows.Get(*name));
    auto it = std::find_if(relationships.begin(), relationships.end(), [&](const Relationship& r) {
      return EqualsIgnoreAsciiCase(r.name, relationshipName);
    });
    if (it == relationships.end()) {
      relationships.push_back(Relationship{relationshipName,
                                           TextOf(rows.Get(*child)),
                                           {},
                                           TextOf(rows.Get(*parent)),
                                           {},
                                           static_cast<uint32_t>(LongOf(rows.Get(*grbit)))});
      pairs.emplace_back();
      it = relationships.end() - 1;
    }
    pairs[static_cast<size_t>(it - relationships.begin())].push_back(Pair{
        LongOf(rows.Get(*order)), TextOf(rows.Get(*childColumn)), TextOf(rows.Get(*parentColumn))});
  }
  for (size_t i = 0; i < relationships.size(); ++i) {
    std::sort(pairs[i].begin(), pairs[i].end(),
              [](const Pair& a, const Pair& b) { return a.order < b.order; });
    for (const Pair& p : pairs[i]) {
      relationships[i].childColumns.push_back(p.child);
      relationships[i].parentColumns.push_back(p.parent);
    }
  }
  return relationships;
}

void AddRelationship(RowStore& database, const Relationship& relationship) {
  const TableDef& table = database.Table("MSysRelationships");
  const size_t n = relationship.childColumns.size();
  if (n == 0 || relationship.parentColumns.size() != n) {
    throw Error(Error::Kind::NotSupported,
                "relationship '" + relationship.name + "' needs column pairs");
  }
  for (size_t i = 0; i < n; ++i) {
    std::vector<Value> row(table.columns.size(), Null{});
    auto set = [&](const char* column, Value value) {
      row[table.FindColumn(column)->position] = std::move(value);
    };
    set("ccolumn", static_cast<int32_t>(n));
    set("grbit", static_cast<int32_t>(relationship.flags));
    set("icolumn", static_cast<int32_t>(i));
    set("szColumn", relationship.childColumns[i]);
    set("szObject", relationship.childTable);
    set("szReferencedColumn", relationship.parentColumns[i]);
    set("szReferencedObject", relationship.parentTable);
    set("szRelationship", relationship.name);
    database.InsertRow(table, std::move(row));
  }
}

WriteRules::WriteRules(RowStore& database) : database_(database) {}
WriteRules::~WriteRules() = default;

void WriteRules::Forget() {
  blobs_.reset();
  rules_.clear();
  relationships_.reset();
  largestReference_.clear();
}

const TableRules& WriteRules::RulesOf(const TableDef& table) {
  auto found = rules_.find(&table);
  if (found != rules_.end()) return found->second;
  if (!blobs_) {
    blobs_.emplace();
    for (auto& [page, blob] : ReadAllTablePropertyBlobs(database_)) {
      blobs_->emplace(page, std::move(blob));
    }
  }
  auto blob = blobs_->find(table.tdefPage);
  TableProperties properties =
      blob == blobs_->end() ? TableProperties{} : ParseTableProperties(blob->second, table.name);
  return rules_.emplace(&table, TableRules::Read(table, properties)).first->second;
}

const std::vector<Relationship>& WriteRules::Relationships() {
  if (!relationships_) relationships_ = ReadRelationships(database_);
  return *relationships_;
}

void WriteRules::RequireParents(const TableDef& table, const std::vector<Value>& row,
                                const std::vector<bool>* changed) {
  for (const Relationship& r : Relationships()) {
    if (!r.enforced() || !EqualsIgnoreAsciiCase(r.childTable, table.name)) continue;
    std::vector<const ColumnDef*> childColumns = ColumnsOf(table, r.childColumns);
    if (changed && std::none_of(childColumns.begin(), childColumns.end(),
                                [&](const ColumnDef* c) { return (*changed)[c->position]; })) {
      continue;
    }
    std::vector<Value> key = KeyOf(row, childColumns);
    if (AnyNull(key)) continue;  // a Null foreign key refers to nothing, as in Jet
    const TableDef& parent = database_.Table(r.parentTable);
    if (RowsWithKey(database_, parent, ColumnsOf(parent, r.parentColumns), key, 1).empty()) {
      ThrowRuleError(kJetErrorRelatedRecordRequired,
                     "You cannot add or change a record because a related record is required "
                     "in table '" +
                         parent.name + "'.");
    }
  }
}

void WriteRules::KeepAutoNumberAbove(const TableDef& table, std::vector<Value>& values) {
  // A file Access compacted, or whose counter lags, could hand out again an id that rows of
  // another table still point to (their parent deleted without a check, or the counter reset):
  // the next number goes past the largest such reference.
  for (const ColumnDef& column : table.columns) {
    if (!(column.flags & kColumnAutoLong) || !IsNull(values[column.position])) continue;
    // Children refer only to rows that exist while the relationship is enforced, so the
    // largest reference is read once (until Forget) and new numbers only grow past it.
    auto cached = largestReference_.find(&column);
    if (cached == largestReference_.end()) {
      int64_t largest = 0;
      for (const Relationship& r : Relationships()) {
        if (!EqualsIgnoreAsciiCase(r.parentTable, table.name)) continue;
        for (size_t i = 0; i < r.parentColumns.size(); ++i) {
          if (!EqualsIgnoreAsciiCase(r.parentColumns[i], column.name)) continue;
          const TableDef& child = database_.Table(r.childTable);
          const ColumnDef* reference = child.FindColumn(r.childColumns[i]);
          if (!reference) continue;
          for (RowCursor rows = database_.Scan(child); rows.Next();) {
            if (std::optional<double> n = NumberOf(rows.Get(*reference))) {
              largest = std::max<int64_t>(largest, static_cast<int64_t>(*n));
            }
          }
        }
      }
      cached = largestReference_.emplace(&column, largest).first;
    }
    const int64_t largest = cached->second;
    if (largest > static_cast<int64_t>(table.lastAutoNumber) &&
        largest < std::numeric_limits<int32_t>::max()) {
      values[column.position] = static_cast<int32_t>(largest + 1);
    }
  }
}

RowId WriteRules::Insert(const TableDef& table, std::vector<Value> values,
                         const std::function<RowId(std::vector<Value>)>& write) {
  if (IsSystemTable(table)) {
    RowId id = write(std::move(values));
    Forget();  // the catalog's properties or the relationships may have changed
    return id;
  }
  const TableRules& rules = RulesOf(table);
  if (!rules.empty()) {
    rules.ApplyDefaults(values);
    rules.Check(values, nullptr);
  }
  if (!Relationships().empty()) {
    RequireParents(table, values, nullptr);
    KeepAutoNumberAbove(table, values);
  }
  return write(std::move(values));
}

void WriteRules::Update(const TableDef& table, RowId row,
                        const std::vector<std::optional<Value>>& changes,
                        const std::function<void()>& write) {
  if (IsSystemTable(table)) {
    write();
    Forget();
    return;
  }
  const TableRules& rules = RulesOf(table);
  if (rules.empty() && Relationships().empty()) {
    write();
    return;
  }
  std::optional<RowCursor> current = database_.ReadRow(table, row);
  if (!current) {
    write();  // the writer says what is wrong with the row id
    return;
  }
  const std::vector<Value> before = current->GetAll();
  std::vector<Value> after = before;
  std::vector<bool> changed(before.size(), false);
  for (size_t i = 0; i < changes.size() && i < after.size(); ++i) {
    if (changes[i]) {
      after[i] = *changes[i];
      changed[i] = true;
    }
  }
  if (!rules.empty()) rules.Check(after, &changed);

  // Children of the old key: refused, or given the new key once this row has it.
  struct Cascade {
    const TableDef* child;
    std::vector<const ColumnDef*> columns;
    std::vector<Value> key;
    std::vector<RowId> rows;
  };
  std::vector<Cascade> cascades;
  if (!Relationships().empty()) {
    RequireParents(table, after, &changed);
    for (const Relationship& r : Relationships()) {
      if (!r.enforced() || !EqualsIgnoreAsciiCase(r.parentTable, table.name)) continue;
      std::vector<const ColumnDef*> parentColumns = ColumnsOf(table, r.parentColumns);
      std::vector<Value> oldKey = KeyOf(before, parentColumns);
      std::vector<Value> newKey = KeyOf(after, parentColumns);
      bool same = true;
      for (size_t i = 0; i < oldKey.size(); ++i) {
        same = same && (IsNull(oldKey[i]) ? IsNull(newKey[i])
                                          : !IsNull(newKey[i]) && KeyEquals(oldKey[i], newKey[i]));
      }
      if (same || AnyNull(oldKey)) continue;
      const TableDef& child = database_.Table(r.childTable);
      std::vector<const ColumnDef*> childColumns = ColumnsOf(child, r.childColumns);
      std::vector<RowId> rows =
          RowsWithKey(database_, child, childColumns, oldKey, r.cascadesUpdates() ? SIZE_MAX : 1);
      // A row that refers to itself moves with its own key.
      if (&child == &table) {
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](RowId id) { return id.Packed() == row.Packed(); }),
                   rows.end());
      }
      if (rows.empty()) continue;
      if (!r.cascadesUpdates()) ThrowRelatedRecordsExist(child.name);
      cascades.push_back(Cascade{&child, childColumns, newKey, std::move(rows)});
    }
  }
  write();
  for (const Cascade& cascade : cascades) {
    for (RowId id : cascade.rows) {
      std::vector<std::optional<Value>> childChanges(cascade.child->columns.size());
      for (size_t i = 0; i < cascade.columns.size(); ++i) {
        childChanges[cascade.columns[i]->position] = cascade.key[i];
      }
      database_.UpdateRow(*cascade.child, id, childChanges);
    }
  }
}

void WriteRules::Delete(const TableDef& table, RowId row, const std::function<void()>& write) {
  if (IsSystemTable(table)) {
    write();
    Forget();
    return;
  }
  if (Relationships().empty()) {
    write();
    return;
  }
  const auto self = std::make_tuple(table.tdefPage, row.page, row.slot);
  if (deleting_.count(self)) return;  // reached again through its own rows; being deleted
  std::optional<RowCursor> current = database_.ReadRow(table, row);
  if (!current) {
    write();
    return;
  }
  const std::vector<Value> values = current->GetAll();
  deleting_.insert(self);
  try {
    for (const Relationship& r : Relationships()) {
      if (!r.enforced() || !EqualsIgnoreAsciiCase(r.parentTable, table.name)) continue;
      std::vector<Value> key = KeyOf(values, ColumnsOf(table, r.parentColumns));
      if (AnyNull(key)) continue;
      const TableDef& child = database_.Table(r.childTable);
      std::vector<RowId> rows =
          RowsWithKey(database_, child, ColumnsOf(child, r.childColumns), key, SIZE_MAX);
      rows.erase(std::remove_if(rows.begin(), rows.end(),
                                [&](RowId id) {
                                  return deleting_.count(
                                             std::make_tuple(child.tdefPage, id.page, id.slot)) > 0;
                                }),
                 rows.end());
      if (rows.empty()) continue;
      if (!r.cascadesDeletes()) ThrowRelatedRecordsExist(child.name);
      for (RowId id : rows) {
        if (database_.ReadRow(child, id)) database_.DeleteRow(child, id);
      }
    }
    write();
  } catch (...) {
    deleting_.erase(self);
    throw;
  }
  deleting_.erase(self);
}

void WriteRules::DeleteAll(const TableDef& table, const std::function<void()>& write) {
  const bool parent =
      !IsSystemTable(table) &&
      std::any_of(Relationships().begin(), Relationships().end(), [&](const Relationship& r) {
        return r.enforced() && EqualsIgnoreAsciiCase(r.parentTable, table.name);
      });
  if (parent) {
    std::vector<RowId> rows;
    for (RowCursor cursor = database_.Scan(table); cursor.Next();)
      rows.push_back(cursor.rowId());
    for (RowId id : rows) {
      if (database_.ReadRow(table, id)) database_.DeleteRow(table, id);
    }
  }
  write();
  if (IsSystemTable(table)) Forget();
}

}  // namespace jet
