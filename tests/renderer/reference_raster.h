// A slow, obviously correct rasteriser to hold the real one against.
//
// Every pixel of the target is visited; its centre is tested against the
// triangle's three integer edge functions (top-left rule on ties), weighted by
// barycentric coordinates, and every value is computed in double from those
// weights and the documented pixel formulas, rounding once at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/raster_state.h"
#include "raster/screen_triangle.h"

namespace kwm::raster::test {

struct ReferenceTarget {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> color;
  std::vector<uint32_t> depth;

  ReferenceTarget(int w, int h, uint32_t clear)
      : width(w),
        height(h),
        color(static_cast<size_t>(w) * h, clear),
        depth(static_cast<size_t>(w) * h, 0xFFFFFFFFu) {}
};

struct ReferenceState {
  uint32_t state = 0;  // after the entry rules
  bool depthTest = true;
  double depthNear = 0.0;
  double depthScale = 4294967295.0 / 268435456.0;
  uint32_t fogColor = 0;
  uint32_t tint = 0xFFFFFF;
  const RasterTexture* texture[2] = {nullptr, nullptr};
};

// True when the pixel centre (16 px + 8, 16 py + 8) is covered.
bool referenceCovers(const ScreenTriangle& t, int px, int py);

void referenceTriangle(ReferenceTarget& target, const ScreenTriangle& t, const ReferenceState& s);

}  // namespace kwm::raster::test
