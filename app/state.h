// The program state: one instance for the whole run, written by start-up and by the company
// selection, read by every operation. Operations receive it as an argument.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace data {
class Connection;
}

namespace app {

// The 17 text fields of a company information file; the first two name the company.
struct CompanyInfo {
  std::array<std::string, 17> fields;

  const std::string& CompanyName() const { return fields[0]; }
  const std::string& CompanyCode() const { return fields[1]; }
};

// The financial year this program rolls forward, 2019-20 (into 2020-21): start-up sets it
// whatever the settings file says, and Transfer Masters runs on no other.
inline constexpr int16_t kOldYear1 = 2019;
inline constexpr int16_t kOldYear2 = 2020;

struct ProgramState {
  std::string programFolder;          // the folder of the executable: settings and Difference.csv
  std::string settingsFilePath;       // SettingsFilePath(programFolder)
  std::string DatabasePath;           // the data folder, a plain prefix of every company folder
  bool dataFolderIsLastPath = false;  // taken from LastDatabasePath, as UseOpenPath is L
  std::string databasePassword;       // the company database password
  int16_t Year1 = kOldYear1;          // the old financial year
  int16_t Year2 = kOldYear2;
  CompanyInfo companyInfo;  // of the last company chosen
  // Made and opened by the first command that works on it; none after start-up.
  std::shared_ptr<data::Connection> sharedConnection;
};

// Joins a folder and a file name with the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// The settings file beside the program: Telvar.ini in programFolder.
std::string SettingsFilePath(const std::string& programFolder);

// The folder that holds the running executable.
std::string ExecutableFolder();

}  // namespace app
