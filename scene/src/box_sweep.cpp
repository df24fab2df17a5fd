#include "scene/box_sweep.h"

#include <algorithm>
#include <limits>

namespace kwm::scene {

Aabb Aabb::of(const BoundBox& box) {
  const BoundBox hull = box.axisAlignedHull();
  return {hull.origin(), hull.origin() + hull.diagonalExtent()};
}

bool overlaps(const Aabb& a, const Aabb& b) {
  for (int k = 0; k < 3; ++k)
    if (!(a.min[k] < b.max[k] && b.min[k] < a.max[k])) return false;
  return true;
}

Vec3 leastPenetrationAxis(const Aabb& a, const Aabb& b) {
  int best = 0;
  float bestDepth = std::numeric_limits<float>::infinity();
  float sign = 1.0f;
  for (int k = 0; k < 3; ++k) {
    // Pushing a towards +k clears b after b.max - a.min, towards -k after
    // a.max - b.min.
    const float up = b.max[k] - a.min[k], down = a.max[k] - b.min[k];
    const float depth = std::min(up, down);
    if (depth < bestDepth) {
      bestDepth = depth;
      best = k;
      sign = up <= down ? 1.0f : -1.0f;
    }
  }
  Vec3 axis;
  axis[best] = sign;
  return axis;
}

std::optional<Contact> sweep(const Aabb& a, Vec3 d, const Aabb& b) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float enter = -kInf, leave = kInf;
  int enterAxis = -1;
  for (int k = 0; k < 3; ++k) {
    if (d[k] == 0.0f) {
      // Never meeting along a still axis unless the intervals already overlap.
      if (!(a.min[k] < b.max[k] && b.min[k] < a.max[k])) return std::nullopt;
      continue;
    }
    float t0, t1;
    if (d[k] > 0.0f) {
      t0 = (b.min[k] - a.max[k]) / d[k];
      t1 = (b.max[k] - a.min[k]) / d[k];
    } else {
      t0 = (b.max[k] - a.min[k]) / d[k];
      t1 = (b.min[k] - a.max[k]) / d[k];
    }
    if (t0 > enter) {
      enter = t0;
      enterAxis = k;
    }
    leave = std::min(leave, t1);
  }
  // Only touching (enter == leave), separated, or meeting after the move or
  // having parted before it.
  if (!(enter < leave) || enter > 1.0f || !(leave > 0.0f)) return std::nullopt;
  if (enter < 0.0f || enterAxis < 0) return Contact{0.0f, leastPenetrationAxis(a, b)};
  Contact c;
  c.time = enter;
  c.axis[enterAxis] = d[enterAxis] > 0.0f ? -1.0f : 1.0f;
  return c;
}

}  // namespace kwm::scene
