#include "ui/company_list.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

#include "app/errors.h"
#include "app/int16.h"
#include "platform/os.h"
#include "ui/event_guard.h"
#include "ui/zco_file.h"

namespace ui {

namespace {

// Byte offsets of the characters of a UTF-8 text, with the text's size at the end: the names and
// entries are cut by characters, as the system counts them, not by bytes.
std::vector<size_t> CharacterStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(text.size());
  return starts;
}

size_t CharacterCount(const std::string& text) {
  return CharacterStarts(text).size() - 1;
}

// Characters [first, first + count) of text.
std::string Characters(const std::string& text, size_t first, size_t count) {
  const std::vector<size_t> starts = CharacterStarts(text);
  const size_t total = starts.size() - 1;
  first = std::min(first, total);
  const size_t last = std::min(first + count, total);
  return text.substr(starts[first], starts[last] - starts[first]);
}

bool FolderExists(const std::string& path) {
  platform::FileInfo info;
  return !platform::Env::Get().Stat(path, &info) && info.kind == platform::FileKind::kFolder;
}

// The company information file of a company folder: the data folder is a plain prefix of the
// company folder, the file lies inside it under the folder's name (in another letter case when
// no file has the exact name: the product writes these files on Windows, where case is ignored).
std::string CompanyInfoPath(const app::ProgramState& state, const std::string& folderName) {
  return platform::PathIgnoringCase(
      app::JoinPath(state.DatabasePath + folderName, folderName + ".zco"));
}

// Why an information file that was read names no company; such a folder is left out of the list,
// and the note says so rather than letting the company vanish without a word.
std::string NoNameReason(const app::CompanyInfo& info) {
  for (const std::string& field : info.fields) {
    if (!field.empty()) return "its company information file names no company";
  }
  return "its company information file is empty or holds no text";
}

// A year as the year list spells it; text that spells no number is a type mismatch, as the
// conversion of a text to an integer is.
int16_t YearFromText(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos) app::RaiseTypeMismatch();
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  if (*begin == '+') ++begin;
  int64_t value = 0;
  const auto [next, error] = std::from_chars(begin, end, value);
  if (error == std::errc::result_out_of_range) app::RaiseOverflow();
  if (error != std::errc() || next != end) app::RaiseTypeMismatch();
  return app::ToInt16Checked(value);
}

}  // namespace

std::vector<std::string> Subfolder_Names(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  if (platform::Env::Get().ListFolder(folder, &entries)) {
    throw app::RuntimeError(app::err::kPathFileAccess, "Path/File access error");
  }
  std::vector<std::string> names;
  for (platform::FolderEntry& entry : entries) {
    if (entry.kind == platform::FileKind::kFolder) names.push_back(std::move(entry.name));
  }
  // The platform lists folders in an order of its own; sorting by the names' bytes makes the
  // company list, and the search on selection, the same on every machine and every run.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<SkippedCompanyFolder> Fill_Company_List(const app::ProgramState& state,
                                                    app::WindowPort& window,
                                                    DropDownList& cmbCompany) {
  cmbCompany.Clear();
  std::vector<SkippedCompanyFolder> skipped;
  if (!FolderExists(state.DatabasePath)) {
    window.MsgBox("Folder does not exists...!!!\r\nPlease Choose Correct Folder...", app::vbOKOnly);
    return skipped;
  }
  for (const std::string& folderName : Subfolder_Names(state.DatabasePath)) {
    if (CharacterCount(folderName) != 3) continue;
    std::optional<app::CompanyInfo> info;
    try {
      info = Read_Company_Info_File(CompanyInfoPath(state, folderName));
    } catch (const app::RuntimeError&) {
      skipped.push_back({folderName, "its company information file cannot be read"});
      continue;
    }
    if (!info) continue;
    if (info->CompanyName().empty()) {
      skipped.push_back({folderName, NoNameReason(*info)});
      continue;
    }
    if (const std::optional<std::string> problem = Company_Code_Problem(info->CompanyCode())) {
      skipped.push_back({folderName, *problem});
      continue;
    }
    cmbCompany.AddItem(info->CompanyName() + "(" + info->CompanyCode() + ")");
  }
  return skipped;
}

