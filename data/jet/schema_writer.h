// Jet engine — writer, tables: creates a table from a design (Jet's CREATE TABLE), makes a table as
// a copy of another (Jet's make-table, "SELECT * INTO") and drops a table. Works on the narrow
// SchemaContext the database hands it; callers go through
// Database::CreateTable/CopyTable/DropTable. The layout helpers below also build the system tables
// of a new database file (new_database.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/jet/catalog.h"
#include "data/jet/cursor.h"
#include "data/jet/header.h"
#include "data/jet/new_table.h"
#include "data/jet/page_file.h"
#include "data/jet/table_def.h"
#include "data/jet/table_writer.h"
#include "data/jet/usage_map.h"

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

// What the schema writer works with, lent by the database for one call: the write transaction's
// pages and writers, the header and catalog, and the database's cache of table definitions.
struct SchemaContext {
  PageFile& file;
  PageAllocator& allocator;
  UsageMapWriter& maps;
  TableWriter& rows;
  const DatabaseHeader& header;
  Catalog& catalog;  // read again by the writer after it changed MSysObjects
  // A local table's definition by name, system tables included; nullptr when there is none.
  std::function<const TableDef*(std::string_view)> find;
  // The cached definition a change may write to; NoSuchTable when the table is gone.
  std::function<TableDef&(const TableDef&)> writable;
  // Keeps a new table's definition with the others, at a fixed address from now on.
  std::function<TableDef&(std::unique_ptr<TableDef>)> adopt;
  // Forgets what the database derived from a table's pages (its data-page list).
  std::function<void(const TableDef&)> forget;
};

class SchemaWriter {
 public:
  explicit SchemaWriter(SchemaContext context) : ctx_(std::move(context)) {}

  // A new, empty table as Access creates it from the design: columns numbered in order with the
  // database's default sort order on text and memo, one real index for each distinct key (column
  // list, directions and flags), every index's root an empty leaf, the catalog row and the
  // permission rows a new table gets. Throws before anything is written: TableExists (a name the
  // catalog index holds), NotSupported (a name Jet does not allow, a design outside Jet's limits:
  // columns, indexes, key columns, name lengths, text sizes, a row's fixed part).
  const TableDef& CreateTable(const NewTable& design);

  // The new table has the source's columns (renumbered without the gaps deleted columns left),
  // types, sizes and flags, autonumber included with its counter at the largest number copied,
  // every row, and the source's keys: its primary key and every other index with their columns,
  // directions and flags (relationships are not carried: their foreign-key indexes are left out),
  // built in bulk from the copied rows. The table and its columns keep their properties (default
  // value, Required, AllowZeroLength, validation rules, captions...) from the source's catalog row,
  // all but the table's GUID. An index whose
  // keys this engine cannot make (a text sort order other than General) is left out. Long values
  // are copied, never shared; rows an update moved are written whole. Pages whose rows need no
  // change are copied as they are. Throws TableExists
  // (a name the catalog index holds, compared as it compares names) or NotSupported (a name Jet
  // does not allow) before anything is written; Corrupt when the source yields fewer rows than it
  // counts.
  // Without `withRows`, the copy holds no rows (its indexes empty) but its autonumber counts on
  // from the source's largest number, as if every row had been copied and then deleted.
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
  // `properties`: the LvProp of the new catalog row (empty: none).
  void AddCatalogRows(const TableDef& table, const std::vector<uint8_t>& properties = {});
  void RemoveCatalogRows(const TableDef& table);
  // The properties of a table and its columns as its catalog row keeps them (LvProp), ready for a
  // copy of the table: all but the table's GUID. Empty when the row has none (or none this reading
  // follows).
  std::vector<uint8_t> ColumnProperties(const TableDef& table);
  const TableDef& Table(std::string_view name) const;
  RowCursor Scan(const TableDef& table) const;

  SchemaContext ctx_;
};

}  // namespace jet
