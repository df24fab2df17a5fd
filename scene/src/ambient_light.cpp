/*
 * Extends a scene node with one colour, carried through its payload and its copies.
 */
#include "scene/ambient_light.h"

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"

namespace kwm::scene {

void AmbientLight::visitFields(PayloadFields& v) {
  // The call order is the record's field order, so the node's fields must stay ahead of the
  // colour.
  SceneNode::visitFields(v);
  v.rgb("color", color_);
}

void AmbientLight::copyFieldsTo(WorldObject& copy) const {
  SceneNode::copyFieldsTo(copy);
  static_cast<AmbientLight&>(copy).color_ = color_;
}

}  // namespace kwm::scene
