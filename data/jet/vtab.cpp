// Jet engine — layer 11: the SQLite virtual-table module (see vtab.h).
#include "data/jet/vtab.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "data/jet/collation.h"
#include "data/jet/long_value.h"
#include "data/jet/text.h"

namespace jet {

namespace {

#ifdef YC_TEST_COUNTERS
std::atomic<uint64_t> gFullScans{0};
std::atomic<uint64_t> gIndexLookups{0};
std::atomic<uint64_t> gRowidLookups{0};
#define YC_COUNT(counter) ++(counter)
#else
#define YC_COUNT(counter) ((void)0)
#endif
std::atomic<uint64_t> gModuleCounter{0};

constexpr int kPlanFullScan = 0;
constexpr int kPlanRowid = 1;
// Index plans: kPlanIndexBase + real index number * 16 + number of leading equal columns.
constexpr int kPlanIndexBase = 0x100;
// A scan that passes on only the rows whose whole-number column equals the value given:
// kPlanScanEqualBase + column position. Tables without indexes (a year's tables after their
// copy) are searched by id this way, without handing every row to SQLite.
constexpr int kPlanScanEqualBase = 0x10000;

struct JetTable : sqlite3_vtab {
  AttachedTables* attached = nullptr;
  Database* database = nullptr;
  const TableDef* def = nullptr;
};

struct JetCursor : sqlite3_vtab_cursor {
  std::optional<RowCursor> rows;
  bool eof = true;
  // Set by a scan-equal plan: rows whose column is Null or holds another value are passed over
  // (SQLite checks the condition again on the rows passed on).
  const ColumnDef* equalColumn = nullptr;
  Value equalValue;
  std::optional<LongValueReader> longValues;
  std::string text;
  std::vector<uint8_t> bytes;
};

JetTable* TableOf(sqlite3_vtab_cursor* cursor) {
  return static_cast<JetTable*>(cursor->pVtab);
}

// Hands an engine error to SQLite as the virtual table's message and records it, kind and all, for
// the database layer.
int SetError(sqlite3_vtab* vtab, const Error& error) {
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("%s", error.what());
  static_cast<JetTable*>(vtab)->attached->RecordError(error);
  return error.kind() == Error::Kind::Corrupt ? SQLITE_CORRUPT : SQLITE_ERROR;
}

std::string QuoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  return out + "\"";
}

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error) {
  auto* attached = static_cast<AttachedTables*>(aux);
  Database* database = &attached->database();
  if (argc != 4) {
    *error = sqlite3_mprintf("the jet module takes one argument: the table's definition page");
    return SQLITE_ERROR;
  }
  char* end = nullptr;
  unsigned long page = std::strtoul(argv[3], &end, 10);
  const CatalogObject* object = nullptr;
  for (const CatalogObject* table : database->catalog().Tables(false)) {
    if (table->tdefPage() == page) object = table;
  }
  if (!object || *end != 0) {
    *error = sqlite3_mprintf("no Jet table has its definition on page %s", argv[3]);
    return SQLITE_ERROR;
  }
  auto table = std::make_unique<JetTable>();
  table->attached = attached;
  table->database = database;
  try {
    table->def = &database->Table(object->name);
  } catch (const Error& e) {
    *error = sqlite3_mprintf("%s", e.what());
    return SQLITE_ERROR;
  }
  std::string sql = "CREATE TABLE x(";
  for (const ColumnDef& c : table->def->columns) {
    if (c.position > 0) sql += ", ";
    sql += QuoteIdentifier(c.name) + " " + SqlColumnType(c);
  }
  sql += ")";
  int rc = sqlite3_declare_vtab(db, sql.c_str());
  if (rc != SQLITE_OK) {
    *error = sqlite3_mprintf("cannot declare Jet table '%s': %s", object->name.c_str(),
                             sqlite3_errmsg(db));
    return rc;
  }
  *out = table.release();
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab) {
  delete static_cast<JetTable*>(vtab);
  return SQLITE_OK;
}

// DROP TABLE of a virtual table drops the Jet table itself; SQLite keeps the virtual table when
// the engine refuses.
int Destroy(sqlite3_vtab* vtab) {
  auto* table = static_cast<JetTable*>(vtab);
  try {
    if (table->def->live) table->database->DropTable(*table->def);
  } catch (const Error& e) {
    return SetError(vtab, e);
  }
  delete table;
  return SQLITE_OK;
}

