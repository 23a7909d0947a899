// UTF-8 inside the program, UTF-16 at the Windows calls: the conversions for the program's Windows
// side (the seam, the native window, the Windows test helpers). Windows only: defined in
// os_windows.cpp. Bytes that are no UTF-8 become U+FFFD, as the system's conversion makes them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace platform
