// The channel kinds: what each key holds, how it is interpolated and which
// property of which objects it sets.
//
//   27 scale, 28 position (vec3, linear)             general transforms
//   41 orientation (axis and angle in degrees,       general transforms
//      spherical through quaternions)
//   47 visibility (float, clamped to 0..1)           scene nodes
//   29 zoom (float)                                  cameras
//   30 colour (rgb), 31 brightness, 32 beam width    lights
//      (floats kept at least 0)
//   36 diffuse, 38 ambient, 40 specular (rgb)        materials
//   42..45 as 30, 36, 38, 40 in hue, saturation, value
//   37 opacity (1 - value), 39 shininess, 50 texture angle, 52 self-
//      illumination (clamped to 0..1), 53 bump strength and 54 shininess
//      strength (at least 0) (floats); 48 texture offset, 49 texture scale
//      (vec2)                                        materials
//   33, 34, 35, 51 vertex positions, one set per key, linear per vertex
//                                                    meshes (BaseVertexTarget)
//   69, 70 paths (below)                             general transforms
#pragma once

#include <vector>

#include "codec/payload_types.h"
#include "core/color.h"
#include "scene/channel.h"

namespace kwm::scene {

// Colours as hue (degrees 0..360), saturation and value. A grey has
// saturation 0 and hue 0.
struct Hsv {
  float h = 0.0f;
  float s = 0.0f;
  float v = 0.0f;
};
Hsv toHsv(const ColorRGB& c);
ColorRGB fromHsv(const Hsv& c);
// Saturation and value linearly; the hue the shorter way round the circle
// (its difference brought into -180..180), the result brought back to
// 0..360. A colour without saturation has no hue of its own: it takes the
// other colour's, so a fade from grey does not sweep through the spectrum,
// and a result without saturation is grey.
ColorRGB interpolateHue(const ColorRGB& a, const ColorRGB& b, float f);

// --- Channels of one value per key ------------------------------------------
//
// Five value types share one definition, KeyedChannel: a value array parallel
// to the key times, read and written as one array in the type's encoding (a
// key of a streamed animation in the type's single-value encoding), the two
// keys around a key time interpolated and the result set on every target.
// The key types below name the value held; what each one animates, how it
// interpolates and which property it sets are its rules in channel_kinds.cpp,
// beside the template's one definition, which is instantiated there for
// exactly these five.

// Kinds 29, 31, 32, 37, 39, 47, 50, 52, 53, 54; a floatarray.
struct FloatKeys {
  using Value = float;
};
// Kinds 27 (scale) and 28 (position); a vec3array (w unused). The position
// channel's element positions are its positions, whatever the element (every
// target moves alike).
struct Vec3Keys {
  using Value = Float4;
};
// Kinds 48 (texture offset) and 49 (texture scale); a vec2array.
struct Vec2Keys {
  using Value = Float2;
};
// Kinds 30, 36, 38, 40 (linear in RGB) and 42..45 (in hue); an rgbarray.
struct ColorKeys {
  using Value = ColorRGB;
};
// Kind 41 only; a vec4array of (axis x, y, z, angle in degrees).
struct OrientationKeys {
  using Value = Float4;
  static constexpr ObjectKind kOnlyKind = ObjectKind::orientationChannel;
};

template <class Keys>
class KeyedChannel final : public AnimationChannel {
 public:
  using Value = typename Keys::Value;

  // kind is one of those listed at the key type; a key type with one kind
  // names it as kOnlyKind, and only its channels may leave kind out. (A
  // default argument rather than a constrained default constructor: clang 14
  // instantiates constrained members in channel_kinds.cpp's explicit
  // instantiations whatever their constraints, which broke the fuzz build.)
  explicit KeyedChannel(ObjectKind kind = Keys::kOnlyKind) : kind_(kind) {}

  ObjectKind kind() const override { return kind_; }
  bool accepts(const WorldObject& object) const override;
  bool elementPosition(float t, int element, Vec3& out) const override;

  const std::vector<Value>& values() const { return values_; }

