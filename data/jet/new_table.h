// Jet engine — what a caller asks for when it creates a table (Database::CreateTable): columns by
// Jet type and size, indexes by column names. Plain values, no pages; relies only on the column
// types of value.h. SchemaWriter::CreateTable checks a design against Jet's limits and lays it out
// as Access lays out a new table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/jet/value.h"

namespace jet {

// Jet's limits for a table definition.
inline constexpr size_t kMaxTableColumns = 255;
inline constexpr size_t kMaxTableIndexes = 32;
inline constexpr size_t kMaxIndexColumns = 10;
inline constexpr size_t kMaxObjectNameLength = 64;  // UTF-16 units: tables, columns, indexes
inline constexpr uint16_t kMaxTextChars = 255;
inline constexpr uint16_t kMaxBinaryBytes = 255;
inline constexpr uint8_t kMaxNumericPrecision = 28;

struct NewColumn {
  std::string name;
  ColumnType type = ColumnType::Long;
  // Text: characters (1-255); Binary: bytes (1-255); other types take their own size.
  uint16_t size = 0;
  uint8_t precision = 18;   // Numeric only: 1-28 digits
  uint8_t scale = 0;        // Numeric only: 0-precision
  bool autoNumber = false;  // Long only; at most one per table
  // Text and Memo: stored compressed where the text allows it (Access's "Unicode Compression",
  // on for every new text field).
  bool compressedUnicode = true;
};

struct NewIndexColumn {
  std::string name;
  bool descending = false;
};

struct NewIndex {
  std::string name;
  std::vector<NewIndexColumn> columns;  // 1-10, in key order
  bool unique = false;
  bool primaryKey = false;   // unique, and no column of the key may be Null; one per table
  bool ignoreNulls = false;  // rows whose key columns are all Null get no entry
};

struct NewTable {
  std::string name;
  std::vector<NewColumn> columns;  // 1-255, in column order
  std::vector<NewIndex> indexes;   // 0-32
};

}  // namespace jet
