// SQLite-format company databases: the development and demo storage. The database password is
// kept as a salted PBKDF2 hash in the table yc_security, never in the clear; a wrong password
// fails the open like the Jet engine does.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "data/storage/storage.h"

struct sqlite3;

namespace data::sqlite {

class SqliteStorage final : public Storage {
 public:
  // True when the first bytes of a file carry SQLite's signature.
  static bool Recognises(std::span<const uint8_t> firstBytes);
  // Opens an existing file for reading and writing and checks the password.
  static std::unique_ptr<SqliteStorage> Open(const std::string& path, const std::string& password);
  // Creates a new, empty company database protected by password. Fails when path exists.
  // The hash's iteration count is stored with it; tests may choose a smaller one.
  static void CreateFile(const std::string& path, const std::string& password,
                         uint32_t hashIterations = kDefaultHashIterations);
  static constexpr uint32_t kDefaultHashIterations = 20000;

  ~SqliteStorage() override;

  std::vector<std::string> ListTables() override;
  void CopyTable(const std::string& source, const std::string& target) override;
  void DropTable(const std::string& name) override;
  void CreateTable(const TableSchema& table) override;
  Statement Prepare(const std::string& sql) override;
  [[noreturn]] void RaiseFailure(int code, const std::string& message) override;

 private:
  explicit SqliteStorage(sqlite3* db) : db_(db) {}
  bool TableExists(const std::string& name);
  void Exec(const std::string& sql);
  // Runs change inside a savepoint: all of it or, when it fails, nothing.
  template <typename Change>
  void AllOrNothing(const char* savepoint, Change&& change);

  sqlite3* db_;
};

// The name of the table that holds the password hash; hidden from the table list.
inline constexpr const char* kSecurityTable = "yc_security";

}  // namespace data::sqlite