 protected:
  int valueCount() const override { return static_cast<int>(values_.size()); }
  void applySegment(const KeySegment& s, float t) override;
  bool readValues(PayloadReader& in) override;
  void writeValues(PayloadWriter& out) const override;
  bool insertValue(size_t at, PayloadReader& in) override;
  void writeValue(size_t at, PayloadWriter& out) const override;
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  ObjectKind kind_;
  std::vector<Value> values_;
};

extern template class KeyedChannel<FloatKeys>;
extern template class KeyedChannel<Vec3Keys>;
extern template class KeyedChannel<Vec2Keys>;
extern template class KeyedChannel<ColorKeys>;
extern template class KeyedChannel<OrientationKeys>;

using FloatChannel = KeyedChannel<FloatKeys>;
using Vec3Channel = KeyedChannel<Vec3Keys>;
using Vec2Channel = KeyedChannel<Vec2Keys>;
using ColorChannel = KeyedChannel<ColorKeys>;
using OrientationChannel = KeyedChannel<OrientationKeys>;

// One set of positions per key for the listed vertices: set k holds, at
// position j, where vertex indices[j] is at key k. Indices the target mesh
// does not have, and positions a short set lacks, are passed over.
class VertexChannel final : public AnimationChannel {
 public:
  // kind is 33, 34, 35 or 51; they behave alike.
  explicit VertexChannel(ObjectKind kind);
  ObjectKind kind() const override { return kind_; }
  bool accepts(const WorldObject& object) const override;
  // The element is a position in the index list.
  bool elementPosition(float t, int element, Vec3& out) const override;
  // Stream description: the intarray of vertex indices.
  bool readStreamDescription(PayloadReader& in) override;
  void writeStreamDescription(PayloadWriter& out) const override;

  const std::vector<std::vector<Float4>>& sets() const { return sets_; }
  const std::vector<int32_t>& indices() const { return indices_; }

 protected:
  int valueCount() const override { return static_cast<int>(sets_.size()); }
  void applySegment(const KeySegment& s, float t) override;
  // int32 k, k vec3arrays, intarray vertex indices.
  bool readValues(PayloadReader& in) override;
  void writeValues(PayloadWriter& out) const override;
  // A vec3array.
  bool insertValue(size_t at, PayloadReader& in) override;
  void writeValue(size_t at, PayloadWriter& out) const override;
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  ObjectKind kind_;
  std::vector<std::vector<Float4>> sets_;
  std::vector<int32_t> indices_;
};

// A path channel moves its targets along the path that one element of
// another channel of the same animation takes: at key time t, a target's
// position is that element's position at t (Vec3Channel: the position; a
// vertex channel: the vertex at that place in its index list) plus this
// channel's own vec3 key, interpolated linearly, as an offset from the path.
// Tag 70 also turns its targets: its vec4 keys (axis, angle in degrees) are
// interpolated as the orientation channel's are and set as the orientation.
//
// The reference is held as (channel index in the owning animation's list,
// element index) and looked up each time the channel is applied, so the order
// in which the animation's channels arrive does not matter. A path that cannot
// be followed (no owner, an index outside the list, a channel without
// positions, such as another path channel, so that paths cannot form a loop)
// moves nothing.
class PathChannel final : public AnimationChannel {
 public:
  // kind is 69 or 70 (with rotations).
  explicit PathChannel(ObjectKind kind);
  ObjectKind kind() const override { return kind_; }
  bool accepts(const WorldObject& object) const override;
  // Stream description: int32 channel index, int32 element index.
  bool readStreamDescription(PayloadReader& in) override;
  void writeStreamDescription(PayloadWriter& out) const override;

  int32_t channelIndex() const { return channelIndex_; }
  int32_t elementIndex() const { return elementIndex_; }
  void setReference(int32_t channelIndex, int32_t elementIndex);
  // The channel the path follows now, or null.
  AnimationChannel* referencedChannel() const;

  const std::vector<Float4>& offsets() const { return offsets_; }
  const std::vector<Float4>& rotations() const { return rotations_; }

 protected:
  int valueCount() const override;
  void applySegment(const KeySegment& s, float t) override;
  // int32 channel index, int32 element index, vec3array; for 70 a vec4array.
  bool readValues(PayloadReader& in) override;
  void writeValues(PayloadWriter& out) const override;
  // A vec3, and for 70 four float32.
  bool insertValue(size_t at, PayloadReader& in) override;
  void writeValue(size_t at, PayloadWriter& out) const override;
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  bool withRotations() const { return kind_ == ObjectKind::pathRotationChannel; }

  ObjectKind kind_;
  int32_t channelIndex_ = -1;
  int32_t elementIndex_ = -1;
  std::vector<Float4> offsets_;
  std::vector<Float4> rotations_;
};

}  // namespace kwm::scene
