/*
 * Holds a fog's colour, near and far levels and flags, and carries them through payloads and
 * copies. readPayload() and writePayload() must keep the same field order, or values would be read
 * back into the wrong fields.
 */
#include "scene/fog.h"

#include <algorithm>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"

namespace kwm::scene {

// Out-of-range levels move to the nearest bound: 1.5 becomes 1.0, -0.25 becomes 0.0.
void Fog::setNearLevel(float level) { nearLevel_ = std::clamp(level, 0.0f, 1.0f); }
void Fog::setFarLevel(float level) { farLevel_ = std::clamp(level, 0.0f, 1.0f); }

bool Fog::readPayload(PayloadReader& in, ObjectRefs& refs) {
  SceneNode::readPayload(in, refs);
  in.readBool(kept1_);
  in.readBool(fogsBackground_);
  in.readBool(kept2_);
  in.readRgb(color_);
  // The level changes only when its read succeeds, and then through the clamping setter.
  float level = nearLevel_;
  if (in.readFloat32(level)) setNearLevel(level);
  level = farLevel_;
  if (in.readFloat32(level)) setFarLevel(level);
  return !in.failed();
}

void Fog::writePayload(PayloadWriter& out, const RefNumbering& refs) const {
  SceneNode::writePayload(out, refs);
  out.writeBool(kept1_);
  out.writeBool(fogsBackground_);
  out.writeBool(kept2_);
  out.writeRgb(color_);
  out.writeFloat32(nearLevel_);
  out.writeFloat32(farLevel_);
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
