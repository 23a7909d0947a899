// Delete Transaction Data. Relies on the database layer for the catalog and the deletes, and on
// the shared connection of the program state (opened here on the new-year database).
#include "yearchange/clearing/delete_transaction_data.h"

#include <string>
#include <vector>

#include "app/errors.h"
#include "app/int16.h"
#include "app/text_codec.h"
#include "data/company_paths.h"
#include "data/connection.h"
#include "data/jet_sql.h"
#include "data/schema.h"
#include "yearchange/common/company_databases.h"

namespace yearchange {

namespace {

// Table names are UTF-8; the year rules count characters, not bytes.
bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (char c : text) {
    if (!IsContinuationByte(c)) ++count;
  }
  return count;
}

// A table of the year: longer than 10 characters and ending in the year text ("2020_2021").
bool IsTableOfYear(const std::string& name, const std::string& yearText) {
  return CharacterCount(name) > 10 && name.size() >= yearText.size() &&
         name.compare(name.size() - yearText.size(), yearText.size(), yearText) == 0;
}

// The base name: the name without its last ten characters. The last nine are the year text; the
// tenth from the end (the underscore in every properly named table) is dropped whatever it is.
std::string BaseName(const std::string& name, const std::string& yearText) {
  size_t end = name.size() - yearText.size();
  do {
    --end;
  } while (end > 0 && IsContinuationByte(name[end]));
  return name.substr(0, end);
}

}  // namespace

void Delete_Transaction_Data(app::ProgramState& state, app::WindowPort& window, int16_t year1,
                             int16_t year2) {
  const std::string yearText = data::YearText(year1, year2);
  data::Connection& shared = *state.sharedConnection;

  // A second connection on the same database reads the catalog; the deletes run on the shared one.
  data::Connection catalog;
  catalog.Open(shared.ConnectionString());
  const std::vector<std::string> tables = catalog.ListTables();

  for (const std::string& table : tables) {
    if (!IsTableOfYear(table, yearText)) continue;
    window.SetStatusPanel(2, "Deleting : " + table);
    if (!data::IsMasterBaseName(app::AsciiUpper(BaseName(table, yearText)))) {
      shared.Execute("DELETE * FROM " + data::BracketedName(table));
    }
  }
  catalog.Close();
}

void DeleteTransactionData(app::ProgramState& state, app::WindowPort& window) {
  try {
    const int16_t newYear1 = app::Inc16(state.Year1);
    const int16_t newYear2 = app::Inc16(state.Year2);
    if (!NewYearDatabaseExists(state, window, newYear1, newYear2)) return;
    ReopenSharedConnection(state, newYear1, newYear2);

    Delete_Transaction_Data(state, window, newYear1, newYear2);

    window.SetStatusPanel(2, "Successfully Deleted data from transacion tables...");
    window.MsgBox("Process Complete...", app::vbOKOnly);
  } catch (...) {
    app::ShowErrorReport(window, "Err_5Delete_Trans : Error No : ",
                         app::CurrentErrorAsRuntimeError(std::current_exception()));
  }
}

}  // namespace yearchange
