#include "yearchange/balances/filters.h"

#include "app/errors.h"
#include "app/int16.h"
#include "data/recordset.h"
#include "yearchange/common/company_databases.h"

namespace yearchange {

namespace {

// Empties the list, adds "----- All -----" with item number 0, then one entry per row: the
// row's AM_AccName carrying its AM_AccId. The running position is 16-bit, so the 32767th row
// ends the fill with Overflow once it has been added.
void FillFromRows(app::DropDownList& list, data::Recordset& rows) {
  list.Clear();
  list.AddItem("----- All -----");
  list.SetItemData(0, 0);
  int16_t position = 1;
  while (!rows.AtEnd()) {
    list.AddItem(rows.Field("AM_AccName").ToText());
    list.SetItemData(position, rows.Field("AM_AccId").ToInt32());
    position = app::Inc16(position);
    rows.MoveNext();
  }
}

}  // namespace

void TransferBalancesClick(app::ProgramState& state, app::WindowPort& window, bool ticked,
                           app::DropDownList& cmbGroup,
                           [[maybe_unused]] app::DropDownList& cmbAccount) {
  // cmbAccount is filled by the selection event that selecting entry 0 of cmbGroup raises.
  if (!ticked) {
    cmbGroup.Clear();
    return;
  }
  try {
    {
      const auto oldYear = OpenCompanyDatabase(state, state.Year1, state.Year2);
      data::Recordset groups;
      groups.Open("Select * from " + BracketedYearTable("ACC_MASTER", state.Year1, state.Year2) +
                      " where AM_GrpFlag='G' and AM_AccType in ('A','L') and AM_LevelNo>0 "
                      "order by AM_AccName",
                  *oldYear);
      FillFromRows(cmbGroup, groups);
    }
    if (cmbGroup.ListCount() > 0) cmbGroup.SetText("----- All -----");
  } catch (...) {
    // No half-filled group list to choose from: a later Transfer Balances then finds the list
    // empty and refuses, instead of running on a scope the user never saw completed.
    cmbGroup.Clear();
    window.MsgBox(app::ErrorReportText("Error No : ",
                                       app::CurrentErrorAsRuntimeError(std::current_exception())),
                  app::vbCritical);
  }
}

void GroupSelected(app::ProgramState& state, app::WindowPort& window, app::DropDownList& cmbGroup,
                   app::DropDownList& cmbAccount) {
  try {
    const auto oldYear = OpenCompanyDatabase(state, state.Year1, state.Year2);
    if (cmbGroup.ListIndex() < 0) {
      throw app::RuntimeError(app::err::kInvalidPropertyArrayIndex, "Invalid property array index");
    }
    const int32_t group = cmbGroup.ItemData(cmbGroup.ListIndex());
    const std::string accounts = BracketedYearTable("ACC_MASTER", state.Year1, state.Year2);
    data::Recordset rows;
    if (group != 0) {
      rows.Open("Select * from " + accounts +
                    " where AM_GrpFlag='L' and AM_AccType in ('A','L') and AM_GrpNo=? and "
                    "AM_LevelNo>0 and AM_AccId>0 order by AM_AccName",
                *oldYear, {data::Value::Integer(group)});
    } else {
      rows.Open("Select * from " + accounts +
                    " where AM_GrpFlag='L' and AM_AccType in ('A','L') and AM_LevelNo>0 and "
                    "AM_AccId>0",
                *oldYear);
    }
    FillFromRows(cmbAccount, rows);
    if (cmbAccount.ListCount() > 0) cmbAccount.SetText("----- All -----");
    cmbAccount.SetEnabled(group != 0);
  } catch (...) {
    app::ShowErrorReport(window,
                         "Error No : ", app::CurrentErrorAsRuntimeError(std::current_exception()));
  }
}

}  // namespace yearchange
