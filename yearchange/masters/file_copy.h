// The file operations behind the new-year database file: a byte-for-byte copy into a new file,
// a rename that never replaces what carries the target's name, and removal. Failures are the
// program's file errors, saying what went wrong and with which file.
#pragma once

#include <string>

namespace yearchange {

// Copies source into a new file at target, byte for byte, and gives the copy source's mode, owner
// and group (as far as this user may) and access control list (Windows: also its attributes).
// The copy is not flushed to the disk: whoever relies on it flushes it first. Raises a run-time
// error: 53 when source is missing, 58 when target exists, the provider's "file already in use"
// while the accounting product has source open (its .ldb lies beside it; nothing is written
// then), 75 ("Path/File access error: <what> (<path>)") for any other failure of the file system.
// On failure target is removed again.
void CopyFileExclusive(const std::string& source, const std::string& target);

// Gives the file `from` the name `to`, unless something already carries that name (58), and
// waits until the folder's new entry is on the disk. Other failures raise 75.
void RenameNoReplace(const std::string& from, const std::string& to);

// Removes a file; nothing when it does not exist; raises 75 when it cannot be removed.
void RemoveFile(const std::string& path);

}  // namespace yearchange