std::string Skipped_Folders_Text(const std::vector<SkippedCompanyFolder>& skipped) {
  if (skipped.empty()) return {};
  std::string text =
      skipped.size() == 1 ? "Company folder not listed: " : "Company folders not listed: ";
  for (size_t i = 0; i < skipped.size(); ++i) {
    text += (i == 0 ? "" : "; ") + skipped[i].folder + " (" + skipped[i].reason + ")";
  }
  return text;
}

void Fill_Year_Lists(const app::ProgramState& state, DropDownList& cmbYear,
                     DropDownList& cmbYearTo) {
  cmbYear.Clear();
  const std::string oldYears = std::to_string(state.Year1) + "-" + std::to_string(state.Year2);
  cmbYear.AddItem(oldYears);
  cmbYear.SetText(oldYears);

  cmbYearTo.Clear();  // emptied before the sums, which may overflow
  const std::string newYears =
      std::to_string(app::Inc16(state.Year1)) + "-" + std::to_string(app::Inc16(state.Year2));
  cmbYearTo.AddItem(newYears);
  cmbYearTo.SetText(newYears);
}

void Load_Company_Info(app::ProgramState& state, const DropDownList& cmbCompany,
                       const DropDownList& cmbYear) {
  // An entry is name + "(" + code + ")": the name is all but the last five characters, the code
  // the three before the closing parenthesis. An entry shorter than that yields what is there,
  // and such a code names no company folder.
  const std::string entry = cmbCompany.Text();
  const size_t length = CharacterCount(entry);
  const std::string namePart = length > 5 ? Characters(entry, 0, length - 5) : std::string();
  const size_t codeStart = length >= 4 ? length - 4 : 0;
  const std::string codePart =
      Characters(entry, codeStart, length > 0 ? length - 1 - codeStart : 0);

  if (!FolderExists(state.DatabasePath)) return;
  for (const std::string& folderName : Subfolder_Names(state.DatabasePath)) {
    if (CharacterCount(folderName) != 3 || folderName != codePart) continue;
    std::optional<app::CompanyInfo> info =
        Read_Company_Info_File(CompanyInfoPath(state, folderName));
    // The record's code names every database file the commands open: a code that is a path
    // would lead them out of the data folder. (A missing file empties the record, as it always
    // has.)
    if (info && Company_Code_Problem(info->CompanyCode())) continue;
    state.companyInfo = std::move(info).value_or(app::CompanyInfo{});
    if (state.companyInfo.CompanyName() == namePart) {
      const std::string years = cmbYear.Text();
      const size_t yearsLength = CharacterCount(years);
      state.Year1 = YearFromText(Characters(years, 0, 4));
      state.Year2 = YearFromText(Characters(years, yearsLength >= 4 ? yearsLength - 4 : 0, 4));
      break;
    }
  }
  // No folder matched: the record stays that of the previous choice, and so does the code that
  // status panel 1 shows and every operation uses.
}

void cmbCompany_Click(app::ProgramState& state, app::WindowPort& window, CompanyLists lists) {
  Run_Guarded(window, [&] {
    Fill_Year_Lists(state, lists.cmbYear, lists.cmbYearTo);
    Load_Company_Info(state, lists.cmbCompany, lists.cmbYear);
    window.SetStatusPanel(1, state.companyInfo.CompanyCode());
  });
}

void Load_Company_List(app::ProgramState& state, app::WindowPort& window,
                       DropDownList& cmbCompany) {
  Run_Guarded(window, [&] {
    const std::vector<SkippedCompanyFolder> skipped = Fill_Company_List(state, window, cmbCompany);
    if (!skipped.empty()) window.SetStatusPanel(2, Skipped_Folders_Text(skipped));
    if (cmbCompany.ListCount() > 0) {
      cmbCompany.SetText(cmbCompany.ItemText(0));
      window.SetStatusPanel(1, state.companyInfo.CompanyCode());
    }
  });
}

}  // namespace ui
