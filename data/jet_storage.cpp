// Jet files before the engine is built in: opening one says so plainly.
#include "data/jet_storage.h"

#include "app/errors.h"

namespace data {

std::unique_ptr<Storage> OpenJetStorage(const std::string& path, const std::string&) {
  throw app::RuntimeError(app::err::kDbNotSupported,
                          "Jet database files are not supported yet: '" + path + "'.");
}

}  // namespace data