// Another connection may have changed the file since this one last read it.
int CheckCurrent(JetTable* table) {
  try {
    table->database->RefreshIfChanged();
    if (!table->def->live) {
      throw Error(
          Error::Kind::NoSuchTable,
          "table '" + table->def->name + "' no longer exists in '" + table->database->path() + "'");
    }
  } catch (const Error& e) {
    return SetError(table, e);
  }
  return SQLITE_OK;
}

// Byte, Integer and Long: compared by a scan-equal plan.
bool IsWholeNumber(ColumnType type) {
  return type == ColumnType::Byte || type == ColumnType::Integer || type == ColumnType::Long;
}

// Key encodings exist for these types (text only for ASCII values, checked at filter time).
bool Seekable(const ColumnDef& column, bool ascending) {
  switch (column.type) {
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency:
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime:
      return true;
    case ColumnType::Text:
      return ascending;
    default:
      return false;
  }
}

int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  const TableDef& def = *static_cast<JetTable*>(vtab)->def;
  double rows = std::max<double>(1.0, def.rowCount);
  std::vector<int> equalOn(def.columns.size(), -1);
  int rowidConstraint = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (c.iColumn == -1) {
      rowidConstraint = i;
    } else if (c.iColumn >= 0 && static_cast<size_t>(c.iColumn) < equalOn.size() &&
               equalOn[static_cast<size_t>(c.iColumn)] < 0) {
      equalOn[static_cast<size_t>(c.iColumn)] = i;
    }
  }

  if (rowidConstraint >= 0) {
    info->aConstraintUsage[rowidConstraint].argvIndex = 1;
    info->aConstraintUsage[rowidConstraint].omit = 0;  // the filter may have to scan
    info->idxNum = kPlanRowid;
    info->estimatedCost = 1.0;
    info->estimatedRows = 1;
    info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    return SQLITE_OK;
  }

  // Pick the real index covering the most leading columns; a fully covered unique index wins.
  const RealIndexDef* best = nullptr;
  size_t bestColumns = 0;
  bool bestUnique = false;
  for (const RealIndexDef& index : def.realIndexes) {
    if (index.number >= 16) break;  // plan numbers hold 16 indexes; Jet tables rarely have more
    size_t n = 0;
    while (n < index.columns.size() && n < 15) {
      const IndexColumn& ic = index.columns[n];
      if (equalOn[ic.position] < 0 || !Seekable(def.columns[ic.position], ic.ascending)) break;
      ++n;
    }
    if (n == 0) continue;
    bool unique = index.unique() && n == index.columns.size();
    if (!best || (unique && !bestUnique) || (unique == bestUnique && n > bestColumns)) {
      best = &index;
      bestColumns = n;
      bestUnique = unique;
    }
  }

  if (!best) {
    info->idxNum = kPlanFullScan;
    info->estimatedCost = rows + 10.0;
    info->estimatedRows = static_cast<sqlite3_int64>(rows);
    for (size_t position = 0; position < equalOn.size(); ++position) {
      if (equalOn[position] < 0 || !IsWholeNumber(def.columns[position].type)) continue;
      info->aConstraintUsage[equalOn[position]].argvIndex = 1;
      info->aConstraintUsage[equalOn[position]].omit = 0;
      info->idxNum = kPlanScanEqualBase + static_cast<int>(position);
      // Still a visit of every row, only cheaper for those passed over.
      info->estimatedCost = rows + 9.0;
      break;
    }
    return SQLITE_OK;
  }
  for (size_t k = 0; k < bestColumns; ++k) {
    int constraint = equalOn[best->columns[k].position];
    info->aConstraintUsage[constraint].argvIndex = static_cast<int>(k + 1);
    // SQLite re-checks: the index may answer a superset (Jet keys ignore case and trailing
    // spaces) or the filter may fall back to a scan for a value it cannot key.
    info->aConstraintUsage[constraint].omit = 0;
  }
  double matches;
  if (bestUnique) {
    matches = 1.0;
    info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
  } else if (bestColumns == best->columns.size() && best->distinctKeys > 0 &&
             best->distinctKeys <= def.rowCount) {
    matches = std::max(1.0, rows / best->distinctKeys);
  } else {
    matches = std::max(1.0, rows / 10.0);
  }
  info->idxNum =
      kPlanIndexBase + static_cast<int>(best->number) * 16 + static_cast<int>(bestColumns);
  info->estimatedRows = static_cast<sqlite3_int64>(matches);
  info->estimatedCost = std::log2(rows + 1.0) + 2.0 * matches;
  return SQLITE_OK;
}

