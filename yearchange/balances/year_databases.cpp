#include "yearchange/balances/year_databases.h"

#include "data/company_paths.h"

namespace yearchange {

std::string CompanyDatabaseFile(const app::ProgramState& state, int16_t year1, int16_t year2) {
  return data::CompanyDatabasePath(state.DatabasePath, state.companyInfo.CompanyCode(), year1,
                                   year2);
}

std::unique_ptr<data::Connection> OpenCompanyDatabase(const app::ProgramState& state, int16_t year1,
                                                      int16_t year2) {
  auto connection = std::make_unique<data::Connection>();
  connection->Open(data::CompanyConnectionText(CompanyDatabaseFile(state, year1, year2),
                                               state.databasePassword));
  return connection;
}

std::string BracketedYearTable(const std::string& baseName, int16_t year1, int16_t year2) {
  std::string bracketed(1, '[');
  bracketed += data::YearTable(baseName, year1, year2);
  bracketed += ']';
  return bracketed;
}

}  // namespace yearchange
