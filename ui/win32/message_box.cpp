// The message-box codes (see message_box.h).
#include "ui/win32/message_box.h"

#include "app/window_port.h"

namespace ui::win32 {

namespace {

bool IsQuestion(int code) {
  return (code & 0x7) == app::vbYesNo;
}

}  // namespace

UINT MessageBoxStyle(int code) {
  UINT style = MB_APPLMODAL | MB_SETFOREGROUND;
  style |= IsQuestion(code) ? MB_YESNO | MB_DEFBUTTON1 : MB_OK;
  switch (code & 0x70) {
    case app::vbCritical:
      style |= MB_ICONERROR;
      break;
    case app::vbQuestion:
      style |= MB_ICONQUESTION;
      break;
    case app::vbCritical + app::vbQuestion:  // the exclamation mark
      style |= MB_ICONWARNING;
      break;
    case app::vbInformation:
      style |= MB_ICONINFORMATION;
      break;
    default:
      break;
  }
  return style;
}

int ButtonPressed(int result, int code) {
  switch (result) {
    case IDYES:
      return app::vbYes;
    case IDNO:
      return app::vbNo;
    case IDOK:
      return app::vbOK;
    default:
      return IsQuestion(code) ? app::vbNo : app::vbOK;
  }
}

}  // namespace ui::win32
