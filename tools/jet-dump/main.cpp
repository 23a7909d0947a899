// jet-dump — prints a Jet 4 database's tables, columns, indexes and rows, read through the
// engine in data/jet, and the tables it links from other databases. A developer tool for looking
// inside users' .mdb files.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/value.h"
#include "data/jet/vtab.h"

namespace {

void Usage() {
  std::cerr
      << "usage: jet-dump [--password PASSWORD] [--table NAME] [--rows N] [--system] [--sql QUERY] "
         "FILE.mdb\n"
         "  --table NAME  only this table (any table, system tables included)\n"
         "  --rows N      print at most N rows per table (default: all; 0: none)\n"
         "  --system      also list system tables\n"
         "  --sql QUERY   run one SQL statement over the virtual tables and print its rows\n"
         "Linked tables (their rows live in another database) are listed with what they link "
         "to.\n";
}

// Keeps one row on one line: control characters are escaped, and backslashes too where a value
// could hold the escapes' own text (paths shown as names keep theirs).
std::string Printable(const std::string& text, bool escapeBackslashes = true) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\' && escapeBackslashes) {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", byte);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string Describe(const jet::ColumnDef& c) {
  std::string type = jet::ColumnTypeName(c.type);
  if (c.type == jet::ColumnType::Text) type += "(" + std::to_string(c.maxChars()) + ")";
  if (c.type == jet::ColumnType::Binary) type += "(" + std::to_string(c.length) + ")";
  if (c.type == jet::ColumnType::Numeric) {
    type += "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
  }
  std::string flags;
  if (c.isFixed())
    flags += " fixed@" + std::to_string(c.fixedOffset);
  else
    flags += " var#" + std::to_string(c.varSlot);
  if (c.isAutoNumber()) flags += " autonumber";
  if (c.compressedUnicode()) flags += " compressed";
  if (c.isHyperlink()) flags += " hyperlink";
  return type + flags;
}

void DumpTable(const jet::Database& db, const jet::TableDef& def, long maxRows) {
  std::cout << "TABLE " << def.name << "  (rows " << def.rowCount << ", definition page "
            << def.tdefPage << ", " << db.DataPages(def).size() << " data pages)\n";
  for (const jet::ColumnDef& c : def.columns) {
    std::cout << "  column " << c.number << " " << c.name << " " << Describe(c) << "\n";
  }
  for (const jet::LogicalIndexDef& index : def.indexes) {
    const jet::RealIndexDef& real = def.RealIndexOf(index);
    std::cout << "  index " << index.name << " (";
    for (size_t k = 0; k < real.columns.size(); ++k) {
      if (k > 0) std::cout << ", ";
      std::cout << def.columns[real.columns[k].position].name
                << (real.columns[k].ascending ? "" : " DESC");
    }
    std::cout << ")";
    if (index.isPrimaryKey()) std::cout << " primary key";
    if (index.isForeignKey()) std::cout << " foreign key";
    if (real.unique()) std::cout << " unique";
    if (real.ignoreNulls()) std::cout << " ignore-nulls";
    if (real.required()) std::cout << " required";
    std::cout << " root page " << real.rootPage << "\n";
  }
  if (maxRows == 0) return;
  jet::RowCursor cursor = db.Scan(def);
  long printed = 0;
  while ((maxRows < 0 || printed < maxRows) && cursor.Next()) {
    std::cout << "  row " << cursor.rowId().page << ":" << int{cursor.rowId().slot} << " ";
    std::vector<jet::Value> values = cursor.GetAll();
    for (size_t i = 0; i < values.size(); ++i) {
      std::cout << (i > 0 ? " | " : "") << Printable(jet::ToDisplayString(values[i]));
    }
    std::cout << "\n";
    ++printed;
  }
  if (def.foundRowCount) {
    std::cout << "  note: the definition counts " << def.rowCount << " rows, its pages hold "
              << *def.foundRowCount << " (a stale count, as Access leaves some)\n";
  }
}

void DumpLinkedTable(const jet::LinkedTable& linked) {
  std::cout << "LINKED TABLE " << Printable(linked.name) << "  ("
            << (linked.isOdbc() ? "ODBC " : "") << "'" << Printable(linked.source(), false) << "'";
  if (!linked.foreignName.empty())
    std::cout << ", table '" << Printable(linked.foreignName) << "' there";
  if (!linked.database.empty() && !linked.connect.empty() && linked.connect != ";") {
    std::cout << ", connect '" << Printable(linked.connect, false) << "'";
  }
  std::cout << ")\n";
}

// A linked table's name gets the engine's words instead of SQLite's "no such table".
std::string SqlErrorText(const jet::Database& database, const std::string& message) {
  if (const jet::LinkedTable* linked = jet::LinkedTableInMessage(database, message)) {
    return jet::Describe(linked->NotReadable());
  }
  return message;
}

// Prints a statement's rows as the program's SQL layer would see them, one row a line.
int RunSql(jet::Database& database, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(db, sqlite3_close);
  jet::AttachedTables& tables = jet::AttachVirtualTables(db, database);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::cerr << "jet-dump: " << SqlErrorText(database, sqlite3_errmsg(db)) << "\n";
    return 1;
  }
  int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i)
    std::cout << (i ? " | " : "") << sqlite3_column_name(statement, i);
  std::cout << "\n";
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i) {
      std::cout << (i ? " | " : "");
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_NULL:
          std::cout << "NULL";
          break;
        case SQLITE_BLOB: {
          const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(statement, i));
          jet::Binary bytes(p, p + sqlite3_column_bytes(statement, i));
          std::cout << "x'" << jet::ToDisplayString(bytes) << "'";
          break;
        }
        case SQLITE_FLOAT:
          std::cout << jet::ToDisplayString(sqlite3_column_double(statement, i));
          break;
        default:
          std::cout << Printable(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
      }
    }
    std::cout << "\n";
  }
  if (rc != SQLITE_DONE) {
    // SQLite keeps some of the engine's messages to itself ("SQL logic error" for a refused DROP
    // TABLE); the virtual tables kept the engine's own.
    const std::optional<jet::Error> error = tables.TakeError();
    std::cerr << "jet-dump: " << (error ? jet::Describe(*error) : std::string(sqlite3_errmsg(db)))
              << "\n";
  }
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string password, table, path, sql;
  long maxRows = -1;
  bool system = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--password") {
      password = value();
    } else if (arg == "--table") {
      table = value();
    } else if (arg == "--rows") {
      maxRows = std::strtol(value().c_str(), nullptr, 10);
    } else if (arg == "--sql") {
      sql = value();
    } else if (arg == "--system") {
      system = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      Usage();
      return 2;
    } else {
      path = arg;
    }
  }
  if (path.empty()) {
    Usage();
    return 2;
  }
  try {
    std::unique_ptr<jet::Database> db = jet::Database::Open(path, password);
    if (!sql.empty()) return RunSql(*db, sql);
    if (!table.empty()) {
      DumpTable(*db, db->Table(table), maxRows);
      return 0;
    }
    for (const jet::CatalogObject* object : db->catalog().Tables(!system)) {
      DumpTable(*db, db->Table(object->name), maxRows);
    }
    for (const jet::LinkedTable& linked : db->catalog().LinkedTables())
      DumpLinkedTable(linked);
  } catch (const jet::Error& e) {
    std::cerr << "jet-dump: " << jet::Describe(e);
    if (e.kind() == jet::Error::Kind::WrongPassword && password.empty()) {
      std::cerr << " (give it with --password)";
    }
    std::cerr << "\n";
    return 1;
  }
  return 0;
}
