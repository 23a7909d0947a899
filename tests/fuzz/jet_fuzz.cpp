// libFuzzer target for the Jet engine: any byte string, opened as a database, must either be
// read completely (every table, row, value, index entry, and SELECT * through the virtual
// tables) or fail with jet::Error — never crash, hang, or touch memory it should not.
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "data/jet/database.h"
#include "data/jet/index_key.h"
#include "data/jet/index_reader.h"
#include "data/jet/text.h"
#include "data/jet/vtab.h"
#include "fuzz_input.h"

namespace {

constexpr size_t kMaxFileBytes = 96 * 4096;

void ReadEverything(const jet::Database& db) {
  for (const jet::CatalogObject* object : db.catalog().Tables(false)) {
    const jet::TableDef* def = nullptr;
    try {
      def = &db.Table(object->name);
    } catch (const jet::Error&) {
      continue;  // one unreadable definition must not hide the other tables
    }
    std::vector<jet::Value> firstRow;
    try {
      jet::RowCursor cursor = db.Scan(*def);
      while (cursor.Next()) {
        std::vector<jet::Value> values = cursor.GetAll();
        if (firstRow.empty()) firstRow = std::move(values);
      }
    } catch (const jet::Error&) {
    }
    for (const jet::RealIndexDef& index : def->realIndexes) {
      try {
        jet::IndexReader(db.file(), *def, index).AllEntries();
        if (!firstRow.empty() && !index.columns.empty()) {
          std::vector<jet::Value> key{firstRow[index.columns[0].position]};
          if (auto rows = db.Seek(*def, index, key)) {
            while (rows->Next())
              rows->GetAll();
          }
        }
      } catch (const jet::Error&) {
      }
    }
  }
}

void SelectEverything(jet::Database& database) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return;
  try {
    jet::AttachVirtualTables(db, database);
    for (const std::string& name : database.UserTableNames()) {
      std::string sql = "SELECT * FROM \"";
      for (char c : name)
        sql += c == '"' ? std::string("\"\"") : std::string(1, c);
      sql += "\"";
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) continue;
      int columns = sqlite3_column_count(statement);
      while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i)
          sqlite3_column_value(statement, i);
      }
      sqlite3_finalize(statement);
    }
  } catch (const jet::Error&) {
  }
  sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file = jet_fuzz::Expand(data, size, kMaxFileBytes);
  int fd = memfd_create("jet-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (!file.empty() && write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
    close(fd);
    return 0;
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    std::unique_ptr<jet::Database> db;
    try {
      db = jet::Database::Open(path, "");
    } catch (const jet::Error& e) {
      if (e.kind() != jet::Error::Kind::WrongPassword) throw;
      // Reach past the password check with the password the header itself holds.
      jet::DatabaseHeader header = jet::DatabaseHeader::Decode(file);
      std::string password;
      for (char16_t unit : header.password) {
        uint8_t le[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
        jet::AppendUtf16LeAsUtf8(le, 2, password);
      }
      db = jet::Database::Open(path, password);
    }
    ReadEverything(*db);
    SelectEverything(*db);
  } catch (const jet::Error&) {
  }
  close(fd);
  return 0;
}
