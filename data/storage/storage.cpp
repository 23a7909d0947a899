// The choice of storage engine for a company file: each engine recognises its own files by their
// signature. Relies on the Jet engine's header check and the SQLite storage's.
#include "data/storage/storage.h"

#include <cstdint>
#include <fstream>

#include "app/errors.h"
#include "data/jet/header.h"
#include "data/storage/jet_storage.h"
#include "data/storage/sqlite_storage.h"

namespace data {

std::unique_ptr<Storage> OpenStorage(const std::string& path, const std::string& password,
                                     FileUse use) {
  std::ifstream in(path, std::ios::binary);
  uint8_t first[32] = {};
  in.read(reinterpret_cast<char*>(first), sizeof(first));
  const jet::Bytes firstBytes(first, static_cast<size_t>(in.gcount()));
  if (sqlite::SqliteStorage::Recognises(firstBytes)) {
    return sqlite::SqliteStorage::Open(path, password, use);
  }
  if (jet::LooksLikeAccessDatabase(firstBytes)) return OpenJetStorage(path, password, use);
  throw app::RuntimeError(app::err::kDbFailure, "Unrecognized database format '" + path + "'.");
}

}  // namespace data
