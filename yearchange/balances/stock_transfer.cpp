// Transfer Stock (see stock_transfer.h).
#include "yearchange/balances/stock_transfer.h"

#include <string>

#include "app/errors.h"
#include "app/int16.h"
#include "data/recordset.h"
#include "yearchange/common/command_trap.h"
#include "yearchange/common/company_years.h"
#include "yearchange/common/difference_file.h"
#include "yearchange/common/money.h"
#include "yearchange/common/names.h"

namespace yearchange {

app::Outcome TransferStock(app::ProgramState& state, app::WindowPort& window) {
  // The run may stop under the hourglass; a failure leaves the window usable again.
  return RunCommandTrapped(
      state, window, "Err_Trsfr : Error No : ",
      [&] {
        const CompanyYears company = CompanyYears::Of(state);
        if (window.MsgBox("Have you run the Update Stock Utility in the year 2018-2019 ?",
                          app::vbYesNo + app::vbCritical) != app::vbYes) {
          window.MsgBox(
              "Sorry!!! Please run the Update Stock in 2018-19, and then try to run this "
              "utility.",
              app::vbCritical);
          return app::Outcome::Refused;
        }
        if (window.MsgBox("Are you sure you want to transfer stock ?",
                          app::vbYesNo + app::vbQuestion) != app::vbYes) {
          return app::Outcome::Declined;
        }
        if (!company.NewYearExists(window)) return app::Outcome::Refused;
        Transfer_Item_Stock(company, window);
        window.SetStatusPanel(2, "Balances Successfully Transferred");
        window.MsgBox("Stock Successfully Transferred...", app::vbOKOnly);
        return app::Outcome::Done;
      },
      app::PointerOnFailure::RestoreDefault);
}

// Ids are compared as "=(?)": after a bare "=?" the translation names Jet's text collation, which
// keeps a SQLite-format file's index on a number column from serving the comparison.
void Transfer_Item_Stock(const CompanyYears& company, app::WindowPort& window) {
  const auto oldYear = company.Open(company.OldYear());
  const auto newYear = company.Open(company.NewYear());
  const std::string newItems = company.NewYear().BracketedTable("ITEMS");

  data::Recordset selection;
  selection.Open("Select * from " + company.OldYear().BracketedTable("ITEMS") +
                     " where IM_GrpFlag='I' order by IM_ItemId",
                 *oldYear);
  const int64_t total = selection.RecordCount();
  // Every opening stock the run writes reaches the new year together, or none does.
  newYear->BeginTransaction();

  window.SetMousePointer(app::MousePointer::Hourglass);
  int16_t progress = 1;
  int16_t notMatched = 0;
  data::Recordset lookup;
  while (!selection.AtEnd()) {
    window.SetStatusPanel(
        2, "Transferring Stock : " + std::to_string(progress) + " Of " + std::to_string(total));
    const int16_t id = selection.Field("IM_ItemId").ToInt16();
    const Money quantity = Money::FromValueOrZero(selection.Field("IM_ClosingBal"));
    const std::string setOpeningStock =
        "Update " + newItems + " set IM_OpeningBal=? where IM_ItemId=(?)";

    if (!(quantity > Money())) {
      // Nothing to compare: a stock of 0 or below (negative stays negative) is written as it is.
      newYear->Execute(setOpeningStock, {quantity.ToValue(), data::Value::Integer(id)});
    } else {
      if (lookup.IsOpen()) lookup.Close();
      lookup.Open("Select * from " + newItems + " where IM_ItemId=(?)", *newYear,
                  {data::Value::Integer(id)});
      // An item the new year does not have is neither carried nor counted.
      if (!lookup.AtEnd()) {
        const data::Value oldName = selection.Field("IM_ItemName");
        const data::Value newName = lookup.Field("IM_ItemName");
        if (SameName(oldName, newName)) {
          newYear->Execute(setOpeningStock, {quantity.ToValue(), data::Value::Integer(id)});
        } else {
          notMatched = app::Inc16(notMatched);
          // The row holds the old opening stock as the amount and the old closing stock as text.
          Write_Difference_Entry(company, notMatched, id, oldName.TextOrEmpty(),
                                 Money::FromValueOrZero(selection.Field("IM_OpeningBal")),
                                 quantity.ToText(), newName.TextOrEmpty());
        }
      }
    }
    selection.MoveNext();
    progress = app::Inc16(progress);
  }
  lookup.Close();
  newYear->CommitTransaction();

  window.MsgBox("No of records not matched : " + std::to_string(notMatched), app::vbOKOnly);
  window.SetMousePointer(app::MousePointer::Default);
  window.SetStatusPanel(2, "");
}

}  // namespace yearchange
