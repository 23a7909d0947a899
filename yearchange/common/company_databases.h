// The chosen company's year databases as the commands reach them: the file of a year pair, a
// connection of a command's own, the shared connection reopened on a year, a year table named as
// a delimited identifier, and the message every command shows when the new year is not there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/state.h"
#include "app/window_port.h"
#include "data/connection.h"

namespace yearchange {

// The database file of the chosen company for the year pair.
std::string CompanyDatabaseFile(const app::ProgramState& state, int16_t year1, int16_t year2);

// A new connection, open on the chosen company's database of the year pair; the caller owns it.
std::unique_ptr<data::Connection> OpenCompanyDatabase(const app::ProgramState& state, int16_t year1,
                                                      int16_t year2);

// Closes the shared connection if it is open and opens it on the company's database of the pair.
data::Connection& ReopenSharedConnection(app::ProgramState& state, int16_t year1, int16_t year2);

// "[ACC_MASTER_2019_2020]": a year table of the pair as a delimited identifier.
std::string BracketedYearTable(const std::string& baseName, int16_t year1, int16_t year2);

// True when the company's new-year database exists. Otherwise shows, with OK, that it has not
// been created and which file to create, and returns false.
bool NewYearDatabaseExists(const app::ProgramState& state, app::WindowPort& window,
                           int16_t newYear1, int16_t newYear2);

}  // namespace yearchange
