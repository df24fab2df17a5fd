/*
 * Turns a node's position, scale and two rotations into a local matrix and its inverse, and moves
 * the node while testing it against the rest of the scene. Setters, interpolation and payload
 * reading change the fields first and then rebuild both matrices, so the fields are the source and
 * the matrices are derived. The collision moves build a trial copy of the fields, have collide()
 * walk the tree from the root comparing world-aligned boxes, and commit only what the result
 * allows. Matrices multiply left to right: the leftmost factor acts on a point first.
 */
#include "scene/general_transform.h"

#include <numbers>
#include <optional>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "core/quat.h"
#include "scene/box_sweep.h"
#include "scene/payload_fields.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

bool isUnitScale(Vec3 s) { return s.x == 1.0f && s.y == 1.0f && s.z == 1.0f; }

// Rotation about an axis through `center`: T(-c) R T(c), the translations left
// out when the centre is the origin.
Matrix4 rotationAbout(Vec3 center, Vec3 axis, float radians) {
  const Matrix4 r = Matrix4::rotation(axis, radians);
  if (center.isZero()) return r;
  return Matrix4::translation(-center) * r * Matrix4::translation(center);
}

// The transform kinds whose children the obstacle walk enters.
bool isEnteredByCollisions(ObjectKind kind) {
  return kind == ObjectKind::generalTransform || kind == ObjectKind::lodTransform ||
         kind == ObjectKind::billboardTransform;
}

// State of one walk: now and next are the mover's world boxes before and after the step. A swept
// search uses now and displacement; the other mode tests next alone.
struct ObstacleSearch {
  const SceneNode* mover;
  Aabb now;
  Aabb next;
  bool sweepMove;
  Vec3 displacement;
  CollisionResult result;
  bool hit = false;

  void visit(SceneNode* node, const Matrix4& parentToWorld) {
    // Skipping the mover also skips its subtree, so it cannot hit its own children; a hidden node
    // hides everything below it.
    if (node == mover || !node->isVisible()) return;
    if (isEnteredByCollisions(node->kind())) {
      const Matrix4 toWorld = node->localToParent() * parentToWorld;
      for (int i = 0; i < node->childCount(); ++i) visit(node->child(i), toWorld);
      return;
    }
    // Any other node, even one with children, is one obstacle as a whole. Its box is in its
    // parent's space, hence parentToWorld without the node's own matrix.
    const BoundBox& box = node->boundBox();
    if (box.isEmpty()) return;
    const Aabb obstacle = Aabb::of(box.transformed(parentToWorld));
    if (sweepMove) {
      const std::optional<Contact> c = sweep(now, displacement, obstacle);
      // The earliest contact wins; on a tie, the first obstacle in tree order.
      if (c && (!hit || c->time < result.time)) {
        hit = true;
        result = {c->time, node, c->axis};
      }
    } else if (!hit && overlaps(next, obstacle)) {
      hit = true;
      result = {0.0f, node, leastPenetrationAxis(next, obstacle)};
    }
  }
};

}  // namespace

// The order is scale, pivot rotation, orientation rotation, translation. With scale 2, position
// (5, 0, 0) and no rotation, the point (1, 0, 0) goes to (2, 0, 0) and then to (7, 0, 0). Steps
// that would be the identity are skipped.
Matrix4 composeLocalMatrix(const TransformFields& f) {
  Matrix4 m;
  if (!isUnitScale(f.scale)) m = Matrix4::scale(f.scale);
  if (f.pivotAngle != 0.0f) m = m * rotationAbout(f.pivotCenter, f.pivotAxis, f.pivotAngle);
  if (f.orientationAngle != 0.0f)
    m = m * rotationAbout(f.orientationCenter, f.orientationAxis, f.orientationAngle);
  if (!f.position.isZero()) m = m * Matrix4::translation(f.position);
  return m;
}

