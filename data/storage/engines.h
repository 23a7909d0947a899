// The choice of storage engine for a company file: each engine recognises its own files by their
// signature, and names the files it keeps beside a database.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/storage/storage.h"

namespace data {

// What the engines add to a database's name for the files they keep beside it while they change
// it (the Jet engine's journal, SQLite's journal, WAL and shared memory), a suffix that ends in
// another one before it.
std::vector<std::string> CompanionSuffixes();

// Removes what an interrupted change left beside the database at `databasePath` and no live
// connection holds: the Jet engine's unfinished copies "<name>.yc-XXXXXX". Whether or not the
// database is there; what cannot be removed stays.
void RemoveLeftoverCopies(const std::string& databasePath);

// The format of the database file at path, by the signature its first bytes carry (a Jet or ACE
// file, a SQLite database); nullopt for any other file or one that cannot be read.
std::optional<StorageFormat> FormatOfFile(const std::string& path);

// Opens the file with the engine whose signature its first bytes carry: a Jet or ACE file with
// the Jet engine, a SQLite database with the SQLite storage. Any other file fails with
// "Unrecognized database format".
std::unique_ptr<Storage> OpenStorage(const std::string& path, const std::string& password,
                                     FileUse use = FileUse::kShared);

}  // namespace data
