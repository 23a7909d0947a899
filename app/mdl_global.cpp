// Start-up (see mdl_global.h). The shared connection is made where a command first needs it.
#include "app/mdl_global.h"

#include "app/ini.h"

namespace app {

void Main(ProgramState& state, const std::string& programFolder) {
  state.Year1 = kOldYear1;
  state.Year2 = kOldYear2;
  state.programFolder = programFolder;
  state.settingsFilePath = SettingsFilePath(programFolder);
  const std::string& ini = state.settingsFilePath;
  // A write of the settings file cut short by a kill leaves its temporary file, which holds the
  // password, beside it. Writes take a moment, so one found at start-up is taken as left over.
  RemoveLeftoverTemporaries(ini);

  state.DatabasePath = Read_INI_Value(ini, "Login", "DatabasePath", "");
  const std::string useOpenPath = Read_INI_Value(ini, "Login", "UseOpenPath", "");
  state.dataFolderIsLastPath = useOpenPath == "L";
  if (state.dataFolderIsLastPath) {
    state.DatabasePath = Read_INI_Value(ini, "Login", "LastDatabasePath", "");
  }
  state.databasePassword = Read_INI_Value(ini, "Login", "DatabasePassword", "");

  // The accounting product expects a FinYear section; write one when there is none. A failed
  // write (a read-only folder) does not stop start-up.
  if (Read_INI_Value(ini, "FinYear", std::nullopt, "").empty()) {
    Write_INI_Value(ini, "FinYear", "Year1", "2018");
    Write_INI_Value(ini, "FinYear", "Year2", "2019");
  }
  // The years in the settings file never change the pair this program rolls forward.
  state.Year1 = kOldYear1;
  state.Year2 = kOldYear2;
}

}  // namespace app