int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
  auto* cursor = new JetCursor();
  cursor->longValues.emplace(static_cast<JetTable*>(vtab)->database->file());
  *out = cursor;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
  delete static_cast<JetCursor*>(cursor);
  return SQLITE_OK;
}

// The lookup value as the column's own type, when it converts exactly; nullopt otherwise (the
// filter then scans and lets SQLite compare).
std::optional<Value> KeyValue(const ColumnDef& column, sqlite3_value* v) {
  int type = sqlite3_value_type(v);
  if (column.type == ColumnType::Text) {
    if (type != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return std::string(text, static_cast<size_t>(sqlite3_value_bytes(v)));
  }
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return std::nullopt;
  double d = sqlite3_value_double(v);
  bool isInteger = type == SQLITE_INTEGER;
  sqlite3_int64 i = sqlite3_value_int64(v);
  if (!isInteger) {
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15) {
      i = std::numeric_limits<sqlite3_int64>::min();
    } else {
      i = static_cast<sqlite3_int64>(d);
    }
  }
  auto inRange = [&](sqlite3_int64 lo, sqlite3_int64 hi) {
    return i != std::numeric_limits<sqlite3_int64>::min() && i >= lo && i <= hi;
  };
  switch (column.type) {
    case ColumnType::Byte:
      if (inRange(0, 255)) return static_cast<uint8_t>(i);
      return std::nullopt;
    case ColumnType::Integer:
      if (inRange(-32768, 32767)) return static_cast<int16_t>(i);
      return std::nullopt;
    case ColumnType::Long:
      if (inRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())) {
        return static_cast<int32_t>(i);
      }
      return std::nullopt;
    case ColumnType::Currency: {
      // Only a money amount whose double is unambiguous can be keyed.
      if (!std::isfinite(d) || std::fabs(d) > 9.0e11) return std::nullopt;
      auto scaled = static_cast<int64_t>(std::llround(d * 10000.0));
      if (Currency{scaled}.ToDouble() != d || Currency{scaled - 1}.ToDouble() == d ||
          Currency{scaled + 1}.ToDouble() == d) {
        return std::nullopt;
      }
      return Currency{scaled};
    }
    case ColumnType::Single: {
      auto f = static_cast<float>(d);
      if (!std::isfinite(d) || d == 0.0 || static_cast<double>(f) != d) return std::nullopt;
      return f;
    }
    case ColumnType::Double:
      // Zero is left to a scan: +0 and -0 are equal to SQLite but differ as Jet keys.
      if (!std::isfinite(d) || d == 0.0) return std::nullopt;
      return d;
    case ColumnType::DateTime:
      if (!std::isfinite(d) || d == 0.0) return std::nullopt;
      return DateTime{d};
    default:
      return std::nullopt;
  }
}

// True when a scan-equal plan passes the current row on to SQLite.
bool PassesEqual(const JetCursor& cursor) {
  const RowView& row = cursor.rows->row();
  return !row.IsNull(*cursor.equalColumn) &&
         cursor.rows->Get(*cursor.equalColumn) == cursor.equalValue;
}

