// The definition of a table as the database layer creates it: columns with Jet's column types, and
// indexes. Storage engines turn it into their own form.
#pragma once

#include <string>
#include <vector>

#include "data/jet/value.h"

namespace data {

// The Jet engine's own column types: one vocabulary for the tables the layer creates, the
// virtual tables and the declared types that SQLite reports back.
using ColumnType = jet::ColumnType;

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
