#include "tests/yearchange/billwise/billwise_company.h"
#include "tools/builder/company_database.h"

namespace billwise_test {

using fixtures::B;
using fixtures::I;
using fixtures::T;

Company::Company(data::StorageFormat format, const builder::CompanyDatabaseOptions& oldOptions,
                 const builder::CompanyDatabaseOptions& newOptions)
    : folder_(format),
      oldNetFlag_(oldOptions.referenceNetFlag),
      newNetFlag_(newOptions.referenceNetFlag) {
  folder_.AddCompany("ABC", "Alpha Traders");
  folder_.CreateDatabase("ABC", 2019, 2020, oldOptions);
  folder_.CreateDatabase("ABC", 2020, 2021, newOptions);
  folder_.WriteDifferenceFile();
  oldYear_ = folder_.Open("ABC", 2019, 2020);
  newYear_ = folder_.Open("ABC", 2020, 2021);
}

void Company::AddAccountBothYears(const fixtures::Account& account) {
  fixtures::InsertAccount(*oldYear_, 2019, 2020, account);
  fixtures::Account rolled = account;
  rolled.opening = data::Value::Double(0);
  rolled.closing = data::Value::Double(0);
  fixtures::InsertAccount(*newYear_, 2020, 2021, rolled);
}

void InsertReference(data::Connection& connection, const std::string& table,
                     const Reference& reference, bool netFlagColumn) {
  std::vector<std::string> columns = {"R_VoucherId", "R_VoucherType", "R_AccId",    "R_DrAmt",
                                      "R_CrAmt",     "R_RefId",       "R_RefAccId", "R_Cleared",
                                      "R_RefNo",     "R_RefDate",     "R_RefType"};
  std::vector<data::Value> values = {
      I(reference.voucher),
      T(reference.type),
      I(reference.account),
      reference.debit,
      reference.credit,
      I(reference.refId == 0 ? reference.voucher : reference.refId),
      I(reference.refAccount == 0 ? reference.account : reference.refAccount),
      B(reference.cleared),
      T(reference.refNo.empty() ? "REF-" + std::to_string(reference.voucher) : reference.refNo),
      data::Value::Date(43600 + reference.voucher),
      T(reference.refId == 0 ? "New Ref" : "Agst Ref")};
  if (netFlagColumn) {
    columns.push_back("R_NetFlag");
    values.push_back(reference.netFlag);
  }
  fixtures::InsertRow(connection, table, columns, values);
}

void Company::AddOldReference(const Reference& reference, bool withVoucher) {
  InsertReference(*oldYear_, kOldReferences, reference, oldNetFlag_);
  if (withVoucher) {
    fixtures::InsertRow(*oldYear_, "Vouchers_2019_2020", {"V_Id", "V_Type"},
                        {I(reference.voucher), T(reference.type)});
  }
}

void Company::AddNewReference(const Reference& reference) {
  InsertReference(*newYear_, kNewReferences, reference, newNetFlag_);
}

data::Value Company::VoucherMark(int voucher) {
  return fixtures::Scalar(*oldYear_, "Select V_Extra5 from Vouchers_2019_2020 where V_Id=?",
                          {I(voucher)});
}

std::vector<std::vector<data::Value>> Company::CarriedRows() {
  return fixtures::Query(*newYear_,
                         "Select R_VoucherId, R_AccId, R_DrAmt, R_CrAmt, R_RefId, R_RefAccId, "
                         "R_RefNo from REFERENCE_2020_2021 where R_VoucherId<0 "
                         "order by R_VoucherId desc");
}

std::vector<data::Value> Company::NewOpening(int account) {
  const auto rows = fixtures::Query(
      *newYear_,
      "Select AM_OpeningBal, AM_OpeningBalSign from ACC_MASTER_2020_2021 where AM_AccId=?",
      {I(account)});
  return rows.empty() ? std::vector<data::Value>{} : rows[0];
}

fixtures::Message CheckBalancesQuestion() {
  return {"Have you run the Check Balances Utility in the year 2018-2019 ?", 20};
}
fixtures::Message ConfirmQuestion() {
  return {"Are you sure you want to transfer balances (Bill-wise) ?", 36};
}
fixtures::Message WarningQuestion() {
  return {
      "Please Note if you have already transferred the bill-wise invoice references then all "
      "the data will be lost...\r\nAre you sure you want to continue... (Y/N)?",
      4};
}
fixtures::Message NotMatchedReport(int count) {
  return {"No of records not matched : " + std::to_string(count), 0};
}
fixtures::Message SuccessMessage() {
  return {"Balances Successfully Transferred...", 0};
}

}  // namespace billwise_test
