// LODGeneralTransform: a transform whose children are level-of-detail
// alternatives, range i governing child i.
#pragma once

#include <vector>

#include "scene/general_transform.h"

namespace kwm::scene {

struct LodRange {
  float minimum = 0.0f;
  float maximum = 0.0f;
  bool selected = false;
  bool enabled = true;

  friend bool operator==(const LodRange&, const LodRange&) = default;
};

class LODGeneralTransform : public GeneralTransform {
 public:
  // How far outside the current range the metric may stray before another
  // range is looked for: the range is kept while the metric lies within
  // [0.95 minimum, 1.05 maximum], so a metric hovering at a boundary does not
  // switch levels every frame.
  static constexpr float kHysteresis = 0.05f;

  LODGeneralTransform() = default;

  ObjectKind kind() const override { return ObjectKind::lodTransform; }

  // Multiplies the renderer's level-of-detail factor for this subtree; stored
  // unchecked.
  float lodScale() const { return lodScale_; }
  void setLodScale(float scale) { lodScale_ = scale; }

  const std::vector<LodRange>& ranges() const { return ranges_; }
  // A range read from a file starts selected exactly when it is disabled: a
  // disabled range's child is always drawn.
  void addRange(float minimum, float maximum, bool enabled);
  // -1 until a range is chosen.
  int currentRange() const { return current_; }

  // Chooses the range for the renderer's distance metric m: the current one
  // while m stays within its hysteresis band, else the first enabled range
  // holding m, where scanning in order a range that reaches beyond every
  // earlier one is taken for an m above it and one reaching below every earlier
  // one for an m below it. The chosen range is marked selected.
  void select(float metric);
  // The child whose range is current, enabled and selected; null otherwise.
  SceneNode* currentLod() const;

  void visitFields(PayloadFields& v) override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  float lodScale_ = 1.0f;
  int current_ = -1;
  std::vector<LodRange> ranges_;
};

}  // namespace kwm::scene
