/*
 * Cuts a triangle to the view volume in clip space, before the perspective divide. A signed plane
 * value, positive outside, drives it all: outcode gathers the signs into one bit per plane, and
 * clipTriangle takes such bits as a mask and trims the polygon against the chosen planes in turn.
 */
#include "raster/clip.h"

#include <algorithm>

#include "core/assert.h"

namespace kwm::raster {

float ClipVolume::planeValue(int plane, Vec3 p) const {
  switch (plane) {
    case 0:
      // Distance is -z: with front 2, z = -5 gives -3, inside, and z = -1 gives 1, outside.
      return p.z + (background ? 0.001f : front);
    case 1:
      return p.x + p.z;
    case 2:
      return p.y + p.z;
    case 3:
      return -p.x + p.z;
    case 4:
      return -p.y + p.z;
    case 5:
      return -p.z - far;
  }
  KWM_UNREACHABLE();
}

uint32_t ClipVolume::outcode(Vec3 p) const {
  const int planes = background ? kClipPlaneCount - 1 : kClipPlaneCount;
  uint32_t code = 0;
  for (int i = 0; i < planes; ++i) {
    if (planeValue(i, p) > 0.0f) code |= 1u << i;
  }
  return code;
}

namespace {

ClipVertex between(const ClipVertex& inside, const ClipVertex& outside, float dIn, float dOut) {
  // dIn is at most 0 and dOut above 0, so the divisor cannot be zero; -1 and 3 give t = 0.25.
  const float t = dIn / (dIn - dOut);
  ClipVertex r;
  r.p = inside.p + (outside.p - inside.p) * t;
  for (int i = 0; i < kClipAttributes; ++i) r.a[i] = inside.a[i] + (outside.a[i] - inside.a[i]) * t;
  return r;
}

}  // namespace

int clipTriangle(const ClipVolume& volume, const ClipVertex in[3], uint32_t planes,
                 ClipVertex out[kMaxClipVertices]) {
  ClipVertex buffer[2][kMaxClipVertices];
  std::copy(in, in + 3, buffer[0]);
  int n = 3;
  int cur = 0;
  for (int plane = 0; plane < kClipPlaneCount && n > 0; ++plane) {
    if (!(planes & (1u << plane))) continue;
    if (plane == 5 && volume.background) continue;
    const ClipVertex* src = buffer[cur];
    ClipVertex* dst = buffer[cur ^ 1];
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ClipVertex& a = src[i];
      const ClipVertex& b = src[(i + 1) % n];
      const float da = volume.planeValue(plane, a.p);
      const float db = volume.planeValue(plane, b.p);
      const bool aIn = da <= 0.0f;
      const bool bIn = db <= 0.0f;
      // Exact arithmetic keeps the polygon convex, so a plane adds at most
      // one vertex; rounding can make a sliver almost flat against a plane
      // change sides more often, and such extra points are dropped rather than
      // overflowing the bound.
      if (aIn && m < kMaxClipVertices) dst[m++] = a;
      if (aIn != bIn && m < kMaxClipVertices) {
        // Measured from the inside end, so facets running a shared edge in opposite directions get
        // the same cut point.
        dst[m++] = aIn ? between(a, b, da, db) : between(b, a, db, da);
      }
    }
    n = m;
    cur ^= 1;
  }
  // A polygon cut away leaves out unwritten.
  if (n < 3) return 0;
  std::copy(buffer[cur], buffer[cur] + n, out);
  return n;
}

}  // namespace kwm::raster
