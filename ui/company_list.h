// The company list of the main window and the company selection: which folders of the data folder
// are companies, the entries of cmbCompany, the two year lists, and the information record of the
// chosen company in the program state. Written against the drop-down lists and the window port
// only, so that every front-end shares it.
#pragma once

#include <string>
#include <vector>

#include "app/state.h"
#include "app/window_port.h"
#include "ui/drop_down.h"

namespace ui {

// The lists that the company selection reads and fills.
struct CompanyLists {
  DropDownList& cmbCompany;
  DropDownList& cmbYear;
  DropDownList& cmbYearTo;
};

// The names of the subfolders of folder, sorted by their bytes. Raises "Path/File access error"
// (75) when the folder cannot be listed.
std::vector<std::string> Subfolder_Names(const std::string& folder);

// A company folder left out of the company list although it may hold a company, and why.
struct SkippedCompanyFolder {
  std::string folder;
  std::string reason;
  bool operator==(const SkippedCompanyFolder&) const = default;
};

// Empties cmbCompany and adds "name(code)" for every three-character company folder whose
// information file names the company. A missing data folder is reported and leaves the list empty.
// A folder whose information file cannot be read, names no company (empty, cut short, only
// lengths) or gives a code that is no plain name is left out and returned, so that one damaged or
// crafted company hides no other, reaches no file outside its folder, and does not vanish without
// a word. The information file is found as Windows finds it: ABC\abc.zco serves when no ABC.zco
// is there.
std::vector<SkippedCompanyFolder> Fill_Company_List(const app::ProgramState& state,
                                                    app::WindowPort& window,
                                                    DropDownList& cmbCompany);

// The text that names the skipped folders, as status panel 2 shows it after the load.
std::string Skipped_Folders_Text(const std::vector<SkippedCompanyFolder>& skipped);

// cmbYear gets Year1-Year2 and cmbYearTo the year after, each selected. Overflow (6) past 32767.
void Fill_Year_Lists(const app::ProgramState& state, DropDownList& cmbYear,
                     DropDownList& cmbYearTo);

// Finds the folder named by the code part of the selected entry and reads its information file
// into the program state; takes the years from cmbYear when the name part matches. A file whose
// code is no plain name is passed over, as a folder of another name is.
void Load_Company_Info(app::ProgramState& state, const DropDownList& cmbCompany,
                       const DropDownList& cmbYear);

// The selection event of cmbCompany: Fill_Year_Lists, Load_Company_Info, status panel 1.
// A failure is reported and the window stays usable.
void cmbCompany_Click(app::ProgramState& state, app::WindowPort& window, CompanyLists lists);

// Steps 3 and 4 of the window's load: fill the company list and choose its first entry, which
// raises the selection event of cmbCompany, then show the company code in status panel 1.
// Skipped company folders are named in status panel 2, which the user reads without having to
// dismiss anything at every start. A failure is reported and the window stays usable.
void Load_Company_List(app::ProgramState& state, app::WindowPort& window, DropDownList& cmbCompany);

}  // namespace ui
