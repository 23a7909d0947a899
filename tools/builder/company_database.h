// The builder of company databases for the demo data, the benchmarks and the tests: the tables of
// a company database of a year pair, as the year change reads and writes them, created in a new
// file in the users' Jet 4 format unless asked for the SQLite format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/storage/storage.h"
#include "data/table_schema.h"

namespace builder {

struct CompanyDatabaseOptions {
  data::StorageFormat format = data::StorageFormat::kJet;
  bool referenceNetFlag = true;  // REFERENCE has the optional R_NetFlag column
  bool chequeRegister = true;    // a further transaction table, named in mixed case
  bool patchHistory = true;      // Z_PATCH_HISTORY_52_700
  // Work factor of the stored password hash (SQLite-format files); 0 takes the engine's default.
  // Jet files keep their password as Jet does: masked in the header, at most 20 characters.
  uint32_t passwordHashIterations = 0;
};

// The tables of a company database of the year pair, in creation order.
std::vector<data::TableSchema> CompanyTables(int16_t year1, int16_t year2,
                                             const CompanyDatabaseOptions& options = {});

// Creates a new, empty company database of the year pair at path, protected by password (a Jet
// file takes at most 20 characters), in options.format.
void CreateCompanyDatabase(const std::string& path, const std::string& password, int16_t year1,
                           int16_t year2, const CompanyDatabaseOptions& options = {});

}  // namespace builder
