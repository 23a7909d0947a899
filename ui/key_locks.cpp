// Reads the keyboard's lock indicators from the X server the application runs on. The X11
// headers define names such as KeyPress and None that clash with Qt's, so they stay in this file.
#include "ui/key_locks.h"

#if defined(YC_KEY_LOCKS_X11)
#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

#include <X11/XKBlib.h>
#endif

namespace ui {

std::optional<KeyLocks> ReadKeyLocks() {
#if defined(YC_KEY_LOCKS_X11)
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return std::nullopt;
  KeyLocks locks;
  int on = 0;
  if (XkbGetNamedIndicator(display, XInternAtom(display, "Num Lock", False), nullptr, &on, nullptr,
                           nullptr)) {
    locks.numLock = on != 0;
  }
  on = 0;
  if (XkbGetNamedIndicator(display, XInternAtom(display, "Caps Lock", False), nullptr, &on, nullptr,
                           nullptr)) {
    locks.capsLock = on != 0;
  }
  return locks;
#else
  return std::nullopt;
#endif
#else
  return std::nullopt;
#endif
}

}  // namespace ui
