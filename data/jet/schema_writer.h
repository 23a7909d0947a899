// Jet engine — writer, tables: creates a table from a design (Jet's CREATE TABLE), makes a table as
// a copy of another (Jet's make-table, "SELECT * INTO") and drops a table. Relies on the
// database's open transaction, the table writer (the catalog's rows and indexes are kept like any
// table's), table definitions, usage maps and long values. Works on a Database it befriends;
// callers go through Database::CreateTable/CopyTable/DropTable. The layout helpers below also
// build the system tables of a new database file (new_database.h).
#pragma once

#include <optional>
#include <string>

#include "data/jet/database.h"
#include "data/jet/new_table.h"

namespace jet {

// Numbers the columns of `def` 0.. in their order and lays them out as Access lays out a new
// table: fixed-length columns at consecutive offsets of the fixed area (booleans take none),
// variable-length columns in slots 0.. in column order. Types, lengths and flags must be set.
void LayOutColumns(TableDef& def);

// Where a new table's usage-map rows go, in order: its owned and free-space maps, then either
// its indexes' maps and its long-value columns' maps (a table Access creates) or the other way
// round (the system tables of a new database).
enum class MapRowOrder { kIndexesFirst, kLongValuesFirst };

// Gives a laid-out definition (columns, real and logical indexes; `tdefPage` already allocated)
// its pages and writes them: inline map rows on `mapPage` (a new usage-map page when it is empty
// or full; both rows of a long-value column stay on one page), each real index's root as an empty
// leaf listed in its own map, continuation definition pages, and the definition itself with no
// rows. The catalog is the caller's business.
void WriteNewTable(PageFile& file, PageAllocator& allocator, UsageMapWriter& maps, TableDef& def,
                   std::optional<uint32_t>& mapPage, MapRowOrder order);

class SchemaWriter {
 public:
  explicit SchemaWriter(Database& database) : db_(database) {}

  // A new, empty table as Access creates it from the design: columns numbered in order with the
  // database's default sort order on text and memo, one real index for each distinct key (column
  // list, directions and flags), every index's root an empty leaf, the catalog row and the
  // permission rows a new table gets. Throws before anything is written: TableExists (a name the
  // catalog index holds), NotSupported (a name Jet does not allow, a design outside Jet's limits:
  // columns, indexes, key columns, name lengths, text sizes, a row's fixed part).
  const TableDef& CreateTable(const NewTable& design);

  // The new table has the source's columns (renumbered without the gaps deleted columns left),
  // types, sizes and flags, autonumber included with its counter at the largest number copied,
  // and every row; no indexes. Long values are copied, never shared; rows an update moved are
  // written whole. Pages whose rows need no change are copied as they are. Throws TableExists
  // (a name the catalog index holds, compared as it compares names) or NotSupported (a name Jet
  // does not allow) before anything is written; Corrupt when the source yields fewer rows than it
  // counts.
  // Without `withRows`, the copy holds no rows but its autonumber counts on from the source's
  // largest number, as if every row had been copied and then deleted.
  const TableDef& CopyTable(const TableDef& source, const std::string& newName,
                            bool withRows = true);

  // Removes the table's catalog and permission rows and frees every page it owns: data, long
  // values, indexes, map bitmaps, its usage-map rows and its definition. A table in a relationship
  // is refused.
  void DropTable(TableDef& table);

  // Throws unless `name` can be a new table's name (see CopyTable).
  void CheckNewName(const std::string& name);

  // Throws NotSupported, naming the table and what is wrong, unless `design` is a table Jet can
  // hold; the name's uniqueness is CheckNewName's. Returns the definition it lays out (no pages).
  TableDef CheckDesign(const NewTable& design) const;

 private:
  // The largest number of a long autonumber column, read from an index on it when there is one.
  int64_t LargestNumber(const TableDef& table, const ColumnDef& column);
  void AddCatalogRows(const TableDef& table);
  void RemoveCatalogRows(const TableDef& table);

  Database& db_;
};

}  // namespace jet
