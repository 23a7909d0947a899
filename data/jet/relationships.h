// Jet engine — relationships (MSysRelationships) and the rules Access applies on a write: a child
// row needs its parent, a parent's key change or delete may not orphan children unless the
// relationship cascades it, and an autonumber never gives out an id that children still point to.
// With the field rules (field_rules.h) they make WriteRules, which the Database's row changes go
// through. Checks read through it, cascades write through it (so a cascaded change is checked and
// cascades in turn), inside the statement's transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/jet/field_rules.h"
#include "data/jet/table_def.h"
#include "data/jet/value.h"

namespace jet {

class RowStore;
struct RowId;

// MSysRelationships' grbit (DAO's RelationAttributeEnum).
inline constexpr uint32_t kRelationUnique = 0x00000001;
inline constexpr uint32_t kRelationDontEnforce = 0x00000002;
inline constexpr uint32_t kRelationInherited = 0x00000004;
inline constexpr uint32_t kRelationUpdateCascade = 0x00000100;
inline constexpr uint32_t kRelationDeleteCascade = 0x00001000;

// One relationship: MSysRelationships keeps a row per column pair (icolumn of ccolumn).
struct Relationship {
  std::string name;                        // szRelationship
  std::string childTable;                  // szObject: the table whose rows refer
  std::vector<std::string> childColumns;   // szColumn, in icolumn order
  std::string parentTable;                 // szReferencedObject
  std::vector<std::string> parentColumns;  // szReferencedColumn
  uint32_t flags = 0;                      // grbit

  bool enforced() const { return (flags & kRelationDontEnforce) == 0; }
  bool cascadesUpdates() const { return (flags & kRelationUpdateCascade) != 0; }
  bool cascadesDeletes() const { return (flags & kRelationDeleteCascade) != 0; }
};

// Every relationship of the file, in the order their first rows are stored.
std::vector<Relationship> ReadRelationships(const RowStore& database);
// Adds the relationship's rows to MSysRelationships (for fixtures and tools; Access also keeps
// a catalog row and foreign-key indexes, which this does not make).
void AddRelationship(RowStore& database, const Relationship& relationship);

// What Access checks and fills in on a row change, for one Database. Each call takes the raw
// write as its last argument and runs it when the row may be written, then any cascade. Tables
// without properties or relationships cost one look-up in a cache.
class WriteRules {
 public:
  explicit WriteRules(RowStore& database);
  ~WriteRules();

  RowId Insert(const TableDef& table, std::vector<Value> values,
               const std::function<RowId(std::vector<Value>)>& write);
  void Update(const TableDef& table, RowId row, const std::vector<std::optional<Value>>& changes,
              const std::function<void()>& write);
  void Delete(const TableDef& table, RowId row, const std::function<void()>& write);
  // "DELETE * FROM": a parent's rows go one by one (through the Database, so each is checked or
  // cascades) before `write` empties the table.
  void DeleteAll(const TableDef& table, const std::function<void()>& write);

  // Forgets the properties and relationships read so far (another writer's commit, a rollback,
  // a change of the catalog or of MSysRelationships).
  void Forget();

 private:
  const TableRules& RulesOf(const TableDef& table);
  const std::vector<Relationship>& Relationships();
  void RequireParents(const TableDef& table, const std::vector<Value>& row,
                      const std::vector<bool>* changed);
  void KeepAutoNumberAbove(const TableDef& table, std::vector<Value>& values);

  RowStore& database_;
  std::optional<std::map<uint32_t, std::vector<uint8_t>>> blobs_;  // LvProp by TDEF page
  std::map<const TableDef*, TableRules> rules_;
  std::optional<std::vector<Relationship>> relationships_;
  std::map<const ColumnDef*, int64_t> largestReference_;        // by a parent's autonumber column
  std::set<std::tuple<uint32_t, uint32_t, uint8_t>> deleting_;  // TDEF page, row page, slot
};

}  // namespace jet
