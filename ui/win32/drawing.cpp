// The drawing helpers (see drawing.h). The calls that newer Windows versions added are looked up
// at run time, so that the program still starts on the versions before them.
#include "ui/win32/drawing.h"

#include <string>

#include "ui/win32/text.h"

namespace ui::win32 {

namespace {

// A function of user32 that older Windows versions lack; nullptr there.
template <typename Function>
Function User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return nullptr;
  // Through void (*)(), which converts to any function type without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // the first is enough
}

bool FontInstalled(HDC dc, const std::wstring& family) {
  LOGFONTW wanted = {};
  wanted.lfCharSet = DEFAULT_CHARSET;
  family.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, NoteFound, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

}  // namespace

RECT TwipsRect(const layout::Twips& where, int dpi, POINT origin) {
  const int left = origin.x + layout::Pixels(where.left, dpi);
  const int top = origin.y + layout::Pixels(where.top, dpi);
  return {left, top, left + layout::Pixels(where.width, dpi),
          top + layout::Pixels(where.height, dpi)};
}

RECT PixelsRect(const layout::PixelsAt96& where, int dpi, POINT origin) {
  const int left = origin.x + layout::ScaledPixels(where.left, dpi);
  const int top = origin.y + layout::ScaledPixels(where.top, dpi);
  return {left, top, left + layout::ScaledPixels(where.width, dpi),
          top + layout::ScaledPixels(where.height, dpi)};
}

int WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow && window) {
    if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

RECT OuterRect(RECT client, DWORD style, DWORD exStyle, int dpi) {
  using AdjustFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustFunction>("AdjustWindowRectExForDpi");
  if (!adjustForDpi || !adjustForDpi(&client, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&client, style, FALSE, exStyle);
  }
  return client;
}

Font MakeFont(const layout::Font& entry, int dpi) {
  LOGFONTW font = {};
  font.lfHeight = -static_cast<LONG>(entry.points * dpi / 72.0 + 0.5);
  font.lfWeight = entry.bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = static_cast<BYTE>(VARIABLE_PITCH | (entry.serif ? FF_ROMAN : FF_SWISS));
  const HDC screen = GetDC(nullptr);
  for (std::string_view family : entry.families) {
    if (family.empty()) break;
    const std::wstring name = Wide(family);
    if (FontInstalled(screen, name)) {
      name.copy(font.lfFaceName, LF_FACESIZE - 1);
      break;
    }
  }
  ReleaseDC(nullptr, screen);
  return Font(CreateFontIndirectW(&font));
}

void DrawPicture(HDC dc, const Picture& picture, int dpi) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // the rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const int width = layout::ScaledPixels(picture.width, dpi);
  const int height = layout::ScaledPixels(picture.height, dpi);
  const int previousMode = SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, 0, 0, width, height, 0, 0, picture.width, picture.height, picture.pixels.data(),
                &info, DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(dc, previousMode);
}

}  // namespace ui::win32
