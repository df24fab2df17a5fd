/*
 * Holds a label's image, offsets, size, line and modes, and carries them through payloads and
 * copies. Of these, only the 3D offset shapes the bound box, so it is changed through
 * setOffset3D(), which marks the box as out of date.
 */
#include "scene/label.h"

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"

namespace kwm::scene {

void Label::setOffset3D(const Vec3& v) {
  offset3D_ = v;
  markBoundDirty();
}

// The three edges are zero, so the box is a single point at the offset.
void Label::recomputeBoundBox() { storeBoundBox(BoundBox::fromEdges({}, {}, {}, offset3D_)); }

bool Label::readPayload(PayloadReader& in, ObjectRefs& refs) {
  SceneNode::readPayload(in, refs);
  int32_t imageRef = 0;
  if (in.readRef(imageRef)) setImage(refs.objectAs<Image>(imageRef));
  // Byte-sized values pass through this local, so a failed read leaves the field as it was.
  uint8_t byte = 0;
  if (in.readUint8(byte)) alignment_ = byte;
  Vec3 offset = offset3D_;
  if (in.readVec3(offset)) setOffset3D(offset);
  in.readFloat32(offset2D_.x);
  in.readFloat32(offset2D_.y);
  in.readFloat32(size_.x);
  in.readFloat32(size_.y);
  in.readInt32(lineWidth_);
  in.readArgb(lineColor_);
  in.readVec3(targetOffset3D_);
  in.readFloat32(targetOffset2D_.x);
  in.readFloat32(targetOffset2D_.y);
  if (in.readUint8(byte)) lineMode_ = byte;
  if (in.readUint8(byte)) attachMode_ = byte;
  return !in.failed();
}

// Keeps the order of readPayload(). Alignment and the two modes are cut to one byte, so only
// values from 0 to 255 survive.
void Label::writePayload(PayloadWriter& out, const RefNumbering& refs) const {
  SceneNode::writePayload(out, refs);
  out.writeRef(refs.indexOf(image_.get()));
  out.writeUint8(static_cast<uint8_t>(alignment_));
  out.writeVec3(offset3D_);
  out.writeFloat32(offset2D_.x);
  out.writeFloat32(offset2D_.y);
  out.writeFloat32(size_.x);
  out.writeFloat32(size_.y);
  out.writeInt32(lineWidth_);
  out.writeArgb(lineColor_);
  out.writeVec3(targetOffset3D_);
  out.writeFloat32(targetOffset2D_.x);
  out.writeFloat32(targetOffset2D_.y);
  out.writeUint8(static_cast<uint8_t>(lineMode_));
  out.writeUint8(static_cast<uint8_t>(attachMode_));
}

void Label::copyFieldsTo(WorldObject& copy) const {
  SceneNode::copyFieldsTo(copy);
  auto& l = static_cast<Label&>(copy);
  l.image_ = image_;
  l.alignment_ = alignment_;
  // The setter is used here so that the copy's box is recomputed from its new offset.
  l.setOffset3D(offset3D_);
  l.offset2D_ = offset2D_;
  l.size_ = size_;
  l.lineWidth_ = lineWidth_;
  l.lineColor_ = lineColor_;
  l.targetOffset3D_ = targetOffset3D_;
  l.targetOffset2D_ = targetOffset2D_;
  l.lineMode_ = lineMode_;
  l.attachMode_ = attachMode_;
}

}  // namespace kwm::scene
