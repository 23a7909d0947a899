// The window port's message-box codes as MessageBoxW takes them, and the button it returns as the
// port's. Kept apart so that the tests read the mapping as a table.
#pragma once

#include <windows.h>

namespace ui::win32 {

// The buttons (Yes and No for vbYesNo, OK otherwise, Yes the default) and the icon (critical,
// question, exclamation mark, information or none) of `code`, for a modal box owned by a window.
UINT MessageBoxStyle(int code);

// The button that MessageBoxW returned (IDOK, IDYES, IDNO...) as vbOK, vbYes or vbNo; a box closed
// without a button answers No to a question and OK otherwise.
int ButtonPressed(int result, int code);

}  // namespace ui::win32
