// The 8-bit edges of the program. Settings file, company information files and Difference.csv
// hold text in the Windows code page 1252; inside the program all text is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace app {

std::string Cp1252ToUtf8(std::string_view bytes);
// Characters that code page 1252 cannot hold become '?', as the system's conversion does.
std::string Utf8ToCp1252(std::string_view text);

// Case folding of ASCII letters, for names matched without regard to case.
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace app
