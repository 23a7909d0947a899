// Verify: the proof an accountant files before posting into a new year. Both years' databases are
// opened only to read (never written, whichever program made the new year), the new year is checked
// against the old one as the year change leaves it, and the outcome is a report: a summary of named
// checks (pass, fail, not applicable) with counts, and for each failure the first rows that differ
// with both years' values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_outcome.h"
#include "app/state.h"
#include "app/window_port.h"
#include "yearchange/common/company_years.h"
#include "yearchange/common/money.h"

namespace yearchange {

enum class CheckResult { kPass, kFail, kNotApplicable };

// One row where the new year is not what the old year and the year change make it: which row,
// which column, and what the old year leads one to expect beside what the new year holds.
struct RowDifference {
  std::string row;       // "ACC_MASTER AM_AccId=12 (Cash)"
  std::string column;    // "AM_OpeningBal"; "(row)" for a whole row
  std::string expected;  // from the old year
  std::string found;     // in the new year
};

struct Check {
  std::string name;  // "Structure", "Masters", ...
  CheckResult result = CheckResult::kPass;
  std::string counts;  // what was compared: "14 tables, 12 year tables"
  std::string reason;  // why the check does not apply
  int64_t differenceCount = 0;
  std::vector<RowDifference> differences;  // the first few of differenceCount
  // Accounts and items Difference.csv records as not carried: "12 Cash".
  std::vector<std::string> recorded;
  std::vector<std::string> notes;  // what else the reader should know: created accounts, say

  // Counts a difference, keeps the first few and makes the check fail.
  void Differ(RowDifference difference);
};

// The debit and credit totals of the old year's closing balances (of the asset and liability
// ledgers, the ones carried) and of the new year's opening balances.
struct TrialBalance {
  Money oldDebit, oldCredit;
  Money newDebit, newCredit;
};

struct VerifyReport {
  std::string companyCode;
  std::string companyName;
  YearPair oldYear, newYear;
  std::string oldFile, newFile;
  std::string when;     // "2021-04-01 09:30"
  std::string version;  // the program's: "5.2.797"
  std::vector<Check> checks;
  std::optional<TrialBalance> trialBalance;  // when balances were carried
  int64_t recordedEntries = 0;               // rows of Difference.csv for this company

  // True when every check that applies passes.
  bool Passed() const;
};

// How many differing rows a check keeps to show.
inline constexpr size_t kShownDifferences = 20;

// Checks the company's new year against its old year; both files must exist. Progress goes to
// status panel 2. A file that cannot be read raises the database layer's error.
VerifyReport Verify_Year_Change(const CompanyYears& company, const std::string& companyName,
                                app::WindowPort& window);

// The report as one self-contained HTML page, printable on A4; every text from the files is
// escaped.
std::string Report_Html(const VerifyReport& report);
// The report's summary as the console and the message box show it, ending with the report's
// path.
std::string Summary_Text(const VerifyReport& report, const std::string& reportPath);
// "YearChange-NTR-2020_2021.html", beside Difference.csv in the program's folder.
std::string Report_Path(const CompanyYears& company);
// Writes the file whole or not at all: a temporary beside it, flushed, renamed over it. Path/File
// access error (75) when that fails; a leftover temporary is removed.
void Write_Report_File(const std::string& path, const std::string& content);

// "&" "<" ">" '"' "'" as HTML entities.
std::string HtmlEscape(const std::string& text);

// The command: verifies the chosen company's new year, writes the report and shows the summary
// (information icon when every applicable check passes, critical icon otherwise). Done when all
// passed, Failed when a check failed or the command ended with its error report, Refused when a
// year's file is missing.
app::Outcome Verify(app::ProgramState& state, app::WindowPort& window);

}  // namespace yearchange
