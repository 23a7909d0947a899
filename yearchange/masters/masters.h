// Transfer Masters and the steps it runs: the patch-level check of the old-year database, the
// new-year database file, the roll of the year tables into the new year's names, and the twelve
// monthly balance rows of every ledger account. The window calls the three commands; the
// procedures with their own names are public because other commands share their terms.
#pragma once

#include <cstdint>

#include "app/command_outcome.h"
#include "app/state.h"
#include "app/window_port.h"
#include "yearchange/common/year_tables.h"

namespace data {
class Connection;
}

namespace yearchange {

class NewYearFile;

// Press of cmdTransferMasters: year test, confirmation, patch check, then Create Database.
app::Outcome TransferMasters(app::ProgramState& state, app::WindowPort& window);

// Click of cmdCreateDB (and the last step of Transfer Masters): removes what interrupted runs
// left in the company folder, copies the old-year file to a temporary name beside the new-year
// name and runs Transfer Accounts on it, which gives it the new-year name once it is complete.
// When Transfer Accounts fails, the temporary file goes again (after closing the shared
// connection), so that the command can be run again.
app::Outcome CreateDatabase(app::ProgramState& state, app::WindowPort& window);

// Click of cmdTrsfrAcct: opens the shared connection on the new-year file, rolls its year tables
// into the new year and rebuilds the monthly balance rows, all in one transaction. Done only when
// the success message was shown; Refused when there is no new-year file (the not-created message
// was shown); Failed with the file as it was.
app::Outcome TransferAccounts(app::ProgramState& state, app::WindowPort& window);

// Transfer Accounts as the last step of Create Database, on the copy being built: the roll and
// the balance rows in one transaction, then the copy is checked, flushed to the disk and given
// its final name, and the shared connection is opened on it there. Same messages, status texts
// and error trap as Transfer Accounts; errors name the file by its final name.
app::Outcome TransferAccountsInto(app::ProgramState& state, app::WindowPort& window,
                                  NewYearFile& file);

// True when the old-year database carries patch 28 applied successfully by version 5.2.755.
// Every false outcome has already shown its own message; has its own error trap.
bool Validate_Exe_Version(app::ProgramState& state, app::WindowPort& window);

// Rolls every table of the database of `connection` whose name ends in the year text of
// year1/year2 into the next year's name. `connection` is the shared connection, open on the
// new-year database. No trap: errors reach the caller.
void Create_Tables_With_Year(data::Connection& connection, app::WindowPort& window, int16_t year1,
                             int16_t year2);

// Rolls one table into the year after its own: copies it under the next year's name, empties it
// unless it is a master table, zeroes account and item balances, drops the old table. No trap.
void Create_Table_With_Year(data::Connection& connection, const YearTableName& table,
                            YearPair nextYear);

// Replaces the monthly balance rows of the year year1/year2 by twelve zero rows per ledger
// account, April to March. No trap.
void Create_Acc_Balances(data::Connection& connection, app::WindowPort& window, int16_t year1,
                         int16_t year2);

}  // namespace yearchange
