// GeneralTransform: the group node that places its children with a matrix
// built from scale, pivot, orientation and position.
//
// With row vectors the local-to-parent matrix applies, left to right: the
// scale; the rotation about the pivot axis through the pivot centre; the
// rotation about the orientation axis through the orientation centre; the
// translation by the position. Angles are radians here (the scripting layer
// converts degrees). Every setter rebuilds both matrices at once, so they always
// agree with the fields; the engine accepts any values (a zero scale makes the
// inverse infinite), the checks being the scripting layer's.
#pragma once

#include "core/matrix4.h"
#include "core/vec3.h"
#include "scene/group_node.h"

namespace kwm::scene {

// The fields the local matrix is built from, with their defaults.
struct TransformFields {
  Vec3 orientationCenter;
  Vec3 orientationAxis{0.0f, 1.0f, 0.0f};
  float orientationAngle = 0.0f;
  Vec3 pivotCenter;
  Vec3 pivotAxis{0.0f, 1.0f, 0.0f};
  float pivotAngle = 0.0f;
  Vec3 scale{1.0f, 1.0f, 1.0f};
  Vec3 position;

  friend bool operator==(const TransformFields&, const TransformFields&) = default;
};

// The local-to-parent matrix of the fields. Factors that are the identity
// (scale 1, angle 0, zero translation) are left out, so the structure flags of
// an untouched, a moved, a scaled or a turned transform stay those of the
// identity, a translation, a scale or an affine matrix.
Matrix4 composeLocalMatrix(const TransformFields& f);
// Its inverse, as the product of the inverse factors in reverse order (the
// scale inverted per component).
Matrix4 composeInverseMatrix(const TransformFields& f);

// Composes a rotation by `degrees` about `axis` after the rotation (axis,
// angle) and stores the result back as axis and angle; an identity result is
// stored as axis (0, 0, 0) and angle 0.
void composeRotation(Vec3& axis, float& angle, Vec3 byAxis, float degrees);

// What a collision operation did. `time` is the fraction of the move that was
// free (1 when nothing was hit; 0 for a scale or rotation that was refused);
// `node` is the obstacle touched and `axis` the separating axis at the contact
// (zero when free).
struct CollisionResult {
  float time = 1.0f;
  SceneNode* node = nullptr;
  Vec3 axis;
};

class GeneralTransform : public GroupNode {
 public:
  GeneralTransform() = default;

  ObjectKind kind() const override { return ObjectKind::generalTransform; }

  const TransformFields& fields() const { return fields_; }
  // All fields at once, one rebuild.
  void setFields(const TransformFields& fields);

  Vec3 position() const { return fields_.position; }
  Vec3 scale() const { return fields_.scale; }
  Vec3 orientationCenter() const { return fields_.orientationCenter; }
  Vec3 orientationAxis() const { return fields_.orientationAxis; }
  float orientationAngle() const { return fields_.orientationAngle; }
  Vec3 pivotCenter() const { return fields_.pivotCenter; }
  Vec3 pivotAxis() const { return fields_.pivotAxis; }
  float pivotAngle() const { return fields_.pivotAngle; }

  void setPosition(Vec3 v);
  void setScale(Vec3 v);
  void setOrientationCenter(Vec3 v);
  // Stored as given, not normalised.
  void setOrientationAxis(Vec3 v);
  void setOrientationAngle(float radians);
  void setPivotCenter(Vec3 v);
  void setPivotAxis(Vec3 v);
  void setPivotAngle(float radians);

  // Composes a further rotation about `axis` by `degrees` after the current
  // orientation (or pivot) rotation.
  void rotateOrientationBy(Vec3 axis, float degrees);
  void rotatePivotBy(Vec3 axis, float degrees);

  // Sets this transform between a (t = 0) and b (t = 1): position, scale and
  // both centres linearly, both rotations by spherical interpolation. t is not
  // limited. a or b may be this node.
  void interpolate(const GeneralTransform& a, const GeneralTransform& b, float t);

  Matrix4 localToParent() const override { return local_; }
  Matrix4 parentToLocal() const override { return inverse_; }
  const Matrix4& localMatrix() const { return local_; }
  const Matrix4& inverseMatrix() const { return inverse_; }

  // Points, translation included: p local, p inverse, p along the chain to the
  // world, and back.
  Vec3 pointToParent(Vec3 p) const { return local_.transformPoint(p); }
  Vec3 pointFromParent(Vec3 p) const { return inverse_.transformPoint(p); }
  Vec3 pointToWorld(Vec3 p) const { return localToWorld().transformPoint(p); }
  Vec3 pointFromWorld(Vec3 p) const { return worldToLocal().transformPoint(p); }

  // The collision operations work on a visible transform with exactly one
  // child; on any other they change nothing and report a free move. The moving
  // box is that child's box in world space. Obstacles are the visible nodes of
  // the world's scene tree (of this node's own tree when it has no world)
  // outside this node's subtree: transforms are entered and their children
  // tested, every other node is tested with its box in world space; empty
  // boxes are no obstacle.
  //
  // Moves by v (in the parent's frame) as far as the earliest contact allows.
  CollisionResult collisionMoveBy(Vec3 v);
  // Adds v to the scale unless the scaled box would overlap an obstacle.
  CollisionResult collisionScaleBy(Vec3 v);
  // Rotates as rotate...By does unless the turned box would overlap an obstacle.
  CollisionResult collisionRotateOrientationBy(Vec3 axis, float degrees);
  CollisionResult collisionRotatePivotBy(Vec3 axis, float degrees);

  // The matrices are rebuilt even when the payload was cut short.
  void visitFields(PayloadFields& v) override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

  // Recomputes both matrices from the fields and marks the bound dirty.
  void rebuild();

 private:
  // Tests the one child's box under the proposed local matrix: swept from the
  // current placement when `sweepMove`, else only where it ends up.
  CollisionResult collide(const Matrix4& proposedLocal, bool sweepMove, Vec3 worldDisplacement);
  bool canCollide() const { return isVisible() && childCount() == 1; }

  TransformFields fields_;
  Matrix4 local_;
  Matrix4 inverse_;
};

}  // namespace kwm::scene
