// Jet engine — layer 9: the catalog (see catalog.h). Relies on table_def.h, usage_map.h and
// cursor.h.
#include "data/jet/catalog.h"

#include "data/jet/cursor.h"
#include "data/jet/error.h"
#include "data/jet/table_def.h"
#include "data/jet/text.h"
#include "data/jet/usage_map.h"

namespace jet {

namespace {

constexpr int32_t kRootContainerId = 0x0F000000;

}  // namespace

Catalog Catalog::Read(const PageFile& file) {
  Catalog catalog;
  try {
    std::vector<uint32_t> tdefPages;
    std::vector<uint8_t> stream = ReadTdefStream(file, kCatalogTdefPage, &tdefPages);
    TableDef def = TableDef::Parse("MSysObjects", kCatalogTdefPage, stream);
    auto column = [&](const char* name, ColumnType type) {
      const ColumnDef* c = def.FindColumn(name);
      if (!c || c->type != type) ThrowCorrupt(std::string("catalog has no column ") + name);
      return c;
    };
    const ColumnDef* id = column("Id", ColumnType::Long);
    const ColumnDef* parentId = column("ParentId", ColumnType::Long);
    const ColumnDef* name = column("Name", ColumnType::Text);
    const ColumnDef* type = column("Type", ColumnType::Integer);
    const ColumnDef* flags = column("Flags", ColumnType::Long);

    RowCursor cursor = RowCursor::Scan(file, def, UsageMap::Read(file, def.ownedPages).pages());
    while (cursor.Next()) {
      CatalogObject object;
      Value v = cursor.Get(*id);
      if (auto* i = std::get_if<int32_t>(&v)) object.id = *i;
      v = cursor.Get(*parentId);
      if (auto* i = std::get_if<int32_t>(&v)) object.parentId = *i;
      v = cursor.Get(*name);
      if (auto* s = std::get_if<std::string>(&v)) object.name = std::move(*s);
      v = cursor.Get(*type);
      if (auto* i = std::get_if<int16_t>(&v)) object.type = *i;
      v = cursor.Get(*flags);
      if (auto* i = std::get_if<int32_t>(&v)) object.flags = static_cast<uint32_t>(*i);
      catalog.objects_.push_back(std::move(object));
    }
  } catch (const Error& e) {
    RethrowWithContext(e, "catalog (MSysObjects)");
  }
  for (const CatalogObject& object : catalog.objects_) {
    if (object.parentId == kRootContainerId && object.name == "Tables") {
      catalog.tablesContainerId_ = object.id;
    }
  }
  return catalog;
}

bool Catalog::IsUserTable(const CatalogObject& object) const {
  if (object.type != kObjectTypeLocalTable || object.parentId != tablesContainerId_) return false;
  if (object.flags & (kObjectFlagSystem | kObjectFlagOtherSystem | kObjectFlagHidden)) return false;
  return !EqualsIgnoreAsciiCase(std::string_view(object.name).substr(0, 4), "MSys");
}

std::vector<const CatalogObject*> Catalog::Tables(bool userOnly) const {
  std::vector<const CatalogObject*> tables;
  for (const CatalogObject& object : objects_) {
    if (object.type != kObjectTypeLocalTable) continue;
    if (userOnly && !IsUserTable(object)) continue;
    tables.push_back(&object);
  }
  return tables;
}

const CatalogObject* Catalog::FindTable(std::string_view name) const {
  for (const CatalogObject& object : objects_) {
    if (object.type == kObjectTypeLocalTable && EqualsIgnoreAsciiCase(object.name, name)) {
      return &object;
    }
  }
  return nullptr;
}

}  // namespace jet
