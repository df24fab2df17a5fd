/*
 * Adds a colour to what a scene node reads, writes and copies, each time after the node's own
 * fields.
 */
#include "scene/ambient_light.h"

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"

namespace kwm::scene {

bool AmbientLight::readPayload(PayloadReader& in, ObjectRefs& refs) {
  SceneNode::readPayload(in, refs);
  in.readRgb(color_);
  // Also reports a cut within the node's fields, since the base call's result is dropped.
  return !in.failed();
}

void AmbientLight::writePayload(PayloadWriter& out, const RefNumbering& refs) const {
  SceneNode::writePayload(out, refs);
  out.writeRgb(color_);
}

void AmbientLight::copyFieldsTo(WorldObject& copy) const {
  SceneNode::copyFieldsTo(copy);
  static_cast<AmbientLight&>(copy).color_ = color_;
}

}  // namespace kwm::scene