int Next(sqlite3_vtab_cursor* base) {
  auto* cursor = static_cast<JetCursor*>(base);
  try {
    cursor->eof = !cursor->rows || !cursor->rows->Next();
    if (cursor->equalColumn) {
      while (!cursor->eof && !PassesEqual(*cursor))
        cursor->eof = !cursor->rows->Next();
    }
  } catch (const Error& e) {
    cursor->eof = true;
    return SetError(base->pVtab, e);
  }
  return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* base, int plan, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = static_cast<JetCursor*>(base);
  JetTable* table = TableOf(base);
  const TableDef& def = *table->def;
  Database& database = *table->database;
  cursor->rows.reset();
  cursor->eof = true;
  cursor->equalColumn = nullptr;
  if (int rc = CheckCurrent(table); rc != SQLITE_OK) return rc;
  try {
    if (plan == kPlanRowid && argc == 1) {
      std::optional<sqlite3_int64> packed;
      if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        packed = sqlite3_value_int64(argv[0]);
      } else if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
        double d = sqlite3_value_double(argv[0]);
        if (d >= 0 && d < 9.0e15 && d == std::trunc(d)) packed = static_cast<sqlite3_int64>(d);
      }
      // Anything else (text, fractions) is left to a scan that SQLite filters.
      if (packed) {
        YC_COUNT(gRowidLookups);
        std::vector<RowId> ids;
        if (*packed >= 0 && *packed / 256 < database.file().pageCount()) {
          ids.push_back(RowId::Unpack(*packed));
        }
        cursor->rows.emplace(RowCursor::OverRows(database.file(), def, std::move(ids)));
        try {
          cursor->eof = !cursor->rows->Next();
        } catch (const Error&) {
          // A rowid that is not a row of this table (another table's page, not a data page)
          // simply matches nothing.
          cursor->eof = true;
        }
        return SQLITE_OK;
      }
    }
    if (plan >= kPlanIndexBase) {
      auto indexNumber = static_cast<size_t>((plan - kPlanIndexBase) / 16);
      auto columns = static_cast<size_t>((plan - kPlanIndexBase) % 16);
      if (indexNumber < def.realIndexes.size() && static_cast<size_t>(argc) == columns) {
        const RealIndexDef& index = def.realIndexes[indexNumber];
        std::vector<Value> values;
        bool keyable = true;
        for (size_t k = 0; k < columns; ++k) {
          if (sqlite3_value_type(argv[k]) == SQLITE_NULL) {
            // "= NULL" is never true.
            cursor->rows.emplace(RowCursor::OverRows(database.file(), def, {}));
            return Next(base);
          }
          std::optional<Value> v = KeyValue(def.columns[index.columns[k].position], argv[k]);
          if (!v) {
            keyable = false;
            break;
          }
          values.push_back(std::move(*v));
        }
        if (keyable) {
          std::optional<RowCursor> rows = database.Seek(def, index, values);
          if (rows) {
            YC_COUNT(gIndexLookups);
            cursor->rows.emplace(std::move(*rows));
            return Next(base);
          }
        }
      }
    }
    if (plan >= kPlanScanEqualBase && argc == 1 &&
        static_cast<size_t>(plan - kPlanScanEqualBase) < def.columns.size()) {
      const ColumnDef& column = def.columns[static_cast<size_t>(plan - kPlanScanEqualBase)];
      if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        // "= NULL" is never true.
        cursor->rows.emplace(RowCursor::OverRows(database.file(), def, {}));
        return Next(base);
      }
      // A value that is no whole number of the column's range is left for SQLite to compare.
      if (std::optional<Value> value = KeyValue(column, argv[0]); value) {
        cursor->equalColumn = &column;
        cursor->equalValue = std::move(*value);
      }
    }
    YC_COUNT(gFullScans);
    cursor->rows.emplace(database.Scan(def));
  } catch (const Error& e) {
    return SetError(base->pVtab, e);
  }
  return Next(base);
}

int Eof(sqlite3_vtab_cursor* base) {
  return static_cast<JetCursor*>(base)->eof ? 1 : 0;
}

