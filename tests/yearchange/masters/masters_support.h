// Helpers of the Transfer Masters tests: a company with realistic 2019-20 data, and short reads of
// folders and tables.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/value.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/scripted_window.h"
#include "tools/builder/company_database.h"

namespace masters_test {

// The messages of a Transfer Masters run that goes through, in their order.
inline const fixtures::Message kConfirm{"Are you sure you want to run this utility ?", 36};
inline const fixtures::Message kPassed{"Exe is successfully updated to 5.2.755 or higher", 64};
inline const fixtures::Message kCreated{"Database successfully created...", 0};
inline const fixtures::Message kNowTransfer{
    "Now System will transfer the Master Accounts in the New Year....\r\nPress OK to continue", 0};
inline const fixtures::Message kTransferred{"Accounts Successfully Transferred...", 0};

// A small company ABC with groups, ledgers, items, vouchers, references and patch 28 done by
// 5.2.755, in the 2019-20 database.
inline std::string AddFilledCompany(fixtures::DataFolder& folder, const std::string& code = "ABC",
                                    const builder::CompanyDatabaseOptions& options = {}) {
  folder.AddCompany(code, "Company " + code);
  const std::string path = folder.CreateDatabase(code, 2019, 2020, options);
  fixtures::FillSmallCompany(*folder.Open(code, 2019, 2020));
  return path;
}

// Company ABC of `folder` made again in `into` from its 2019-20 file, for table-driven cases that
// each need a fresh copy (quicker than filling a database again).
inline std::string CopyCompany(const fixtures::DataFolder& folder, fixtures::DataFolder& into,
                               const std::string& code = "ABC") {
  into.AddCompany(code, "Company " + code);
  const std::string path = into.DatabasePath(code, 2019, 2020);
  std::filesystem::copy_file(folder.DatabasePath(code, 2019, 2020), path);
  return path;
}

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<std::string> SortedTables(data::Connection& connection) {
  std::vector<std::string> tables = connection.ListTables();
  std::sort(tables.begin(), tables.end());
  return tables;
}

inline int64_t Count(data::Connection& connection, const std::string& table,
                     const std::string& where = "") {
  return fixtures::Scalar(connection, "Select Count(*) from [" + table + "]" + where).integer();
}

// The twelve periods of the year 2020-21, April to March.
inline const std::vector<std::string> kPeriods2020 = {"202004", "202005", "202006", "202007",
                                                      "202008", "202009", "202010", "202011",
                                                      "202012", "202101", "202102", "202103"};

// The rows a fresh balance table of 2020-21 holds for these ledger ids, in the order written.
inline std::vector<std::vector<data::Value>> ZeroBalanceRows(const std::vector<int64_t>& ids) {
  std::vector<std::vector<data::Value>> rows;
  for (const int64_t id : ids) {
    for (const std::string& period : kPeriods2020) {
      rows.push_back({fixtures::I(id), fixtures::T(period), fixtures::D(0), fixtures::D(0)});
    }
  }
  return rows;
}

}  // namespace masters_test
