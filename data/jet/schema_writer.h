// Jet engine — writer, tables: makes a table as a copy of another (Jet's make-table, "SELECT *
// INTO") and drops a table. Relies on the database's open transaction, the table writer (the
// catalog's rows and indexes are kept like any table's), table definitions, usage maps and long
// values. Works on a Database it befriends; callers go through Database::CopyTable/DropTable.
#pragma once

#include <string>

#include "data/jet/database.h"

namespace jet {

class SchemaWriter {
 public:
  explicit SchemaWriter(Database& database) : db_(database) {}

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

 private:
  // The largest number of a long autonumber column, read from an index on it when there is one.
  int64_t LargestNumber(const TableDef& table, const ColumnDef& column);
  void AddCatalogRows(const TableDef& table);
  void RemoveCatalogRows(const TableDef& table);

  Database& db_;
};

}  // namespace jet
