// What the year change knows of a company database's tables (see schema.h).
#include "data/schema.h"

#include "app/text_codec.h"

namespace data {

bool IsMasterBaseName(const std::string& baseName) {
  const std::string upper = app::AsciiUpper(baseName);
  for (const std::string& master : kMasterBaseNames) {
    if (upper == master) return true;
  }
  return false;
}

}  // namespace data
