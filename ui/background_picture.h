// The decorative picture that frmMain draws from its top-left corner: the back colour under a soft
// light from the upper left, a shade towards the bottom, wide rings and three waves, quiet enough
// that the yellow labels stay readable. Drawn here in plain C++, pixel by pixel, so that the Qt
// window and the Win32 window show the same picture.
#pragma once

#include <cstdint>
#include <vector>

namespace ui {

struct Picture {
  int width = 0;
  int height = 0;
  // Row by row from the top, each pixel 0xFFRRGGBB: the layout of Qt's Format_RGB32 and of a
  // top-down 32-bit Windows bitmap.
  std::vector<uint32_t> pixels;
};

// The picture, layout::kPictureWidth by layout::kPictureHeight pixels; drawn once, on the first
// call.
const Picture& Background_Picture();

}  // namespace ui
