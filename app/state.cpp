#include "app/state.h"

#include <filesystem>

namespace app {

std::string JoinPath(const std::string& folder, const std::string& name) {
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  if (!folder.empty() && (folder.back() == separator || folder.back() == '/')) return folder + name;
  return folder + separator + name;
}

std::string SettingsFilePath(const std::string& programFolder) {
  return JoinPath(programFolder, "Telvar.ini");
}

std::string ExecutableFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

}  // namespace app
