// What the balance and stock scenario tests share: a company with its old-year (2019-20) and
// new-year (2020-21) databases in either storage format and Difference.csv, a drop-down list kept
// in memory whose selection event runs a callback as the window's does, a window that reads the
// filters from such lists, and readers of the new year's rows.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/drop_down.h"
#include "app/list_box.h"
#include "data/connection.h"
#include "data/storage/storage.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/scripted_window.h"

namespace balances_test {

inline constexpr const char* kCode = "ABC";

// A company "ABC" with both year databases and the difference file's header. The databases are
// new and empty, or copies of another company's of the same format (a copy is much faster than
// inserting the same rows again, each insert being a committed write).
struct Company {
  fixtures::DataFolder folder;
  app::ProgramState state;
  std::unique_ptr<data::Connection> oldYear;
  std::unique_ptr<data::Connection> newYear;

  explicit Company(data::StorageFormat format, const Company* copyOf = nullptr) : folder(format) {
    folder.AddCompany(kCode, "Alpha Traders");
    if (copyOf) {
      for (const int16_t year : {2019, 2020}) {
        const auto next = static_cast<int16_t>(year + 1);
        std::filesystem::copy_file(copyOf->folder.DatabasePath(kCode, year, next),
                                   folder.DatabasePath(kCode, year, next));
      }
    } else {
      folder.CreateDatabase(kCode, 2019, 2020);
      folder.CreateDatabase(kCode, 2020, 2021);
    }
    folder.WriteDifferenceFile();
    state = folder.State(kCode, "Alpha Traders");
    oldYear = folder.Open(kCode, 2019, 2020);
    newYear = folder.Open(kCode, 2020, 2021);
  }

  // The difference file's lines after the header (without line endings).
  std::vector<std::string> DifferenceRows() const {
    std::vector<std::string> rows;
    const std::string text = folder.ReadDifferenceFile();
    size_t start = text.find("\r\n");
    while (start != std::string::npos && start + 2 < text.size()) {
      const size_t end = text.find("\r\n", start + 2);
      rows.push_back(text.substr(start + 2, end - start - 2));
      start = end;
    }
    return rows;
  }
};

// A new-year account's opening balance and sign, as "amount sign" ("1500.5 D"); "absent" when
// the row is not there.
inline std::string Opening(data::Connection& newYear, int id) {
  const auto rows = fixtures::Query(
      newYear, "Select AM_OpeningBal, AM_OpeningBalSign from ACC_MASTER_2020_2021 where AM_AccId=?",
      {fixtures::I(id)});
  if (rows.empty()) return "absent";
  return (rows[0][0].IsNull() ? std::string("Null") : rows[0][0].ToText()) + " " +
         rows[0][1].TextOrEmpty();
}

// Every new-year account's opening balance and sign by id.
inline std::map<int, std::string> Openings(data::Connection& newYear) {
  std::map<int, std::string> openings;
  for (const auto& row : fixtures::Query(newYear, "Select AM_AccId from ACC_MASTER_2020_2021"))
    openings[row[0].ToInt32()] = Opening(newYear, row[0].ToInt32());
  return openings;
}

// A new-year item's opening stock ("Null" when Null, "absent" when there is no such item).
inline std::string OpeningStock(data::Connection& newYear, int id) {
  const auto rows = fixtures::Query(
      newYear, "Select IM_OpeningBal from ITEMS_2020_2021 where IM_ItemId=?", {fixtures::I(id)});
  if (rows.empty()) return "absent";
  return rows[0][0].IsNull() ? std::string("Null") : rows[0][0].ToText();
}

inline void InsertItem(data::Connection& connection, int16_t year1, int16_t year2, int id,
                       const data::Value& name, const data::Value& opening,
                       const data::Value& closing, const std::string& flag = "I") {
  fixtures::InsertRow(connection, "ITEMS_" + std::to_string(year1) + "_" + std::to_string(year2),
                      {"IM_ItemId", "IM_ItemName", "IM_GrpFlag", "IM_OpeningBal", "IM_ClosingBal"},
                      {fixtures::I(id), name, fixtures::T(flag), opening, closing});
}

// Test names for table-driven cases: the case's `what` in CamelCase, letters and digits only.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& param) {
  std::string name;
  bool upper = true;
  for (const char c : std::string(param.param.what)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// A scripted window that owns the two filter lists and reads the filters from them, as the real
// window does; `checked` stands for the check box.
class ListWindow : public fixtures::ScriptedWindow {
 public:
  bool checked = false;
  app::ListBox cmbGroup;
  app::ListBox cmbAccount;

  bool TransferBalancesTicked() override { return checked; }
  int GroupEntryCount() override { return cmbGroup.ListCount(); }
  std::optional<int32_t> SelectedGroupItem() override { return Selected(cmbGroup); }
  std::optional<int32_t> SelectedAccountItem() override { return Selected(cmbAccount); }

 private:
  static std::optional<int32_t> Selected(const app::ListBox& list) {
    if (list.ListIndex() < 0) return std::nullopt;
    return list.ItemData(list.ListIndex());
  }
};

}  // namespace balances_test
