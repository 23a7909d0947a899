// Jet engine — layer 11: the SQLite virtual-table module (see vtab.h).
#include "data/jet/vtab.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "data/jet/collation.h"
#include "data/jet/vtab_values.h"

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
  ToSqlite toSqlite;

  explicit JetCursor(const PageFile& file) : sqlite3_vtab_cursor{}, toSqlite(file) {}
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
// the engine refuses. SQLite does not pass this call's message on (the statement fails with its
// own "SQL logic error"), so the error recorded by SetError is the only account of the refusal.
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
  *out = new JetCursor(static_cast<JetTable*>(vtab)->database->file());
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
  delete static_cast<JetCursor*>(cursor);
  return SQLITE_OK;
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
          std::optional<Value> v = KeyFromSqlite(def.columns[index.columns[k].position], argv[k]);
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
      if (std::optional<Value> value = KeyFromSqlite(column, argv[0]); value) {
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
  try {
    cursor->toSqlite.Result(ctx, cursor->rows->row(), column);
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
