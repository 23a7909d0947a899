// A company with both year databases for the bill-wise tests, in either storage format: the
// 2019-20 database and the 2020-21 one as Transfer Masters leaves it (same tables, new names), open
// connections to both, and Difference.csv beside the program.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/state.h"
#include "data/connection.h"
#include "data/value.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/scripted_window.h"
#include "tools/builder/company_database.h"

namespace billwise_test {

inline constexpr const char* kOldReferences = "REFERENCE_2019_2020";
inline constexpr const char* kNewReferences = "REFERENCE_2020_2021";
inline constexpr const char* kNewMaster = "ACC_MASTER_2020_2021";

// A row of a REFERENCE table. A bill refers to itself (refId = voucher, refAcc = account).
struct Reference {
  int voucher;
  std::string type;
  int account;
  data::Value debit = data::Value::Null();
  data::Value credit = data::Value::Null();
  int refId = 0;       // 0: the voucher itself
  int refAccount = 0;  // 0: the account itself
  bool cleared = false;
  std::string refNo = "";
  data::Value netFlag = data::Value::Text("D");
};

class Company {
 public:
  explicit Company(data::StorageFormat format,
                   const builder::CompanyDatabaseOptions& oldOptions = {},
                   const builder::CompanyDatabaseOptions& newOptions = {});

  data::Connection& oldYear() { return *oldYear_; }
  data::Connection& newYear() { return *newYear_; }
  fixtures::DataFolder& folder() { return folder_; }
  app::ProgramState State() const { return folder_.State("ABC", "Alpha Traders"); }

  // The same account in both years (new year with opening 0, as Transfer Masters leaves it).
  void AddAccountBothYears(const fixtures::Account& account);
  // A bill or a settling row; withVoucher also adds its voucher to the Vouchers table.
  void AddOldReference(const Reference& reference, bool withVoucher = true);
  void AddNewReference(const Reference& reference);

  // The old year's voucher mark of a voucher (Null when unmarked).
  data::Value VoucherMark(int voucher);
  // The new year's carried rows: voucher id, account, debit, credit, refId, refAccId, refNo,
  // ordered by voucher id descending (-1 first).
  std::vector<std::vector<data::Value>> CarriedRows();
  // AM_OpeningBal and AM_OpeningBalSign of a new-year account.
  std::vector<data::Value> NewOpening(int account);

 private:
  fixtures::DataFolder folder_;
  bool oldNetFlag_;
  bool newNetFlag_;
  std::unique_ptr<data::Connection> oldYear_;
  std::unique_ptr<data::Connection> newYear_;
};

void InsertReference(data::Connection& connection, const std::string& table,
                     const Reference& reference, bool netFlagColumn = true);

// The messages every run that goes through shows around its own ones.
fixtures::Message CheckBalancesQuestion();
fixtures::Message ConfirmQuestion();
fixtures::Message WarningQuestion();
fixtures::Message NotMatchedReport(int count);
fixtures::Message SuccessMessage();

}  // namespace billwise_test
