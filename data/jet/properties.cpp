// Jet engine — table and column properties (LvProp blobs of MSysObjects rows). The layout is
// described in properties.h.
#include "data/jet/properties.h"

#include <algorithm>
#include <map>

#include "data/jet/bytes.h"
#include "data/jet/catalog.h"
#include "data/jet/error.h"
#include "data/jet/row_store.h"
#include "data/jet/text.h"

namespace jet {

namespace {

constexpr uint8_t kMagic[] = {'M', 'R', '2', 0};
constexpr uint16_t kChunkTable = 0x00;
constexpr uint16_t kChunkColumn = 0x01;
constexpr uint16_t kChunkNames = 0x80;

[[noreturn]] void Damaged(std::string_view owner, const std::string& what) {
  throw Error(Error::Kind::Corrupt,
              "the properties of '" + std::string(owner) + "' cannot be read: " + what);
}

std::string Utf16ToUtf8(const uint8_t* data, size_t size) {
  std::string out;
  AppendUtf16LeAsUtf8(data, size, out);
  return out;
}

std::vector<uint8_t> Utf8ToUtf16Le(std::string_view utf8) {
  std::optional<std::u16string> units = Utf8ToUtf16(utf8);
  if (!units) throw Error(Error::Kind::NotSupported, "a property text is not valid UTF-8");
  std::vector<uint8_t> out;
  out.reserve(units->size() * 2);
  for (char16_t unit : *units) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return out;
}

void PutChunkHeader(std::vector<uint8_t>& out, size_t start, uint16_t type) {
  PutLe32(out.data() + start, static_cast<uint32_t>(out.size() - start));
  PutLe16(out.data() + start + 4, type);
}

void Append16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

PropertyList ParseList(Bytes body, const std::vector<std::string>& names, std::string_view owner) {
  if (body.size() < 6) Damaged(owner, "a property block is too short");
  const uint32_t nameBlock = Le32(body.data());
  const uint16_t nameLength = Le16(body.data() + 4);
  if (nameBlock < 6u + nameLength || nameBlock > body.size()) {
    Damaged(owner, "a property block's name does not fit");
  }
  PropertyList list;
  list.name = Utf16ToUtf8(body.data() + 6, nameLength);
  for (size_t at = nameBlock; at < body.size();) {
    if (body.size() - at < 8) Damaged(owner, "a property record is cut short");
    const uint16_t recordLength = Le16(body.data() + at);
    const uint16_t nameIndex = Le16(body.data() + at + 4);
    const uint16_t valueLength = Le16(body.data() + at + 6);
    if (recordLength < 8u + valueLength || recordLength > body.size() - at) {
      Damaged(owner, "a property record's length is wrong");
    }
    if (nameIndex >= names.size()) Damaged(owner, "a property names no entry of the name pool");
    Property property;
    property.name = names[nameIndex];
    property.ddl = body[at + 2] != 0;
    property.type = body[at + 3];
    property.value.assign(body.begin() + static_cast<ptrdiff_t>(at + 8),
                          body.begin() + static_cast<ptrdiff_t>(at + 8 + valueLength));
    list.items.push_back(std::move(property));
    at += recordLength;
  }
  return list;
}

}  // namespace

std::optional<std::string> Property::Text() const {
  if (type != static_cast<uint8_t>(ColumnType::Text) &&
      type != static_cast<uint8_t>(ColumnType::Memo)) {
    return std::nullopt;
  }
  return Utf16ToUtf8(value.data(), value.size());
}

std::optional<bool> Property::Flag() const {
  switch (static_cast<ColumnType>(type)) {
    case ColumnType::Boolean:
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
      // Access stores Yes/No properties in one byte, some in four (TotalsRow).
      return std::any_of(value.begin(), value.end(), [](uint8_t b) { return b != 0; });
    default:
      return std::nullopt;
  }
}

Property Property::OfText(std::string name, std::string_view utf8, bool ddl) {
  return Property{std::move(name), static_cast<uint8_t>(ColumnType::Text), ddl,
                  Utf8ToUtf16Le(utf8)};
}

Property Property::OfFlag(std::string name, bool on, bool ddl) {
  return Property{std::move(name),
                  static_cast<uint8_t>(ColumnType::Boolean),
                  ddl,
                  {static_cast<uint8_t>(on ? 1 : 0)}};
}

const Property* PropertyList::Find(std::string_view propertyName) const {
  for (const Property& p : items) {
    if (EqualsIgnoreAsciiCase(p.name, propertyName)) return &p;
  }
  return nullptr;
}

void PropertyList::Set(Property property) {
  for (Property& p : items) {
    if (EqualsIgnoreAsciiCase(p.name, property.name)) {
      p = std::move(property);
      return;
    }
  }
  items.push_back(std::move(property));
}

const PropertyList* TableProperties::Column(std::string_view columnName) const {
  for (const PropertyList& list : columns) {
    if (EqualsIgnoreAsciiCase(list.name, columnName)) return &list;
  }
  return nullptr;
}

PropertyList& TableProperties::ColumnForWriting(std::string_view columnName) {
  for (PropertyList& list : columns) {
    if (EqualsIgnoreAsciiCase(list.name, columnName)) return list;
  }
  columns.push_back(PropertyList{std::string(columnName), {}});
  return columns.back();
}

TableProperties ParseTableProperties(const std::vector<uint8_t>& blob, std::string_view owner) {
  TableProperties properties;
  if (blob.empty()) return properties;
  if (blob.size() < 4 || !std::equal(kMagic, kMagic + 4, blob.begin())) {
    Damaged(owner, "the blob does not start with MR2");
  }
  std::vector<std::string> names;
  for (size_t at = 4; at < blob.size();) {
    if (blob.size() - at < 6) Damaged(owner, "a chunk is cut short");
    const uint32_t length = Le32(blob.data() + at);
    const uint16_t type = Le16(blob.data() + at + 4);
    if (length < 6 || length > blob.size() - at) Damaged(owner, "a chunk's length is wrong");
    Bytes body(blob.data() + at + 6, length - 6);
    if (type == kChunkNames) {
      for (size_t p = 0; p < body.size();) {
        if (body.size() - p < 2) Damaged(owner, "the name pool is cut short");
        const uint16_t n = Le16(body.data() + p);
        if (n > body.size() - p - 2) Damaged(owner, "a property name does not fit");
        names.push_back(Utf16ToUtf8(body.data() + p + 2, n));
        p += 2u + n;
      }
    } else if (type == kChunkTable) {
      properties.table = ParseList(body, names, owner);
    } else if (type == kChunkColumn) {
      properties.columns.push_back(ParseList(body, names, owner));
    } else {
      properties.otherChunks.emplace_back(blob.begin() + static_cast<ptrdiff_t>(at),
                                          blob.begin() + static_cast<ptrdiff_t>(at + length));
    }
    at += length;
  }
  properties.namePool = std::move(names);
  return properties;
}

std::vector<uint8_t> EncodeTableProperties(const TableProperties& properties) {
  std::vector<std::string> names = properties.namePool;
  auto indexOf = [&](const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    names.push_back(name);
    return names.size() - 1;
  };
  // Access writes the column chunks before the table's own.
  std::vector<const PropertyList*> lists;
  for (const PropertyList& column : properties.columns)
    lists.push_back(&column);
  if (!properties.table.items.empty()) lists.push_back(&properties.table);
  for (const PropertyList* list : lists) {
    for (const Property& p : list->items)
      indexOf(p.name);
  }

  std::vector<uint8_t> out(kMagic, kMagic + 4);
  size_t start = out.size();
  out.resize(start + 6);
  for (const std::string& name : names) {
    std::vector<uint8_t> units = Utf8ToUtf16Le(name);
    Append16(out, units.size());
    out.insert(out.end(), units.begin(), units.end());
  }
  PutChunkHeader(out, start, kChunkNames);
  for (const PropertyList* list : lists) {
    start = out.size();
    out.resize(start + 6);
    std::vector<uint8_t> name = Utf8ToUtf16Le(list->name);
    const size_t nameBlock = 6 + name.size();
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(nameBlock >> (8 * i)));
    Append16(out, name.size());
    out.insert(out.end(), name.begin(), name.end());
    for (const Property& p : list->items) {
      Append16(out, 8 + p.value.size());
      out.push_back(p.ddl ? 1 : 0);
      out.push_back(p.type);
      Append16(out, indexOf(p.name));
      Append16(out, p.value.size());
      out.insert(out.end(), p.value.begin(), p.value.end());
    }
    PutChunkHeader(out, start, list == &properties.table ? kChunkTable : kChunkColumn);
  }
  for (const std::vector<uint8_t>& chunk : properties.otherChunks) {
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ReadAllTablePropertyBlobs(
    const RowStore& database) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blobs;
  const TableDef& objects = database.Table("MSysObjects");
  const ColumnDef* id = objects.FindColumn("Id");
  const ColumnDef* type = objects.FindColumn("Type");
  const ColumnDef* lvProp = objects.FindColumn("LvProp");
  if (!id || !type || !lvProp) return blobs;
  for (RowCursor rows = database.Scan(objects); rows.Next();) {
    if (rows.row().IsNull(*lvProp)) continue;
    Value kind = rows.Get(*type);
    if (!std::holds_alternative<int16_t>(kind) ||
        std::get<int16_t>(kind) != kObjectTypeLocalTable) {
      continue;
    }
    Value objectId = rows.Get(*id);
    Value blob = rows.Get(*lvProp);
    if (!std::holds_alternative<int32_t>(objectId) || !std::holds_alternative<Binary>(blob)) {
      continue;
    }
    blobs.emplace_back(static_cast<uint32_t>(std::get<int32_t>(objectId)) & 0x00FFFFFFu,
                       std::move(std::get<Binary>(blob)));
  }
  return blobs;
}

TableProperties ReadTableProperties(const RowStore& database, const TableDef& table) {
  for (auto& [page, blob] : ReadAllTablePropertyBlobs(database)) {
    if (page == table.tdefPage) return ParseTableProperties(blob, table.name);
  }
  return {};
}

void WriteTableProperties(RowStore& database, const TableDef& table,
                          const TableProperties& properties) {
  const TableDef& objects = database.Table("MSysObjects");
  const ColumnDef& id = *objects.FindColumn("Id");
  const ColumnDef& lvProp = *objects.FindColumn("LvProp");
  std::optional<RowId> row;
  for (RowCursor rows = database.Scan(objects); rows.Next();) {
    Value objectId = rows.Get(id);
    if (std::holds_alternative<int32_t>(objectId) &&
        (static_cast<uint32_t>(std::get<int32_t>(objectId)) & 0x00FFFFFFu) == table.tdefPage) {
      row = rows.rowId();
      break;
    }
  }
  if (!row) {
    throw Error(Error::Kind::NoSuchTable, "table '" + table.name + "' has no catalog row");
  }
  std::vector<std::optional<Value>> changes(objects.columns.size());
  changes[lvProp.position] =
      properties.empty() ? Value(Null{}) : Value(Binary(EncodeTableProperties(properties)));
  database.UpdateRow(objects, *row, changes);
}

}  // namespace jet
