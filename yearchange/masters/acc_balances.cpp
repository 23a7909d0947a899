// Monthly balance rows of the new year: every ledger account gets twelve rows, April of the first
// year to March of the second, both amounts 0. The rows that came over from the old year go first,
// so that running it again never leaves duplicates.
#include <cstdio>
#include <string>
#include <vector>

#include "app/hourglass.h"
#include "app/int16.h"
#include "data/company_paths.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "data/value.h"
#include "yearchange/masters/masters.h"

namespace yearchange {

namespace {

// "202004" ... "202103": the calendar year and the two-digit month, April to March.
std::vector<std::string> Periods(int16_t year1, int16_t year2) {
  std::vector<std::string> periods;
  static constexpr int kMonths[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3};
  for (const int month : kMonths) {
    char text[16];
    std::snprintf(text, sizeof(text), "%02d", month);
    periods.push_back(std::to_string(month >= 4 ? year1 : year2) + text);
  }
  return periods;
}

}  // namespace

void Create_Acc_Balances(data::Connection& connection, app::WindowPort& window, int16_t year1,
                         int16_t year2) {
  app::HourglassPointer pointer(window);
  const std::string accounts = data::YearTable("ACC_MASTER", year1, year2);
  const std::string balances = data::YearTable("ACC_BALANCE", year1, year2);
  const std::vector<std::string> periods = Periods(year1, year2);

  data::Recordset ledgers;
  ledgers.Open("Select * from " + accounts + " where AM_GrpFlag='L'", connection);
  // All rows go, those of groups included.
  connection.Execute("Delete from " + balances);

  const int64_t total = ledgers.RecordCount();
  const std::string insert = "Insert into " + balances + " values (?,?,0,0)";
  std::vector<std::vector<data::Value>> rows(periods.size());
  int16_t done = 0;
  while (!ledgers.AtEnd()) {
    window.SetStatusPanel(2, "Acc Bal : " + std::to_string(done) + " Of " + std::to_string(total));
    const int16_t accountId = ledgers.Field("AM_AccId").ToInt16();
    // One statement per month, April to March.
    for (size_t month = 0; month < periods.size(); ++month) {
      rows[month] = {data::Value::Integer(accountId), data::Value::Text(periods[month])};
    }
    connection.ExecuteBatch(insert, rows);
    ledgers.MoveNext();
    done = app::Inc16(done);
  }
  pointer.Restore();
  window.SetStatusPanel(2, "");
}

}  // namespace yearchange
