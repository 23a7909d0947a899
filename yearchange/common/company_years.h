// The company and the two years a command works on, built once from the program state: the data
// folder, the company code and password, the old year and the next one; the database file of a
// year, a connection open on it, and whether the new year has been created.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/state.h"
#include "app/window_port.h"
#include "data/connection.h"

namespace yearchange {

// A financial year as the pair of calendar years it spans (2019, 2020).
struct YearPair {
  int16_t first = 0;
  int16_t second = 0;

  // "2019_2020": what the year's table names end in.
  std::string Text() const;
  // "ACC_MASTER_2019_2020"
  std::string Table(const std::string& baseName) const;
  // "[ACC_MASTER_2019_2020]": the year table as a delimited identifier.
  std::string BracketedTable(const std::string& baseName) const;
};

class CompanyYears {
 public:
  // The chosen company of the state with its old year and the next. Overflow (6) when the next
  // year leaves the 16-bit range. Without a chosen company (no settings file, a data folder with
  // no company) no command may run: its files would be "\_2019_2020.mdb" under the data folder,
  // or at the root of the disk. That raises File not found (53), naming the setting to check.
  static CompanyYears Of(const app::ProgramState& state);

  const std::string& Code() const { return code_; }
  // Where the user's Difference.csv lies: beside the program.
  const std::string& ProgramFolder() const { return programFolder_; }
  YearPair OldYear() const { return oldYear_; }
  YearPair NewYear() const { return newYear_; }

  // The company's folder, where its database files lie.
  std::string Folder() const;
  // The company's database file of the year. Where no file carries that exact name but one
  // differs from it in letter case only ("NTR_2019_2020.MDB"), that one: the product's files come
  // from Windows, which finds them either way.
  std::string File(YearPair year) const;
  // True when something is at `path` (a company file); false also when that cannot be told.
  static bool Exists(const std::string& path);
  // A new connection, open on the company's database of the year; the caller owns it.
  std::unique_ptr<data::Connection> Open(YearPair year) const;
  // Opens `connection` (closed first when open) on the company's database of the year.
  void OpenOn(data::Connection& connection, YearPair year) const;
  // The same on another database file of the company (the new year while it is being built).
  // A refused password stays "Not a valid password." and gains the hint of the file and the
  // setting to check (DatabasePassword in the settings file).
  void OpenOnFile(data::Connection& connection, const std::string& path, data::FileUse use) const;

  // True when the new year's database exists. Otherwise shows, with OK, that it has not been
  // created and which file to create, and returns false.
  bool NewYearExists(app::WindowPort& window) const;

 private:
  CompanyYears() = default;

  std::string programFolder_;
  std::string settingsFilePath_;
  std::string dataFolder_;
  std::string code_;
  std::string password_;
  YearPair oldYear_;
  YearPair newYear_;
};

// The program's shared connection, created when first needed and opened on the year.
data::Connection& OpenSharedConnection(app::ProgramState& state, const CompanyYears& company,
                                       YearPair year);
// The same on a database file that is being built under a temporary name.
data::Connection& OpenSharedConnectionOnFile(app::ProgramState& state, const CompanyYears& company,
                                             const std::string& path);

}  // namespace yearchange