void ResultText(sqlite3_context* ctx, const std::string& text) {
  sqlite3_result_text(ctx, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void ResultBlob(sqlite3_context* ctx, const uint8_t* data, size_t size) {
  if (size == 0) {
    sqlite3_result_zeroblob(ctx, 0);
  } else {
    sqlite3_result_blob(ctx, data, static_cast<int>(size), SQLITE_TRANSIENT);
  }
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int i) {
  auto* cursor = static_cast<JetCursor*>(base);
  const TableDef& def = *TableOf(base)->def;
  if (!cursor->rows || cursor->eof || i < 0 || static_cast<size_t>(i) >= def.columns.size()) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  // An UPDATE that leaves this column alone: its stored bytes stay as they are, so money,
  // decimals, GUIDs and long values never pass through SQLite's REAL or TEXT.
  if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;
  const ColumnDef& column = def.columns[static_cast<size_t>(i)];
  const RowView& row = cursor->rows->row();
  try {
    if (column.type == ColumnType::Boolean) {
      sqlite3_result_int(ctx, row.BoolValue(column) ? 1 : 0);
      return SQLITE_OK;
    }
    if (row.IsNull(column)) {
      sqlite3_result_null(ctx);
      return SQLITE_OK;
    }
    Bytes raw = row.Raw(column);
    switch (column.type) {
      case ColumnType::Text:
        cursor->text.clear();
        DecodeJetText(raw, cursor->text);
        ResultText(ctx, cursor->text);
        return SQLITE_OK;
      case ColumnType::Memo:
      case ColumnType::Ole:
        cursor->bytes.clear();
        cursor->longValues->Read(raw, cursor->bytes);
        if (column.type == ColumnType::Ole) {
          ResultBlob(ctx, cursor->bytes.data(), cursor->bytes.size());
        } else {
          cursor->text.clear();
          DecodeJetText(cursor->bytes, cursor->text);
          ResultText(ctx, cursor->text);
        }
        return SQLITE_OK;
      case ColumnType::Binary:
        ResultBlob(ctx, raw.data(), raw.size());
        return SQLITE_OK;
      default:
        if (!IsKnownColumnType(static_cast<uint8_t>(column.type))) {
          ResultBlob(ctx, raw.data(), raw.size());
          return SQLITE_OK;
        }
        break;
    }
    // Fixed-size numbers go straight from the row bytes to SQLite; this is the hot path of
    // every scan. A value too short for its type goes on to DecodeStored, which reports it.
    if (raw.size() >= FixedSizeOf(column.type)) {
      const uint8_t* p = raw.data();
      switch (column.type) {
        case ColumnType::Byte:
          sqlite3_result_int(ctx, p[0]);
          return SQLITE_OK;
        case ColumnType::Integer:
          sqlite3_result_int(ctx, static_cast<int16_t>(Le16(p)));
          return SQLITE_OK;
        case ColumnType::Long:
          sqlite3_result_int(ctx, static_cast<int32_t>(Le32(p)));
          return SQLITE_OK;
        case ColumnType::Double:
        case ColumnType::DateTime:
          sqlite3_result_double(ctx, LeDouble(p));
          return SQLITE_OK;
        case ColumnType::Single:
          sqlite3_result_double(ctx, static_cast<double>(LeFloat(p)));
          return SQLITE_OK;
        default:
          break;
      }
    }
    Value value = DecodeStored(column, raw);
    if (auto* c = std::get_if<Currency>(&value)) {
      sqlite3_result_double(ctx, c->ToDouble());
    } else if (auto* g = std::get_if<Guid>(&value)) {
      ResultText(ctx, g->ToString());
    } else if (auto* n = std::get_if<Decimal>(&value)) {
      sqlite3_result_double(ctx, n->ToDouble());
    } else {
      sqlite3_result_null(ctx);
    }
  } catch (const Error& e) {
    std::string message = "table '" + def.name + "', column '" + column.name + "', page " +
                          std::to_string(cursor->rows->rowId().page) + ": " + e.what();
    TableOf(base)->attached->RecordError(Error(e.kind(), message, e.accessNumber()));
    sqlite3_result_error(ctx, message.c_str(), -1);
  }
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  auto* cursor = static_cast<JetCursor*>(base);
  *rowid = cursor->rows ? cursor->rows->rowId().Packed() : 0;
  return SQLITE_OK;
}

[[noreturn]] void Mismatch(const ColumnDef& column) {
  throw Error(Error::Kind::TypeMismatch, "Data type mismatch: the value given for column '" +
                                             column.name + "' is not a " +
                                             ColumnTypeName(column.type) + ".");
}

[[noreturn]] void Overflow(const ColumnDef& column) {
  throw Error(Error::Kind::OutOfRange,
              "Numeric field overflow: the value given for column '" + column.name + "'.");
}

// A whole number from SQLite's integer or real, rounded half to even as Jet converts.
// Numbers may come as text ("12"), which Jet converts; other text does not convert.
int NumericType(sqlite3_value* v) {
  int type = sqlite3_value_type(v);
  return type == SQLITE_TEXT ? sqlite3_value_numeric_type(v) : type;
}

int64_t WholeNumber(const ColumnDef& column, sqlite3_value* v, int64_t low, int64_t high) {
  int type = NumericType(v);
  if (type == SQLITE_INTEGER) {
    sqlite3_int64 i = sqlite3_value_int64(v);
    if (i < low || i > high) Overflow(column);
    return i;
  }
  if (type == SQLITE_FLOAT) {
    double d = std::nearbyint(sqlite3_value_double(v));
    if (!std::isfinite(d) || d < static_cast<double>(low) || d > static_cast<double>(high)) {
      Overflow(column);
    }
    return static_cast<int64_t>(d);
  }
  Mismatch(column);
}

double RealNumber(const ColumnDef& column, sqlite3_value* v) {
  int type = NumericType(v);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) Mismatch(column);
  return sqlite3_value_double(v);
}

std::string TextOf(sqlite3_value* v) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(v)));
}

