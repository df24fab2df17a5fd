/*
 * Turns keyframes into property values and writes them onto cameras, lights, materials, transforms
 * and mesh vertices. AnimationChannel::apply finds the segment for a time while holding the
 * channel's lock, then calls applySegment here, which interpolates between two keys and sets the
 * result on the targets. Channels with one value per key share the KeyedChannel template, and a
 * KeyRules specialisation for each key type supplies what differs. Vertex and path channels are
 * written by hand, because a path takes its base position from another channel of the same
 * animation. The value arrays must stay paired by index with the key times held in the base class.
 */
#include "scene/channel_kinds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "core/quat.h"
#include "loop/locks.h"
#include "scene/animation.h"
#include "scene/camera.h"
#include "scene/channel_vertex_target.h"
#include "scene/general_transform.h"
#include "scene/light.h"
#include "scene/material.h"

namespace kwm::scene {
namespace {

using ChannelLock = loop::ScopedMutexLock;

// Orientation keys keep their angle in degrees, while AxisAngle and Quat::fromAxisAngle are given
// radians here: a key of 90 becomes about 1.5708.
constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

// A fraction of 0 gives a exactly. findKeySegment reports times outside the keys as from == to
// with fraction 0, so the end keys come out without rounding.
float lerp(float a, float b, float f) { return a + (b - a) * f; }
Vec3 toVec3(const Float4& v) { return {v.x, v.y, v.z}; }
Vec3 lerp3(const Float4& a, const Float4& b, float f) { return kwm::lerp(toVec3(a), toVec3(b), f); }
ColorRGB lerpColor(const ColorRGB& a, const ColorRGB& b, float f) {
  return {lerp(a.r, b.r, f), lerp(a.g, b.g, f), lerp(a.b, b.b, f)};
}

// There is no range check: the index must come from a KeySegment found over no more keys than the
// array holds.
template <class T>
const T& keyAt(const std::vector<T>& values, int i) {
  return values[static_cast<size_t>(i)];
}

// Requires at <= values.size(); insertKey ensures this by limiting the position to valueCount().
// The value is taken by value and moved in, so a whole vertex set can be handed over without
// another copy.
template <class T>
void insertAt(std::vector<T>& values, size_t at, T value) {
  values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
}

// Axis and angle (degrees) keys interpolated spherically. An exact key is set
// as it stands, so a key reads back unchanged; between keys the quaternion
// is normalised before it is turned back, since the spherical weights do not
// keep its length when the keys are close.
AxisAngle orientationAt(const Float4& a, const Float4& b, const KeySegment& s) {
  if (s.from == s.to || s.fraction == 0.0f) return {toVec3(a), a.w * kRadiansPerDegree};
  // Both keys become quaternions first, because blending axis and angle numbers separately would
  // not turn steadily between keys whose axes differ.
  Quat q = slerp(Quat::fromAxisAngle(toVec3(a), a.w * kRadiansPerDegree),
                 Quat::fromAxisAngle(toVec3(b), b.w * kRadiansPerDegree), s.fraction);
  const float length = std::sqrt(dot(q, q));
  if (length > 0.0f) q = {q.x / length, q.y / length, q.z / length, q.w / length};
  return q.toAxisAngle();
}

// Reads the whole field set and puts it back with a new orientation, so the transform's other
// fields keep their values.
void setOrientation(GeneralTransform& t, const AxisAngle& o) {
  TransformFields f = t.fields();
  f.orientationAxis = o.axis;
  f.orientationAngle = o.angle;
  t.setFields(f);
}

// Gives null when the object is not a T. The set functions below use the result unchecked, relying
// on addTarget having turned away objects that accepts refuses; the two must agree for each kind.
template <class T>
T* as(WorldObject& object) {
  return dynamic_cast<T*>(&object);
}

bool isTransform(const WorldObject& o) { return dynamic_cast<const GeneralTransform*>(&o) != nullptr; }
bool isMaterial(const WorldObject& o) { return dynamic_cast<const Material*>(&o) != nullptr; }
bool isLight(const WorldObject& o) { return dynamic_cast<const Light*>(&o) != nullptr; }

// Three-part keys are stored as Float4 with w set to 0. The output is left alone if the read
// fails.
bool readVec3(PayloadReader& in, Float4& out) {
  Vec3 v;
  if (!in.readVec3(v)) return false;
  out = {v.x, v.y, v.z, 0.0f};
  return true;
}

void writeVec4(PayloadWriter& out, const Float4& v) {
  out.writeFloat32(v.x);
  out.writeFloat32(v.y);
  out.writeFloat32(v.z);
  out.writeFloat32(v.w);
}

// Reads into a local first, so a value cut off after one or more floats leaves the caller's key
// unchanged.
bool readVec4(PayloadReader& in, Float4& out) {
  Float4 v;
  if (!in.readFloat32(v.x) || !in.readFloat32(v.y) || !in.readFloat32(v.z) || !in.readFloat32(v.w))
    return false;
  out = v;
  return true;
}

}  // namespace

// --- Hue ---

Hsv toHsv(const ColorRGB& c) {
  const float hi = std::max({c.r, c.g, c.b});
  const float lo = std::min({c.r, c.g, c.b});
  const float delta = hi - lo;
  // Black has hi == 0, and the test keeps it from dividing by zero.
  Hsv out{0.0f, hi > 0.0f ? delta / hi : 0.0f, hi};
  // Greys have no hue and return here with hue 0, before the divisions by delta. Callers tell them
  // apart by their zero saturation.
  if (!(delta > 0.0f)) return out;
  float h = 0.0f;
  if (hi == c.r)
    h = (c.g - c.b) / delta;
  else if (hi == c.g)
    h = (c.b - c.r) / delta + 2.0f;
  else
    h = (c.r - c.g) / delta + 4.0f;
  h *= 60.0f;
  // A negative hue arises when red is largest and blue exceeds green.
  if (h < 0.0f) h += 360.0f;
  out.h = h;
  return out;
}

// The inverse of toHsv, accepting a hue outside 0 to 360 as well. Hue 330 with s = v = 1 gives h =
// 5.5, sector 5 and f = 0.5, so p = 0 and q = 0.5, and the default case returns (1, 0, 0.5).
ColorRGB fromHsv(const Hsv& c) {
  if (!(c.s > 0.0f)) return {c.v, c.v, c.v};
  float h = std::fmod(c.h, 360.0f);
  // fmod keeps the sign of its input, so a negative hue needs raising into the positive range.
  if (h < 0.0f) h += 360.0f;
  h /= 60.0f;
  const float sector = std::floor(h);
  const float f = h - sector;
  const float p = c.v * (1.0f - c.s);
  const float q = c.v * (1.0f - c.s * f);
  const float t = c.v * (1.0f - c.s * (1.0f - f));
  // The remainder matters when a tiny negative hue plus 360 rounds to exactly 360: the sector is
  // then 6 and must wrap to 0, red.
  switch (static_cast<int>(sector) % 6) {
    case 0:
      return {c.v, t, p};
    case 1:
      return {q, c.v, p};
    case 2:
      return {p, c.v, t};
    case 3:
      return {p, q, c.v};
    case 4:
      return {t, p, c.v};
    default:
      return {c.v, p, q};
  }
}

// Blends in hue, saturation and value, taking the shorter way round the hue circle. From 350 to 10
// degrees the difference of -340 becomes 20, so halfway gives 360, which wraps to 0 rather than
// passing through 180.
ColorRGB interpolateHue(const ColorRGB& a, const ColorRGB& b, float f) {
  Hsv x = toHsv(a);
  Hsv y = toHsv(b);
  // A grey end borrows the other end's hue, so the colour just fades in or out. Without this,
  // white (hue 0) to blue (hue 240) would pass through hue 300, magenta, halfway.
  if (!(x.s > 0.0f)) x.h = y.h;
  if (!(y.s > 0.0f)) y.h = x.h;
  float dh = y.h - x.h;
  if (dh > 180.0f) dh -= 360.0f;
  if (dh < -180.0f) dh += 360.0f;
  float h = x.h + dh * f;
  if (h < 0.0f) h += 360.0f;
  if (h >= 360.0f) h -= 360.0f;
  return fromHsv({h, lerp(x.s, y.s, f), lerp(x.v, y.v, f)});
}

// --- Channels of one value per key ---

namespace {

// What each key type animates, how it interpolates between the keys of a
// segment (at), which property it sets (set), its array and single-value
// encodings, and whether its kind can give element positions.
template <class Keys>
struct KeyRules;

template <>
struct KeyRules<FloatKeys> {
  static constexpr bool kPositions = false;
  // One key type serves many kinds, so the kind picks the class of target. A kind added here also
  // needs its case in set, or its keys would change nothing.
  static bool accepts(ObjectKind kind, const WorldObject& object) {
    switch (kind) {
      case ObjectKind::zoomChannel:
        return dynamic_cast<const Camera*>(&object) != nullptr;
      case ObjectKind::brightnessChannel:
      case ObjectKind::beamWidthChannel:
        return isLight(object);
      case ObjectKind::visibilityChannel:
        return dynamic_cast<const SceneNode*>(&object) != nullptr;
      case ObjectKind::opacityChannel:
      case ObjectKind::shininessChannel:
      case ObjectKind::textureAngleChannel:
      case ObjectKind::selfIlluminationChannel:
      case ObjectKind::bumpStrengthChannel:
      case ObjectKind::shininessStrengthChannel:
        return isMaterial(object);
      default:
        return false;
    }
  }
  static float at(ObjectKind, float a, float b, const KeySegment& s) { return lerp(a, b, s.fraction); }
  static void set(ObjectKind kind, WorldObject& target, float v) {
    switch (kind) {
      case ObjectKind::zoomChannel:
        as<Camera>(target)->setZoom(v);
        break;
      case ObjectKind::brightnessChannel:
        // Limits are applied when the property is set, not to the stored key, so writing the
        // channel out gives back the keys as they were read.
        as<Light>(target)->setBrightness(std::max(v, 0.0f));
        break;
      case ObjectKind::beamWidthChannel:
        as<Light>(target)->setBeamWidth(std::max(v, 0.0f));
        break;
      case ObjectKind::visibilityChannel:
        as<SceneNode>(target)->setVisibility(std::clamp(v, 0.0f, 1.0f));
        break;
      case ObjectKind::opacityChannel:
        // The key counts transparency rather than opacity: a key of 0.25 sets an opacity of 0.75.
        as<Material>(target)->setOpacity(1.0f - v);
        break;
      case ObjectKind::shininessChannel:
        as<Material>(target)->setShininess(v);
        break;
      case ObjectKind::textureAngleChannel:
        as<Material>(target)->setAngle(v);
        break;
      case ObjectKind::selfIlluminationChannel:
        as<Material>(target)->setSelfIllumination(std::clamp(v, 0.0f, 1.0f));
        break;
      case ObjectKind::bumpStrengthChannel:
        as<Material>(target)->setBumpMapStrength(std::max(v, 0.0f));
        break;
      case ObjectKind::shininessStrengthChannel:
        as<Material>(target)->setShininessStrength(std::max(v, 0.0f));
        break;
      default:
        break;
    }
  }
  static bool readAll(PayloadReader& in, std::vector<float>& v) { return in.readFloatArray(v); }
  static void writeAll(PayloadWriter& out, const std::vector<float>& v) { out.writeFloatArray(v); }
  static bool readOne(PayloadReader& in, float& v) { return in.readFloat32(v); }
  static void writeOne(PayloadWriter& out, float v) { out.writeFloat32(v); }
};

template <>
struct KeyRules<Vec3Keys> {
  static constexpr bool kPositions = true;
  // Scale channels share this key type, but their values are not places, so a path cannot take its
  // base from one.
  static bool hasPositions(ObjectKind kind) { return kind == ObjectKind::positionChannel; }
  static bool accepts(ObjectKind, const WorldObject& object) { return isTransform(object); }
  static Vec3 at(ObjectKind, const Float4& a, const Float4& b, const KeySegment& s) {
    return lerp3(a, b, s.fraction);
  }
  static void set(ObjectKind kind, WorldObject& target, const Vec3& v) {
    auto* transform = as<GeneralTransform>(target);
    // Each kind other than scaleChannel sets the position, so a new kind with this key type needs
    // its own branch.
    if (kind == ObjectKind::scaleChannel)
      transform->setScale(v);
    else
      transform->setPosition(v);
  }
  static bool readAll(PayloadReader& in, std::vector<Float4>& v) { return in.readVec3Array(v); }
  static void writeAll(PayloadWriter& out, const std::vector<Float4>& v) { out.writeVec3Array(v); }
  static bool readOne(PayloadReader& in, Float4& v) { return readVec3(in, v); }
  static void writeOne(PayloadWriter& out, const Float4& v) { out.writeVec3(Vec3{v.x, v.y, v.z}); }
};

template <>
struct KeyRules<Vec2Keys> {
  static constexpr bool kPositions = false;
  static bool accepts(ObjectKind, const WorldObject& object) { return isMaterial(object); }
  static Float2 at(ObjectKind, const Float2& a, const Float2& b, const KeySegment& s) {
    return {lerp(a.x, b.x, s.fraction), lerp(a.y, b.y, s.fraction)};
  }
  static void set(ObjectKind kind, WorldObject& target, const Float2& v) {
    auto* material = as<Material>(target);
    if (kind == ObjectKind::textureOffsetChannel)
      material->setOffset(v.x, v.y);
    else
      material->setScale(v.x, v.y);
  }
  static bool readAll(PayloadReader& in, std::vector<Float2>& v) { return in.readVec2Array(v); }
  static void writeAll(PayloadWriter& out, const std::vector<Float2>& v) { out.writeVec2Array(v); }
  static bool readOne(PayloadReader& in, Float2& v) {
    Float2 read;
    if (!in.readFloat32(read.x) || !in.readFloat32(read.y)) return false;
    v = read;
    return true;
  }
  static void writeOne(PayloadWriter& out, const Float2& v) {
    out.writeFloat32(v.x);
    out.writeFloat32(v.y);
  }
};

template <>
struct KeyRules<ColorKeys> {
  static constexpr bool kPositions = false;
  static bool accepts(ObjectKind kind, const WorldObject& object) {
    switch (kind) {
      case ObjectKind::lightColorChannel:
      case ObjectKind::lightColorHsvChannel:
        return isLight(object);
      default:
        return isMaterial(object);
    }
  }
  static ColorRGB at(ObjectKind kind, const ColorRGB& a, const ColorRGB& b, const KeySegment& s) {
    // This range test depends on the order of ObjectKind: the hue kinds must lie between these two
    // enumerators, and a kind placed among them would be blended by hue too.
    const bool hue = kind >= ObjectKind::lightColorHsvChannel && kind <= ObjectKind::specularHsvChannel;
    // At an end key the stored colour is returned as it stands, sparing it the rounding of a trip
    // through HSV and back.
    return s.from == s.to ? a : (hue ? interpolateHue(a, b, s.fraction) : lerpColor(a, b, s.fraction));
  }
  static void set(ObjectKind kind, WorldObject& target, const ColorRGB& c) {
    switch (kind) {
      case ObjectKind::lightColorChannel:
      case ObjectKind::lightColorHsvChannel:
        as<Light>(target)->setColor(c);
        break;
      case ObjectKind::diffuseChannel:
      case ObjectKind::diffuseHsvChannel:
        as<Material>(target)->setDiffuseColor(c);
        break;
      case ObjectKind::ambientChannel:
      case ObjectKind::ambientHsvChannel:
        as<Material>(target)->setAmbientColor(c);
        break;
      case ObjectKind::specularChannel:
      case ObjectKind::specularHsvChannel:
        as<Material>(target)->setSpecularColor(c);
        break;
      default:
        break;
    }
  }
  static bool readAll(PayloadReader& in, std::vector<ColorRGB>& v) { return in.readRgbArray(v); }
  static void writeAll(PayloadWriter& out, const std::vector<ColorRGB>& v) { out.writeRgbArray(v); }
  static bool readOne(PayloadReader& in, ColorRGB& c) { return in.readRgb(c); }
  static void writeOne(PayloadWriter& out, const ColorRGB& c) { out.writeRgb(c); }
};

template <>
struct KeyRules<OrientationKeys> {
  static constexpr bool kPositions = false;
  static bool accepts(ObjectKind, const WorldObject& object) { return isTransform(object); }
  static AxisAngle at(ObjectKind, const Float4& a, const Float4& b, const KeySegment& s) {
    return orientationAt(a, b, s);
  }
  static void set(ObjectKind, WorldObject& target, const AxisAngle& o) {
    setOrientation(*as<GeneralTransform>(target), o);
  }
  static bool readAll(PayloadReader& in, std::vector<Float4>& v) { return in.readVec4Array(v); }
  static void writeAll(PayloadWriter& out, const std::vector<Float4>& v) { out.writeVec4Array(v); }
  static bool readOne(PayloadReader& in, Float4& v) { return readVec4(in, v); }
  static void writeOne(PayloadWriter& out, const Float4& v) { writeVec4(out, v); }
};

}  // namespace

template <class Keys>
bool KeyedChannel<Keys>::accepts(const WorldObject& object) const {
  return KeyRules<Keys>::accepts(kind_, object);
}

// Runs under the lock taken by apply, which also limits the segment to keys that have both a time
// and a value. The value is worked out once and then set on each target.
template <class Keys>
void KeyedChannel<Keys>::applySegment(const KeySegment& s, float t) {
  static_cast<void>(t);
  const auto v = KeyRules<Keys>::at(kind_, keyAt(values_, s.from), keyAt(values_, s.to), s);
  forEachTarget([&](WorldObject& target) { KeyRules<Keys>::set(kind_, target, v); });
}

template <class Keys>
bool KeyedChannel<Keys>::elementPosition(float t, int element, Vec3& out) const {
  // The branch must be chosen at compile time: rules with kPositions false have no hasPositions,
  // and their values need not convert to a Vec3.
  if constexpr (KeyRules<Keys>::kPositions) {
    // Every target moves alike: any element's position is the channel's.
    static_cast<void>(element);
    if (!KeyRules<Keys>::hasPositions(kind_)) return false;
    // A path channel calls this from outside this channel's own apply, so the lock is taken here.
    ChannelLock lock(lockHandle());
    const size_t n = std::min(keyTimes().size(), values_.size());
    // findKeySegment reads the first time without checking, so an empty channel must leave before
    // the call.
    if (n == 0) return false;
    // A local hint keeps this const query from disturbing the search position that apply keeps for
    // playback; the price is a search from the first key each time.
    int hint = 0;
    const KeySegment s = findKeySegment(std::span<const float>(keyTimes().data(), n), t, hint);
    out = KeyRules<Keys>::at(kind_, keyAt(values_, s.from), keyAt(values_, s.to), s);
    return true;
  } else {
    return AnimationChannel::elementPosition(t, element, out);
  }
}

template <class Keys>
bool KeyedChannel<Keys>::readValues(PayloadReader& in) {
  return KeyRules<Keys>::readAll(in, values_);
}

template <class Keys>
void KeyedChannel<Keys>::writeValues(PayloadWriter& out) const {
  KeyRules<Keys>::writeAll(out, values_);
}

// The value is read before the array is touched. On failure insertKey returns without adding the
// time, so times and values stay paired.
template <class Keys>
bool KeyedChannel<Keys>::insertValue(size_t at, PayloadReader& in) {
  Value v{};
  if (!KeyRules<Keys>::readOne(in, v)) return false;
  insertAt(values_, at, v);
  return true;
}

template <class Keys>
void KeyedChannel<Keys>::writeValue(size_t at, PayloadWriter& out) const {
  KeyRules<Keys>::writeOne(out, values_[at]);
}

// The base class copies the key times and this adds the values; leaving out either would give a
// copy without usable keys.
template <class Keys>
void KeyedChannel<Keys>::copyFieldsTo(WorldObject& copy) const {
  AnimationChannel::copyFieldsTo(copy);
  static_cast<KeyedChannel&>(copy).values_ = values_;
}

// The member templates are defined in this source file, so other files can link to them through
// these instantiations. A new key type needs a KeyRules specialisation and a line here.
template class KeyedChannel<FloatKeys>;
template class KeyedChannel<Vec3Keys>;
template class KeyedChannel<Vec2Keys>;
template class KeyedChannel<ColorKeys>;
template class KeyedChannel<OrientationKeys>;

// --- Vertices ---

VertexChannel::VertexChannel(ObjectKind kind) : kind_(kind) {}

bool VertexChannel::accepts(const WorldObject& object) const {
  return dynamic_cast<const BaseVertexTarget*>(&object) != nullptr;
}

// Moves the listed vertices of each target mesh. Entry j of a set belongs to the vertex numbered
// indices_[j], so sets of different lengths are cut to the shortest: 4 indices with sets of 4 and
// 3 positions move 3 vertices.
void VertexChannel::applySegment(const KeySegment& s, float t) {
  static_cast<void>(t);
  const std::vector<Float4>& a = keyAt(sets_, s.from);
  const std::vector<Float4>& b = keyAt(sets_, s.to);
  const size_t n = std::min({indices_.size(), a.size(), b.size()});
  forEachTarget([&](WorldObject& target) {
    auto* mesh = dynamic_cast<BaseVertexTarget*>(&target);
    const int count = mesh->baseVertexCount();
    for (size_t j = 0; j < n; ++j) {
      const int32_t index = indices_[j];
      // Indices come from the payload and the targets may differ in size, so one that does not fit
      // this mesh is passed over and the rest still move.
      if (index < 0 || index >= count) continue;
      mesh->setBaseVertexPosition(index, lerp3(a[j], b[j], s.fraction));
    }
    // Called once per mesh after its loop, so the mesh hears of the change when the new positions
    // are in place.
    mesh->baseVerticesChanged();
  });
}

// The element is a place in indices_, not a mesh vertex number: with indices {7, 9}, element 1
// gives the animated position of vertex 9. It is false when there are no keys or when either set
// around t is too short.
bool VertexChannel::elementPosition(float t, int element, Vec3& out) const {
  ChannelLock lock(lockHandle());
  const size_t n = std::min(keyTimes().size(), sets_.size());
  if (n == 0 || element < 0 || static_cast<size_t>(element) >= indices_.size()) return false;
  int hint = 0;
  const KeySegment s = findKeySegment(std::span<const float>(keyTimes().data(), n), t, hint);
  const std::vector<Float4>& a = keyAt(sets_, s.from);
  const std::vector<Float4>& b = keyAt(sets_, s.to);
  const auto j = static_cast<size_t>(element);
  if (j >= a.size() || j >= b.size()) return false;
  out = lerp3(a[j], b[j], s.fraction);
  return true;
}

// A streamed channel gets its vertex list here, ahead of its keys, since insertValue reads
// positions alone. In a whole payload readValues reads the list instead.
bool VertexChannel::readStreamDescription(PayloadReader& in) {
  ChannelLock lock(lockHandle());
  return in.readIntArray(indices_);
}

// Reads the sets and then the index list, the order writeValues uses. readPayload already holds
// the lock.
bool VertexChannel::readValues(PayloadReader& in) {
  uint32_t k = 0;
  // Each set is at least its int32 count.
  if (!in.readCount(k, 4)) return false;
  std::vector<std::vector<Float4>> sets;
  sets.reserve(k);
  for (uint32_t i = 0; i < k; ++i) {
    std::vector<Float4> set;
    // A set that cannot be read ends the loop. The sets before it are still stored, and the result
    // comes from the reader's failure state at the end.
    if (!in.readVec3Array(set)) break;
    sets.push_back(std::move(set));
  }
  sets_ = std::move(sets);
  in.readIntArray(indices_);
  return !in.failed();
}

void VertexChannel::writeValues(PayloadWriter& out) const {
  out.writeInt32(static_cast<int32_t>(sets_.size()));
  for (const auto& set : sets_) out.writeVec3Array(set);
  out.writeIntArray(indices_);
}

bool VertexChannel::insertValue(size_t at, PayloadReader& in) {
  std::vector<Float4> set;
  if (!in.readVec3Array(set)) return false;
  insertAt(sets_, at, std::move(set));
  return true;
}

void VertexChannel::writeStreamDescription(PayloadWriter& out) const {
  ChannelLock lock(lockHandle());
  out.writeIntArray(indices_);
}

void VertexChannel::writeValue(size_t at, PayloadWriter& out) const { out.writeVec3Array(sets_[at]); }

void VertexChannel::copyFieldsTo(WorldObject& copy) const {
  AnimationChannel::copyFieldsTo(copy);
  auto& c = static_cast<VertexChannel&>(copy);
  c.sets_ = sets_;
  c.indices_ = indices_;
}

// --- Paths ---

PathChannel::PathChannel(ObjectKind kind) : kind_(kind) {}

bool PathChannel::accepts(const WorldObject& object) const { return isTransform(object); }

// Under the lock, so apply cannot see a new channel index with an old element index. Neither
// number is checked here; a reference that leads nowhere makes applySegment do nothing.
void PathChannel::setReference(int32_t channelIndex, int32_t elementIndex) {
  ChannelLock lock(lockHandle());
  channelIndex_ = channelIndex;
  elementIndex_ = elementIndex;
}

// The index is looked up in the owning animation at each use, so no pointer is kept that could go
// stale. Another path channel, or this one itself, is refused, so paths cannot be chained or
// circular.
AnimationChannel* PathChannel::referencedChannel() const {
  if (!owner()) return nullptr;
  AnimationChannel* c = owner()->channel(channelIndex_);
  if (!c || dynamic_cast<PathChannel*>(c)) return nullptr;
  return c;
}

// With rotations, a key counts only when it has both parts: 5 offsets and 3 rotations make 3 keys.
// This keeps the rotation lookups in applySegment and writeValue within range.
int PathChannel::valueCount() const {
  const size_t n = withRotations() ? std::min(offsets_.size(), rotations_.size()) : offsets_.size();
  return static_cast<int>(n);
}

// Adds an interpolated offset to the referenced channel's position at the same time t. With a base
// of (10, 0, 0) and offsets of (0, 0, 2) and (0, 0, 4), halfway gives (10, 0, 3). The base comes
// from the other channel's keys, not from its target, so it does not matter which channel is
// applied first.
void PathChannel::applySegment(const KeySegment& s, float t) {
  AnimationChannel* path = referencedChannel();
  Vec3 base;
  // Without a base position the targets keep both their position and their orientation. The call
  // takes the other channel's lock while this one's is held.
  if (!path || !path->elementPosition(t, elementIndex_, base)) return;
  const Vec3 position = base + lerp3(keyAt(offsets_, s.from), keyAt(offsets_, s.to), s.fraction);
  const bool turn = withRotations();
  const AxisAngle o =
      turn ? orientationAt(keyAt(rotations_, s.from), keyAt(rotations_, s.to), s) : AxisAngle{};
  forEachTarget([&](WorldObject& target) {
    auto* transform = as<GeneralTransform>(target);
    // Position and orientation go in with one setFields call, so the transform is not left with
    // the new position and the old turn in between.
    TransformFields f = transform->fields();
    f.position = position;
    if (turn) {
      f.orientationAxis = o.axis;
      f.orientationAngle = o.angle;
    }
    transform->setFields(f);
  });
}

// Takes the two numbers in the order writeStreamDescription puts them; the streamed keys that
// follow carry only offsets and, for a turning path, rotations.
bool PathChannel::readStreamDescription(PayloadReader& in) {
  ChannelLock lock(lockHandle());
  in.readInt32(channelIndex_);
  in.readInt32(elementIndex_);
  return !in.failed();
}

bool PathChannel::readValues(PayloadReader& in) {
  in.readInt32(channelIndex_);
  in.readInt32(elementIndex_);
  in.readVec3Array(offsets_);
  // Whether rotations follow depends on the channel's kind and is not marked in the data, so
  // writeValues must make the same test.
  if (withRotations()) in.readVec4Array(rotations_);
  return !in.failed();
}

void PathChannel::writeValues(PayloadWriter& out) const {
  out.writeInt32(channelIndex_);
  out.writeInt32(elementIndex_);
  out.writeVec3Array(offsets_);
  if (withRotations()) out.writeVec4Array(rotations_);
}

// Both parts are read before either is inserted. Adding the offset first would leave the arrays
// out of step if the rotation then failed to read.
bool PathChannel::insertValue(size_t at, PayloadReader& in) {
  Float4 offset, rotation;
  if (!readVec3(in, offset)) return false;
  if (withRotations() && !readVec4(in, rotation)) return false;
  insertAt(offsets_, at, offset);
  if (withRotations()) insertAt(rotations_, std::min(at, rotations_.size()), rotation);
  return true;
}

void PathChannel::writeStreamDescription(PayloadWriter& out) const {
  ChannelLock lock(lockHandle());
  out.writeInt32(channelIndex_);
  out.writeInt32(elementIndex_);
}

// The key must be below valueCount(), which writeStreamKey checks through keyCount. The parts are
// written in the order insertValue reads them.
void PathChannel::writeValue(size_t at, PayloadWriter& out) const {
  const Float4& o = offsets_[at];
  out.writeVec3(Vec3{o.x, o.y, o.z});
  if (withRotations()) writeVec4(out, rotations_[at]);
}

// The reference is copied as an index, so a copied path follows the channel at that place in the
// copy's own animation, not the one in the original.
void PathChannel::copyFieldsTo(WorldObject& copy) const {
  AnimationChannel::copyFieldsTo(copy);
  auto& c = static_cast<PathChannel&>(copy);
  c.channelIndex_ = channelIndex_;
  c.elementIndex_ = elementIndex_;
  c.offsets_ = offsets_;
  c.rotations_ = rotations_;
}

}  // namespace kwm::scene
