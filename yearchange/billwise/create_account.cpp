// Account creation in the new year. An aggregate read for the highest id, and record sets that read
// the old rows and add the new ones by column position.
#include "yearchange/billwise/create_account.h"

#include <string>
#include <vector>

#include "app/errors.h"
#include "app/int16.h"
#include "data/company_paths.h"
#include "data/jet_sql.h"
#include "data/recordset.h"

namespace yearchange {

namespace {

// Every column but the first of the current row. Reading at the end of the rows raises
// "No current record" (3021).
std::vector<data::Value> ColumnsAfterTheFirst(const data::Recordset& row) {
  std::vector<data::Value> values;
  for (int i = 1; i < row.FieldCount(); ++i)
    values.push_back(row.Field(i));
  return values;
}

// Adds one row to the table: the new id in column 0, then the values in columns 1, 2, ...
void AddCopy(const std::string& table, int16_t newId, const std::vector<data::Value>& values,
             data::Connection& connection) {
  data::Recordset target;
  target.Open("Select * from " + data::BracketedName(table), connection);
  target.AddNew();
  target.SetField(0, data::Value::Integer(newId));
  for (size_t i = 0; i < values.size(); ++i)
    target.SetField(static_cast<int>(i + 1), values[i]);
  target.Update();
  target.Close();
}

}  // namespace

int16_t Create_Account_In_New_Year(int16_t oldAccId, int16_t oldYear1, int16_t oldYear2,
                                   data::Connection& oldConnection,
                                   data::Connection& newConnection) {
  const int16_t newYear1 = app::Inc16(oldYear1);
  const int16_t newYear2 = app::Inc16(oldYear2);
  const std::string oldMaster = data::YearTable("Acc_Master", oldYear1, oldYear2);
  const std::string newMaster = data::YearTable("Acc_Master", newYear1, newYear2);
  const std::string oldDetails = data::YearTable("Acc_Details", oldYear1, oldYear2);
  const std::string newDetails = data::YearTable("Acc_Details", newYear1, newYear2);

  // Next free id: the highest + 1; free ids below the highest are never reused. An empty table
  // has a Null highest, which cannot become an id.
  data::Recordset highest;
  highest.Open("Select Max(AM_AccId) from " +
                   data::BracketedName(data::YearTable("ACC_MASTER", newYear1, newYear2)),
               newConnection);
  const data::Value highestId = highest.Field(0);
  if (highestId.IsNull()) app::RaiseInvalidUseOfNull();
  const int16_t newId = app::ToInt16Checked(highestId.ToDouble() + 1);
  highest.Close();

  // Both old rows are read before the new year is written, so that an old account without a
  // details row fails without leaving a half-created account behind.
  data::Recordset oldAccount;
  oldAccount.Open("Select * from " + data::BracketedName(oldMaster) +
                      " where AM_AccId=" + std::to_string(oldAccId),
                  oldConnection);
  const std::vector<data::Value> accountValues = ColumnsAfterTheFirst(oldAccount);
  oldAccount.Close();
  data::Recordset oldDetail;
  oldDetail.Open("Select * from " + data::BracketedName(oldDetails) +
                     " where AD_AccId=" + std::to_string(oldAccId),
                 oldConnection);
  const std::vector<data::Value> detailValues = ColumnsAfterTheFirst(oldDetail);  // first row only
  oldDetail.Close();

  AddCopy(newMaster, newId, accountValues, newConnection);
  AddCopy(newDetails, newId, detailValues, newConnection);
  return newId;
}

}  // namespace yearchange
