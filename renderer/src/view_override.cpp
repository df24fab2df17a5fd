#include "renderer/view_override.h"

#include <algorithm>
#include <cmath>

namespace kwm::renderer {
namespace {

// The smallest distance to the pivot: an eye on the pivot has no direction.
constexpr float kLeastDistance = 1e-4f;

Vec3 unitOr(Vec3 v, Vec3 fallback) { return v.lengthSquared() > 1e-12f ? v.normalized() : fallback; }

}  // namespace

OverrideFrame overrideFrame(const ViewOverride& view, const Matrix4& cameraToWorld, Vec3 sceneCentre) {
  Vec3 eye, forward, up;
  float distance = 1.0f;
  if (view.eye) {
    eye = *view.eye;
    distance = (view.target - eye).length();
    forward = unitOr(view.target - eye, {0.0f, 0.0f, -1.0f});
    up = unitOr(view.up, {0.0f, 1.0f, 0.0f});
  } else {
    eye = cameraToWorld.row(3);
    forward = unitOr(-cameraToWorld.row(2), {0.0f, 0.0f, -1.0f});
    up = unitOr(cameraToWorld.row(1), {0.0f, 1.0f, 0.0f});
    distance = dot(sceneCentre - eye, forward);
  }
  distance = std::max(distance, kLeastDistance);
  Vec3 pivot = eye + forward * distance;

  // The view's own axes before the orbit: right and the up that is square to
  // the line of sight (the camera's x when looking straight along up).
  Vec3 right = unitOr(cross(forward, up), unitOr(cameraToWorld.row(0), {1.0f, 0.0f, 0.0f}));
  Vec3 offset = -forward * distance;
  if (view.yaw != 0.0f) {
    // A turntable's turn: about the world axis nearest the view's up (the
    // camera is usually tilted towards what it looks at, and turning about
    // its own up would carry the eye below the scene).
    const Vec3 a{std::fabs(up.x), std::fabs(up.y), std::fabs(up.z)};
    const Vec3 axis = a.y >= a.x && a.y >= a.z ? Vec3{0.0f, up.y < 0 ? -1.0f : 1.0f, 0.0f}
                      : a.z >= a.x             ? Vec3{0.0f, 0.0f, up.z < 0 ? -1.0f : 1.0f}
                                               : Vec3{up.x < 0 ? -1.0f : 1.0f, 0.0f, 0.0f};
    const Matrix4 turn = Matrix4::rotation(axis, view.yaw);
    offset = turn.transformVector(offset);
    right = turn.transformVector(right);
    // The view's up turns with it, so the picture does not roll.
    up = turn.transformVector(up);
  }
  if (view.pitch != 0.0f) offset = Matrix4::rotation(right, -view.pitch).transformVector(offset);
  const float dolly = std::isfinite(view.dolly) && view.dolly > 0.0f ? view.dolly : 1.0f;
  offset = offset * dolly;
  distance = std::max(distance * dolly, kLeastDistance);

  forward = unitOr(-offset, forward);
  right = unitOr(cross(forward, up), right);
  const Vec3 trueUp = cross(right, forward);
  pivot = pivot + right * (view.panX * distance) + trueUp * (view.panY * distance);
  eye = pivot + offset;

  const Vec3 z = -forward;
  OverrideFrame frame;
  frame.distance = distance;
  frame.cameraToWorld = Matrix4::fromRows(right, trueUp, z, eye);
  frame.worldToCamera =
      Matrix4::fromRows({right.x, trueUp.x, z.x}, {right.y, trueUp.y, z.y}, {right.z, trueUp.z, z.z},
                        {-dot(eye, right), -dot(eye, trueUp), -dot(eye, z)});
  return frame;
}

}  // namespace kwm::renderer
