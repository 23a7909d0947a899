// The background picture (see background_picture.h). Every layer is laid over the pixels below it
// as a colour with a coverage between 0 and 1; strokes are smoothed over the pixel they cross.
#include "ui/background_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/main_window_layout.h"

namespace ui {

namespace {

struct Colour {
  double red;
  double green;
  double blue;
};

class Canvas {
 public:
  Canvas(int width, int height, layout::Rgb fill)
      : width_(width), height_(height), pixels_(size_t(width) * size_t(height), ToColour(fill)) {}

  int width() const { return width_; }
  int height() const { return height_; }

  // Lays `colour` over pixel (x, y) with coverage `alpha`.
  void Blend(int x, int y, const Colour& colour, double alpha) {
    if (alpha <= 0) return;
    alpha = std::min(alpha, 1.0);
    Colour& pixel = pixels_[size_t(y) * size_t(width_) + size_t(x)];
    pixel.red += (colour.red - pixel.red) * alpha;
    pixel.green += (colour.green - pixel.green) * alpha;
    pixel.blue += (colour.blue - pixel.blue) * alpha;
  }

  Picture ToPicture() const {
    Picture picture{width_, height_, {}};
    picture.pixels.reserve(pixels_.size());
    const auto channel = [](double value) {
      return uint32_t(std::clamp(std::lround(value), 0L, 255L));
    };
    for (const Colour& pixel : pixels_) {
      picture.pixels.push_back(0xFF000000u | channel(pixel.red) << 16 | channel(pixel.green) << 8 |
                               channel(pixel.blue));
    }
    return picture;
  }

 private:
  static Colour ToColour(layout::Rgb rgb) {
    return {double(rgb.red), double(rgb.green), double(rgb.blue)};
  }

  int width_;
  int height_;
  std::vector<Colour> pixels_;
};

constexpr Colour kWhiteLight{255, 255, 255};
constexpr Colour kNightBlue{0, 0, 64};

// How much of a pixel whose centre lies `distance` from the middle of a line `width` wide the line
// covers.
double StrokeCoverage(double distance, double width) {
  return std::clamp(width / 2 + 0.5 - distance, 0.0, 1.0);
}

struct Point {
  double x;
  double y;
};

double DistanceToSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A cubic Bézier curve as a line of short segments, stroked once: a pixel that lies near two
// segments is covered by the nearer one only.
void StrokeCurve(Canvas& canvas, const std::array<Point, 4>& control, double width,
                 const Colour& colour, double alpha) {
  constexpr int kSegments = 256;
  std::vector<Point> line;
  for (int i = 0; i <= kSegments; ++i) {
    const double t = double(i) / kSegments;
    const double u = 1 - t;
    line.push_back({u * u * u * control[0].x + 3 * u * u * t * control[1].x +
                        3 * u * t * t * control[2].x + t * t * t * control[3].x,
                    u * u * u * control[0].y + 3 * u * u * t * control[1].y +
                        3 * u * t * t * control[2].y + t * t * t * control[3].y});
  }
  std::vector<double> nearest(size_t(canvas.width()) * size_t(canvas.height()), HUGE_VAL);
  const double reach = width / 2 + 1;
  for (size_t i = 1; i < line.size(); ++i) {
    const Point a = line[i - 1];
    const Point b = line[i];
    const int left = std::max(0, int(std::floor(std::min(a.x, b.x) - reach)));
    const int right = std::min(canvas.width() - 1, int(std::ceil(std::max(a.x, b.x) + reach)));
    const int top = std::max(0, int(std::floor(std::min(a.y, b.y) - reach)));
    const int bottom = std::min(canvas.height() - 1, int(std::ceil(std::max(a.y, b.y) + reach)));
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        double& distance = nearest[size_t(y) * size_t(canvas.width()) + size_t(x)];
        distance = std::min(distance, DistanceToSegment({x + 0.5, y + 0.5}, a, b));
      }
    }
  }
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const double distance = nearest[size_t(y) * size_t(canvas.width()) + size_t(x)];
      if (distance < reach) canvas.Blend(x, y, colour, alpha * StrokeCoverage(distance, width));
    }
  }
}

Picture DrawPicture() {
  Canvas canvas(layout::kPictureWidth, layout::kPictureHeight, layout::kBackColor);
  const int width = canvas.width();
  const int height = canvas.height();

  // A soft light from the upper left, fading out 520 pixels away, and a night-blue shade that
  // grows towards the bottom.
  const Point light{120, 60};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double reach = std::hypot(x + 0.5 - light.x, y + 0.5 - light.y) / 520;
      canvas.Blend(x, y, kWhiteLight, 70.0 / 255 * std::max(0.0, 1 - reach));
      canvas.Blend(x, y, kNightBlue, 45.0 / 255 * (y + 0.5) / height);
    }
  }

  // Nine rings round a point beyond the lower right corner, each fainter than the one inside it.
  const Point centre{width + 40.0, height + 60.0};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double distance = std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y);
      for (int ring = 0; ring < 9; ++ring) {
        const double radius = 140 + ring * 70;
        canvas.Blend(x, y, kWhiteLight,
                     (26 - ring * 2) / 255.0 * StrokeCoverage(std::abs(distance - radius), 2));
      }
    }
  }

  // Three waves across the middle, each narrower than the one above it.
  for (int band = 0; band < 3; ++band) {
    const double y = 200 + band * 28;
    StrokeCurve(canvas,
                {Point{0, y}, Point{200, y - 70}, Point{430, y + 80}, Point{double(width), y - 20}},
                10 - band * 3, kWhiteLight, 22.0 / 255);
  }
  return canvas.ToPicture();
}

}  // namespace

const Picture& Background_Picture() {
  static const Picture picture = DrawPicture();
  return picture;
}

}  // namespace ui
