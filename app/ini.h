// mdlINI: reading and writing the settings file with the behaviour of the system's private-profile
// service (section and key names without regard to case, blanks around values removed, a read of
// the key names of a section, a 1024-character buffer, a writer that creates file and section).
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

}  // namespace app
