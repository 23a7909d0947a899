// Transfer Accounts: turns a copied old-year file into the new year. Every table named with the
// old year is copied under the new year's name and the old-named one dropped; master tables keep
// their rows (account and item balances set to 0), every other year table arrives empty; then the
// monthly balance rows are rebuilt. Runs on the shared connection and leaves it open.
#include <string>
#include <vector>

#include "app/int16.h"
#include "data/connection.h"
#include "data/jet_sql.h"
#include "data/schema.h"
#include "yearchange/common/company_years.h"
#include "yearchange/common/year_tables.h"
#include "yearchange/masters/masters.h"

namespace yearchange {

void Create_Table_With_Year(data::Connection& connection, const YearTableName& table,
                            YearPair nextYear) {
  // The stem keeps its case (Acc_Master_2019_2020 becomes Acc_Master_2020_2021); the base name
  // is compared in upper case.
  const std::string oldTable = data::BracketedName(table.name);
  const std::string newTable = data::BracketedName(nextYear.Table(table.stem));

  connection.Execute("SELECT * INTO " + newTable + " FROM " + oldTable);
  if (!data::IsMasterBaseName(table.baseName)) connection.Execute("DELETE * FROM " + newTable);
  if (table.baseName == "ACC_MASTER") {
    connection.Execute("Update " + newTable + " set AM_OpeningBal=0, AM_ClosingBal=0");
  }
  if (table.baseName == "ITEMS") {
    connection.Execute("Update " + newTable + " set IM_OpeningBal=0, IM_ClosingBal=0");
  }
  connection.Execute("DROP Table " + oldTable);
}

void Create_Tables_With_Year(data::Connection& connection, app::WindowPort& window, int16_t year1,
                             int16_t year2) {
  const YearPair nextYear{app::Inc16(year1), app::Inc16(year2)};
  for (const YearTableName& table : ListYearTables(connection, {year1, year2})) {
    window.SetStatusPanel(2, "Copying : " + table.name);
    Create_Table_With_Year(connection, table, nextYear);
  }
}

app::Outcome TransferAccounts(app::ProgramState& state, app::WindowPort& window) {
  return app::RunTrapped(window, "Err_Trsfr : Error No : ", [&] {
    const CompanyYears company = CompanyYears::Of(state);
    if (!company.NewYearExists(window)) return app::Outcome::Refused;
    const YearPair newYear = company.NewYear();
    data::Connection& shared = OpenSharedConnection(state, company, newYear);
    window.SetStatusPanel(2, "Copying Tables....");
    Create_Tables_With_Year(shared, window, state.Year1, state.Year2);
    window.SetStatusPanel(2, "Creating Acc Balances....");
    Create_Acc_Balances(shared, window, newYear.first, newYear.second);
    window.SetStatusPanel(2, "Accounts successfully transferred.");
    window.MsgBox("Accounts Successfully Transferred...", app::vbOKOnly);
    return app::Outcome::Done;
  });
}

}  // namespace yearchange
