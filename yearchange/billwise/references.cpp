// Outstanding-reference carry-forward. Reads of the old year's REFERENCE table (seeks on its
// R_AccId and R_RefId indexes), rows inserted into the new year's REFERENCE table, and the voucher
// marks written to the old year's Vouchers (a seek on V_Id), each by a statement of the run
// compiled once.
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

// Ids are compared as "=(?)": after a bare "=?" the translation names Jet's text collation, which
// keeps a SQLite-format file's index on a number column from serving the comparison.
NewYearReferences::NewYearReferences(data::Connection& newConnection, std::string referenceTable)
    : connection_(newConnection),
      table_(std::move(referenceTable)),
      removeCarried_(newConnection, "Delete from " + data::BracketedName(table_) +
                                        " where R_VoucherId<0 and R_AccId=(?)"),
      removeReferring_(newConnection, "Delete from " + data::BracketedName(table_) +
                                          " where R_RefId<0 and R_RefAccId=(?)"),
      lowestId_(newConnection, "Select Min(R_VoucherId) from " + data::BracketedName(table_)) {}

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
  // A removal runs only when some row may match. One that ran may have taken the lowest id away,
  // so the lowest is read again after it.
  if (carriedUnsure_ || carriedAccounts_.count(newAccId) != 0) {
    removeCarried_.Execute({data::Value::Integer(newAccId)});
    carriedAccounts_.erase(newAccId);
    lowest_.reset();
  }
  if (referringUnsure_ || referringAccounts_.count(newAccId) != 0) {
    removeReferring_.Execute({data::Value::Integer(newAccId)});
    referringAccounts_.erase(newAccId);
    lowest_.reset();
  }
}

