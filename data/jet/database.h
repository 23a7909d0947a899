// Jet engine — layer 10: one open Jet 4 database, the engine's public face. Relies on every layer
// below: it opens the file, checks header and password, reads the catalog, and hands out table
// definitions, row cursors and index lookups. Read-only in this version.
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
#include "data/jet/table_def.h"
#include "data/jet/value.h"

namespace jet {

// Owns the file, its page cache, the header, the catalog and the table definitions read so
// far. Cursors and definitions it hands out borrow from it and must not outlive it. Not
// thread-safe: use one Database from one thread at a time.
class Database {
 public:
  // password: compared exactly with the stored database password (a file without one accepts
  // any). Throws Error: Io, NotADatabase, UnsupportedVersion, WrongPassword (the message never
  // contains a password), Corrupt.
  static std::unique_ptr<Database> Open(const std::string& path, const std::string& password);

  const std::string& path() const { return file_->path(); }
  const DatabaseHeader& header() const { return header_; }
  const Catalog& catalog() const { return catalog_; }

  // Users' tables in catalog order; system and hidden tables excluded.
  std::vector<std::string> UserTableNames() const;

  // Definition of a local table, system tables included; the name is matched without regard to
  // ASCII case. Table() throws NoSuchTable; both throw Corrupt for an unreadable definition.
  const TableDef& Table(std::string_view name) const;
  const TableDef* FindTable(std::string_view name) const;

  // All rows in table order.
  RowCursor Scan(const TableDef& table) const;
  // Rows whose leading columns of `index` equal `values` (one value per leading column, in index
  // order), in index order, found through the index pages. nullopt when a value cannot be turned
  // into the exact key Jet stores (e.g. non-ASCII text): scan and compare instead.
  std::optional<RowCursor> Seek(const TableDef& table, const RealIndexDef& index,
                                std::span<const Value> values) const;
  // One row by id; nullopt when the slot holds no live row.
  std::optional<RowCursor> ReadRow(const TableDef& table, RowId id) const;

  // The table's data pages (its owned-pages map), ascending.
  const std::vector<uint32_t>& DataPages(const TableDef& table) const;

  const PageFile& file() const { return *file_; }
  const PageStats& pageStats() const { return file_->stats(); }
  void ResetPageStats() { file_->ResetStats(); }

 private:
  Database(std::unique_ptr<PageFile> file, DatabaseHeader header, Catalog catalog);
  const TableDef& Load(const CatalogObject& object) const;

  std::unique_ptr<PageFile> file_;
  DatabaseHeader header_;
  Catalog catalog_;
  mutable std::map<uint32_t, std::unique_ptr<TableDef>> tables_;  // by TDEF page
  mutable std::map<uint32_t, std::vector<uint32_t>> dataPages_;   // by TDEF page
};

}  // namespace jet
