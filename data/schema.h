// The company database's tables as the year change knows them: one definition of every table and
// column it reads or writes, which master tables keep their rows, and a builder that creates a
// company database of a year (for the demo data, the benchmarks and the tests), in the users'
// Jet 4 format unless asked for the SQLite format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/table_schema.h"

namespace data {

// Base names of the master tables: rolled into the new year with their rows and kept when the
// transaction tables are emptied. Compared with a base name in upper case.
inline const std::vector<std::string> kMasterBaseNames = {
    "ACC_MASTER", "ACC_DETAILS", "ACC_BALANCE", "TAX_CLASS_MASTER", "ITEMS"};
bool IsMasterBaseName(const std::string& baseName);  // baseName compared in upper case

// The patch history, the one table without a year suffix that the program reads.
inline constexpr const char* kPatchHistoryTable = "Z_PATCH_HISTORY_52_700";

// The two storage formats of company databases: Jet 4 (.mdb, what users have) and SQLite (a second
// storage for development).
enum class StorageFormat { kJet, kSqlite };

struct CompanyDatabaseOptions {
  StorageFormat format = StorageFormat::kJet;
  bool referenceNetFlag = true;  // REFERENCE has the optional R_NetFlag column
  bool chequeRegister = true;    // a further transaction table, named in mixed case
  bool patchHistory = true;      // Z_PATCH_HISTORY_52_700
  // Work factor of the stored password hash (SQLite-format files); 0 takes the engine's default.
  // Jet files keep their password as Jet does: masked in the header, at most 20 characters.
  uint32_t passwordHashIterations = 0;
};

// The tables of a company database of the year pair, in creation order.
std::vector<TableSchema> CompanyTables(int16_t year1, int16_t year2,
                                       const CompanyDatabaseOptions& options = {});

// Creates a new, empty company database of the year pair at path, protected by password (a Jet
// file takes at most 20 characters), in options.format.
void CreateCompanyDatabase(const std::string& path, const std::string& password, int16_t year1,
                           int16_t year2, const CompanyDatabaseOptions& options = {});

}  // namespace data
