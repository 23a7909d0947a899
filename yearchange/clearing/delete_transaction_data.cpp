// Delete Transaction Data.
#include "yearchange/clearing/delete_transaction_data.h"

#include <string>

#include "data/connection.h"
#include "data/jet_sql.h"
#include "data/schema.h"
#include "yearchange/common/command_trap.h"
#include "yearchange/common/company_years.h"
#include "yearchange/common/year_tables.h"

namespace yearchange {

void Delete_Transaction_Data(data::Connection& connection, app::WindowPort& window, int16_t year1,
                             int16_t year2) {
  for (const YearTableName& table : ListYearTables(connection, {year1, year2})) {
    window.SetStatusPanel(2, "Deleting : " + table.name);
    if (!data::IsMasterBaseName(table.baseName)) {
      connection.Execute("DELETE * FROM " + data::BracketedName(table.name));
    }
  }
}

app::Outcome DeleteTransactionData(app::ProgramState& state, app::WindowPort& window) {
  return RunCommandTrapped(state, window, "Err_5Delete_Trans : Error No : ", [&] {
    const CompanyYears company = CompanyYears::Of(state);
    if (!company.NewYearExists(window)) return app::Outcome::Refused;
    const YearPair newYear = company.NewYear();
    data::Connection& shared = OpenSharedConnection(state, company, newYear);

    // The tables are emptied together or not at all.
    shared.BeginTransaction();
    Delete_Transaction_Data(shared, window, newYear.first, newYear.second);
    shared.CommitTransaction();

    window.SetStatusPanel(2, "Successfully Deleted data from transacion tables...");
    window.MsgBox("Process Complete...", app::vbOKOnly);
    return app::Outcome::Done;
  });
}

}  // namespace yearchange
