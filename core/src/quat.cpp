/*
 * Converts between axis-angle and quaternion form through the half angle, and blends two rotations
 * along the shorter arc.
 */
#include "core/quat.h"

#include <algorithm>
#include <cmath>

namespace kwm {

Quat Quat::fromAxisAngle(Vec3 axis, float radians) {
  if (axis.isZero()) axis = {0.0f, 1.0f, 0.0f};
  const Vec3 n = axis.normalized();
  const float s = std::sin(radians * 0.5f);
  return {n.x * s, n.y * s, n.z * s, std::cos(radians * 0.5f)};
}

AxisAngle Quat::toAxisAngle() const {
  const float half = std::acos(std::clamp(w, -1.0f, 1.0f));
  const float s = std::sin(half);
  // Near w = 1 or -1 the division would blow up, so a default AxisAngle is returned; the negated
  // test also catches NaN.
  if (!(std::fabs(s) > 0.000001f)) return {};
  return {Vec3{x, y, z} / s, 2.0f * half};
}

Quat slerp(const Quat& q1, const Quat& q2In, float t) {
  Quat q2 = q2In;
  float d = dot(q1, q2);
  // q and -q are the same rotation, so flipping one sign takes the shorter way.
  if (d < 0.0f) {
    q2 = {-q2.x, -q2.y, -q2.z, -q2.w};
    d = -d;
  }
  float w1, w2;
  // Nearly equal inputs make sin(theta) vanish, hence the linear weights.
  if (d < 0.9999f) {
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    w1 = std::sin((1.0f - t) * theta) / s;
    w2 = std::sin(t * theta) / s;
  } else {
    w1 = 1.0f - t;
    w2 = t;
  }
  return {w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z, w1 * q1.w + w2 * q2.w};
}

}  // namespace kwm
