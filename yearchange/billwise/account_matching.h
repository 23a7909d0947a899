// The per-account step of the bill-wise transfer: finds the new-year account that receives an old
// account's outstanding bills and opening balance (the same id when id and name agree, otherwise
// by asking the user), carries them there, or records the account as not matched.
#pragma once

#include <cstdint>
#include <string>

#include "app/window_port.h"
#include "data/connection.h"
#include "data/value.h"
#include "yearchange/billwise/references.h"
#include "yearchange/billwise/run_statement.h"
#include "yearchange/common/company_years.h"
#include "yearchange/common/money.h"

namespace yearchange {

// What one bill-wise run holds for its length: the company and its years, both connections (the
// run's own), the statements it runs once per account (the two lookups over the new account table
// and the opening-balance write), what it keeps to carry references, and the not-matched counter,
// which also numbers the run's rows of the difference file. Each statement is compiled once and
// takes the account's id or name as a bound value. Released before its connections close.
struct BillWiseRun {
  BillWiseRun(const CompanyYears& years, data::Connection& oldYear, data::Connection& newYear);

  // Lets go of every statement's rows, before the connections commit.
  void Release();

  const CompanyYears& company;
  data::Connection& oldConnection;
  data::Connection& newConnection;
  std::string newAccountTable;  // ACC_MASTER of the new year, bracketed
  RunStatement lookupById;      // AM_AccId, AM_AccName of the new year's account with an id
  RunStatement lookupByName;    // AM_AccId, AM_AccName of the new year's accounts with a name
  RunStatement writeOpening;    // AM_OpeningBal and AM_OpeningBalSign of a new year's account
  ReferenceCarry references;
  int16_t notMatched = 0;
};

// The old-year account the step works on. Name and type are kept as read: the name is needed as
// text (a Null name is an error), the type only when the account is recorded as not matched.
struct OldAccount {
  int16_t id = 0;
  Money closing;  // above 0
  std::string closingSign;
  data::Value name;
  data::Value type;
};

// Places one old account with a closing balance above 0 in the new year and carries its
// references first and its opening balance second; asks the user where id and name disagree.
// No error trap.
void Transfer_BillWise_Account(app::WindowPort& window, BillWiseRun& run,
                               const OldAccount& account);

}  // namespace yearchange
