// The report of verify (see verify.h): one HTML page with its style inside, laid out for A4, and
// the same summary as text. Written through the platform seam: a temporary beside the report,
// flushed, then renamed over it, so that a reader finds the old report or the new one, whole.
#include <cstdio>
#include <ctime>
#include <memory>
#include <span>

#include "app/errors.h"
#include "app/state.h"
#include "platform/os.h"
#include "yearchange/verify/verify.h"

namespace yearchange {

namespace {

const char* ResultText(CheckResult result) {
  switch (result) {
    case CheckResult::kPass:
      return "pass";
    case CheckResult::kFail:
      return "fail";
    case CheckResult::kNotApplicable:
      return "not applicable";
  }
  return "";
}

// "2019-20" for the year 2019_2020.
std::string ShortYear(YearPair year) {
  char text[16];
  std::snprintf(text, sizeof text, "%d-%02d", year.first, year.second % 100);
  return text;
}

std::string Cell(const std::string& text, const char* tag = "td") {
  return std::string("<") + tag + ">" + HtmlEscape(text) + "</" + tag + ">";
}

constexpr const char* kStyle = R"(
@page { size: A4; margin: 15mm; }
body { font-family: "Segoe UI", Arial, sans-serif; font-size: 10pt; color: #000; margin: 0; }
h1 { font-size: 15pt; margin: 0 0 4pt 0; }
h2 { font-size: 12pt; margin: 14pt 0 4pt 0; page-break-after: avoid; }
table { border-collapse: collapse; width: 100%; margin: 4pt 0; page-break-inside: auto; }
tr { page-break-inside: avoid; }
th, td { border: 0.5pt solid #777; padding: 2pt 4pt; text-align: left; vertical-align: top;
         word-break: break-word; }
th { background: #e8e8e8; }
td.number { text-align: right; white-space: nowrap; }
.pass { color: #0a6b0a; font-weight: bold; }
.fail { color: #b00000; font-weight: bold; }
.na { color: #555; font-weight: bold; }
.verdict { font-size: 12pt; margin: 8pt 0; }
.about td:first-child { width: 30%; }
p.note { margin: 2pt 0; }
)";

}  // namespace

std::string HtmlEscape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Report_Path(const CompanyYears& company) {
  return app::JoinPath(company.ProgramFolder(),
                       "YearChange-" + company.Code() + "-" + company.NewYear().Text() + ".html");
}

std::string Report_Html(const VerifyReport& report) {
  const std::string years = ShortYear(report.oldYear) + " to " + ShortYear(report.newYear);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      HtmlEscape("Year Change proof: " + report.companyCode + " " + years) + "</title>\n<style>" +
      kStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>" +
          HtmlEscape("Year Change proof: " + report.companyName + " (" + report.companyCode +
                     "), " + years) +
          "</h1>\n";
  const bool passed = report.Passed();
  html += std::string("<p class=\"verdict ") + (passed ? "pass" : "fail") + "\">" +
          (passed ? "Every applicable check passed." : "At least one check failed.") + "</p>\n";
  html += "<table class=\"about\">\n";
  const std::pair<const char*, std::string> about[] = {
      {"Company", report.companyName + " (" + report.companyCode + ")"},
      {"Old year", ShortYear(report.oldYear) + ": " + report.oldFile},
      {"New year", ShortYear(report.newYear) + ": " + report.newFile},
      {"Verified on", report.when},
      {"Program version", report.version},
      {"Recorded in Difference.csv",
       std::to_string(report.recordedEntries) + " rows for this company"},
  };
  for (const auto& [label, value] : about)
    html += "<tr>" + Cell(label, "th") + Cell(value) + "</tr>\n";
  html += "</table>\n";

  html += "<h2>Summary</h2>\n<table>\n<tr><th>Check</th><th>Result</th><th>Counts</th></tr>\n";
  for (const Check& check : report.checks) {
    const char* css = check.result == CheckResult::kPass   ? "pass"
                      : check.result == CheckResult::kFail ? "fail"
                                                           : "na";
    std::string counts = check.result == CheckResult::kNotApplicable ? check.reason : check.counts;
    if (check.differenceCount > 0)
      counts += "; " + std::to_string(check.differenceCount) + " differences";
    html += "<tr>" + Cell(check.name) + "<td class=\"" + css + "\">" + ResultText(check.result) +
            "</td>" + Cell(counts) + "</tr>\n";
  }
  html += "</table>\n";

  if (report.trialBalance) {
    const TrialBalance& totals = *report.trialBalance;
    html += "<h2>Trial balance</h2>\n<table>\n<tr><th></th><th>" +
            HtmlEscape("Closing " + ShortYear(report.oldYear) + " (asset and liability ledgers)") +
            "</th><th>" + HtmlEscape("Opening " + ShortYear(report.newYear)) + "</th></tr>\n";
    html += "<tr><th>Debit</th><td class=\"number\">" + HtmlEscape(totals.oldDebit.ToText()) +
            "</td><td class=\"number\">" + HtmlEscape(totals.newDebit.ToText()) + "</td></tr>\n";
    html += "<tr><th>Credit</th><td class=\"number\">" + HtmlEscape(totals.oldCredit.ToText()) +
            "</td><td class=\"number\">" + HtmlEscape(totals.newCredit.ToText()) + "</td></tr>\n";
    html += "</table>\n";
  }

  for (const Check& check : report.checks) {
    if (check.differences.empty() && check.recorded.empty() && check.notes.empty()) continue;
    html += "<h2>" + HtmlEscape(check.name) + "</h2>\n";
    for (const std::string& note : check.notes)
      html += "<p class=\"note\">" + HtmlEscape(note) + "</p>\n";
    if (!check.recorded.empty()) {
      html += "<table>\n<tr><th>Not carried, recorded in Difference.csv</th></tr>\n";
      for (const std::string& entry : check.recorded)
        html += "<tr>" + Cell(entry + ": not carried, recorded") + "</tr>\n";
      html += "</table>\n";
    }
    if (!check.differences.empty()) {
      html += "<p class=\"note\">" +
              HtmlEscape("The first " + std::to_string(check.differences.size()) + " of " +
                         std::to_string(check.differenceCount) + " differences:") +
              "</p>\n<table>\n<tr><th>Row</th><th>Column</th><th>" +
              HtmlEscape("Expected from " + ShortYear(report.oldYear)) + "</th><th>" +
              HtmlEscape("Found in " + ShortYear(report.newYear)) + "</th></tr>\n";
      for (const RowDifference& difference : check.differences) {
        html += "<tr>" + Cell(difference.row) + Cell(difference.column) +
                Cell(difference.expected) + Cell(difference.found) + "</tr>\n";
      }
      html += "</table>\n";
    }
  }
  html += "</body>\n</html>\n";
  return html;
}

std::string Summary_Text(const VerifyReport& report, const std::string& reportPath) {
  const bool passed = report.Passed();
  std::string text = "Verify " + report.companyCode + " " + ShortYear(report.oldYear) + " to " +
                     ShortYear(report.newYear) + ": " +
                     (passed ? "every applicable check passed." : "a check failed.") + "\r\n";
  for (const Check& check : report.checks) {
    text += check.name + " : " + ResultText(check.result) + " (" +
            (check.result == CheckResult::kNotApplicable ? check.reason : check.counts) + ")\r\n";
    constexpr size_t kShownInSummary = 3;
    for (size_t i = 0; i < check.differences.size() && i < kShownInSummary; ++i) {
      const RowDifference& difference = check.differences[i];
      text += "    " + difference.row + " " + difference.column + ": expected " +
              difference.expected + ", found " + difference.found + "\r\n";
    }
    if (check.differenceCount > static_cast<int64_t>(kShownInSummary)) {
      text += "    ... " + std::to_string(check.differenceCount) + " differences in all\r\n";
    }
    for (const std::string& entry : check.recorded)
      text += "    " + entry + ": not carried, recorded\r\n";
  }
  if (report.trialBalance) {
    const TrialBalance& totals = *report.trialBalance;
    text += "Trial balance : closing " + ShortYear(report.oldYear) + " Dr " +
            totals.oldDebit.ToText() + " Cr " + totals.oldCredit.ToText() + "; opening " +
            ShortYear(report.newYear) + " Dr " + totals.newDebit.ToText() + " Cr " +
            totals.newCredit.ToText() + "\r\n";
  }
  text += "Report : " + reportPath;
  return text;
}

void Write_Report_File(const std::string& path, const std::string& content) {
  platform::Env& env = platform::Env::Get();
  auto fail = [&](const std::string& what, platform::Status status) {
    throw app::RuntimeError(
        app::err::kPathFileAccess,
        "Path/File access error: " + what + " " + path + " (" + platform::ErrorText(status) + ")");
  };
  std::unique_ptr<platform::File> file;
  std::string temporary;
  platform::Status status;
  // A name of our own beside the report; a name another run holds is passed over.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".yc-%08lx%02u",
                  static_cast<unsigned long>(std::time(nullptr)) & 0xFFFFFFFFul, attempt);
    temporary = path + suffix;
    status =
        env.Open(temporary, platform::Access::kReadWrite, platform::Creation::kCreateNew, &file);
    if (!platform::Is(status, std::errc::file_exists)) break;
  }
  if (status) fail("cannot create a temporary file beside", status);
  auto removeTemporary = [&] {
    file.reset();
    env.Remove(temporary);
  };
  status =
      file->WriteAt(0, std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
  if (!status) status = file->Sync();
  if (status) {
    removeTemporary();
    fail("cannot write", status);
  }
  file.reset();
  status = env.RenameReplace(temporary, path);
  if (status) {
    env.Remove(temporary);
    fail("cannot replace", status);
  }
  env.SyncFolder(platform::FolderOf(path));
}

}  // namespace yearchange
