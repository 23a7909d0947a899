// The verify command (see verify.h): both years must exist; the proof, the report beside
// Difference.csv and the summary. Changes no database: it uses no shared connection and opens
// both years only to read them.
#include "app/hourglass.h"
#include "yearchange/common/command_trap.h"
#include "yearchange/verify/verify.h"

namespace yearchange {

app::Outcome Verify(app::ProgramState& state, app::WindowPort& window) {
  return RunCommandTrapped(
      state, window, "Err_Verify : Error No : ",
      [&] {
        const CompanyYears company = CompanyYears::Of(state);
        if (!CompanyYears::Exists(company.File(company.OldYear()))) {
          window.MsgBox("Database for the year " + company.OldYear().Text() + " not found...\r\n" +
                            company.File(company.OldYear()),
                        app::vbOKOnly);
          return app::Outcome::Refused;
        }
        if (!company.NewYearExists(window)) return app::Outcome::Refused;

        app::HourglassPointer pointer(window);
        const VerifyReport report =
            Verify_Year_Change(company, state.companyInfo.CompanyName(), window);
        const std::string path = Report_Path(company);
        window.SetStatusPanel(2, "Writing the report....");
        Write_Report_File(path, Report_Html(report));
        pointer.Restore();
        const bool passed = report.Passed();
        window.SetStatusPanel(2, passed ? "Year change verified." : "Year change not verified.");
        window.MsgBox(Summary_Text(report, path), passed ? app::vbInformation : app::vbCritical);
        return passed ? app::Outcome::Done : app::Outcome::Failed;
      },
      app::PointerOnFailure::RestoreDefault);
}

}  // namespace yearchange
