// Jet engine — layer 9: the catalog (see catalog.h).
#include "data/jet/catalog.h"

#include "data/jet/cursor.h"
#include "data/jet/error.h"
#include "data/jet/table_def.h"
#include "data/jet/text.h"
#include "data/jet/usage_map.h"

namespace jet {

namespace {

constexpr int32_t kRootContainerId = 0x0F000000;

std::string Trimmed(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// ODBC's "PWD", Jet's "PWD" and "Jet OLEDB:Database Password", and any other "...password" key.
bool IsPasswordKey(std::string_view key) {
  const std::string lower = FoldAscii(Trimmed(key));
  return lower == "pwd" || lower.find("password") != std::string::npos;
}

}  // namespace

std::string ConnectWithoutPasswords(std::string_view connect) {
  std::string out;
  bool first = true;
  size_t at = 0;
  while (at <= connect.size()) {
    // One "key=value" part, up to a ';' outside braces (ODBC quotes values in {}, "}}" is "}").
    size_t begin = at;
    bool inBraces = false;
    for (; at < connect.size(); ++at) {
      char c = connect[at];
      if (inBraces) {
        if (c == '}' && at + 1 < connect.size() && connect[at + 1] == '}') {
          ++at;
        } else if (c == '}') {
          inBraces = false;
        }
      } else if (c == '{') {
        inBraces = true;
      } else if (c == ';') {
        break;
      }
    }
    std::string_view part = connect.substr(begin, at - begin);
    size_t equals = part.find('=');
    if (equals == std::string_view::npos || !IsPasswordKey(part.substr(0, equals))) {
      if (!first) out.push_back(';');
      out.append(part);
      first = false;
    }
    ++at;  // past the ';' (or the end)
  }
  return out;
}

Error LinkedTable::NotReadable() const {
  std::string message = "table '" + name + "' is linked to ";
  if (!foreignName.empty() && foreignName != name) message += "table '" + foreignName + "' of ";
  if (isOdbc()) message += "the ODBC data source ";
  message += "'" + source() + "'; linked tables cannot be read";
  return Error(Error::Kind::NotSupported, message);
}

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
    // Only linked tables fill these; a catalog without them has none.
    const ColumnDef* database = def.FindColumn("Database");
    const ColumnDef* connect = def.FindColumn("Connect");
    const ColumnDef* foreignName = def.FindColumn("ForeignName");
    auto text = [&](const ColumnDef* c) {
      if (!c) return std::string();
      Value value = cursor.Get(*c);
      auto* s = std::get_if<std::string>(&value);
      return s ? std::move(*s) : std::string();
    };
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
      if (object.type == kObjectTypeLinkedTable || object.type == kObjectTypeLinkedOdbc) {
        catalog.linked_.push_back(LinkedTable{object.name, object.type, text(database),
                                              ConnectWithoutPasswords(text(connect)),
                                              text(foreignName)});
      }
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
  if (const LinkedTable* linked = FindLinkedTable(name)) throw linked->NotReadable();
  return nullptr;
}

const LinkedTable* Catalog::FindLinkedTable(std::string_view name) const {
  for (const LinkedTable& linked : linked_) {
    if (EqualsIgnoreAsciiCase(linked.name, name)) return &linked;
  }
  return nullptr;
}

}  // namespace jet
