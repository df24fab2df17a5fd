// Fog: a leaf node that fades the scene into a colour between two levels of
// the camera's environment-effect range.
#pragma once

#include "core/color.h"
#include "scene/scene_node.h"

namespace kwm::scene {

class Fog : public SceneNode {
 public:
  Fog() = default;

  ObjectKind kind() const override { return ObjectKind::fog; }

  const ColorRGB& color() const { return color_; }
  void setColor(const ColorRGB& c) { color_ = c; }
  // Both levels are stored clamped to 0..1.
  float nearLevel() const { return nearLevel_; }
  void setNearLevel(float level);
  float farLevel() const { return farLevel_; }
  void setFarLevel(float level);
  bool fogsBackground() const { return fogsBackground_; }
  void setFogsBackground(bool b) { fogsBackground_ = b; }

  // Two flags of the file with no effect in this engine, carried from reading
  // to writing so that a saved world keeps them.
  bool keptFlag1() const { return kept1_; }
  bool keptFlag2() const { return kept2_; }

  void visitFields(PayloadFields& v) override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  ColorRGB color_;
  float nearLevel_ = 0.0f;
  float farLevel_ = 1.0f;
  bool fogsBackground_ = true;
  bool kept1_ = false;
  bool kept2_ = false;
};

}  // namespace kwm::scene