std::optional<Guid> ParseGuid(const std::string& text) {
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in the usual text order, stored in Windows' layout.
  std::string hex;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      hex.push_back(c);
    } else if (c != '{' && c != '}' && c != '-') {
      return std::nullopt;
    }
  }
  if (hex.size() != 32) return std::nullopt;
  uint8_t b[16];
  for (int i = 0; i < 16; ++i)
    b[i] = static_cast<uint8_t>(std::stoi(hex.substr(static_cast<size_t>(2 * i), 2), nullptr, 16));
  Guid g;
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i)
    g.bytes[static_cast<size_t>(i)] = b[order[i]];
  return g;
}

// A value from SQLite as the column's own type, converted as Jet converts what it is given.
Value FromSqlite(const ColumnDef& column, sqlite3_value* v) {
  int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL) return Null{};
  switch (column.type) {
    case ColumnType::Boolean:
      if (type == SQLITE_TEXT) {
        std::string text = TextOf(v);
        if (EqualsIgnoreAsciiCase(text, "true") || EqualsIgnoreAsciiCase(text, "yes")) return true;
        if (EqualsIgnoreAsciiCase(text, "false") || EqualsIgnoreAsciiCase(text, "no")) return false;
        Mismatch(column);
      }
      return RealNumber(column, v) != 0.0;
    case ColumnType::Byte:
      return static_cast<uint8_t>(WholeNumber(column, v, 0, 255));
    case ColumnType::Integer:
      return static_cast<int16_t>(WholeNumber(column, v, -32768, 32767));
    case ColumnType::Long:
      return static_cast<int32_t>(WholeNumber(column, v, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
    case ColumnType::Currency: {
      // Money keeps four decimals: the amount is rounded to them, half to even.
      if (NumericType(v) == SQLITE_INTEGER) {
        sqlite3_int64 i = sqlite3_value_int64(v);
        if (i > 922337203685477 || i < -922337203685477) Overflow(column);
        return Currency{i * 10000};
      }
      double d = RealNumber(column, v);
      double scaled = std::nearbyint(d * 10000.0);
      if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18) Overflow(column);
      const auto rounded = static_cast<int64_t>(scaled);
      // The double nearest an amount of four decimals (what a Currency column gives SQLite) is
      // that amount, where no other amount has the same nearest double (below about 5.5e11). The
      // product above may miss it by one from 2.7e11 on; the amount is one of its neighbours.
      std::optional<int64_t> nearestOf;
      int amounts = 0;
      for (const int64_t candidate : {rounded - 1, rounded, rounded + 1}) {
        if (Currency{candidate}.ToDouble() == d) {
          nearestOf = candidate;
          ++amounts;
        }
      }
      return Currency{amounts == 1 ? *nearestOf : rounded};
    }
    case ColumnType::Single: {
      double d = RealNumber(column, v);
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) Overflow(column);
      return static_cast<float>(d);
    }
    case ColumnType::Double:
      return RealNumber(column, v);
    case ColumnType::DateTime:
      return DateTime{RealNumber(column, v)};
    case ColumnType::Text:
    case ColumnType::Memo:
      if (type == SQLITE_BLOB) Mismatch(column);
      return TextOf(v);
    case ColumnType::Binary:
    case ColumnType::Ole: {
      if (type != SQLITE_BLOB) Mismatch(column);
      const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(v));
      return Binary(data, data + sqlite3_value_bytes(v));
    }
    case ColumnType::Guid: {
      if (type == SQLITE_BLOB && sqlite3_value_bytes(v) == 16) {
        Guid g;
        std::memcpy(g.bytes.data(), sqlite3_value_blob(v), 16);
        return g;
      }
      std::optional<Guid> g = type == SQLITE_TEXT ? ParseGuid(TextOf(v)) : std::nullopt;
      if (!g) Mismatch(column);
      return *g;
    }
    case ColumnType::Numeric: {
      std::optional<Decimal> d =
          type == SQLITE_INTEGER
              ? Decimal::FromInteger(sqlite3_value_int64(v), column.precision, column.scale)
          : type == SQLITE_FLOAT
              ? Decimal::FromDouble(sqlite3_value_double(v), column.precision, column.scale)
          : type == SQLITE_TEXT ? Decimal::FromText(TextOf(v), column.precision, column.scale)
                                : std::nullopt;
      if (!d) {
        if (type == SQLITE_BLOB) Mismatch(column);
        Overflow(column);
      }
      return *d;
    }
  }
  // Types Access keeps in its own system tables: the bytes as given.
  if (type != SQLITE_BLOB) Mismatch(column);
  const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(v));
  return Binary(data, data + sqlite3_value_bytes(v));
}

