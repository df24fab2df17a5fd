#include "core/bound_box.h"

#include <cmath>
#include <utility>

#include "core/assert.h"

namespace kwm {
namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Slab test against [lo, hi] per axis, shrinking the segment interval [t0, t1].
// A zero direction component asks only whether the start lies in that slab.
bool clipToSlabs(Vec3 p, Vec3 d, Vec3 lo, Vec3 hi, float& t0) {
  float tEnter = 0.0f, tLeave = 1.0f;
  for (int a = 0; a < 3; ++a) {
    if (d[a] == 0.0f) {
      if (p[a] < lo[a] || p[a] > hi[a]) return false;
      continue;
    }
    float tNear = (lo[a] - p[a]) / d[a];
    float tFar = (hi[a] - p[a]) / d[a];
    if (tNear > tFar) std::swap(tNear, tFar);
    if (tNear > tEnter) tEnter = tNear;
    if (tFar < tLeave) tLeave = tFar;
    if (tEnter > tLeave) return false;
  }
  t0 = tEnter;
  return true;
}

}  // namespace

bool BoundBox::isAxisAligned() const {
  const Vec3 x = xAxis(), y = yAxis(), z = zAxis();
  return x.y == 0 && x.z == 0 && y.x == 0 && y.z == 0 && z.x == 0 && z.y == 0 && x.x >= 0 && y.y >= 0 &&
         z.z >= 0;
}

Vec3 BoundBox::corner(int i) const {
  Vec3 p = origin();
  if (i & 1) p += xAxis();
  if (i & 2) p += yAxis();
  if (i & 4) p += zAxis();
  return p;
}

BoundBox BoundBox::transformed(const Matrix4& m) const {
  KWM_ASSERT((m.flags() & Matrix4::kAffineBits) == Matrix4::kAffineBits);
  return BoundBox(m_ * m);
}

BoundBox BoundBox::axisAlignedHull() const {
  if (isAxisAligned()) return *this;
  Vec3 lo = corner(0), hi = lo;
  for (int i = 1; i < 8; ++i) {
    const Vec3 c = corner(i);
    lo = min(lo, c);
    hi = max(hi, c);
  }
  return axisAligned(lo, hi - lo);
}

BoundBox BoundBox::united(const BoundBox& other) const {
  const BoundBox a = axisAlignedHull(), b = other.axisAlignedHull();
  const Vec3 lo = min(a.origin(), b.origin());
  const Vec3 hi = max(a.origin() + a.diagonalExtent(), b.origin() + b.diagonalExtent());
  return axisAligned(lo, hi - lo);
}

bool BoundBox::intersectsSegment(Vec3 p0, Vec3 p1, float* entry) const {
  if (isEmpty() || !finite(p0) || !finite(p1)) return false;
  float t = 0.0f;
  bool hit;
  if (isAxisAligned()) {
    const Vec3 lo = origin();
    hit = clipToSlabs(p0, p1 - p0, lo, lo + diagonalExtent(), t);
  } else if (auto toBox = m_.inverse()) {
    // In edge coordinates the box is the unit cube; the segment fraction is the
    // same in both frames because the map is affine.
    const Vec3 q0 = toBox->transformPoint(p0), q1 = toBox->transformPoint(p1);
    hit = clipToSlabs(q0, q1 - q0, {0, 0, 0}, {1, 1, 1}, t);
  } else {
    const BoundBox hull = axisAlignedHull();
    const Vec3 lo = hull.origin();
    hit = clipToSlabs(p0, p1 - p0, lo, lo + hull.diagonalExtent(), t);
  }
  if (hit && entry) *entry = t;
  return hit;
}

}  // namespace kwm
