// Camera: the leaf node the scene is drawn through.
//
// A camera has no transform of its own: it looks along -z of its parent's
// frame, +x to the right and +y up. The back plane and the far end of the
// environment effect are stored as distances beyond the front plane and the
// near end, which is why moving the front (or near) end keeps the far one
// where it was.
#pragma once

#include "core/vec3.h"
#include "scene/scene_node.h"

namespace kwm::scene {

class Camera : public SceneNode {
 public:
  Camera() = default;

  ObjectKind kind() const override { return ObjectKind::camera; }

  float zoom() const { return zoom_; }
  // Stored as given; scripts may set only values above 0.
  void setZoom(float z) { zoom_ = z; }

  float front() const { return front_; }
  // The back plane stays where it was.
  void setFront(float f);
  // max(back offset, 0) + front: a back plane set before the front reads as
  // the front.
  float back() const;
  void setBack(float b) { backOffset_ = b - front_; }
  float backOffset() const { return backOffset_; }

  float envEffectNear() const { return envNear_; }
  // The far end stays where it was.
  void setEnvEffectNear(float n);
  float envEffectFar() const { return envFarOffset_ + envNear_; }
  void setEnvEffectFar(float f) { envFarOffset_ = f - envNear_; }

  float xShear() const { return xShear_; }
  float yShear() const { return yShear_; }
  void setXShear(float s) { xShear_ = s; }
  void setYShear(float s) { yShear_ = s; }
  bool normalizeAspect() const { return normalizeAspect_; }
  void setNormalizeAspect(bool b) { normalizeAspect_ = b; }

  // The view pixel of world point p in a view of width x height pixels:
  // (pixel x, pixel y, 1 / depth), pixels rounded to the nearest integer with
  // exact halves going down. A point that is not in front of the camera gives
  // (0, 0, 0); a camera without a parent gives p unchanged. A height of 0 is
  // taken as an aspect of 1.
  Vec3 projectWorldPoint(Vec3 p, int width, int height) const;

  void visitFields(PayloadFields& v) override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  float zoom_ = 1.0f;
  float backOffset_ = 10.0f;
  float front_ = 0.1f;
  float envNear_ = 0.0f;
  float envFarOffset_ = 0.0f;
  float xShear_ = 0.0f;
  float yShear_ = 0.0f;
  bool normalizeAspect_ = true;
};

}  // namespace kwm::scene
