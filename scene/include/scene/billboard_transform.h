// BillBoardTransform: a transform that keeps turning its content towards a
// target node.
//
// The turn is relative. At the first update after a target is set, the
// direction from the billboard's pivot centre to the target is remembered as a
// reference frame (the direction and the two axes that complete it against the
// world's up vector (0, 0, 1)), together with the rotation the content had in
// world space then. From then on the content's world rotation is that one
// followed by the rotation that carries the reference frame to the current one,
// and the orientation is whatever gives it under the ancestors' current
// rotations (theirs is taken out). The content therefore keeps showing the
// target the side it showed when the target was set, however it was modelled
// to face and however its ancestors turn; nothing has to be assumed about a
// "front" axis, and the first update does not move anything.
//
// Billboard type 0 uses the whole rotation (and turns the content by the roll
// angle about the direction); any other type turns only about the configured
// axis of the parent's frame (0 x, 1 y, 2 z; any other number is taken as z).
// Flip turns the content round: the current direction is reversed, the
// reference is not.
#pragma once

#include "core/matrix4.h"
#include "core/vec3.h"
#include "core/wide_string.h"
#include "scene/general_transform.h"

namespace kwm::scene {

class BillBoardTransform : public GeneralTransform {
 public:
  BillBoardTransform() = default;

  ObjectKind kind() const override { return ObjectKind::billboardTransform; }

  // The node turned towards; null when none has been found yet. A target that
  // is destroyed reads as null from then on.
  SceneNode* target() const { return target_.get(); }
  // A new target (the scripting layer refuses null); the next update takes a
  // new reference frame.
  void setTarget(SceneNode* target);

  int bbType() const { return bbType_; }
  void setBBType(int type) { bbType_ = type; }
  int axis() const { return axis_; }
  void setAxis(int axis) { axis_ = axis; }
  bool flip() const { return flip_; }
  void setFlip(bool flip) { flip_ = flip; }
  float roll() const { return roll_; }
  // Radians.
  void setRoll(float roll) { roll_ = roll; }
  const WideString& targetName() const { return targetName_; }
  void setTargetName(WideString name) { targetName_ = std::move(name); }

  bool trackCurrentCamera() const { return trackCurrentCamera_; }
  // Setting either flag to true drops the target first.
  void setTrackCurrentCamera(bool track);
  bool paused() const { return paused_; }
  void setPaused(bool paused);

  // Unless paused or invisible: finds the target (the scene node named by the
  // target name when there is no target or the camera is tracked; the world's
  // current camera when no such node exists) and turns towards it. Then the
  // children are updated.
  void update(float t) override;

  // A target ref that names no scene node is taken as none.
  void visitFields(PayloadFields& v) override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  struct Frame {
    Vec3 right;
    Vec3 forward;
    Vec3 up;
  };

  void findTarget();
  void turnTowardsTarget();
  void changeTarget(SceneNode* target);

  ObjectRef<SceneNode> target_;
  int bbType_ = 0;
  // A reference frame is still to be taken.
  bool targetSet_ = true;
  int axis_ = 0;
  bool flip_ = false;
  WideString targetName_;
  float roll_ = 0.0f;
  bool trackCurrentCamera_ = false;
  bool paused_ = false;
  Frame reference_{};
  // Rotation part only.
  Matrix4 referenceWorld_;
};

}  // namespace kwm::scene
