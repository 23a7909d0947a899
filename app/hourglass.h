// The hourglass pointer for the length of a piece of work: shown on construction, and put back
// to the default pointer when the work ends, also when an error ends it, so that an error report
// never leaves the window looking busy.
#pragma once

#include "app/window_port.h"

namespace app {

class HourglassPointer {
 public:
  explicit HourglassPointer(WindowPort& window) : window_(window) {
    window_.SetMousePointer(MousePointer::Hourglass);
  }
  ~HourglassPointer() {
    if (!restored_) window_.SetMousePointer(MousePointer::Default);
  }
  HourglassPointer(const HourglassPointer&) = delete;
  HourglassPointer& operator=(const HourglassPointer&) = delete;

  // Puts the default pointer back now, where the work's normal end asks for it.
  void Restore() {
    if (restored_) return;
    window_.SetMousePointer(MousePointer::Default);
    restored_ = true;
  }

 private:
  WindowPort& window_;
  bool restored_ = false;
};

}  // namespace app
