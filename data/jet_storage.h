// Jet 4.0 (.mdb) company files through the engine in data/jet, shown to SQLite as virtual tables.
#pragma once

#include <memory>
#include <string>

#include "data/storage.h"

namespace data {

std::unique_ptr<Storage> OpenJetStorage(const std::string& path, const std::string& password);

}  // namespace data
