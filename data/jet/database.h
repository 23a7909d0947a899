// Jet engine — layer 10: one open Jet 4 database, the engine's public face. It opens the file,
// checks header and password, reads the catalog, and hands out table definitions, row cursors and
// index lookups; opened for writing, it runs write transactions and changes rows and tables through
// the writers (table_writer.h, schema_writer.h).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/jet/catalog.h"
#include "data/jet/cursor.h"
#include "data/jet/error.h"
#include "data/jet/header.h"
#include "data/jet/page_file.h"
#include "data/jet/row_store.h"
#include "data/jet/table_def.h"
#include "data/jet/table_writer.h"
#include "data/jet/usage_map.h"
#include "data/jet/value.h"

namespace jet {

struct NewTable;       // new_table.h
struct SchemaContext;  // schema_writer.h
class WriteRules;      // relationships.h

// Owns the file, its page cache, the header, the catalog and the table definitions read so
// far. Cursors and definitions it hands out borrow from it and must not outlive it; a definition
// stays at its address for the Database's life (a dropped table's is marked not live). Not
// thread-safe: use one Database from one thread at a time.
class Database : public RowStore {
 public:
  // password: compared exactly with the stored database password (a file without one accepts
  // any). mode: kReadOnly, kJournal (a file others use: every commit whole or not at all) or kBuild
  // (a new file under a temporary name). Throws Error: Io, NotADatabase, UnsupportedVersion,
  // WrongPassword (the message never contains a password), Corrupt, InUse.
  static std::unique_ptr<Database> Open(const std::string& path, const std::string& password,
                                        OpenMode mode = OpenMode::kReadOnly);
  ~Database();

  const std::string& path() const { return file_->path(); }
  const DatabaseHeader& header() const { return header_; }
  const Catalog& catalog() const { return catalog_; }

  // Users' tables in catalog order; system and hidden tables excluded.
  std::vector<std::string> UserTableNames() const;

  // Definition of a local table, system tables included; the name is matched without regard to
  // ASCII case. Table() throws NoSuchTable; both throw Corrupt for an unreadable definition.
  const TableDef& Table(std::string_view name) const override;
  const TableDef* FindTable(std::string_view name) const override;

  // All rows in table order. Throws Corrupt when the table's pages yield fewer rows than its
  // definition counts (a damaged page must not make rows vanish without a word).
  RowCursor Scan(const TableDef& table) const override;
  // Rows whose leading columns of `index` equal `values` (one value per leading column, in index
  // order), in index order, found through the index pages; text equal as the General order
  // compares it. Where a text holds a character whose key is not sure, more rows: those whose
  // key starts as every matching key must (BuildLookupKey), for the caller to compare. nullopt
  // when not even that key can be made: scan and compare instead.
  std::optional<RowCursor> Seek(const TableDef& table, const RealIndexDef& index,
                                std::span<const Value> values) const override;
  // One row by id; nullopt when the slot holds no live row.
  std::optional<RowCursor> ReadRow(const TableDef& table, RowId id) const override;

  // The table's data pages (its owned-pages map), ascending.
  const std::vector<uint32_t>& DataPages(const TableDef& table) const;

  // --- writing --------------------------------------------------------------------------------
  // A transaction the caller opens and closes. Changes made outside one run in a transaction of
  // their own, committed when the change is done (rolled back when it fails).
  void Begin();
  void Commit();
  void Rollback();
  bool inTransaction() const { return file_->inTransaction(); }
  // Statement-level savepoints inside a transaction (SQLite's numbering).
  void Savepoint(int level);
  void ReleaseSavepoint(int level);
  void RollbackToSavepoint(int level);
  // One statement's changes: joins an open transaction, or opens one of its own, which
  // CommitStatement writes to the file (failing there undoes it) and EndStatement closes — or
  // undoes, when the statement failed.
  void BeginStatement();
  void CommitStatement();
  void EndStatement(bool succeeded);
  // Flushes the file to disk; for a file built under a temporary name, before it is renamed.
  void Sync();

  // Rows. Values are in column-position order; see TableWriter for what each checks and keeps.
  RowId InsertRow(const TableDef& table, std::vector<Value> values) override;
  void UpdateRow(const TableDef& table, RowId row,
                 const std::vector<std::optional<Value>>& changes) override;
  void DeleteRow(const TableDef& table, RowId row) override;
  void DeleteAllRows(const TableDef& table);

  // Tables. CopyTable is Jet's make-table ("SELECT * INTO target FROM source"): the same columns,
  // types, sizes and flags, every row, and here also the source's primary key and indexes (built
  // in bulk) and its columns' properties; no relationships. DropTable removes a table with
  // everything it owns. Both keep the catalog and its indexes exact; see schema_writer.h.
  // kStructureOnly makes the table a copy that was emptied at once: no rows (empty indexes), the
  // autonumber counting on from the source's largest number (make-table followed by "DELETE *
  // FROM").
  enum class CopyRows { kAll, kStructureOnly };
  const TableDef& CopyTable(const TableDef& source, const std::string& newName,
                            CopyRows rows = CopyRows::kAll);
  // Throws TableExists or NotSupported when `name` cannot be a new table's name, as CopyTable
  // would, without changing anything.
  void CheckNewTableName(const std::string& name);
  void DropTable(const TableDef& table);
  // A new, empty table from its design (new_table.h), laid out as Access creates one, with its
  // catalog and permission rows; what it refuses: SchemaWriter::CreateTable.
  const TableDef& CreateTable(const NewTable& design);

  // When another connection has changed the file since this one last looked, forgets what it
  // derived from pages (catalog, definitions, maps) and reads it again. Returns true then.
  bool RefreshIfChanged();

  const PageFile& file() const { return *file_; }
  PageFile& file() { return *file_; }
  const PageStats& pageStats() const { return file_->stats(); }
  void ResetPageStats() { file_->ResetStats(); }

 private:
  Database(std::unique_ptr<PageFile> file, DatabaseHeader header, Catalog catalog);
  const TableDef& Load(const CatalogObject& object) const;
  TableDef& Mutable(const TableDef& table);
  // Re-reads the catalog and every definition in place after a rollback or another writer.
  void Reload();
  void Forget(const TableDef& table) const;
  template <typename Change>
  void InStatement(Change change);
  // What the schema writer may use of this database for one change of its tables.
  SchemaContext SchemaChange();
  // The field rules and relationships every row change goes through (read when first needed).
  WriteRules& rules();

  std::unique_ptr<PageFile> file_;
  DatabaseHeader header_;
  Catalog catalog_;
  mutable std::map<uint32_t, std::unique_ptr<TableDef>> tables_;  // by TDEF page
  mutable std::map<uint32_t, std::vector<uint32_t>> dataPages_;   // by TDEF page
  PageAllocator allocator_;
  UsageMapWriter maps_;
  mutable TableWriter writer_;  // mutable: a lookup first settles the entries it gathered
  std::unique_ptr<WriteRules> rules_;
  bool implicitTransaction_ = false;
  int statementDepth_ = 0;
};

}  // namespace jet
