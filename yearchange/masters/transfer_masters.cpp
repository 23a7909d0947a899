// Transfer Masters: the one command this release offers. It guards the creation of the new year:
// the year pair this build handles, the user's consent, and patch 28 of version 5.2.755 in the
// old-year database. Its steps carry their own error traps; the command itself has none, and its
// outcome is that of its last step.
#include <string>

#include "data/connection.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/value.h"
#include "yearchange/common/company_years.h"
#include "yearchange/masters/masters.h"

namespace yearchange {

namespace {

// Exact, case-sensitive; a Null never equals.
bool IsExactly(const data::Value& value, const std::string& expected) {
  return !value.IsNull() && value.ToText() == expected;
}

}  // namespace

bool Validate_Exe_Version(app::ProgramState& state, app::WindowPort& window) {
  const app::Outcome checked =
      app::RunTrapped(window, "Err_Validate_Exe_Version _ Error No : ", [&] {
        const CompanyYears company = CompanyYears::Of(state);
        const std::string oldPath = company.File(company.OldYear());
        if (!company.Exists(oldPath)) {
          window.MsgBox("File does not exist : " + oldPath, app::vbOKOnly);
          return app::Outcome::Refused;
        }
        const auto connection = company.Open(company.OldYear());  // not the shared connection
        data::Recordset patch;
        patch.Open(std::string("Select * from ") + data::kPatchHistoryTable + " where P_Id=28",
                   *connection);
        if (patch.AtEnd()) {
          window.MsgBox(
              "Patch No. 28 not run in this company. Please update 5.2.755 and run Patch No 28 "
              "and try again.",
              app::vbCritical);
          return app::Outcome::Refused;
        }
        // Only the first row is judged, however many rows patch 28 has.
        if (IsExactly(patch.Field("P_VesionNo"), "5.2.755") &&
            IsExactly(patch.Field("P_ImplementRemarks"), "Patch Successfully Applied...")) {
          return app::Outcome::Done;
        }
        window.MsgBox("Please make sure Patch No. 28 has run successfully in this company.",
                      app::vbCritical);
        return app::Outcome::Refused;
      });
  return checked == app::Outcome::Done;
}

app::Outcome TransferMasters(app::ProgramState& state, app::WindowPort& window) {
  // This build handles one pair of years, whatever the program state holds.
  if (state.Year1 != app::kOldYear1 || state.Year2 != app::kOldYear2) {
    window.MsgBox(
        "2019_2020 _ Invalid Database Format or Invalid Year. Please contact System "
        "Administrator",
        app::vbCritical);
    return app::Outcome::Refused;
  }
  // No company chosen (no settings file, an empty list): the report says so before anything is
  // asked or touched.
  if (state.companyInfo.CompanyCode().empty()) {
    return app::RunTrapped(window, "Err_Validate_Exe_Version _ Error No : ", [&] {
      CompanyYears::Of(state);
      return app::Outcome::Refused;
    });
  }
  if (window.MsgBox("Are you sure you want to run this utility ?",
                    app::vbYesNo + app::vbQuestion) != app::vbYes) {
    return app::Outcome::Declined;
  }
  if (!Validate_Exe_Version(state, window)) {
    window.MsgBox("Please update exe 5.2.755 and run all the patches and then try again.",
                  app::vbCritical);
    return app::Outcome::Refused;
  }
  window.MsgBox("Exe is successfully updated to 5.2.755 or higher", app::vbInformation);
  return CreateDatabase(state, window);
}

}  // namespace yearchange
