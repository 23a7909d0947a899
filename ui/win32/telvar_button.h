// The maker's command button of the window (TelvarButton.btnTelvar) on Win32: an owner-drawn push
// button with a caption, a text colour, another text colour while the mouse is over it, a font and
// an enabled flag. Its press is the button's BN_CLICKED, by the mouse, the space bar or its access
// key, which its parent turns into the command.
#pragma once

#include <windows.h>

#include <string>

namespace ui::win32 {

class TelvarButton {
 public:
  // Creates the button (BS_OWNERDRAW) as a child of `parent` with control id `id`.
  TelvarButton(HWND parent, int id, const std::string& caption);
  ~TelvarButton();
  TelvarButton(const TelvarButton&) = delete;
  TelvarButton& operator=(const TelvarButton&) = delete;

  HWND Handle() const { return button_; }

  void SetForeColor(COLORREF color);
  void SetHoverForeColor(COLORREF color);
  // The text colour shown now: the hover colour while the mouse is over the button.
  COLORREF ShownForeColor() const { return hovered_ ? hoverForeColor_ : foreColor_; }
  // The font the caption is drawn in; the caller keeps it alive.
  void SetFont(HFONT font);

  // Draws the button for its parent's WM_DRAWITEM: raised, or pressed in while it is held down,
  // the caption centred and wrapped in the colour shown, grey when disabled.
  void Draw(const DRAWITEMSTRUCT& item) const;

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  void SetHovered(bool hovered);

  HWND button_ = nullptr;
  HFONT font_ = nullptr;
  COLORREF foreColor_ = RGB(0, 0, 255);
  COLORREF hoverForeColor_ = RGB(255, 0, 0);
  bool hovered_ = false;
};

}  // namespace ui::win32
