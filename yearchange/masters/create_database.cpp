// Create Database: the new-year file as a byte-for-byte copy of the old-year file, then Transfer
// Accounts on it. A copy whose roll fails is removed again: a half-rolled new year would
// otherwise block every later run at "has already been created...".
#include <filesystem>
#include <string>

#include "data/connection.h"
#include "yearchange/common/company_years.h"
#include "yearchange/masters/file_copy.h"
#include "yearchange/masters/masters.h"

namespace yearchange {

app::Outcome CreateDatabase(app::ProgramState& state, app::WindowPort& window) {
  return app::RunTrapped(window, "Err_CreateDB : Error No : ", [&] {
    const CompanyYears company = CompanyYears::Of(state);
    const std::string newPath = company.File(company.NewYear());
    std::error_code ec;
    if (std::filesystem::exists(newPath, ec)) {
      window.MsgBox(
          "Database for the year " + company.NewYear().Text() + " has already been created...",
          app::vbOKOnly);
      return app::Outcome::Refused;
    }
    CopyFileNoOverwrite(company.File(company.OldYear()), newPath);
    window.SetStatusPanel(2, "Database successfully created.");
    window.MsgBox("Database successfully created...", app::vbOKOnly);
    window.MsgBox(
        "Now System will transfer the Master Accounts in the New Year....\r\nPress OK to continue",
        app::vbOKOnly);
    const app::Outcome transferred = TransferAccounts(state, window);
    if (transferred == app::Outcome::Failed) {
      // Transfer Accounts has shown its error report. The file is this run's own copy: let go of
      // it and remove it, so that the next run starts from the old year again.
      if (state.sharedConnection && state.sharedConnection->IsOpen()) {
        state.sharedConnection->Close();
      }
      RemoveFile(newPath);
    }
    return transferred;
  });
}

}  // namespace yearchange
