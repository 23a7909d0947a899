// SQLite-format company databases: the development and demo storage. The database password is
// kept as a salted PBKDF2 hash in the table yc_security, never in the clear; a wrong password
// fails the open like the Jet engine does. A shared file keeps SQLite's rollback journal, which
// SQLite replays on the next open when a transaction was cut short; a file being built keeps its
// journal in memory, since a failed build is thrown away whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/storage/storage.h"

struct sqlite3;

namespace data::sqlite {

class SqliteStorage final : public Storage {
 public:
  // True when the first bytes of a file carry SQLite's signature.
  static bool Recognises(std::span<const uint8_t> firstBytes);
  // What SQLite adds to a database's name for the files it keeps beside it.
  static constexpr std::string_view kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};
  // Opens an existing file for reading and writing and checks the password.
  static std::unique_ptr<SqliteStorage> Open(const std::string& path, const std::string& password,
                                             FileUse use = FileUse::kShared);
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
  void DeleteAllRows(const std::string& name) override;
  void BeginTransaction() override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  bool InTransaction() const override;
  void FlushToDisk() override;
  Statement Prepare(const std::string& sql) override;
  [[noreturn]] void RaiseFailure(int code, const std::string& message) override;

 private:
  SqliteStorage(sqlite3* db, std::string path, FileUse use)
      : db_(db), path_(std::move(path)), use_(use) {}
  bool TableExists(const std::string& name);
  // A statement of the storage's own, which the pending copies do not concern.
  Statement PrepareInternal(const std::string& sql);
  void Exec(const std::string& sql);
  // The statements that make `target` a copy of the definition of `source`: its table, then its
  // indexes. Names the autonumber column, when there is one, in autoNumberColumn.
  std::vector<std::string> CopyDefinition(const std::string& source, const std::string& target,
                                          std::string& autoNumberColumn);
  // Puts the rows of every pending copy in place; of those that involve the table, when any does.
  void CopyPendingRows();
  void CopyPendingRowsFrom(const std::string& table);
  // How long a commit waits for the disk: statements outside a transaction do not wait, as Jet
  // commits its implicit transactions; the transactions of a shared file do.
  void WaitForDiskOnCommit(bool wait);
  // Runs change inside a savepoint: all of it or, when it fails, nothing.
  template <typename Change>
  void AllOrNothing(const char* savepoint, Change&& change);

  // A table copied inside a transaction whose rows are not in place yet.
  struct PendingCopy {
    std::string source;
    std::string target;
    std::string autoNumber;  // the autonumber column, when the table has one
  };

  sqlite3* db_;
  std::string path_;
  FileUse use_;
  std::vector<PendingCopy> pendingCopies_;
};

// The name of the table that holds the password hash; hidden from the table list.
inline constexpr const char* kSecurityTable = "yc_security";

}  // namespace data::sqlite
