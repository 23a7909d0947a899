// Names matched without regard to case, as the system matches section, key, column and file
// names. (Text in the system's 8-bit code page is converted by the platform seam:
// platform::AnsiToUtf8 and platform::Utf8ToAnsi.)
#pragma once

#include <string>
#include <string_view>

namespace app {

// Case folding of ASCII letters, for names matched without regard to case.
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace app