// INSERT (argv[0] NULL), UPDATE (argv[0] the old rowid) and DELETE (argc 1) of Jet rows. A row
// keeps its rowid for life: an UPDATE may not give it another.
int Update(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
  auto* table = static_cast<JetTable*>(vtab);
  if (int rc = CheckCurrent(table); rc != SQLITE_OK) return rc;
  const TableDef& def = *table->def;
  try {
    if (argc == 1) {
      table->database->DeleteRow(def, RowId::Unpack(sqlite3_value_int64(argv[0])));
      return SQLITE_OK;
    }
    if (static_cast<size_t>(argc) != def.columns.size() + 2) {
      throw Error(Error::Kind::NotSupported, "a row of table '" + def.name + "' has " +
                                                 std::to_string(def.columns.size()) + " columns");
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
      if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
        throw Error(Error::Kind::NotSupported,
                    "a row of a Jet table cannot be given its rowid: Jet places rows itself");
      }
      std::vector<Value> values;
      values.reserve(def.columns.size());
      for (const ColumnDef& c : def.columns)
        values.push_back(FromSqlite(c, argv[2 + c.position]));
      *rowid = table->database->InsertRow(def, std::move(values)).Packed();
      return SQLITE_OK;
    }
    sqlite3_int64 old = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != old) {
      throw Error(Error::Kind::NotSupported, "the rowid of a Jet row cannot be changed");
    }
    std::vector<std::optional<Value>> changes(def.columns.size());
    for (const ColumnDef& c : def.columns) {
      sqlite3_value* v = argv[2 + c.position];
      if (!sqlite3_value_nochange(v)) changes[c.position] = FromSqlite(c, v);
    }
    table->database->UpdateRow(def, RowId::Unpack(old), changes);
  } catch (const Error& e) {
    return SetError(vtab, e);
  }
  return SQLITE_OK;
}

// Runs an engine call for SQLite: an engine error becomes the virtual table's error.
template <typename Work>
int Guarded(sqlite3_vtab* vtab, Work work) {
  try {
    work(*static_cast<JetTable*>(vtab)->database);
  } catch (const Error& e) {
    return SetError(vtab, e);
  }
  return SQLITE_OK;
}

