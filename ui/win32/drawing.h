// The Win32 window's drawing helpers: the layout's twips, colours and fonts as GDI takes them, the
// screen's dots per inch, and the background picture.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "ui/background_picture.h"
#include "ui/main_window_layout.h"

namespace ui::win32 {

inline COLORREF Ref(const layout::Rgb& rgb) {
  return RGB(rgb.red, rgb.green, rgb.blue);
}

// A layout place in pixels at `dpi`, from the origin (left, top) given in pixels.
RECT TwipsRect(const layout::Twips& where, int dpi, POINT origin = {0, 0});
RECT PixelsRect(const layout::PixelsAt96& where, int dpi, POINT origin = {0, 0});

// The dots per inch the window is shown at: its monitor's where the system tells it (Windows 10
// 1607 and later), else the screen's.
int WindowDpi(HWND window);
// The outer size of a window whose client area is `client`, at `dpi`.
RECT OuterRect(RECT client, DWORD style, DWORD exStyle, int dpi);

// GDI objects that delete themselves.
struct GdiDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiDeleter>;
using Brush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiDeleter>;
using Pen = std::unique_ptr<std::remove_pointer_t<HPEN>, GdiDeleter>;

// The layout's font at `dpi`: its first family that the machine has, else a look-alike that GDI
// picks for the kind of font.
Font MakeFont(const layout::Font& entry, int dpi);

// Selects an object into a device context for the life of this, and puts the previous one back.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~Selected() { SelectObject(dc_, previous_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Draws the picture from (0, 0), scaled from 96 dpi to `dpi`.
void DrawPicture(HDC dc, const Picture& picture, int dpi);

}  // namespace ui::win32
