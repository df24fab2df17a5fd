// A rectangle of pixels as the presentation operations take it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kwm::renderer {

struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  // The part of this rectangle inside `other`; empty (0 x 0 at this corner)
  // when they do not meet.
  PixelRect clippedTo(const PixelRect& other) const {
    const int64_t x0 = std::max<int64_t>(x, other.x), y0 = std::max<int64_t>(y, other.y);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + width, int64_t{other.x} + other.width);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + height, int64_t{other.y} + other.height);
    if (x1 <= x0 || y1 <= y0) return {x, y, 0, 0};
    return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
            static_cast<int32_t>(y1 - y0)};
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace kwm::renderer
