// Quat: rotations as unit quaternions (x, y, z vector part, w scalar part).
//
// Orientations are stored in transforms as an axis and an angle, which is what
// scripts set and read; quaternions are the form in which rotations are
// composed and interpolated, so the conversions here define what "rotate by"
// and "interpolate" do to the stored fields.
#pragma once

#include "core/vec3.h"

namespace kwm {

struct AxisAngle {
  Vec3 axis;
  float angle = 0.0f;  // radians
};

struct Quat {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  // An all-zero axis is taken as (0, 1, 0), the default transform axis; the
  // axis is normalised; q = (axis sin(angle / 2), cos(angle / 2)).
  static Quat fromAxisAngle(Vec3 axis, float radians);

  // angle = 2 acos(w) and axis = (x, y, z) / sin(acos(w)); when that sine is
  // within 0.000001 of zero the rotation is the identity and the result is axis
  // (0, 0, 0) with angle 0. w is clamped to -1..1 first, so rounding in a
  // composed quaternion cannot turn the angle into NaN.
  AxisAngle toAxisAngle() const;

  // The rotation that applies b first and then a.
  friend Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }

  friend bool operator==(const Quat&, const Quat&) = default;
};

inline float dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc:
// q2 is negated when the dot product is negative. Below a dot product of 0.9999
// the weights are sin((1 - t) theta) / sin theta and sin(t theta) / sin theta
// with theta = acos(dot); closer than that, where sin theta loses precision,
// they are 1 - t and t. The result is not normalised.
Quat slerp(const Quat& q1, const Quat& q2, float t);

}  // namespace kwm
