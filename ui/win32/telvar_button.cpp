// The maker's button on Win32 (see telvar_button.h). Drawn with the visual style's push button
// where one is active, else as the classic raised button. The mouse is followed by subclassing the
// button (comctl32's SetWindowSubclass).
#include "ui/win32/telvar_button.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include "ui/win32/text.h"

namespace ui::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 1;

}  // namespace

TelvarButton::TelvarButton(HWND parent, int id, const std::string& caption) {
  const std::wstring text = Wide(caption);
  button_ = CreateWindowExW(0, WC_BUTTONW, text.c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleW(nullptr), nullptr);
  SetWindowSubclass(button_, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

TelvarButton::~TelvarButton() {
  if (IsWindow(button_)) RemoveWindowSubclass(button_, SubclassProc, kSubclassId);
}

void TelvarButton::SetForeColor(COLORREF color) {
  foreColor_ = color;
  InvalidateRect(button_, nullptr, FALSE);
}

void TelvarButton::SetHoverForeColor(COLORREF color) {
  hoverForeColor_ = color;
  InvalidateRect(button_, nullptr, FALSE);
}

void TelvarButton::SetFont(HFONT font) {
  font_ = font;
  SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void TelvarButton::SetHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  InvalidateRect(button_, nullptr, FALSE);
}

LRESULT CALLBACK TelvarButton::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR self) {
  auto* button = reinterpret_cast<TelvarButton*>(self);
  switch (message) {
    case WM_MOUSEMOVE:
      if (!button->hovered_) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
        button->SetHovered(true);
      }
      break;
    case WM_MOUSELEAVE:
      button->SetHovered(false);
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, SubclassProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

void TelvarButton::Draw(const DRAWITEMSTRUCT& item) const {
  const HDC dc = item.hDC;
  RECT area = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0;

  if (const HTHEME theme = OpenThemeData(item.hwndItem, L"BUTTON")) {
    const int state = disabled   ? PBS_DISABLED
                      : pressed  ? PBS_PRESSED
                      : hovered_ ? PBS_HOT
                      : focused  ? PBS_DEFAULTED
                                 : PBS_NORMAL;
    if (IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, state)) {
      DrawThemeParentBackground(item.hwndItem, dc, &area);
    }
    DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &area, nullptr);
    CloseThemeData(theme);
  } else {
    DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  }

  // The caption, centred and wrapped; pressed in, it moves with the face.
  RECT text = area;
  InflateRect(&text, -4, -4);
  if (pressed) OffsetRect(&text, 1, 1);
  const int length = GetWindowTextLengthW(item.hwndItem);
  std::wstring caption(static_cast<size_t>(length) + 1, L'\0');
  caption.resize(static_cast<size_t>(
      GetWindowTextW(item.hwndItem, caption.data(), static_cast<int>(caption.size()))));
  UINT format = DT_CENTER | DT_WORDBREAK;
  if (item.itemState & ODS_NOACCEL) format |= DT_HIDEPREFIX;
  const HGDIOBJ previousFont = font_ ? SelectObject(dc, font_) : nullptr;
  RECT measured = text;
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &measured, format | DT_CALCRECT);
  const int height = measured.bottom - measured.top;
  text.top += (text.bottom - text.top - height) / 2;
  text.bottom = text.top + height;
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousColor =
      SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : ShownForeColor());
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, format);
  SetTextColor(dc, previousColor);
  SetBkMode(dc, previousMode);
  if (previousFont) SelectObject(dc, previousFont);

  if (focused && !(item.itemState & ODS_NOFOCUSRECT)) {
    RECT focus = area;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace ui::win32
