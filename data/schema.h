// What the year change knows of a company database's tables: which master tables keep their rows
// in the new year, and the one table without a year suffix that it reads. The tables themselves,
// column by column, are in the builder of tools/builder/ that the demo data and the tests use.
#pragma once

#include <string>
#include <vector>

namespace data {

// Base names of the master tables: rolled into the new year with their rows and kept when the
// transaction tables are emptied. Compared with a base name in upper case.
inline const std::vector<std::string> kMasterBaseNames = {
    "ACC_MASTER", "ACC_DETAILS", "ACC_BALANCE", "TAX_CLASS_MASTER", "ITEMS"};
bool IsMasterBaseName(const std::string& baseName);  // baseName compared in upper case

// The patch history, the one table without a year suffix that the program reads.
inline constexpr const char* kPatchHistoryTable = "Z_PATCH_HISTORY_52_700";

}  // namespace data
