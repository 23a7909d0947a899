// Turns SQLite's failures into the database layer's run-time errors, with the numbers of the
// error catalogue and descriptions a user can act on.
#pragma once

#include <sqlite3.h>

#include <string>

namespace data {

[[noreturn]] void RaiseFromSqlite(int code, const std::string& message);

// Runs one statement without rows on db; raises the layer's error on failure.
void ExecOrRaise(sqlite3* db, const std::string& sql);

}  // namespace data
