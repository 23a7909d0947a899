// Text between the program and the Win32 calls: UTF-8 inside the program, UTF-16 at the calls,
// converted as the platform seam converts it.
#pragma once

#include "platform/windows_text.h"

namespace ui::win32 {

using platform::Utf8;
using platform::Wide;

}  // namespace ui::win32