// Transactions: each statement's changes are one engine statement; outside a transaction the
// layer opened, the engine commits them at xSync and closes at xCommit, or undoes them at
// xRollback.
int Begin(sqlite3_vtab* vtab) {
  return Guarded(vtab, [](Database& db) { db.BeginStatement(); });
}
int Sync(sqlite3_vtab* vtab) {
  return Guarded(vtab, [](Database& db) { db.CommitStatement(); });
}
int Commit(sqlite3_vtab* vtab) {
  return Guarded(vtab, [](Database& db) { db.EndStatement(true); });
}
int RollbackTransaction(sqlite3_vtab* vtab) {
  return Guarded(vtab, [](Database& db) { db.EndStatement(false); });
}
int SavepointAt(sqlite3_vtab* vtab, int level) {
  return Guarded(vtab, [level](Database& db) { db.Savepoint(level); });
}
int ReleaseAt(sqlite3_vtab* vtab, int level) {
  return Guarded(vtab, [level](Database& db) { db.ReleaseSavepoint(level); });
}
int RollbackTo(sqlite3_vtab* vtab, int level) {
  return Guarded(vtab, [level](Database& db) { db.RollbackToSavepoint(level); });
}

int Rename(sqlite3_vtab* vtab, const char*) {
  return SetError(vtab, Error(Error::Kind::NotSupported,
                              "renaming table '" + static_cast<JetTable*>(vtab)->def->name +
                                  "' of a Jet database is not possible here"));
}

sqlite3_module MakeModule() {
  sqlite3_module m{};
  m.iVersion = 2;
  m.xCreate = Connect;
  m.xConnect = Connect;
  m.xBestIndex = BestIndex;
  m.xDisconnect = Disconnect;
  m.xDestroy = Destroy;
  m.xOpen = Open;
  m.xClose = Close;
  m.xFilter = Filter;
  m.xNext = Next;
  m.xEof = Eof;
  m.xColumn = Column;
  m.xRowid = Rowid;
  m.xUpdate = Update;
  m.xBegin = Begin;
  m.xSync = Sync;
  m.xCommit = Commit;
  m.xRollback = RollbackTransaction;
  m.xRename = Rename;
  m.xSavepoint = SavepointAt;
  m.xRelease = ReleaseAt;
  m.xRollbackTo = RollbackTo;
  return m;
}

const sqlite3_module kModule = MakeModule();

}  // namespace

const LinkedTable* LinkedTableInMessage(const Database& database, std::string_view sqliteMessage) {
  constexpr std::string_view kMissing = "no such table: ";
  if (sqliteMessage.substr(0, kMissing.size()) != kMissing) return nullptr;
  std::string_view name = sqliteMessage.substr(kMissing.size());
  if (name.substr(0, 5) == "main.") name.remove_prefix(5);  // Jet names hold no '.'
  return database.catalog().FindLinkedTable(name);
}

std::string SqlColumnType(const ColumnDef& column) {
  return DeclaredSqlType(column.type, column.maxChars(), column.precision, column.scale,
                         kJetCollationName);
}

AttachedTables& AttachVirtualTables(sqlite3* db, Database& database) {
  // Each database gets a module of its own, so two Jet files can be attached to one connection.
  // The module's state belongs to the connection: SQLite frees it when the connection closes.
  std::string module = "jet" + std::to_string(gModuleCounter.fetch_add(1));
  // Text columns compare and sort as Jet's General order does.
  RegisterJetCollation(db);
  auto* attached = new AttachedTables(database, module);
  if (sqlite3_create_module_v2(db, module.c_str(), &kModule, attached, [](void* state) {
        delete static_cast<AttachedTables*>(state);
      }) != SQLITE_OK) {
    throw Error(Error::Kind::NotSupported,
                std::string("cannot register the Jet module: ") + sqlite3_errmsg(db));
  }
  for (const CatalogObject* object : database.catalog().Tables(true))
    AttachTable(db, *attached, object->name);
  return *attached;
}

void AttachTable(sqlite3* db, AttachedTables& tables, const std::string& name) {
  const TableDef& def = tables.database().Table(name);  // an unreadable definition fails here
  std::string sql = "CREATE VIRTUAL TABLE main." + QuoteIdentifier(def.name) + " USING " +
                    tables.module() + "(" + std::to_string(def.tdefPage) + ")";
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw Error(Error::Kind::NotSupported,
                "cannot create the virtual table for '" + def.name + "': " + message);
  }
}

#ifdef YC_TEST_COUNTERS
VirtualTableStats GetVirtualTableStats() {
  return VirtualTableStats{gFullScans.load(), gIndexLookups.load(), gRowidLookups.load()};
}

void ResetVirtualTableStats() {
  gFullScans = 0;
  gIndexLookups = 0;
  gRowidLookups = 0;
}
#endif

}  // namespace jet
