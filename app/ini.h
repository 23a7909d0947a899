// mdlINI: reading and writing the settings file with the behaviour of the system's private-profile
// service (section and key names without regard to case, blanks around values removed, a read of
// the key names of a section, a 1024-character buffer, a writer that creates file and section).
// The file is read in the encoding it was written in: UTF-16 (either byte order) or UTF-8 by its
// byte order mark, UTF-8 without one when its bytes are valid UTF-8 beyond ASCII, else the
// system's code page; a write keeps that encoding, its mark and its line ends.
#pragma once

#include <optional>
#include <string>

namespace app {

// Returns the value of key in section, or defaultValue when absent; at most 1023 characters.
// With no key (nullopt) it returns the key names of the section, each followed by a NUL
// character except the last, or the empty text when the section is missing or holds no key.
std::string Read_INI_Value(const std::string& filePath, const std::string& section,
                           const std::optional<std::string>& key, const std::string& defaultValue);

// Writes key=value into section, creating the file and the section when missing. Returns false
// when the file cannot be written; the program ignores that result.
bool Write_INI_Value(const std::string& filePath, const std::string& section,
                     const std::string& key, const std::string& value);

// Removes what writes of the settings file at filePath left when they were cut short (the program
// killed before the new content took the file's place): the temporary files named as the file
// and ".yc-" and six letters or digits, beside it and beside the file its links lead to. They
// hold the company database password.
void RemoveLeftoverTemporaries(const std::string& filePath);

}  // namespace app
