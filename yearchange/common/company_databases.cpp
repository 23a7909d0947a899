#include "yearchange/common/company_databases.h"

#include <filesystem>

#include "data/company_paths.h"
#include "data/jet_sql.h"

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

data::Connection& ReopenSharedConnection(app::ProgramState& state, int16_t year1, int16_t year2) {
  if (!state.sharedConnection) state.sharedConnection = std::make_shared<data::Connection>();
  data::Connection& shared = *state.sharedConnection;
  if (shared.IsOpen()) shared.Close();
  shared.Open(data::CompanyConnectionText(CompanyDatabaseFile(state, year1, year2),
                                          state.databasePassword));
  return shared;
}

std::string BracketedYearTable(const std::string& baseName, int16_t year1, int16_t year2) {
  return data::BracketedName(data::YearTable(baseName, year1, year2));
}

bool NewYearDatabaseExists(const app::ProgramState& state, app::WindowPort& window,
                           int16_t newYear1, int16_t newYear2) {
  std::error_code ignored;
  if (std::filesystem::exists(CompanyDatabaseFile(state, newYear1, newYear2), ignored)) {
    return true;
  }
  const std::string years = data::YearText(newYear1, newYear2);
  window.MsgBox("Database for the year " + years + " not created...\r\n" +
                    "Please created the database " + state.companyInfo.CompanyCode() + "_" + years +
                    ".mdb and then run this utility...",
                app::vbOKOnly);
  return false;
}

}  // namespace yearchange
