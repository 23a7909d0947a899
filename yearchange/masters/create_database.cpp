// Create Database: the new-year file as a byte-for-byte copy of the old-year file, then Transfer
// Accounts on it. A copy whose roll fails is removed again: a half-rolled new year would
// otherwise block every later run at "has already been created...".
#include <filesystem>
#include <string>

#include "app/errors.h"
#include "app/int16.h"
#include "data/company_paths.h"
#include "data/connection.h"
#include "yearchange/masters/file_copy.h"
#include "yearchange/masters/masters.h"
#include "yearchange/masters/transfer_accounts.h"

namespace yearchange {

void CreateDatabase(app::ProgramState& state, app::WindowPort& window) {
  try {
    const std::string& code = state.companyInfo.CompanyCode();
    const int16_t newYear1 = app::Inc16(state.Year1);
    const int16_t newYear2 = app::Inc16(state.Year2);
    const std::string oldPath =
        data::CompanyDatabasePath(state.DatabasePath, code, state.Year1, state.Year2);
    const std::string newPath =
        data::CompanyDatabasePath(state.DatabasePath, code, newYear1, newYear2);
    std::error_code ec;
    if (std::filesystem::exists(newPath, ec)) {
      window.MsgBox("Database for the year " + std::to_string(newYear1) + "_" +
                        std::to_string(newYear2) + " has already been created...",
                    app::vbOKOnly);
      return;
    }
    CopyFileNoOverwrite(oldPath, newPath);
    window.SetStatusPanel(2, "Database successfully created.");
    window.MsgBox("Database successfully created...", app::vbOKOnly);
    window.MsgBox(
        "Now System will transfer the Master Accounts in the New Year....\r\nPress OK to continue",
        app::vbOKOnly);
    if (RunTransferAccounts(state, window) == TransferAccountsOutcome::Failed) {
      // Transfer Accounts has shown its error report. The file is this run's own copy: let go of
      // it and remove it, so that the next run starts from the old year again.
      if (state.sharedConnection && state.sharedConnection->IsOpen()) {
        state.sharedConnection->Close();
      }
      RemoveFile(newPath);
    }
  } catch (...) {
    app::ShowErrorReport(window, "Err_CreateDB : Error No : ",
                         app::CurrentErrorAsRuntimeError(std::current_exception()));
  }
}

}  // namespace yearchange