int16_t NewYearReferences::NextVoucherId() {
  Learn();
  if (!lowest_) {
    lowestId_.Open({});
    lowest_ = lowestId_.AtEnd() ? data::Value::Null() : lowestId_.Field(0);
    lowestId_.Release();
  }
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

void NewYearReferences::Release() {
  removeCarried_.Release();
  removeReferring_.Release();
  lowestId_.Release();
}

namespace {

// The columns a carried row is written with, in the order of the insert's marks; R_NetFlag last,
// when it is copied.
constexpr const char* kCarriedColumns =
    "R_VoucherId, R_RefNo, R_RefDate, R_RefType, R_VoucherType, R_AccId, R_RefAccId, R_DrAmt, "
    "R_CrAmt, R_RefId, R_Cleared";

// The positions of the source query's columns.
enum SourceColumn {
  kVoucherId,
  kVoucherType,
  kDebit,
  kCredit,
  kRefNo,
  kRefDate,
  kRefType,
  kRefAccId,
  kRefId,
  kCleared,
  kNetFlag,  // only when R_NetFlag is copied
};

}  // namespace

ReferenceCarry::ReferenceCarry(data::Connection& oldConnection, data::Connection& newConnection,
                               int16_t oldYear1, int16_t oldYear2)
    : oldConnection_(oldConnection),
      newConnection_(newConnection),
      oldReferences_(data::YearTable("REFERENCE", oldYear1, oldYear2)),
      newReferencesTable_(data::YearTable("REFERENCE", app::Inc16(oldYear1), app::Inc16(oldYear2))),
      oldVouchers_(data::YearTable("Vouchers", oldYear1, oldYear2)),
      newReferences_(newConnection, newReferencesTable_),
      salesSettled_(oldConnection, "Select R_CrAmt from " + data::BracketedName(oldReferences_) +
                                       " where R_RefId=(?)"),
      purchaseSettled_(oldConnection, "Select R_DrAmt from " + data::BracketedName(oldReferences_) +
                                          " where R_RefId=(?)"),
      markVoucher_(oldConnection, "Update " + data::BracketedName(oldVouchers_) +
                                      " set V_Extra5=? where V_Id=(?)") {}

void ReferenceCarry::Prepare() {
  if (copyNetFlag_) return;
  // The new table first: a run whose new year lacks it fails naming that table, as the carry's
  // first statement on it would.
  const bool newHasNetFlag =
      IsExistingFieldByConn(newReferencesTable_, "R_NetFlag", newConnection_);
  const bool oldHasNetFlag = IsExistingFieldByConn(oldReferences_, "R_NetFlag", oldConnection_);
  copyNetFlag_ = oldHasNetFlag && newHasNetFlag;
  const std::string netFlag = *copyNetFlag_ ? ", R_NetFlag" : "";
  source_.emplace(oldConnection_,
                  "Select R_VoucherId, R_VoucherType, R_DrAmt, R_CrAmt, R_RefNo, R_RefDate, "
                  "R_RefType, R_RefAccId, R_RefId, R_Cleared" +
                      netFlag + " from " + data::BracketedName(oldReferences_) +
                      " where R_AccId=(?) and R_Cleared=False");
  insert_.emplace(newConnection_, "Insert into " + data::BracketedName(newReferencesTable_) + " (" +
                                      kCarriedColumns + netFlag +
                                      ") values (?, ?, ?, ?, ?, "
                                      "?, ?, ?, ?, ?, ?" +
                                      (*copyNetFlag_ ? ", ?" : "") + ")");
}

void ReferenceCarry::Carry(int16_t oldAccId, int16_t newAccId) {
  Prepare();
  newReferences_.RemoveCarriedRows(newAccId);

  RunStatement& source = *source_;
  source.Open({data::Value::Integer(oldAccId)});
  for (; !source.AtEnd(); source.MoveNext()) {
    const int16_t voucherId = source.Field(kVoucherId).ToInt16();
    const data::Value voucherType = source.Field(kVoucherType);
    const std::string voucherTypeText = voucherType.ToText();
    const Money debit = Money::FromValueOrZero(source.Field(kDebit));
    const Money credit = Money::FromValueOrZero(source.Field(kCredit));

    // Only sales and purchase bills are carried, by their exact type texts.
    bool sales;
    if (voucherTypeText == "Sales") {
      sales = true;
    } else if (voucherTypeText == "Purchase") {
      sales = false;
    } else {
      continue;
    }
    const Money amount = sales ? debit : credit;
    // Settled: what every old-year row referring to the bill paid against it, whatever its account
    // and cleared flag. Each payment is added exactly: a sum of doubles taken by the database
    // leaves a bill paid in full open by a few billionths of a paisa.
    Money settled;
    RunStatement& payments = sales ? salesSettled_ : purchaseSettled_;
    for (payments.Open({data::Value::Integer(voucherId)}); !payments.AtEnd(); payments.MoveNext())
      settled += Money::FromValueOrZero(payments.Field(0));
    // Paid in full or beyond: settled, neither carried nor marked.
    const Money outstanding = amount - settled;
    if (!(outstanding > Money())) continue;

    const int16_t newVoucherId = newReferences_.NextVoucherId();
    const data::Value refId = source.Field(kRefId);
    const data::Value refAccId = source.Field(kRefAccId);
    std::vector<data::Value> row = {data::Value::Integer(newVoucherId),
                                    source.Field(kRefNo),
                                    source.Field(kRefDate),
                                    source.Field(kRefType),
                                    voucherType,
                                    data::Value::Integer(newAccId),
                                    refAccId,
                                    sales ? outstanding.ToValue() : data::Value::Null(),
                                    sales ? data::Value::Null() : outstanding.ToValue(),
                                    refId,
                                    source.Field(kCleared)};
    if (*copyNetFlag_) row.push_back(source.Field(kNetFlag));
    insert_->Execute(row);
    newReferences_.NoteAdded(newVoucherId, newAccId, refId, refAccId);

    // The old year's voucher remembers the id its bill carries in the new year.
    markVoucher_.Execute(
        {data::Value::Text(std::to_string(newVoucherId)), data::Value::Integer(voucherId)});
  }
}

void ReferenceCarry::Release() {
  newReferences_.Release();
  if (source_) source_->Release();
  if (insert_) insert_->Release();
  salesSettled_.Release();
  purchaseSettled_.Release();
  markVoucher_.Release();
}

void Transfer_Account_References(int16_t oldAccId, int16_t newAccId, int16_t oldYear1,
                                 int16_t oldYear2, data::Connection& oldConnection,
                                 data::Connection& newConnection) {
  ReferenceCarry carry(oldConnection, newConnection, oldYear1, oldYear2);
  carry.Carry(oldAccId, newAccId);
}

void Transfer_Account_References(int16_t oldAccId, int16_t newAccId, ReferenceCarry& carry) {
  carry.Carry(oldAccId, newAccId);
}

}  // namespace yearchange
