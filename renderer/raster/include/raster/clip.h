// Clipping against the view volume.
//
// Clip space is camera space with x and y scaled by the camera's projection
// factors, so that the side planes are x = +-z and y = +-z and no divide is
// needed before clipping. A point is inside a plane (A, B, C, D) when
// A x + B y + C z + D <= 0. Planes, in this order and with these outcode bits:
// near 1, right 2, top 4, left 8, bottom 16, far 32.
#pragma once

#include <cstdint>

#include "core/vec3.h"

namespace kwm::raster {

inline constexpr uint32_t kClipNear = 1;
inline constexpr uint32_t kClipRight = 2;
inline constexpr uint32_t kClipTop = 4;
inline constexpr uint32_t kClipLeft = 8;
inline constexpr uint32_t kClipBottom = 16;
inline constexpr uint32_t kClipFar = 32;
inline constexpr int kClipPlaneCount = 6;

struct ClipVolume {
  float front = 0.1f;  // near plane distance
  float far = 10.1f;   // max(back offset, 0) + front
  // The background tree: the near plane sits at 0.001 and there is no far plane.
  bool background = false;

  // The plane's value at p; inside when <= 0.
  float planeValue(int plane, Vec3 p) const;
  uint32_t outcode(Vec3 p) const;
};

// A clip vertex: its clip-space position and every attribute that is
// interpolated with it (colours as floats, fog factor, two coordinate pairs).
inline constexpr int kClipAttributes = 12;
struct ClipVertex {
  Vec3 p;
  float a[kClipAttributes] = {};
};

// A triangle meets each plane in at most one edge pair, so every plane it is
// clipped against adds at most one vertex: 3 + 6 planes = 9.
inline constexpr int kMaxClipVertices = 3 + kClipPlaneCount;

// Sutherland-Hodgman against each plane named in `planes`, in plane order. The
// polygon `in` (3 vertices) is replaced in `out` by the clipped polygon; returns
// its vertex count (0 when nothing is left, else 3..9). A crossing edge gets a
// new vertex at t = d0 / (d0 - d1) from its inside end, whichever way the edge
// runs, so that two facets sharing the edge get the same point.
int clipTriangle(const ClipVolume& volume, const ClipVertex in[3], uint32_t planes,
                 ClipVertex out[kMaxClipVertices]);

}  // namespace kwm::raster
