#include "scene/billboard_transform.h"

#include <cmath>
#include <optional>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "core/quat.h"
#include "scene/payload_fields.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

constexpr Vec3 kWorldUp{0.0f, 0.0f, 1.0f};
// Below this, a cross product of unit vectors counts as parallel ones.
constexpr float kParallel = 1.0e-6f;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The unit quaternion of a rotation matrix, inverting Matrix4::rotation(Quat)
// (which for row vectors puts xy + wz at (0, 1) and xy - wz at (1, 0)).
Quat quatFromRotation(const Matrix4& m) {
  const float m00 = m(0, 0), m11 = m(1, 1), m22 = m(2, 2);
  const float trace = m00 + m11 + m22;
  Quat q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4w
    q = {(m(1, 2) - m(2, 1)) / s, (m(2, 0) - m(0, 2)) / s, (m(0, 1) - m(1, 0)) / s, 0.25f * s};
  } else if (m00 >= m11 && m00 >= m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;  // 4x
    q = {0.25f * s, (m(0, 1) + m(1, 0)) / s, (m(2, 0) + m(0, 2)) / s, (m(1, 2) - m(2, 1)) / s};
  } else if (m11 >= m22) {
    const float s = std::sqrt(1.0f - m00 + m11 - m22) * 2.0f;  // 4y
    q = {(m(0, 1) + m(1, 0)) / s, 0.25f * s, (m(1, 2) + m(2, 1)) / s, (m(2, 0) - m(0, 2)) / s};
  } else {
    const float s = std::sqrt(1.0f - m00 - m11 + m22) * 2.0f;  // 4z
    q = {(m(2, 0) + m(0, 2)) / s, (m(1, 2) + m(2, 1)) / s, 0.25f * s, (m(0, 1) - m(1, 0)) / s};
  }
  return q;
}

Matrix4 rowsMatrix(Vec3 a, Vec3 b, Vec3 c) { return Matrix4::fromRows(a, b, c, {}); }

// The rotation part of the ancestors' chain: its rows made orthonormal (a
// mirrored chain stays mirrored). Empty when the chain flattens space.
std::optional<Matrix4> rotationPart(const Matrix4& m) {
  const Vec3 r0 = m.row(0).normalized();
  Vec3 r1 = m.row(1) - r0 * dot(m.row(1), r0);
  r1 = r1.normalized();
  Vec3 r2 = m.row(2) - r0 * dot(m.row(2), r0) - r1 * dot(m.row(2), r1);
  r2 = r2.normalized();
  if (r0.isZero() || r1.isZero() || r2.isZero() || !finite(r0) || !finite(r1) || !finite(r2))
    return std::nullopt;
  return rowsMatrix(r0, r1, r2);
}

}  // namespace

void BillBoardTransform::changeTarget(SceneNode* target) {
  target_ = ObjectRef<SceneNode>(target);
  targetSet_ = true;
}

void BillBoardTransform::setTarget(SceneNode* target) { changeTarget(target); }

void BillBoardTransform::setTrackCurrentCamera(bool track) {
  if (track) target_.reset();
  trackCurrentCamera_ = track;
}

void BillBoardTransform::setPaused(bool paused) {
  if (paused) target_.reset();
  paused_ = paused;
}

void BillBoardTransform::update(float t) {
  if (!paused_ && isVisible()) {
    findTarget();
    turnTowardsTarget();
  }
  GroupNode::update(t);
}

void BillBoardTransform::findTarget() {
  if (target_ && !trackCurrentCamera_) return;
  World* w = world();
  SceneNode* found = w ? w->findSceneNode(targetName_) : nullptr;
  if (found) {
    trackCurrentCamera_ = false;
  } else {
    trackCurrentCamera_ = true;
    found = w ? w->currentCameraNode() : nullptr;
  }
  if (found != target_.get()) changeTarget(found);
}

void BillBoardTransform::turnTowardsTarget() {
  SceneNode* target = target_.get();
  if (!target) return;
  const Vec3 targetPosition = target->localToWorld().transformPoint({});
  const Vec3 pivot = pointToWorld(pivotCenter());
  const Vec3 d = (targetPosition - pivot).normalized();
  // A target at the pivot (the billboard itself, say) gives no direction.
  if (d.isZero() || !finite(d)) return;

  auto frameOf = [](Vec3 forward) {
    Vec3 right = cross(forward, kWorldUp);
    if (right.length() < kParallel) right = cross(forward, {0.0f, 1.0f, 0.0f});
    right = right.normalized();
    return Frame{right, forward, cross(right, forward)};
  };
  const std::optional<Matrix4> parent = rotationPart(parentToWorld());
  if (!parent) return;
  if (targetSet_) {
    reference_ = frameOf(d);
    referenceWorld_ = Matrix4::rotation(Quat::fromAxisAngle(orientationAxis(), orientationAngle())) * *parent;
    targetSet_ = false;
  }
  const Frame now = frameOf(flip_ ? -d : d);
  // World-space turn from the reference frame to the current one.
  Matrix4 turn;
  if (bbType_ == 0) {
    // Rows of a frame matrix are the images of the axes, so the transposed
    // reference frame takes a direction into reference coordinates.
    turn = rowsMatrix(reference_.right, reference_.forward, reference_.up).transposed() *
           rowsMatrix(now.right, now.forward, now.up);
    if (roll_ != 0.0f) turn = turn * Matrix4::rotation(now.forward, roll_);
  } else {
    Vec3 localAxis;
    localAxis[axis_ == 0 || axis_ == 1 ? axis_ : 2] = 1.0f;
    const Vec3 a = parent->transformVector(localAxis);
    const Vec3 from = (reference_.forward - a * dot(reference_.forward, a)).normalized();
    const Vec3 to = (now.forward - a * dot(now.forward, a)).normalized();
    // Looking along the axis at the target gives no angle about it.
    if (from.isZero() || to.isZero()) return;
    turn = Matrix4::rotation(a, std::atan2(dot(a, cross(from, to)), dot(from, to)));
  }
  // The content's world rotation, with the parent's rotation taken back out.
  const Matrix4 orientation = referenceWorld_ * turn * parent->transposed();
  const AxisAngle o = quatFromRotation(orientation).toAxisAngle();
  TransformFields f = fields();
  f.orientationAxis = o.axis;
  f.orientationAngle = o.angle;
  setFields(f);
}

void BillBoardTransform::visitFields(PayloadFields& v) {
  GeneralTransform::visitFields(v);
  WorldObject* target = target_.get();
  v.ref("target", RefClass::node, RefUse::refer, target);
  if (v.incoming()) changeTarget(dynamic_cast<SceneNode*>(target));
  v.i32("billboardType", bbType_);
  v.i32("axis", axis_);
  v.boolean("flip", flip_);
  v.nameOf("targetName", "target", targetName_);
  v.f32("roll", roll_);
}

void BillBoardTransform::copyFieldsTo(WorldObject& copy) const {
  GeneralTransform::copyFieldsTo(copy);
  auto& b = static_cast<BillBoardTransform&>(copy);
  b.target_ = target_;
  b.bbType_ = bbType_;
  b.targetSet_ = true;
  b.axis_ = axis_;
  b.flip_ = flip_;
  b.targetName_ = targetName_;
  b.roll_ = roll_;
  b.trackCurrentCamera_ = trackCurrentCamera_;
  b.paused_ = paused_;
}

}  // namespace kwm::scene
