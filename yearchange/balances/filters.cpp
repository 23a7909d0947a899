// The group and account filters (see filters.h).
#include "yearchange/balances/filters.h"

#include "app/errors.h"
#include "app/int16.h"
#include "data/recordset.h"
#include "yearchange/common/company_years.h"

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

app::Outcome TransferBalancesClick(app::ProgramState& state, app::WindowPort& window, bool ticked,
                                   app::DropDownList& cmbGroup,
                                   [[maybe_unused]] app::DropDownList& cmbAccount) {
  // cmbAccount is filled by the selection event that selecting entry 0 of cmbGroup raises.
  if (!ticked) {
    cmbGroup.Clear();
    return app::Outcome::Done;
  }
  try {
    {
      const CompanyYears company = CompanyYears::Of(state);
      const auto oldYear = company.Open(company.OldYear());
      data::Recordset groups;
      groups.Open("Select * from " + company.OldYear().BracketedTable("ACC_MASTER") +
                      " where AM_GrpFlag='G' and AM_AccType in ('A','L') and AM_LevelNo>0 "
                      "order by AM_AccName",
                  *oldYear);
      FillFromRows(cmbGroup, groups);
    }
    if (cmbGroup.ListCount() > 0) cmbGroup.SetText("----- All -----");
    return app::Outcome::Done;
  } catch (...) {
    // No half-filled group list to choose from: a later Transfer Balances then finds the list
    // empty and refuses, instead of running on a scope the user never saw completed.
    cmbGroup.Clear();
    window.MsgBox(app::ErrorReportText("Error No : ",
                                       app::CurrentErrorAsRuntimeError(std::current_exception())),
                  app::vbCritical);
    return app::Outcome::Failed;
  }
}

app::Outcome GroupSelected(app::ProgramState& state, app::WindowPort& window,
                           app::DropDownList& cmbGroup, app::DropDownList& cmbAccount) {
  return app::RunTrapped(window, "Error No : ", [&] {
    const CompanyYears company = CompanyYears::Of(state);
    const auto oldYear = company.Open(company.OldYear());
    if (cmbGroup.ListIndex() < 0) {
      throw app::RuntimeError(app::err::kInvalidPropertyArrayIndex, "Invalid property array index");
    }
    const int32_t group = cmbGroup.ItemData(cmbGroup.ListIndex());
    const std::string accounts = company.OldYear().BracketedTable("ACC_MASTER");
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
    return app::Outcome::Done;
  });
}

}  // namespace yearchange
