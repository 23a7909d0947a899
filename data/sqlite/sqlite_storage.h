// SQLite-format company databases: the development and demo storage. The database password is
// kept as a salted PBKDF2 hash in the table yc_security, never in the clear; a wrong password
// fails the open like the Jet engine does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/storage.h"

namespace data::sqlite {

class SqliteStorage final : public Storage {
 public:
  // Opens an existing file for reading and writing and checks the password.
  static std::unique_ptr<SqliteStorage> Open(const std::string& path, const std::string& password);
  // Creates a new, empty company database protected by password. Fails when path exists.
  // The hash's iteration count is stored with it; tests may choose a smaller one.
  static void CreateFile(const std::string& path, const std::string& password,
                         uint32_t hashIterations = kDefaultHashIterations);
  static constexpr uint32_t kDefaultHashIterations = 20000;

  ~SqliteStorage() override;

  sqlite3* db() override { return db_; }
  std::vector<std::string> ListTables() override;
  void CopyTable(const std::string& source, const std::string& target) override;
  void DropTable(const std::string& name) override;
  void CreateTable(const TableSchema& table) override;
  [[noreturn]] void RaiseSqliteError(int code, const std::string& message) override;

 private:
  explicit SqliteStorage(sqlite3* db) : db_(db) {}
  bool TableExists(const std::string& name);

  sqlite3* db_;
};

// The name of the table that holds the password hash; hidden from the table list.
inline constexpr const char* kSecurityTable = "yc_security";

}  // namespace data::sqlite
