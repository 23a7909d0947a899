// Transfer Accounts: turns a copied old-year file into the new year. Every table named with the
// old year is copied under the new year's name and the old-named one dropped; master tables keep
// their rows (account and item balances set to 0), every other year table arrives empty; then the
// monthly balance rows are rebuilt. Runs on the shared connection and leaves it open.
#include "yearchange/masters/transfer_accounts.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/errors.h"
#include "app/int16.h"
#include "app/text_codec.h"
#include "data/company_paths.h"
#include "data/connection.h"
#include "data/jet_sql.h"
#include "data/schema.h"
#include "yearchange/common/company_databases.h"
#include "yearchange/masters/masters.h"

namespace yearchange {

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte position where the last `count` characters of a UTF-8 text begin; npos when the text holds
// fewer characters.
size_t StartOfLastCharacters(std::string_view text, size_t count) {
  size_t position = text.size();
  for (; count > 0; --count) {
    if (position == 0) return std::string_view::npos;
    --position;
    while (position > 0 && IsContinuationByte(text[position]))
      --position;
  }
  return position;
}

}  // namespace

void Create_Table_With_Year(data::Connection& connection, const std::string& tableName,
                            int16_t year1, int16_t year2) {
  // The stem keeps its case (Acc_Master_2019_2020 becomes Acc_Master_2020_2021); the base name
  // is compared in upper case. The tenth character from the end is dropped whatever it is.
  const size_t stemEnd = StartOfLastCharacters(tableName, 10);
  const std::string stem = tableName.substr(0, stemEnd == std::string::npos ? 0 : stemEnd);
  const std::string baseName = app::AsciiUpper(stem);
  const std::string newName = stem + data::YearSuffix(app::Inc16(year1), app::Inc16(year2));
  const std::string oldTable = data::BracketedName(tableName);
  const std::string newTable = data::BracketedName(newName);

  connection.Execute("SELECT * INTO " + newTable + " FROM " + oldTable);
  if (!data::IsMasterBaseName(baseName)) connection.Execute("DELETE * FROM " + newTable);
  if (baseName == "ACC_MASTER") {
    connection.Execute("Update " + newTable + " set AM_OpeningBal=0, AM_ClosingBal=0");
  }
  if (baseName == "ITEMS") {
    connection.Execute("Update " + newTable + " set IM_OpeningBal=0, IM_ClosingBal=0");
  }
  connection.Execute("DROP Table " + oldTable);
}

void Create_Tables_With_Year(data::Connection& connection, app::WindowPort& window, int16_t year1,
                             int16_t year2) {
  const std::string yearText = data::YearText(year1, year2);
  // A second connection to the same database reads the catalog, once: the tables made below are
  // not visited.
  data::Connection catalogConnection;
  catalogConnection.Open(connection.ConnectionString());
  const std::vector<std::string> tables = catalogConnection.ListTables();
  for (const std::string& table : tables) {
    if (StartOfLastCharacters(table, 11) == std::string::npos) continue;  // 10 or fewer
    const size_t lastNine = StartOfLastCharacters(table, 9);
    if (std::string_view(table).substr(lastNine) != yearText) continue;
    window.SetStatusPanel(2, "Copying : " + table);
    Create_Table_With_Year(connection, table, year1, year2);
  }
  catalogConnection.Close();
}

TransferAccountsOutcome RunTransferAccounts(app::ProgramState& state, app::WindowPort& window) {
  try {
    const int16_t newYear1 = app::Inc16(state.Year1);
    const int16_t newYear2 = app::Inc16(state.Year2);
    if (!NewYearDatabaseExists(state, window, newYear1, newYear2)) {
      return TransferAccountsOutcome::NotCreated;
    }
    data::Connection& shared = ReopenSharedConnection(state, newYear1, newYear2);
    window.SetStatusPanel(2, "Copying Tables....");
    Create_Tables_With_Year(shared, window, state.Year1, state.Year2);
    window.SetStatusPanel(2, "Creating Acc Balances....");
    Create_Acc_Balances(shared, window, newYear1, newYear2);
    window.SetStatusPanel(2, "Accounts successfully transferred.");
    window.MsgBox("Accounts Successfully Transferred...", app::vbOKOnly);
    return TransferAccountsOutcome::Transferred;
  } catch (...) {
    app::ShowErrorReport(window, "Err_Trsfr : Error No : ",
                         app::CurrentErrorAsRuntimeError(std::current_exception()));
    return TransferAccountsOutcome::Failed;
  }
}

void TransferAccounts(app::ProgramState& state, app::WindowPort& window) {
  RunTransferAccounts(state, window);
}

}  // namespace yearchange
