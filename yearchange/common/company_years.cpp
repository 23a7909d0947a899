// The company-year context of the commands (see company_years.h).
#include "yearchange/common/company_years.h"

#include "app/errors.h"
#include "app/int16.h"
#include "data/company_paths.h"
#include "data/jet_sql.h"
#include "platform/os.h"

namespace yearchange {

std::string YearPair::Text() const {
  return data::YearText(first, second);
}

std::string YearPair::Table(const std::string& baseName) const {
  return data::YearTable(baseName, first, second);
}

std::string YearPair::BracketedTable(const std::string& baseName) const {
  return data::BracketedName(Table(baseName));
}

CompanyYears CompanyYears::Of(const app::ProgramState& state) {
  if (state.companyInfo.CompanyCode().empty()) {
    const std::string settings =
        state.settingsFilePath.empty() ? std::string("Telvar.ini") : state.settingsFilePath;
    const char* key = state.dataFolderIsLastPath ? "LastDatabasePath" : "DatabasePath";
    throw app::RuntimeError(
        app::err::kFileNotFound,
        std::string("No company is chosen. The company list comes from the data folder \"") +
            state.DatabasePath + "\" (" + key + " in section Login of " + settings +
            "), which must end with a separator and hold a folder for each company with its "
            ".zco file.");
  }
  CompanyYears company;
  company.programFolder_ = state.programFolder;
  company.settingsFilePath_ = state.settingsFilePath;
  company.dataFolder_ = state.DatabasePath;
  company.code_ = state.companyInfo.CompanyCode();
  company.password_ = state.databasePassword;
  company.oldYear_ = {state.Year1, state.Year2};
  company.newYear_ = {app::Inc16(state.Year1), app::Inc16(state.Year2)};
  return company;
}

std::string CompanyYears::Folder() const {
  return dataFolder_ + code_;
}

std::string CompanyYears::File(YearPair year) const {
  return platform::PathIgnoringCase(
      data::CompanyDatabasePath(dataFolder_, code_, year.first, year.second));
}

std::unique_ptr<data::Connection> CompanyYears::Open(YearPair year) const {
  auto connection = std::make_unique<data::Connection>();
  OpenOn(*connection, year);
  return connection;
}

void CompanyYears::OpenOn(data::Connection& connection, YearPair year) const {
  OpenOnFile(connection, File(year), data::FileUse::kShared);
}

void CompanyYears::OpenOnFile(data::Connection& connection, const std::string& path,
                              data::FileUse use) const {
  if (connection.IsOpen()) connection.Close();
  try {
    connection.OpenFile(path, password_, use);
  } catch (const app::RuntimeError& error) {
    if (error.number() != app::err::kDbWrongPassword) throw;
    const std::string setting = "DatabasePassword in section Login of " + settingsFilePath_;
    throw app::RuntimeError(
        error.number(), error.description(),
        password_.empty()
            ? "No database password for " + path + ": " + setting + " is missing or empty"
            : "The database password does not open " + path + ": check " + setting);
  }
}

bool CompanyYears::Exists(const std::string& path) {
  platform::FileInfo info;
  return !platform::Env::Get().Stat(path, &info) && info.kind != platform::FileKind::kMissing;
}

bool CompanyYears::NewYearExists(app::WindowPort& window) const {
  if (Exists(File(newYear_))) return true;
  const std::string years = newYear_.Text();
  window.MsgBox("Database for the year " + years + " not created...\r\n" +
                    "Please created the database " + code_ + "_" + years +
                    ".mdb and then run this utility...",
                app::vbOKOnly);
  return false;
}

data::Connection& OpenSharedConnection(app::ProgramState& state, const CompanyYears& company,
                                       YearPair year) {
  if (!state.sharedConnection) state.sharedConnection = std::make_shared<data::Connection>();
  company.OpenOn(*state.sharedConnection, year);
  return *state.sharedConnection;
}

data::Connection& OpenSharedConnectionOnFile(app::ProgramState& state, const CompanyYears& company,
                                             const std::string& path) {
  if (!state.sharedConnection) state.sharedConnection = std::make_shared<data::Connection>();
  company.OpenOnFile(*state.sharedConnection, path, data::FileUse::kNewFile);
  return *state.sharedConnection;
}

}  // namespace yearchange
