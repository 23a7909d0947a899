// Outstanding-reference carry-forward. Relies on the database layer: reads of the old year's
// REFERENCE table (served by its R_AccId and R_RefId indexes), rows added to the new year's
// REFERENCE table through a record set, and the voucher marks written to the old year's Vouchers.
#include "yearchange/billwise/references.h"

#include <cmath>

#include "app/errors.h"
#include "app/int16.h"
#include "app/text_codec.h"
#include "data/company_paths.h"
#include "data/jet_sql.h"
#include "data/recordset.h"
#include "yearchange/common/money.h"

namespace yearchange {

namespace {

// The first value of the first row of a query; Null when the query has no row.
data::Value FirstValue(data::Connection& connection, const std::string& sql) {
  data::Recordset rows;
  rows.Open(sql, connection);
  return rows.AtEnd() ? data::Value::Null() : rows.Field(0);
}

// Adds to ids the account id that a stored id value equals in "column=<id>". Null and fractions
// equal no id and add nothing. Returns false for a value of another kind (a text, say), whose
// comparison with an id this code does not decide.
bool PlaceId(const data::Value& value, std::set<int64_t>& ids) {
  switch (value.kind()) {
    case data::Value::Kind::Null:
      return true;
    case data::Value::Kind::Integer:
      ids.insert(value.integer());
      return true;
    case data::Value::Kind::Double: {
      const double number = value.number();
      if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15) {
        ids.insert(static_cast<int64_t>(number));
      }
      return true;
    }
    default:
      return false;
  }
}

// Whether "column<0" holds for a stored value; nullopt when this code does not decide it.
std::optional<bool> BelowZero(const data::Value& value) {
  switch (value.kind()) {
    case data::Value::Kind::Null:
      return false;
    case data::Value::Kind::Integer:
      return value.integer() < 0;
    case data::Value::Kind::Double:
      return value.number() < 0;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool IsExistingFieldByConn(const std::string& tableName, const std::string& fieldName,
                           data::Connection& connection) {
  if (tableName.find(']') != std::string::npos) {
    throw app::RuntimeError(app::err::kDbSyntax, "Syntax error in statement: the table name '" +
                                                     tableName +
                                                     "' cannot be written as a delimited name.");
  }
  data::Recordset columns;
  columns.Open("Select * from " + data::BracketedName(tableName), connection);
  const std::string wanted = app::AsciiUpper(fieldName);
  bool found = false;
  for (int i = 0; i < columns.FieldCount(); ++i) {
    if (app::AsciiUpper(columns.FieldName(i)) == wanted) {
      found = true;
      break;
    }
  }
  columns.Close();
  return found;
}

NewYearReferences::NewYearReferences(data::Connection& newConnection, std::string referenceTable)
    : connection_(newConnection), table_(std::move(referenceTable)) {}

void NewYearReferences::Learn() {
  if (learnt_) return;
  data::Recordset carried;
  carried.Open("Select R_AccId from " + data::BracketedName(table_) + " where R_VoucherId<0",
               connection_);
  for (; !carried.AtEnd(); carried.MoveNext()) {
    if (!PlaceId(carried.Field(0), carriedAccounts_)) carriedUnsure_ = true;
  }
  carried.Close();
  data::Recordset referring;
  referring.Open("Select R_RefAccId from " + data::BracketedName(table_) + " where R_RefId<0",
                 connection_);
  for (; !referring.AtEnd(); referring.MoveNext()) {
    if (!PlaceId(referring.Field(0), referringAccounts_)) referringUnsure_ = true;
  }
  referring.Close();
  learnt_ = true;
}

void NewYearReferences::RemoveCarriedRows(int16_t newAccId) {
  Learn();
  // Without an index each removal reads the whole table; it runs only when some row may match.
  // A removal that ran may have taken the lowest id away, so the lowest is read again after it.
  if (carriedUnsure_ || carriedAccounts_.count(newAccId) != 0) {
    connection_.Execute("Delete from " + data::BracketedName(table_) +
                        " where R_VoucherId<0 and R_AccId=" + std::to_string(newAccId));
    carriedAccounts_.erase(newAccId);
    lowest_.reset();
  }
  if (referringUnsure_ || referringAccounts_.count(newAccId) != 0) {
    connection_.Execute("Delete from " + data::BracketedName(table_) +
                        " where R_RefId<0 and R_RefAccId=" + std::to_string(newAccId));
    referringAccounts_.erase(newAccId);
    lowest_.reset();
  }
}

int16_t NewYearReferences::NextVoucherId() {
  Learn();
  if (!lowest_)
    lowest_ =
        FirstValue(connection_, "Select Min(R_VoucherId) from " + data::BracketedName(table_));
  const data::Value& lowest = *lowest_;
  if (!lowest.IsNull() && lowest.ToDouble() < 0) return app::Dec16(lowest.ToInt16());
  return -1;
}

void NewYearReferences::NoteAdded(int16_t voucherId, int16_t accId, const data::Value& refId,
                                  const data::Value& refAccId) {
  Learn();
  // The id came from NextVoucherId, so it is below every id in the table: the new lowest.
  lowest_ = data::Value::Integer(voucherId);
  if (voucherId < 0) carriedAccounts_.insert(accId);
  const std::optional<bool> refersToCarried = BelowZero(refId);
  if (!refersToCarried) {
    referringUnsure_ = true;
  } else if (*refersToCarried && !PlaceId(refAccId, referringAccounts_)) {
    referringUnsure_ = true;
  }
}

void Transfer_Account_References(int16_t oldAccId, int16_t newAccId, int16_t oldYear1,
                                 int16_t oldYear2, data::Connection& oldConnection,
                                 data::Connection& newConnection) {
  const int16_t newYear1 = app::Inc16(oldYear1);
  const int16_t newYear2 = app::Inc16(oldYear2);
  NewYearReferences newReferences(newConnection, data::YearTable("REFERENCE", newYear1, newYear2));
  Transfer_Account_References(oldAccId, newAccId, oldYear1, oldYear2, oldConnection, newConnection,
                              newReferences);
}

void Transfer_Account_References(int16_t oldAccId, int16_t newAccId, int16_t oldYear1,
                                 int16_t oldYear2, data::Connection& oldConnection,
                                 data::Connection& newConnection,
                                 NewYearReferences& newReferences) {
  const int16_t newYear1 = app::Inc16(oldYear1);
  const int16_t newYear2 = app::Inc16(oldYear2);
  const std::string oldReferences = data::YearTable("REFERENCE", oldYear1, oldYear2);
  const std::string newReferencesTable = data::YearTable("REFERENCE", newYear1, newYear2);
  const std::string oldVouchers = data::YearTable("Vouchers", oldYear1, oldYear2);

  // The carried rows are added through a record set over the whole table; it reads no rows.
  data::Recordset target;
  target.Open("Select * from " + data::BracketedName(newReferencesTable), newConnection);

  newReferences.RemoveCarriedRows(newAccId);

  data::Recordset source;
  source.Open("Select * from " + data::BracketedName(oldReferences) +
                  " where R_AccId=" + std::to_string(oldAccId) + " and R_Cleared=False",
              oldConnection);
  std::optional<bool> copyNetFlag;  // the column test cannot change within one call
  for (; !source.AtEnd(); source.MoveNext()) {
    const int16_t voucherId = source.Field("R_VoucherId").ToInt16();
    const std::string voucherType = source.Field("R_VoucherType").ToText();
    const Money debit = Money::FromValueOrZero(source.Field("R_DrAmt"));
    const Money credit = Money::FromValueOrZero(source.Field("R_CrAmt"));

    // Only sales and purchase bills are carried, by their exact type texts.
    bool sales;
    if (voucherType == "Sales") {
      sales = true;
    } else if (voucherType == "Purchase") {
      sales = false;
    } else {
      continue;
    }
    const Money amount = sales ? debit : credit;
    // Settled: what every old-year row referring to the bill paid against it, whatever its account
    // and cleared flag. Each payment is added exactly: a sum of doubles taken by the database
    // leaves a bill paid in full open by a few billionths of a paisa.
    Money settled;
    data::Recordset payments;
    payments.Open(std::string("Select ") + (sales ? "R_CrAmt" : "R_DrAmt") + " from " +
                      data::BracketedName(oldReferences) +
                      " where R_RefId=" + std::to_string(voucherId),
                  oldConnection);
    for (; !payments.AtEnd(); payments.MoveNext())
      settled += Money::FromValueOrZero(payments.Field(0));
    payments.Close();
    // Paid in full or beyond: settled, neither carried nor marked.
    const Money outstanding = amount - settled;
    if (!(outstanding > Money())) continue;

    const int16_t newVoucherId = newReferences.NextVoucherId();
    if (!copyNetFlag) {
      const bool oldHasNetFlag = IsExistingFieldByConn(oldReferences, "R_NetFlag", oldConnection);
      const bool newHasNetFlag =
          IsExistingFieldByConn(newReferencesTable, "R_NetFlag", newConnection);
      copyNetFlag = oldHasNetFlag && newHasNetFlag;
    }

    const data::Value refId = source.Field("R_RefId");
    const data::Value refAccId = source.Field("R_RefAccId");
    target.AddNew();
    target.SetField("R_VoucherId", data::Value::Integer(newVoucherId));
    target.SetField("R_RefNo", source.Field("R_RefNo"));
    target.SetField("R_RefDate", source.Field("R_RefDate"));
    target.SetField("R_RefType", source.Field("R_RefType"));
    target.SetField("R_VoucherType", source.Field("R_VoucherType"));
    target.SetField("R_AccId", data::Value::Integer(newAccId));
    target.SetField("R_RefAccId", refAccId);
    target.SetField("R_DrAmt", sales ? outstanding.ToValue() : data::Value::Null());
    target.SetField("R_CrAmt", sales ? data::Value::Null() : outstanding.ToValue());
    target.SetField("R_RefId", refId);
    target.SetField("R_Cleared", source.Field("R_Cleared"));
    if (*copyNetFlag) target.SetField("R_NetFlag", source.Field("R_NetFlag"));
    target.Update();
    newReferences.NoteAdded(newVoucherId, newAccId, refId, refAccId);

    // The old year's voucher remembers the id its bill carries in the new year.
    oldConnection.Execute(
        "Update " + data::BracketedName(oldVouchers) + " set V_Extra5=? where V_Id=?",
        {data::Value::Text(std::to_string(newVoucherId)), data::Value::Integer(voucherId)});
  }
  source.Close();
  target.Close();
}

}  // namespace yearchange
