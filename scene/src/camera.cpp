#include "scene/camera.h"

#include <algorithm>
#include <cmath>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"

namespace kwm::scene {
namespace {

// Nearest integer, exact halves going down; kept as a float so that an
// infinite or NaN coordinate (a zoom of 0 from a file) stays a value rather
// than an undefined conversion.
float roundHalfDown(float v) { return std::ceil(v - 0.5f); }

}  // namespace

// With front_ at 1 and the offset at 9, setFront(3) makes the offset 7, so back() still gives 10.
void Camera::setFront(float f) {
  backOffset_ += front_ - f;
  front_ = f;
}

// A negative offset counts as 0, so the back never lies before the front.
float Camera::back() const { return std::max(backOffset_, 0.0f) + front_; }

void Camera::setEnvEffectNear(float n) {
  envFarOffset_ += envNear_ - n;
  envNear_ = n;
}

Vec3 Camera::projectWorldPoint(Vec3 p, int width, int height) const {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  const float a = normalizeAspect_ && height != 0 ? w / h : 1.0f;
  const float z = zoom_;
  const float sx = z >= 0.0f ? 1.0f / z : -1.0f / (z * a);
  const float sy = z >= 0.0f ? a / z : -1.0f / z;
  const SceneNode* up = parent();
  if (!up) return p;
  const Vec3 local = up->worldToLocal().transformPoint(p);
  const float x = sx * local.x;
  const float y = sy * local.y;
  // The camera looks along -z, so a point level with it or behind it gives the zero vector.
  if (local.z >= 0.0f) return {};
  const float q = 1.0f / -local.z;
  const float X = q * x;
  const float Y = -q * y;
  // At zoom 1 in a 200 by 100 view without aspect correction, local (1, 0, -2) gives pixel (150,
  // 50) and the inverse depth 0.5.
  return {roundHalfDown(w * (X + 1.0f) / 2.0f), roundHalfDown(h * (Y + 1.0f) / 2.0f), q};
}

void Camera::visitFields(PayloadFields& v) {
  SceneNode::visitFields(v);
  v.f32("zoom", zoom_);
  // Back and the environment effect's far are stored as distances beyond
  // front and near.
  v.f32("backOffset", backOffset_);
  v.f32("front", front_);
  v.f32("envNear", envNear_);
  v.f32("envFarOffset", envFarOffset_);
}

void Camera::copyFieldsTo(WorldObject& copy) const {
  SceneNode::copyFieldsTo(copy);
  auto& c = static_cast<Camera&>(copy);
  c.zoom_ = zoom_;
  c.backOffset_ = backOffset_;
  c.front_ = front_;
  c.envNear_ = envNear_;
  c.envFarOffset_ = envFarOffset_;
  c.xShear_ = xShear_;
  c.yShear_ = yShear_;
  c.normalizeAspect_ = normalizeAspect_;
}

}  // namespace kwm::scene
