// AmbientLight: a leaf node adding one colour of sourceless light.
#pragma once

#include "core/color.h"
#include "scene/scene_node.h"

namespace kwm::scene {

class AmbientLight : public SceneNode {
 public:
  AmbientLight() = default;

  ObjectKind kind() const override { return ObjectKind::ambientLight; }

  const ColorRGB& color() const { return color_; }
  void setColor(const ColorRGB& c) { color_ = c; }

  void visitFields(PayloadFields& v) override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  ColorRGB color_;
};

}  // namespace kwm::scene
