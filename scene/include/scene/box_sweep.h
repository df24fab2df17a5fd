// Box contact tests for the collision moves of transforms.
//
// The boxes are axis-aligned hulls in world space, given by their minimum and
// maximum corners. Touching is not overlapping: boxes that share a face may
// slide along it, and a box resting against an obstacle may move away from it.
#pragma once

#include <optional>

#include "core/bound_box.h"
#include "core/vec3.h"

namespace kwm::scene {

struct Aabb {
  Vec3 min;
  Vec3 max;

  // From an axis-aligned box (its own hull is taken otherwise).
  static Aabb of(const BoundBox& box);
};

struct Contact {
  // Fraction of the displacement at which the boxes meet, 0..1.
  float time = 0.0f;
  // Unit normal of the obstacle's face that stopped the mover, pointing from
  // the obstacle towards the mover; the boxes are separated along it just
  // before contact.
  Vec3 axis;
};

// Whether the interiors of the boxes meet.
bool overlaps(const Aabb& a, const Aabb& b);

// Box a moving by d against the fixed box b. Contact when their interiors meet
// at some fraction 0..1 of the move; the earliest such fraction is returned.
// Boxes that already overlap meet at 0, and the axis is then the one of least
// penetration, pointing away from the obstacle's centre.
std::optional<Contact> sweep(const Aabb& a, Vec3 d, const Aabb& b);

// For overlapping boxes: the axis of least penetration, as for sweep().
Vec3 leastPenetrationAxis(const Aabb& a, const Aabb& b);

}  // namespace kwm::scene
