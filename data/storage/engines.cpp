// The choice of storage engine for a company file (see engines.h).
#include "data/storage/engines.h"

#include <cstdint>
#include <memory>

#include "app/errors.h"
#include "data/jet/header.h"
#include "data/jet/page_file.h"
#include "data/storage/jet_storage.h"
#include "data/storage/sqlite_storage.h"
#include "platform/os.h"

namespace data {

std::vector<std::string> CompanionSuffixes() {
  std::vector<std::string> suffixes{std::string(jet::kJournalSuffix)};
  for (const std::string_view suffix : sqlite::SqliteStorage::kCompanionSuffixes) {
    suffixes.emplace_back(suffix);
  }
  return suffixes;
}

void RemoveLeftoverCopies(const std::string& databasePath) {
  jet::RemoveLeftoverCopies(databasePath);
}

std::optional<StorageFormat> FormatOfFile(const std::string& path) {
  uint8_t first[32] = {};
  size_t got = 0;
  std::unique_ptr<platform::File> file;
  if (!platform::Env::Get().Open(path, platform::Access::kRead, platform::Creation::kOpenExisting,
                                 &file) &&
      file->ReadAt(0, first, &got)) {
    got = 0;
  }
  const jet::Bytes firstBytes(first, got);
  if (sqlite::SqliteStorage::Recognises(firstBytes)) return StorageFormat::kSqlite;
  if (jet::LooksLikeAccessDatabase(firstBytes)) return StorageFormat::kJet;
  return std::nullopt;
}

std::unique_ptr<Storage> OpenStorage(const std::string& path, const std::string& password,
                                     FileUse use) {
  const std::optional<StorageFormat> format = FormatOfFile(path);
  if (format == StorageFormat::kSqlite) return sqlite::SqliteStorage::Open(path, password, use);
  if (format == StorageFormat::kJet) return OpenJetStorage(path, password, use);
  throw app::RuntimeError(app::err::kDbFailure, "Unrecognized database format '" + path + "'.");
}

}  // namespace data
