// Create Database: the new-year file as a byte-for-byte copy of the old-year file, then Transfer
// Accounts on it. The copy is made and rolled under a temporary name and takes the new year's
// name only when it is complete: a half-made new year would otherwise block every later run at
// "has already been created...". A run first clears away what earlier runs cut short left behind.
#include <string>

#include "data/connection.h"
#include "yearchange/common/command_trap.h"
#include "yearchange/common/company_years.h"
#include "yearchange/masters/file_copy.h"
#include "yearchange/masters/masters.h"
#include "yearchange/masters/new_year_file.h"

namespace yearchange {

app::Outcome CreateDatabase(app::ProgramState& state, app::WindowPort& window) {
  return RunCommandTrapped(state, window, "Err_CreateDB : Error No : ", [&] {
    const CompanyYears company = CompanyYears::Of(state);
    const std::string newPath = company.File(company.NewYear());
    RemoveLeftovers(company.Folder());
    if (company.Exists(newPath)) {
      window.MsgBox(
          "Database for the year " + company.NewYear().Text() + " has already been created...",
          app::vbOKOnly);
      return app::Outcome::Refused;
    }
    NewYearFile building(newPath);
    try {
      building.ClearCompanions();
      CopyFileExclusive(company.File(company.OldYear()), building.path());
    } catch (const app::RuntimeError& error) {
      throw app::RuntimeError(error.number(), building.NamingFinalFile(error.description()));
    }
    window.SetStatusPanel(2, "Database successfully created.");
    window.MsgBox("Database successfully created...", app::vbOKOnly);
    window.MsgBox(
        "Now System will transfer the Master Accounts in the New Year....\r\nPress OK to continue",
        app::vbOKOnly);
    const app::Outcome transferred = TransferAccountsInto(state, window, building);
    if (transferred == app::Outcome::Failed) {
      // Transfer Accounts has shown its error report. Let go of this run's copy and remove it,
      // so that the next run starts from the old year again.
      if (state.sharedConnection && state.sharedConnection->IsOpen()) {
        state.sharedConnection->Close();
      }
      building.Discard();
    }
    return transferred;
  });
}

}  // namespace yearchange
