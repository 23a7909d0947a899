// The builder of empty company databases (see company_database.h).
#include "tools/builder/company_database.h"

#include "data/company_paths.h"
#include "data/connection.h"
#include "data/jet/error.h"
#include "data/jet/new_database.h"
#include "data/schema.h"
#include "data/storage/errors.h"
#include "data/storage/sqlite_storage.h"

namespace builder {

using data::ColumnSchema;
using data::ColumnType;
using data::IndexSchema;
using data::kPatchHistoryTable;
using data::StorageFormat;
using data::TableSchema;
using data::YearSuffix;

namespace {

ColumnSchema Long(const char* name) {
  return {name, ColumnType::Long, 0, false};
}
ColumnSchema Counter(const char* name) {
  return {name, ColumnType::Long, 0, true};
}
ColumnSchema Short(const char* name) {
  return {name, ColumnType::Integer, 0, false};
}
ColumnSchema Text(const char* name, int size) {
  return {name, ColumnType::Text, size, false};
}
ColumnSchema Memo(const char* name) {
  return {name, ColumnType::Memo, 0, false};
}
ColumnSchema Number(const char* name) {
  return {name, ColumnType::Double, 0, false};
}
ColumnSchema Money(const char* name) {
  return {name, ColumnType::Currency, 0, false};
}
ColumnSchema Flag(const char* name) {
  return {name, ColumnType::Boolean, 0, false};
}
ColumnSchema When(const char* name) {
  return {name, ColumnType::DateTime, 0, false};
}

IndexSchema PrimaryKey(std::vector<std::string> columns) {
  return {"PrimaryKey", std::move(columns), true, true};
}
IndexSchema Index(const char* column) {
  return {column, {column}, false, false};
}

}  // namespace

std::vector<TableSchema> CompanyTables(int16_t year1, int16_t year2,
                                       const CompanyDatabaseOptions& options) {
  const std::string suffix = YearSuffix(year1, year2);
  std::vector<TableSchema> tables;

  // Chart of accounts: groups ("G") and ledger accounts ("L"); the id is the first column.
  tables.push_back(
      {"ACC_MASTER" + suffix,
       {Long("AM_AccId"), Text("AM_AccName", 100), Text("AM_GrpFlag", 1), Long("AM_GrpNo"),
        Short("AM_LevelNo"), Text("AM_AccType", 1), Number("AM_OpeningBal"),
        Text("AM_OpeningBalSign", 1), Number("AM_ClosingBal"), Text("AM_ClosingBalSign", 1),
        Memo("AM_Address"), Money("AM_CreditLimit"), Flag("AM_Active"), When("AM_CreatedOn")},
       {PrimaryKey({"AM_AccId"}), Index("AM_AccName")}});
  // Further data of an account; the account id is the first column.
  tables.push_back(
      {"ACC_DETAILS" + suffix,
       {Long("AD_AccId"), Text("AD_Phone", 30), Text("AD_Email", 100), Memo("AD_Notes")},
       {Index("AD_AccId")}});
  // Twelve monthly rows per ledger account, exactly these four columns in this order.
  tables.push_back(
      {"ACC_BALANCE" + suffix,
       {Long("AB_AccId"), Text("AB_Period", 6), Number("AB_DrAmt"), Number("AB_CrAmt")},
       {PrimaryKey({"AB_AccId", "AB_Period"})}});
  tables.push_back({"TAX_CLASS_MASTER" + suffix,
                    {Long("TC_Id"), Text("TC_Name", 50), Number("TC_Rate")},
                    {PrimaryKey({"TC_Id"})}});
  // Stock items ("I") and item groups.
  tables.push_back({"ITEMS" + suffix,
                    {Long("IM_ItemId"), Text("IM_ItemName", 100), Text("IM_GrpFlag", 1),
                     Number("IM_OpeningBal"), Number("IM_ClosingBal"), Text("IM_Unit", 10)},
                    {PrimaryKey({"IM_ItemId"}), Index("IM_ItemName")}});
  // Bill-wise references: bills and the rows that settle them.
  TableSchema reference{
      "REFERENCE" + suffix,
      {Counter("R_RowId"), Long("R_VoucherId"), Text("R_VoucherType", 20), Long("R_AccId"),
       Number("R_DrAmt"), Number("R_CrAmt"), Long("R_RefId"), Long("R_RefAccId"), Flag("R_Cleared"),
       Text("R_RefNo", 30), When("R_RefDate"), Text("R_RefType", 10)},
      {PrimaryKey({"R_RowId"}), Index("R_VoucherId"), Index("R_AccId"), Index("R_RefId")}};
  if (options.referenceNetFlag) reference.columns.push_back(Text("R_NetFlag", 1));
  tables.push_back(reference);
  tables.push_back({"Vouchers" + suffix,
                    {Long("V_Id"), When("V_Date"), Text("V_Type", 20), Text("V_No", 20),
                     Memo("V_Narration"), Money("V_Amount"), Text("V_Extra5", 50)},
                    {PrimaryKey({"V_Id"})}});
  if (options.chequeRegister) {
    tables.push_back({"Cheque_Register" + suffix,
                      {Long("CR_Id"), Text("CR_ChequeNo", 10), When("CR_ChequeDate"),
                       Long("CR_BankAccId"), Long("CR_PartyAccId"), Money("CR_Amount"),
                       Long("CR_VoucherId"), Text("CR_Status", 10), When("CR_ClearedOn")},
                      {PrimaryKey({"CR_Id"})}});
  }
  if (options.patchHistory) {
    tables.push_back(
        {kPatchHistoryTable,
         {Long("P_Id"), Text("P_VesionNo", 20), Text("P_ImplementRemarks", 100), When("P_RunOn")},
         {}});
  }
  return tables;
}

void CreateCompanyDatabase(const std::string& path, const std::string& password, int16_t year1,
                           int16_t year2, const CompanyDatabaseOptions& options) {
  if (options.format == StorageFormat::kJet) {
    try {
      jet::CreateDatabaseFile(path, password);
    } catch (const jet::Error& error) {
      data::RaiseFromJet(error);
    }
  } else {
    data::sqlite::SqliteStorage::CreateFile(
        path, password,
        options.passwordHashIterations ? options.passwordHashIterations
                                       : data::sqlite::SqliteStorage::kDefaultHashIterations);
  }
  data::Connection connection;
  connection.OpenFile(path, password);
  connection.BeginTransaction();
  for (const TableSchema& table : CompanyTables(year1, year2, options)) {
    connection.CreateTable(table);
  }
  connection.CommitTransaction();
}

}  // namespace builder
