// Jet engine — a new, empty Jet 4 database file, written by this engine from the format facts
// (FORMAT.md): the header page, the global usage map, and the four system tables the Jet engine
// puts in every new database (MSysObjects, MSysACEs, MSysQueries, MSysRelationships) with the
// columns, indexes, catalog rows and permission rows Jet gives them.
#pragma once

#include <cstddef>
#include <string>

namespace jet {

// A database password has at most this many UTF-16 units.
inline constexpr size_t kMaxDatabasePasswordLength = 20;

// Creates an empty Jet 4 (Access 2000-2003) database at `path`, protected by `password` (empty:
// none). The file is built under a temporary name in the same folder, flushed, and only then
// given its name, never over an existing file: a failure leaves no file behind. Throws Io when
// `path` exists or the folder cannot take the file (what the system said and where); TooLong for
// a password of more than 20 characters; NotSupported for a password that is not valid text or
// holds a NUL character.
void CreateDatabaseFile(const std::string& path, const std::string& password);

}  // namespace jet
