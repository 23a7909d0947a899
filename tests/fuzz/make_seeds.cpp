// Writes fuzz seeds (jet-fuzz-seeds OUTPUT_DIR FILE.mdb...). Each database is cut down to the
// pages that reach its user tables — header, page 1, the catalog, and each user table's
// definition, usage maps, data, index and long-value pages — with every other page zeroed and
// the file ended after the last page kept, then collapsed into the fuzz input format
// (fuzz_input.h). That keeps seeds at a few KB while they still open and read.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/usage_map.h"
#include "fuzz_input.h"

namespace {

std::set<uint32_t> PagesToKeep(const jet::Database& db) {
  std::set<uint32_t> keep{0, 1};
  auto addMap = [&](jet::UsageMapRef ref) {
    if (ref.page == 0) return;
    keep.insert(ref.page);
    jet::UsageMap map = jet::UsageMap::Read(db.file(), ref);
    keep.insert(map.pages().begin(), map.pages().end());
  };
  auto addTable = [&](const jet::TableDef& def) {
    keep.insert(def.tdefPages.begin(), def.tdefPages.end());
    addMap(def.ownedPages);
    for (const jet::RealIndexDef& index : def.realIndexes) {
      keep.insert(index.rootPage);
      addMap(index.pages);
    }
    for (const jet::LongValueColumnMaps& maps : def.longValueMaps)
      addMap(maps.ownedPages);
  };
  addTable(db.Table("MSysObjects"));
  for (const std::string& name : db.UserTableNames())
    addTable(db.Table(name));
  return keep;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: jet-fuzz-seeds OUTPUT_DIR FILE.mdb...\n";
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    try {
      std::ifstream in(argv[i], std::ios::binary);
      std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
      std::set<uint32_t> keep = PagesToKeep(*jet::Database::Open(argv[i], ""));
      for (size_t page = 0; page * jet::kPageSize < file.size(); ++page) {
        if (!keep.count(static_cast<uint32_t>(page))) {
          std::fill_n(file.begin() + static_cast<ptrdiff_t>(page * jet::kPageSize), jet::kPageSize,
                      0);
        }
      }
      file.resize(
          std::min(file.size(), (static_cast<size_t>(*keep.rbegin()) + 1) * jet::kPageSize));
      std::vector<uint8_t> seed = jet_fuzz::Collapse(file);
      std::string name = argv[i];
      name = name.substr(name.find_last_of('/') + 1);
      std::ofstream out(std::string(argv[1]) + "/" + name + ".seed", std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.data()),
                static_cast<std::streamsize>(seed.size()));
      std::cout << name << ": " << keep.size() << " pages kept, " << seed.size() << " bytes\n";
    } catch (const jet::Error& e) {
      std::cerr << argv[i] << ": " << e.what() << "\n";
      return 1;
    }
  }
  return 0;
}