// Undoes composeLocalMatrix() step by step in reverse order, with negated angles and reciprocal
// scale: in the same example (7, 0, 0) goes back to (2, 0, 0) and then to (1, 0, 0). A step added
// to one function needs its counterpart in the other.
Matrix4 composeInverseMatrix(const TransformFields& f) {
  Matrix4 m;
  if (!f.position.isZero()) m = Matrix4::translation(-f.position);
  if (f.orientationAngle != 0.0f)
    m = m * rotationAbout(f.orientationCenter, f.orientationAxis, -f.orientationAngle);
  if (f.pivotAngle != 0.0f) m = m * rotationAbout(f.pivotCenter, f.pivotAxis, -f.pivotAngle);
  if (!isUnitScale(f.scale)) m = m * Matrix4::scale({1.0f / f.scale.x, 1.0f / f.scale.y, 1.0f / f.scale.z});
  return m;
}

// The stored angle is in radians while the added turn is in degrees: 90 becomes about 1.571. The
// product is complete before axis and angle are overwritten.
void composeRotation(Vec3& axis, float& angle, Vec3 byAxis, float degrees) {
  const Quat q = Quat::fromAxisAngle(byAxis, degrees * kRadiansPerDegree) * Quat::fromAxisAngle(axis, angle);
  const AxisAngle aa = q.toAxisAngle();
  axis = aa.axis;
  angle = aa.angle;
}

// Both matrices must follow every change of fields_, and the group's box depends on the local
// matrix, so it is marked for recomputing.
void GeneralTransform::rebuild() {
  local_ = composeLocalMatrix(fields_);
  inverse_ = composeInverseMatrix(fields_);
  markBoundDirty();
}

void GeneralTransform::setFields(const TransformFields& fields) {
  fields_ = fields;
  rebuild();
}

void GeneralTransform::setPosition(Vec3 v) {
  fields_.position = v;
  rebuild();
}
void GeneralTransform::setScale(Vec3 v) {
  fields_.scale = v;
  rebuild();
}
void GeneralTransform::setOrientationCenter(Vec3 v) {
  fields_.orientationCenter = v;
  rebuild();
}
void GeneralTransform::setOrientationAxis(Vec3 v) {
  fields_.orientationAxis = v;
  rebuild();
}
void GeneralTransform::setOrientationAngle(float radians) {
  fields_.orientationAngle = radians;
  rebuild();
}
void GeneralTransform::setPivotCenter(Vec3 v) {
  fields_.pivotCenter = v;
  rebuild();
}
void GeneralTransform::setPivotAxis(Vec3 v) {
  fields_.pivotAxis = v;
  rebuild();
}
void GeneralTransform::setPivotAngle(float radians) {
  fields_.pivotAngle = radians;
  rebuild();
}

void GeneralTransform::rotateOrientationBy(Vec3 axis, float degrees) {
  composeRotation(fields_.orientationAxis, fields_.orientationAngle, axis, degrees);
  rebuild();
}

void GeneralTransform::rotatePivotBy(Vec3 axis, float degrees) {
  composeRotation(fields_.pivotAxis, fields_.pivotAngle, axis, degrees);
  rebuild();
}

void GeneralTransform::interpolate(const GeneralTransform& a, const GeneralTransform& b, float t) {
  // Every field is read from a and b before any is written, so a or b being
  // this node changes nothing.
  const TransformFields& fa = a.fields_;
  const TransformFields& fb = b.fields_;
  TransformFields f = fields_;
  f.position = lerp(fa.position, fb.position, t);
  f.scale = lerp(fa.scale, fb.scale, t);
  f.orientationCenter = lerp(fa.orientationCenter, fb.orientationCenter, t);
  f.pivotCenter = lerp(fa.pivotCenter, fb.pivotCenter, t);
  const AxisAngle o = slerp(Quat::fromAxisAngle(fa.orientationAxis, fa.orientationAngle),
                            Quat::fromAxisAngle(fb.orientationAxis, fb.orientationAngle), t)
                          .toAxisAngle();
  const AxisAngle p = slerp(Quat::fromAxisAngle(fa.pivotAxis, fa.pivotAngle),
                            Quat::fromAxisAngle(fb.pivotAxis, fb.pivotAngle), t)
                          .toAxisAngle();
  f.orientationAxis = o.axis;
  f.orientationAngle = o.angle;
  f.pivotAxis = p.axis;
  f.pivotAngle = p.angle;
  setFields(f);
}

