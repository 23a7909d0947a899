// Delete Transaction Data (click of cmdEmptyTrans): empties every transaction table of the
// new-year company database and keeps the master tables with their rows. Works on the shared
// connection, which it leaves open on the new-year database.
#pragma once

#include <cstdint>

#include "app/command_outcome.h"
#include "app/state.h"
#include "app/window_port.h"

namespace data {
class Connection;
}

namespace yearchange {

// The command: checks that the new-year file exists, opens the shared connection on it, empties
// its transaction tables and reports. Guards its whole body with its error trap.
app::Outcome DeleteTransactionData(app::ProgramState& state, app::WindowPort& window);

// Empties the transaction tables of the year year1/year2 (the tables named with that year whose
// base name is not a master name, compared in upper case) on `connection`, which must be open on
// that year's database. Shows "Deleting : " with every table of that year, masters too. No error
// trap: errors reach the command.
void Delete_Transaction_Data(data::Connection& connection, app::WindowPort& window, int16_t year1,
                             int16_t year2);

}  // namespace yearchange
