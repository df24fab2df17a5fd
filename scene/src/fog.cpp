/*
 * Holds a fog node's levels, colour and flags, and passes them through one field visitor that
 * serves reading and writing alike. Levels that are set or read in are clamped to 0 to 1.
 */
#include "scene/fog.h"

#include <algorithm>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"

namespace kwm::scene {

void Fog::setNearLevel(float level) { nearLevel_ = std::clamp(level, 0.0f, 1.0f); }
void Fog::setFarLevel(float level) { farLevel_ = std::clamp(level, 0.0f, 1.0f); }

void Fog::visitFields(PayloadFields& v) {
  SceneNode::visitFields(v);
  v.boolean("flag1", kept1_);
  v.boolean("fogsBackground", fogsBackground_);
  v.boolean("flag2", kept2_);
  v.rgb("color", color_);
  // The level goes through a local so that an incoming value reaches the setter: 1.5 is stored as
  // 1.
  float level = nearLevel_;
  if (v.f32("nearLevel", level)) setNearLevel(level);
  level = farLevel_;
  if (v.f32("farLevel", level)) setFarLevel(level);
}

void Fog::copyFieldsTo(WorldObject& copy) const {
  SceneNode::copyFieldsTo(copy);
  auto& f = static_cast<Fog&>(copy);
  f.color_ = color_;
  f.nearLevel_ = nearLevel_;
  f.farLevel_ = farLevel_;
  f.fogsBackground_ = fogsBackground_;
  f.kept1_ = kept1_;
  f.kept2_ = kept2_;
}

}  // namespace kwm::scene
