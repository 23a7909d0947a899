// Transfer Accounts: turns a copied old-year file into the new year. Every table named with the
// old year is copied under the new year's name and the old-named one dropped; master tables keep
// their rows (account and item balances set to 0), every other year table arrives empty; then the
// monthly balance rows are rebuilt. All of it is one transaction, so that a failure or an
// interruption leaves the file as it was. Runs on the shared connection and leaves it open.
#include <algorithm>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/int16.h"
#include "data/connection.h"
#include "data/jet_sql.h"
#include "data/schema.h"
#include "yearchange/common/command_trap.h"
#include "yearchange/common/company_years.h"
#include "yearchange/common/year_tables.h"
#include "yearchange/masters/masters.h"
#include "yearchange/masters/new_year_file.h"

namespace yearchange {

namespace {

constexpr const char* kTrapLabel = "Err_Trsfr : Error No : ";

// The roll of the year tables and the balance rows, on the shared connection.
void RollIntoNewYear(data::Connection& shared, app::WindowPort& window,
                     const CompanyYears& company) {
  window.SetStatusPanel(2, "Copying Tables....");
  shared.BeginTransaction();
  Create_Tables_With_Year(shared, window, company.OldYear().first, company.OldYear().second);
  window.SetStatusPanel(2, "Creating Acc Balances....");
  Create_Acc_Balances(shared, window, company.NewYear().first, company.NewYear().second);
  shared.CommitTransaction();
}

// The tables a database holds once the roll is done: those it holds now, the year tables of the
// old year under the new year's names.
std::vector<std::string> RolledTableNames(data::Connection& connection,
                                          const CompanyYears& company) {
  std::vector<std::string> names = connection.ListTables();
  for (const YearTableName& table : ListYearTables(connection, company.OldYear())) {
    const auto at = std::find(names.begin(), names.end(), table.name);
    if (at != names.end()) *at = company.NewYear().Table(table.stem);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Opens the built file again, as anyone will after the rename, and compares its tables with the
// ones the roll should have left.
void CheckRolledFile(const CompanyYears& company, const std::string& path,
                     const std::vector<std::string>& expected) {
  data::Connection check;
  company.OpenOnFile(check, path, data::FileUse::kNewFile);
  std::vector<std::string> found = check.ListTables();
  std::sort(found.begin(), found.end());
  if (found == expected) return;
  std::vector<std::string> missing;
  std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                      std::back_inserter(missing));
  std::vector<std::string> extra;
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  const std::string detail = !missing.empty() ? "the table '" + missing.front() + "' is missing"
                                              : "the table '" + extra.front() + "' is left over";
  throw app::RuntimeError(
      app::err::kDbFailure,
      "The database '" + path + "' is not complete after the transfer: " + detail + ".");
}

app::Outcome BuildNewYear(app::ProgramState& state, app::WindowPort& window, NewYearFile& file) {
  const CompanyYears company = CompanyYears::Of(state);
  data::Connection& shared = OpenSharedConnectionOnFile(state, company, file.path());
  const std::vector<std::string> expected = RolledTableNames(shared, company);
  RollIntoNewYear(shared, window, company);
  shared.FlushToDisk();
  shared.Close();
  CheckRolledFile(company, file.path(), expected);
  file.Place();
  OpenSharedConnection(state, company, company.NewYear());
  window.SetStatusPanel(2, "Accounts successfully transferred.");
  window.MsgBox("Accounts Successfully Transferred...", app::vbOKOnly);
  return app::Outcome::Done;
}

}  // namespace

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
  return RunCommandTrapped(state, window, kTrapLabel, [&] {
    const CompanyYears company = CompanyYears::Of(state);
    if (!company.NewYearExists(window)) return app::Outcome::Refused;
    data::Connection& shared = OpenSharedConnection(state, company, company.NewYear());
    RollIntoNewYear(shared, window, company);
    window.SetStatusPanel(2, "Accounts successfully transferred.");
    window.MsgBox("Accounts Successfully Transferred...", app::vbOKOnly);
    return app::Outcome::Done;
  });
}

app::Outcome TransferAccountsInto(app::ProgramState& state, app::WindowPort& window,
                                  NewYearFile& file) {
  return RunCommandTrapped(state, window, kTrapLabel, [&] {
    try {
      return BuildNewYear(state, window, file);
    } catch (const app::RuntimeError& error) {
      std::string description = file.NamingFinalFile(error.description());
      // The new year is still a copy of the old year's file here: what the engine found wrong in
      // it is wrong in the old year.
      if (error.number() == app::err::kDbFailure &&
          description.find(file.finalPath()) != std::string::npos) {
        const CompanyYears company = CompanyYears::Of(state);
        description += ". The new year was being made as a copy of the old year's file " +
                       company.File(company.OldYear()) +
                       ": that file is the damaged one; repair it (Access: Compact and Repair) "
                       "and run Transfer Masters again";
      }
      throw app::RuntimeError(error.number(), description);
    }
  });
}

}  // namespace yearchange