// Tests the box of the first child, which must exist, and changes nothing on this node.
CollisionResult GeneralTransform::collide(const Matrix4& proposedLocal, bool sweepMove, Vec3 displacement) {
  const Matrix4 toWorld = parentToWorld();
  const BoundBox& box = child(0)->boundBox();
  // A child without extent has nothing to collide with.
  if (box.isEmpty()) return {};
  ObstacleSearch search{this,
                        Aabb::of(box.transformed(local_ * toWorld)),
                        Aabb::of(box.transformed(proposedLocal * toWorld)),
                        sweepMove,
                        displacement,
                        {}};
  SceneNode* root = this;
  if (world())
    root = world()->sceneRoot();
  else
    while (root->parent()) root = root->parent();
  if (root) search.visit(root, Matrix4());
  return search.hit ? search.result : CollisionResult{};
}

CollisionResult GeneralTransform::collisionMoveBy(Vec3 v) {
  if (!canCollide()) return {};
  TransformFields f = fields_;
  f.position += v;
  // v is in the parent's space, but the sweep runs in world space, so transformVector converts the
  // step.
  const CollisionResult r = collide(composeLocalMatrix(f), true, parentToWorld().transformVector(v));
  // time is the fraction of the step made before contact: with v = (10, 0, 0) and time 0.25 the
  // node advances by 2.5.
  setPosition(fields_.position + (r.node ? v * r.time : v));
  return r;
}

CollisionResult GeneralTransform::collisionScaleBy(Vec3 v) {
  if (!canCollide()) return {};
  TransformFields f = fields_;
  // The amount is added, not multiplied: scale 1 with 0.5 gives 1.5. On a hit the step is dropped
  // whole rather than shortened.
  f.scale += v;
  const CollisionResult r = collide(composeLocalMatrix(f), false, {});
  if (!r.node) setFields(f);
  return r;
}

CollisionResult GeneralTransform::collisionRotateOrientationBy(Vec3 axis, float degrees) {
  if (!canCollide()) return {};
  TransformFields f = fields_;
  composeRotation(f.orientationAxis, f.orientationAngle, axis, degrees);
  const CollisionResult r = collide(composeLocalMatrix(f), false, {});
  if (!r.node) setFields(f);
  return r;
}

CollisionResult GeneralTransform::collisionRotatePivotBy(Vec3 axis, float degrees) {
  if (!canCollide()) return {};
  TransformFields f = fields_;
  composeRotation(f.pivotAxis, f.pivotAngle, axis, degrees);
  const CollisionResult r = collide(composeLocalMatrix(f), false, {});
  if (!r.node) setFields(f);
  return r;
}

void GeneralTransform::visitFields(PayloadFields& v) {
  GroupNode::visitFields(v);
  v.vec3("position", fields_.position);
  v.vec3("orientationCenter", fields_.orientationCenter);
  v.vec3("orientationAxis", fields_.orientationAxis);
  v.radians("orientationAngle", fields_.orientationAngle);
  v.vec3("pivotCenter", fields_.pivotCenter);
  v.vec3("pivotAxis", fields_.pivotAxis);
  v.radians("pivotAngle", fields_.pivotAngle);
  v.vec3("scale", fields_.scale);
  // The visitor writes straight into fields_, past the setters, so the matrices are rebuilt once
  // here after the last field.
  if (v.incoming()) rebuild();
}

void GeneralTransform::copyFieldsTo(WorldObject& copy) const {
  GroupNode::copyFieldsTo(copy);
  static_cast<GeneralTransform&>(copy).setFields(fields_);
}

}  // namespace kwm::scene
