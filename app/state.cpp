#include "app/state.h"

#include "platform/os.h"

namespace app {

std::string JoinPath(const std::string& folder, const std::string& name) {
  return platform::JoinPath(folder, name);
}

std::string SettingsFilePath(const std::string& programFolder) {
  return JoinPath(programFolder, "Telvar.ini");
}

std::string ExecutableFolder() {
  return platform::Env::Get().ProgramFolder();
}

}  // namespace app
