// Jet engine — layer 9: the catalog, i.e. the rows of MSysObjects (always TDEF page 2). Relies on
// table definitions and row cursors: the catalog is an ordinary table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/jet/page_file.h"

namespace jet {

inline constexpr uint32_t kCatalogTdefPage = 2;
inline constexpr int16_t kObjectTypeLocalTable = 1;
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

// All catalog objects in catalog (row) order, read once when a database opens.
class Catalog {
 public:
  // Throws Corrupt (naming MSysObjects and the page) when the catalog cannot be read.
  static Catalog Read(const PageFile& file);

  const std::vector<CatalogObject>& objects() const { return objects_; }

  // Local tables in catalog order: all of them, or only users' tables (no MSys* names, no
  // system or hidden flags, directly under the Tables container).
  std::vector<const CatalogObject*> Tables(bool userOnly) const;
  // Case-insensitive (ASCII) lookup among all local tables, system tables included.
  const CatalogObject* FindTable(std::string_view name) const;
  bool IsUserTable(const CatalogObject& object) const;
  // The Id of the "Tables" container, the parent of every table and query.
  int32_t tablesContainerId() const { return tablesContainerId_; }

 private:
  std::vector<CatalogObject> objects_;
  int32_t tablesContainerId_ = 0x0F000001;
};

}  // namespace jet
