// Jet engine — text comparison in a Jet file's General (legacy) sort order, for SQLite. Two texts
// compare as their ascending index keys do, so ORDER BY with this collation lists rows in the order
// of a General text index and "=" holds where Jet sees equal keys: case is ignored (also beyond
// ASCII: É = é), accented letters follow the plain letter, hyphens and apostrophes count only
// between otherwise equal texts, trailing spaces and everything after the 255th UTF-16 unit not at
// all.
#pragma once

#include <sqlite3.h>

#include <string_view>

namespace jet {

// The name RegisterJetCollation gives the collation: `... COLLATE JETGENERAL`.
inline constexpr char kJetCollationName[] = "JETGENERAL";

// Negative, zero or positive as UTF-8 text `a` sorts before, with or after `b`: as their keys in
// the General (legacy) order compare, so texts an index holds under one key are equal. No
// allocation for texts that differ in their letters.
int CompareJetText(std::string_view a, std::string_view b);

// Registers kJetCollationName on `db` (UTF-8). Throws jet::Error when SQLite refuses.
void RegisterJetCollation(sqlite3* db);

}  // namespace jet
