// Text between the program and the Win32 calls: UTF-8 inside the program, UTF-16 at the calls.
#pragma once

#include <string>
#include <string_view>

namespace ui::win32 {

std::wstring Wide(std::string_view text);
std::string Utf8(std::wstring_view text);

}  // namespace ui::win32
