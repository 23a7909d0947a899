// Jet engine — the properties Access keeps for a table and its columns (DefaultValue, Required,
// ValidationRule, Caption, ...): the `LvProp` blob of the table's MSysObjects row. Knows nothing of
// what a property means (field_rules.h does).
//
// The blob is "MR2\0", then chunks of a 4-byte length (the chunk's own six header bytes included)
// and a 2-byte type: 0x80 the pool of property names (2-byte byte length + UTF-16LE each), 0x00
// the table's own properties, 0x01 those of one column. A 0x00/0x01 chunk starts with a 4-byte
// length of its name part (itself, the 2-byte name length and the UTF-16LE column name; 6 for the
// table's empty name), then property records: 2-byte record length (inclusive), a DDL flag byte,
// the value's Jet type code, the 2-byte index of its name in the pool, the 2-byte value length
// and the value as the column types store it (Text as UTF-16LE). Read in Access's own files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/jet/value.h"

namespace jet {

class RowStore;
struct TableDef;

struct Property {
  std::string name;
  uint8_t type = 0;  // Jet type code of the value (ColumnType); Access's own codes kept as read
  bool ddl = false;  // set by DDL / the table designer (Access's "built-in" properties)
  std::vector<uint8_t> value;

  // Text and Memo values as UTF-8; nullopt for other types.
  std::optional<std::string> Text() const;
  // Boolean (and whole-number) values: true when any byte is not zero; nullopt for other types.
  std::optional<bool> Flag() const;

  static Property OfText(std::string name, std::string_view utf8, bool ddl = true);
  static Property OfFlag(std::string name, bool on, bool ddl = true);
};

// The properties of one object: the table (empty name) or one of its columns.
struct PropertyList {
  std::string name;
  std::vector<Property> items;

  // Case-insensitive (ASCII), as Access names properties; nullptr when absent.
  const Property* Find(std::string_view propertyName) const;
  // Replaces the property of that name or adds it.
  void Set(Property property);
};

struct TableProperties {
  PropertyList table;
  std::vector<PropertyList> columns;  // in blob order
  // The name pool as read (Access keeps names that no property uses any more); encoding adds
  // new names after these.
  std::vector<std::string> namePool;
  // Chunks of kinds this engine does not read, kept as they are for encoding.
  std::vector<std::vector<uint8_t>> otherChunks;

  const PropertyList* Column(std::string_view columnName) const;
  PropertyList& ColumnForWriting(std::string_view columnName);
  bool empty() const { return table.items.empty() && columns.empty(); }
};

// Parses an LvProp blob. An empty blob has no properties. Throws Corrupt (naming `owner`) for a
// blob that is not one.
TableProperties ParseTableProperties(const std::vector<uint8_t>& blob, std::string_view owner);
// The blob of `properties`: the name pool, the columns' chunks, the table's chunk (Access's
// order), then any kept chunk. A parsed blob encodes to its own bytes.
std::vector<uint8_t> EncodeTableProperties(const TableProperties& properties);

// The LvProp blob of every local table's catalog row, by definition page, read in one scan of
// MSysObjects (tables without properties are left out).
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ReadAllTablePropertyBlobs(
    const RowStore& database);
TableProperties ReadTableProperties(const RowStore& database, const TableDef& table);
// Replaces the table's LvProp in its catalog row (as Access's designer does); for fixtures and
// tools. Throws NoSuchTable when the table has no catalog row.
void WriteTableProperties(RowStore& database, const TableDef& table,
                          const TableProperties& properties);

}  // namespace jet
