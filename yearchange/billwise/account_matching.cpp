// The per-account step of the bill-wise transfer. Reaches the user only through the window port.
#include "yearchange/billwise/account_matching.h"

#include "app/int16.h"
#include "yearchange/billwise/create_account.h"
#include "yearchange/common/difference_file.h"

namespace yearchange {

// Ids are compared as "=(?)": after a bare "=?" the translation names Jet's text collation, which
// keeps a SQLite-format file's index on a number column from serving the comparison.
BillWiseRun::BillWiseRun(const CompanyYears& years, data::Connection& oldYear,
                         data::Connection& newYear)
    : company(years),
      oldConnection(oldYear),
      newConnection(newYear),
      newAccountTable(years.NewYear().BracketedTable("ACC_MASTER")),
      lookupById(newYear,
                 "Select AM_AccId, AM_AccName from " + newAccountTable + " where AM_AccId=(?)"),
      lookupByName(newYear,
                   "Select AM_AccId, AM_AccName from " + newAccountTable + " where AM_AccName=?"),
      writeOpening(newYear, "Update " + newAccountTable +
                                " set AM_OpeningBal=?, AM_OpeningBalSign=? where AM_AccId=(?)"),
      references(oldYear, newYear, years.OldYear().first, years.OldYear().second) {}

void BillWiseRun::Release() {
  lookupById.Release();
  lookupByName.Release();
  writeOpening.Release();
  references.Release();
}

namespace {

// How an account is named in the questions: "12 - #Cash#".
std::string AccountLabel(const std::string& id, const std::string& name) {
  return id + " - #" + name + "#";
}

// References first, opening balance second.
void CarryTo(BillWiseRun& run, const OldAccount& account, int16_t targetId) {
  Transfer_Account_References(account.id, targetId, run.references);
  run.writeOpening.Execute({account.closing.ToValue(), data::Value::Text(account.closingSign),
                            data::Value::Integer(targetId)});
}

// Only asset and liability accounts are counted and written to the difference file.
void RecordNotMatched(BillWiseRun& run, const OldAccount& account, const std::string& oldName) {
  const bool assetOrLiability = account.type.kind() == data::Value::Kind::Text &&
                                (account.type.text() == "A" || account.type.text() == "L");
  if (!assetOrLiability) return;
  run.notMatched = app::Inc16(run.notMatched);
  const std::string newName = run.lookupById.AtEnd() ? std::string("...Record Not Found...")
                                                     : run.lookupById.Field(1).ToText();
  Write_Difference_Entry(run.company, run.notMatched, account.id, oldName, account.closing,
                         account.closingSign, newName);
}

}  // namespace

void Transfer_BillWise_Account(app::WindowPort& window, BillWiseRun& run,
                               const OldAccount& account) {
  run.lookupById.Open({data::Value::Integer(account.id)});
  const std::string newLabel =
      run.lookupById.AtEnd()
          ? std::string()
          : AccountLabel(run.lookupById.Field(0).ToText(), run.lookupById.Field(1).ToText());
  const std::string oldName = account.name.ToText();
  const std::string oldLabel = AccountLabel(std::to_string(account.id), oldName);

  // Same id and the very same name (letter case included): no question.
  if (newLabel == oldLabel) {
    CarryTo(run, account, account.id);
    return;
  }

  if (window.MsgBox("Account Name does not match in the Old Year and the New Year for the "
                    "following Account ID : \r\n\tOld Account : \t" +
                        oldLabel + "\r\n\tNew Account : \t" + newLabel +
                        "\r\nDo you want to still transfer entries in new account ?",
                    app::vbYesNo) == app::vbYes) {
    CarryTo(run, account, account.id);
    return;
  }

  // An account of the same name under another id; the database's own text equality decides.
  run.lookupByName.Open({data::Value::Text(oldName)});
  if (!run.lookupByName.AtEnd()) {
    const data::Value candidateIdValue = run.lookupByName.Field(0);
    const int16_t candidateId = candidateIdValue.ToInt16();
    const std::string candidateLabel =
        AccountLabel(candidateIdValue.ToText(), run.lookupByName.Field(1).ToText());
    if (window.MsgBox("Another Similar Account Name found in the new year at different Account "
                      "ID : \r\n\tOld Account : \t" +
                          oldLabel + "\r\n\tNew Account : \t" + candidateLabel +
                          "\r\nDo you want to transfer entries into this new account ?",
                      app::vbYesNo) == app::vbYes) {
      CarryTo(run, account, candidateId);
      return;
    }
    window.MsgBox(
        "Sorry!!! Account Balance for the Account Name : " + oldName + " has not been transferred.",
        app::vbOKOnly);
    RecordNotMatched(run, account, oldName);
    return;
  }

  if (window.MsgBox("Sorry!!! Account Name : " + oldName +
                        " does not exist in New Year.\r\nDo you want to create a similar new "
                        "account in the New Year ?",
                    app::vbYesNo) == app::vbYes) {
    const int16_t createdId = Create_Account_In_New_Year(account.id, run.company.OldYear().first,
                                                         run.company.OldYear().second,
                                                         run.oldConnection, run.newConnection);
    CarryTo(run, account, createdId);
    return;
  }
  window.MsgBox("Sorry!!! Balance Transfer for Account Name : " + oldName +
                    " could not be transferred in the New Year ?",
                app::vbOKOnly);
  RecordNotMatched(run, account, oldName);
}

}  // namespace yearchange
