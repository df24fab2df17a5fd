// Label: a leaf node that shows an image on the screen, pinned to a point of
// the scene, optionally with a line to a target.
//
// A label is drawn after everything else and never hidden by depth. Its
// screen geometry, all in renderer pixels (x to the right, y downwards):
//
// - The anchor is the node's origin plus the 3D offset, in the label's own
//   frame (its parent's, a label has no transform), projected onto the view;
//   the 2D offset then moves it by whole pixels.
// - The picture is `size` pixels (a component that is not positive takes the
//   image's own width or height), placed by the alignment: horizontal =
//   alignment mod 3 (0 left edge, 1 centre, 2 right edge at the anchor),
//   vertical = alignment div 3 (0 top edge, 1 middle, 2 bottom edge). An
//   alignment outside 0..8 counts as 0. The rectangle is snapped to whole
//   pixels so that an image at its own size is drawn texel for pixel.
// - The line mode says where the line goes: 0 no line, 1 the 3D target (the
//   node's origin plus the 3D target offset, projected, then moved by the 2D
//   target offset), 2 the 2D target (the 2D target offset read as a view
//   position from the top-left corner). Other values draw no line.
// - The attach mode says where the line leaves the label: 0 the anchor,
//   1 the picture's centre, 2 the point of the picture's outline on the way
//   from its centre to the target (no line when the target lies inside the
//   picture). Other values count as 0.
// - The line is `line width` pixels wide (0 or less: no line) in the line
//   colour, whose alpha blends it; the picture is drawn over it.
//
// The bound box is the anchor point (an empty box whose corner is the 3D
// offset), so a label is culled, and hidden, when its anchor leaves the view
// volume (behind the eye included). A label without an image, or whose image
// is not available, draws nothing.
#pragma once

#include <cstdint>

#include "codec/payload_types.h"
#include "core/color.h"
#include "core/vec3.h"
#include "scene/image.h"
#include "scene/scene_node.h"

namespace kwm::scene {

class Label : public SceneNode {
 public:
  Label() = default;

  ObjectKind kind() const override { return ObjectKind::label; }

  // Every setter stores its value unchecked: the renderer gives each value
  // outside the ranges above its stated meaning.
  Image* image() const { return image_.get(); }
  void setImage(Image* image) { image_ = ObjectRef<Image>(image); }
  int32_t alignment() const { return alignment_; }
  void setAlignment(int32_t a) { alignment_ = a; }
  const Vec3& offset3D() const { return offset3D_; }
  // Moves the anchor, so the bound too.
  void setOffset3D(const Vec3& v);
  const Float2& offset2D() const { return offset2D_; }
  void setOffset2D(const Float2& v) { offset2D_ = v; }
  const Float2& size() const { return size_; }
  void setSize(const Float2& v) { size_ = v; }
  int32_t lineWidth() const { return lineWidth_; }
  void setLineWidth(int32_t w) { lineWidth_ = w; }
  const ColorRGBA& lineColor() const { return lineColor_; }
  void setLineColor(const ColorRGBA& c) { lineColor_ = c; }
  const Vec3& targetOffset3D() const { return targetOffset3D_; }
  void setTargetOffset3D(const Vec3& v) { targetOffset3D_ = v; }
  const Float2& targetOffset2D() const { return targetOffset2D_; }
  void setTargetOffset2D(const Float2& v) { targetOffset2D_ = v; }
  int32_t lineMode() const { return lineMode_; }
  void setLineMode(int32_t m) { lineMode_ = m; }
  int32_t attachMode() const { return attachMode_; }
  void setAttachMode(int32_t m) { attachMode_ = m; }

  void detach() override { image_.reset(); }

  // A ref that names no image leaves the label without one; the three byte
  // fields are written as their low byte.
  void visitFields(PayloadFields& v) override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;
  void recomputeBoundBox() override;

 private:
  ObjectRef<Image> image_;
  int32_t alignment_ = 0;
  Vec3 offset3D_;
  Float2 offset2D_;
  Float2 size_;
  int32_t lineWidth_ = 1;
  ColorRGBA lineColor_{1.0f, 1.0f, 1.0f, 1.0f};
  Vec3 targetOffset3D_;
  Float2 targetOffset2D_;
  int32_t lineMode_ = 0;
  int32_t attachMode_ = 0;
};

}  // namespace kwm::scene
