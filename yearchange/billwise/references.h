// The carry-forward of one account's outstanding bills: every uncleared sales or purchase bill of
// the account in the old year that is not fully settled becomes one opening reference of the new
// year, under a new negative voucher id, and the old year's voucher of the bill is marked with
// that id. The one place where the bill-wise transfer writes to the old-year database.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "data/connection.h"
#include "data/value.h"
#include "yearchange/billwise/run_statement.h"

namespace yearchange {

// True when the table has a column named fieldName, compared without regard to case. A table
// that does not exist is an error, not a false.
bool IsExistingFieldByConn(const std::string& tableName, const std::string& fieldName,
                           data::Connection& connection);

// What a bill-wise run knows of the new year's references table, so that carrying n references
// does not read the whole table for every carried row: the lowest voucher id, and which accounts
// have carried rows or rows referring to one (the removals find them by a sign, which no index
// answers on every engine). The table is read once, on first use; from then on the rows this run
// adds are recorded here. The results are those of asking the table each time:
//  - the lowest R_VoucherId is tracked as rows are added (a new row always takes the new lowest
//    id) and read again only after a removal has run;
//  - a removal runs unless the accounts known to have such rows prove that it would remove nothing.
// Only this run writes to the table while it lasts, so the knowledge stays true. Its statements
// are compiled once and take the account id as a bound value.
class NewYearReferences {
 public:
  // referenceTable: the new year's REFERENCE table on newConnection. Reads nothing yet.
  NewYearReferences(data::Connection& newConnection, std::string referenceTable);

  // Removes the account's references carried by an earlier carry ("R_VoucherId<0 and R_AccId=")
  // and then the rows that refer to such a reference of it ("R_RefId<0 and R_RefAccId=").
  void RemoveCarriedRows(int16_t newAccId);

  // The voucher id of the next carried row: one below the lowest R_VoucherId when that is below 0,
  // otherwise -1. Overflow (6) below -32768.
  int16_t NextVoucherId();

  // Records a row just added with these values.
  void NoteAdded(int16_t voucherId, int16_t accId, const data::Value& refId,
                 const data::Value& refAccId);

  // Lets go of every statement's rows (before the connection commits).
  void Release();

 private:
  void Learn();

  data::Connection& connection_;
  std::string table_;
  RunStatement removeCarried_;
  RunStatement removeReferring_;
  RunStatement lowestId_;
  bool learnt_ = false;
  std::optional<data::Value> lowest_;    // lowest R_VoucherId; unset when it must be read again
  std::set<int64_t> carriedAccounts_;    // R_AccId of the rows with R_VoucherId < 0
  std::set<int64_t> referringAccounts_;  // R_RefAccId of the rows with R_RefId < 0
  // Set when a value could not be placed in the sets (a text id): the removals then always run.
  bool carriedUnsure_ = false;
  bool referringUnsure_ = false;
};

// What a bill-wise run keeps to carry one account's references after another: the statements it
// runs per account and per bill on both years, each compiled once and run with the account's and
// the bill's ids as bound values, the carried rows written by one insert run again with each
// row's values, and the knowledge of the new references table. Belongs to the run; released
// before the run's connections close.
class ReferenceCarry {
 public:
  // oldYear1/oldYear2 is the old year; both connections are the run's, open. Compiles nothing yet.
  ReferenceCarry(data::Connection& oldConnection, data::Connection& newConnection, int16_t oldYear1,
                 int16_t oldYear2);

  // Carries the outstanding bills of oldAccId into the new year under newAccId (see
  // Transfer_Account_References).
  void Carry(int16_t oldAccId, int16_t newAccId);

  // Lets go of every statement's rows (before the connections commit).
  void Release();

 private:
  // The statements that depend on whether R_NetFlag is copied, which the first carry decides.
  void Prepare();

  data::Connection& oldConnection_;
  data::Connection& newConnection_;
  std::string oldReferences_;
  std::string newReferencesTable_;
  std::string oldVouchers_;
  NewYearReferences newReferences_;
  // The column test cannot change within a run: both tables keep their columns while it lasts.
  std::optional<bool> copyNetFlag_;
  std::optional<RunStatement> source_;
  std::optional<RunStatement> insert_;
  RunStatement salesSettled_;
  RunStatement purchaseSettled_;
  RunStatement markVoucher_;
};

// Carries the outstanding bills of the old account oldAccId into the new year under newAccId,
// after removing what an earlier carry left there for newAccId. oldYear1/oldYear2 is the old year;
// both connections are the caller's, open, and stay open. No error trap.
void Transfer_Account_References(int16_t oldAccId, int16_t newAccId, int16_t oldYear1,
                                 int16_t oldYear2, data::Connection& oldConnection,
                                 data::Connection& newConnection);

// The same, for a run that keeps its statements and its knowledge of the new references table
// between accounts.
void Transfer_Account_References(int16_t oldAccId, int16_t newAccId, ReferenceCarry& carry);

}  // namespace yearchange
