// The definition of a table as the database layer creates it: columns with Jet's column types,
// and indexes. Storage engines turn it into their own form.
#pragma once

#include <string>
#include <vector>

namespace data {

enum class ColumnType {
  Boolean,   // yes/no
  Byte,      // 0..255
  Integer,   // 16-bit
  Long,      // 32-bit
  Currency,  // fixed-point money, handled as double
  Single,
  Double,
  DateTime,  // OLE day number
  Text,      // up to `size` characters
  Memo,
  Binary,  // OLE object or binary
  Guid,
};

struct ColumnSchema {
  std::string name;
  ColumnType type = ColumnType::Long;
  int size = 0;             // characters, for Text
  bool autoNumber = false;  // Long only
};

struct IndexSchema {
  std::string name;
  std::vector<std::string> columns;
  bool unique = false;
  bool primaryKey = false;
};

struct TableSchema {
  std::string name;
  std::vector<ColumnSchema> columns;
  std::vector<IndexSchema> indexes;
};

}  // namespace data
