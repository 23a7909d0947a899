// Jet 4.0 (.mdb) company files through the engine in data/jet, shown to SQLite as virtual tables.
#pragma once

#include <memory>
#include <string>

#include "data/storage/storage.h"

namespace data {

// Opens the file; a failure of the engine is raised by its kind.
std::unique_ptr<Storage> OpenJetStorage(const std::string& path, const std::string& password,
                                        FileUse use = FileUse::kShared);

}  // namespace data
