// The company's year databases as the balance and stock transfers open them: each run opens
// connections of its own (old year, new year) and releases them when it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/state.h"
#include "data/connection.h"

namespace yearchange {

// The database file of the chosen company for the year pair.
std::string CompanyDatabaseFile(const app::ProgramState& state, int16_t year1, int16_t year2);

// A new connection, open on the chosen company's database of the year pair.
std::unique_ptr<data::Connection> OpenCompanyDatabase(const app::ProgramState& state, int16_t year1,
                                                      int16_t year2);

// "[ACC_MASTER_2019_2020]": a year table of the pair as a delimited identifier.
std::string BracketedYearTable(const std::string& baseName, int16_t year1, int16_t year2);

}  // namespace yearchange
