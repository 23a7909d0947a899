// Demo and benchmark data: a data folder laid out as the accounting product keeps it (settings
// file, company folders with their information files, year databases) and a difference file,
// filled with a deterministic, realistic company.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/storage/storage.h"
#include "data/value.h"

namespace demo {

// The 17 fields of a company information file, written as length-prefixed Windows-1252 text.
// Fewer fields write a shorter file.
void WriteCompanyInfoFile(const std::string& path, const std::vector<std::string>& fields);

// The header line of Difference.csv (CRLF); the file is created only when it does not exist.
inline constexpr const char* kDifferenceHeader =
    "CMP_ShortName,AM_RecNo,AM_AccId,AM_AccName,AM_ClosingBal,AM_ClosingBalSign,AM_NewName";
void WriteDifferenceFile(const std::string& path);

// Appends one row to a table: "Insert into t (c1, ...) values (?, ...)" with bound values.
void InsertRow(data::Connection& connection, const std::string& table,
               const std::vector<std::string>& columns, const std::vector<data::Value>& values);

// Size of a generated company.
struct CompanySize {
  int ledgers = 60;  // ledger accounts, besides the groups
  int items = 40;
  int bills = 260;        // sales and purchase bills
  int settlements = 150;  // receipt and payment vouchers settling them (about)
  // Clear every fully settled bill, so that few rows stay uncleared (keeps the voucher ids of
  // uncleared bills within the 16-bit ids the program computes with). When false only bills
  // settled before January of the second year are cleared, as users' books have them.
  bool clearAllSettled = false;
  int openBillsPercent = 20;  // bills left unpaid or paid in part

  // The large company of the benchmarks: 5,000 ledger accounts, 2,000 items, about 200,000
  // vouchers and 400,000 bill-wise references, of which a few thousand bills stay open.
  static CompanySize Large() { return {5000, 2000, 150000, 50000, true, 6}; }
};

// Fills an empty company database of the year pair with groups, ledger accounts of types A, L,
// E and I (an account with id 0, zero, Null and negative balances), monthly balances, tax
// classes, items, vouchers and bill-wise references, and the patch history with patch 28.
void FillCompany(data::Connection& connection, int16_t year1, int16_t year2,
                 const CompanySize& size, uint64_t seed);

// Creates the demo data folder when it does not exist: companies "North Traders" (NTR) and
// "Vorda Demo (Old)" (VDO) with 2019-20 databases in `format` (Jet 4 files, as users have them,
// unless asked otherwise), a folder with a name of the wrong length, and a company folder without
// its information file. Writes Telvar.ini and Difference.csv into programFolder when missing.
// Returns false when the data folder existed and was left alone.
bool CreateDemoDataFolder(const std::string& programFolder, const std::string& dataFolder,
                          const std::string& password,
                          data::StorageFormat format = data::StorageFormat::kJet);

}  // namespace demo
