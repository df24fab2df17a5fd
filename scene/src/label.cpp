/*
 * Describes an image placed at a 3D offset, with 2D placement values and an optional line to a
 * target, and moves it all through the shared field visitor. Its bounding box depends on the 3D
 * offset alone, so that offset goes through its setter, also when read or copied.
 */
#include "scene/label.h"

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"

namespace kwm::scene {

void Label::setOffset3D(const Vec3& v) {
  offset3D_ = v;
  markBoundDirty();
}

// All three edges are zero, so the box is a single point at the offset.
void Label::recomputeBoundBox() { storeBoundBox(BoundBox::fromEdges({}, {}, {}, offset3D_)); }

void Label::visitFields(PayloadFields& v) {
  SceneNode::visitFields(v);
  WorldObject* image = image_.get();
  v.ref("image", RefClass::image, RefUse::refer, image);
  // An object that is not an Image becomes null here.
  if (v.incoming()) setImage(dynamic_cast<Image*>(image));
  // Alignment mod 3: left, centre, right; div 3: top, middle, bottom.
  auto byte = static_cast<uint8_t>(alignment_);
  // For example, 5 means right and middle, as 5 mod 3 is 2 and 5 div 3 is 1.
  if (v.u8("alignment", byte)) alignment_ = byte;
  Vec3 offset = offset3D_;
  if (v.vec3("offset3D", offset)) setOffset3D(offset);
  v.f32("offset2DX", offset2D_.x);
  v.f32("offset2DY", offset2D_.y);
  // 0: the image's own size.
  v.f32("sizeX", size_.x);
  v.f32("sizeY", size_.y);
  v.i32("lineWidth", lineWidth_);
  v.argb("lineColor", lineColor_);
  v.vec3("targetOffset3D", targetOffset3D_);
  v.f32("targetOffset2DX", targetOffset2D_.x);
  v.f32("targetOffset2DY", targetOffset2D_.y);
  // 0 none, 1 to the 3D target, 2 to the 2D target.
  byte = static_cast<uint8_t>(lineMode_);
  if (v.u8("lineMode", byte)) lineMode_ = byte;
  // 0 the anchor, 1 the picture's centre, 2 its outline.
  byte = static_cast<uint8_t>(attachMode_);
  if (v.u8("attachMode", byte)) attachMode_ = byte;
}

void Label::copyFieldsTo(WorldObject& copy) const {
  SceneNode::copyFieldsTo(copy);
  auto& l = static_cast<Label&>(copy);
  l.image_ = image_;
  l.alignment_ = alignment_;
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
