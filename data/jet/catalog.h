// Jet engine — layer 9: the catalog, i.e. the rows of MSysObjects (always TDEF page 2). The catalog
// is an ordinary table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/jet/error.h"
#include "data/jet/page_file.h"

namespace jet {

inline constexpr uint32_t kCatalogTdefPage = 2;
inline constexpr int16_t kObjectTypeLocalTable = 1;
inline constexpr int16_t kObjectTypeLinkedOdbc = 4;   // a table of an ODBC data source
inline constexpr int16_t kObjectTypeLinkedTable = 6;  // a table of another Jet file or ISAM source
inline constexpr uint32_t kObjectFlagSystem = 0x80000000u;
inline constexpr uint32_t kObjectFlagOtherSystem = 0x00000002u;
inline constexpr uint32_t kObjectFlagHidden = 0x00000008u;

// One MSysObjects row, reduced to what locating objects needs.
struct CatalogObject {
  int32_t id = 0;  // local tables: the TDEF page (low 24 bits)
  int32_t parentId = 0;
  std::string name;
  int16_t type = 0;
  uint32_t flags = 0;

  uint32_t tdefPage() const { return static_cast<uint32_t>(id) & 0x00FFFFFFu; }
};

// A catalog entry for a table whose rows live in another database. Access keeps no rows and no
// definition of it here, so the engine can list it but not read it.
struct LinkedTable {
  std::string name;  // as this database shows it
  int16_t type = kObjectTypeLinkedTable;
  std::string database;     // Type 6: the linked file (a folder for some ISAM sources)
  std::string connect;      // the connect string with every password removed
  std::string foreignName;  // the table's name in the linked database

  bool isOdbc() const { return type == kObjectTypeLinkedOdbc; }
  // What it is linked to, for people: the linked file, else the connect string.
  const std::string& source() const { return database.empty() ? connect : database; }
  // NotSupported: "table 'X' is linked to 'C:\data\other.mdb'; linked tables cannot be read".
  Error NotReadable() const;
};

// A connect string ("MS Access;PWD=...", "ODBC;DSN=...;UID=...;PWD=...") without the parts that
// hold a password, so that it can be shown.
std::string ConnectWithoutPasswords(std::string_view connect);

// All catalog objects in catalog (row) order, read once when a database opens.
class Catalog {
 public:
  // Throws Corrupt (naming MSysObjects and the page) when the catalog cannot be read.
  static Catalog Read(const PageFile& file);

  const std::vector<CatalogObject>& objects() const { return objects_; }

  // Local tables in catalog order: all of them, or only users' tables (no MSys* names, no
  // system or hidden flags, directly under the Tables container).
  std::vector<const CatalogObject*> Tables(bool userOnly) const;
  // Case-insensitive (ASCII) lookup among all local tables, system tables included. A name that
  // only a linked table has throws that table's NotReadable(): its rows are elsewhere, and the
  // caller must not take it for a missing table.
  const CatalogObject* FindTable(std::string_view name) const;
  // Linked tables (Types 4 and 6) in catalog order, and one of them by name (as FindTable).
  const std::vector<LinkedTable>& LinkedTables() const { return linked_; }
  const LinkedTable* FindLinkedTable(std::string_view name) const;
  bool IsUserTable(const CatalogObject& object) const;
  // The Id of the "Tables" container, the parent of every table and query.
  int32_t tablesContainerId() const { return tablesContainerId_; }

 private:
  std::vector<CatalogObject> objects_;
  std::vector<LinkedTable> linked_;
  int32_t tablesContainerId_ = 0x0F000001;
};

}  // namespace jet
