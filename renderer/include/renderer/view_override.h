// A view set from outside the world, by the host's user (a viewer's mouse, a
// renderer's command line) rather than by the world's camera node, and the
// camera frame it gives.
#pragma once

#include <optional>

#include "core/matrix4.h"
#include "core/vec3.h"

namespace kwm::renderer {

struct ViewOverride {
  // An eye in world space looking at target, with up towards the top of the
  // view; none: the world camera's own eye and direction.
  std::optional<Vec3> eye;
  Vec3 target{};
  Vec3 up{0.0f, 1.0f, 0.0f};
  // The vertical field of view in degrees (above 0, below 180); 0 keeps the
  // camera's zoom.
  float fovDegrees = 0.0f;
  // An orbit about the pivot (the target, or, without an eye, the point on
  // the camera's line of sight nearest the scene's centre), applied after the
  // above: yaw carries the eye about the up direction and pitch about the
  // view's x axis (radians; positive moves the eye to the right and up, so
  // the scene seems to turn the other way); dolly multiplies the distance to
  // the pivot; pan moves the pivot and the eye along the view's x and y, in
  // units of that distance.
  float yaw = 0.0f;
  float pitch = 0.0f;
  float dolly = 1.0f;
  float panX = 0.0f;
  float panY = 0.0f;

  friend bool operator==(const ViewOverride&, const ViewOverride&) = default;
};

// The camera frame of an override (row vectors: x, y and z axes, then the
// eye), given the world camera's frame in world space and the pivot of an
// orbit without an eye of its own. The view looks along the frame's -z.
struct OverrideFrame {
  Matrix4 cameraToWorld;
  Matrix4 worldToCamera;
  // The distance from the eye to the pivot.
  float distance = 1.0f;
};
OverrideFrame overrideFrame(const ViewOverride& view, const Matrix4& cameraToWorld, Vec3 sceneCentre);

}  // namespace kwm::renderer
