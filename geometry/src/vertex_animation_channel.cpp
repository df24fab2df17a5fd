/*
 * Animates the vertices of a mesh through a smaller set of control points. Each key stores one
 * value per control point; a segment between two keys is blended into points, which are then
 * spread over the vertices by weighted influences and copied along mirror pairs. The same blending
 * serves applySegment, which moves the targets, and elementPosition, which only reports one
 * control point. The influence arrays run in parallel: entry i joins a vertex, a control point and
 * a weight.
 */
#include "geometry/vertex_animation_channel.h"

#include <algorithm>
#include <span>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "loop/locks.h"
#include "scene/channel_vertex_target.h"

namespace kwm::geometry {
namespace {

Vec3 toVec3(const Float4& f) { return {f.x, f.y, f.z}; }

}  // namespace

bool VertexAnimationKey::read(PayloadReader& in) { return in.readVec3Array(values); }

void VertexAnimationKey::write(PayloadWriter& out) const { out.writeVec3Array(values); }

bool VertexAnimationChannel::accepts(const scene::WorldObject& object) const {
  return dynamic_cast<const scene::BaseVertexTarget*>(&object) != nullptr;
}

void VertexAnimationChannel::setData(std::vector<VertexAnimationKey> keys, std::vector<Float4> rest,
                                     std::vector<int32_t> vertices, std::vector<int32_t> points,
                                     std::vector<float> weights, std::vector<int32_t> mirrors,
                                     bool relative) {
  loop::ScopedMutexLock lock(lockHandle());
  keys_ = std::move(keys);
  rest_ = std::move(rest);
  // The shortest array sets the count, so sizes 10, 10 and 8 give 8 influences. It has to be
  // worked out before the moves below empty the vectors.
  influenceCount_ = static_cast<int32_t>(std::min({vertices.size(), points.size(), weights.size()}));
  vertices_ = std::move(vertices);
  points_ = std::move(points);
  weights_ = std::move(weights);
  mirrors_ = std::move(mirrors);
  relative_ = relative;
}

void VertexAnimationChannel::controlPoints(const scene::KeySegment& s, std::vector<Vec3>& out) const {
  const auto& a = keys_[static_cast<std::size_t>(s.from)].values;
  const auto& b = keys_[static_cast<std::size_t>(s.to)].values;
  // The rest pose decides the number of control points, whatever the keys hold.
  out.resize(rest_.size());
  for (std::size_t c = 0; c < rest_.size(); ++c) {
    const Vec3 rest = toVec3(rest_[c]);
    // A control point that either key lacks stays at rest.
    if (c >= a.size() || c >= b.size()) {
      out[c] = rest;
      continue;
    }
    // In relative mode keys are offsets from rest: with rest 2, keys 1 and 3 and fraction 0.25,
    // the offset is 1.5 and the result 3.5.
    const Vec3 value = lerp(toVec3(a[c]), toVec3(b[c]), s.fraction);
    out[c] = relative_ ? rest + value : value;
  }
}

void VertexAnimationChannel::applySegment(const scene::KeySegment& s, float t) {
  static_cast<void>(t);
  // Done once, since the blended points are the same for every target.
  controlPoints(s, points0_);
  // influenceCount_ may come straight from a payload, so it is limited again to what the three
  // arrays really hold.
  const auto n = static_cast<std::size_t>(std::clamp<int64_t>(
      influenceCount_, 0,
      static_cast<int64_t>(std::min({vertices_.size(), points_.size(), weights_.size()}))));
  forEachTarget([&](scene::WorldObject& object) {
    auto* mesh = dynamic_cast<scene::BaseVertexTarget*>(&object);
    if (!mesh) return;
    const int count = mesh->baseVertexCount();
    if (count <= 0) return;
    // Both buffers are reset for each target, as vertex counts may differ between targets.
    sum_.assign(static_cast<std::size_t>(count), Vec3{});
    touched_.assign(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 0; i < n; ++i) {
      const int32_t v = vertices_[i], c = points_[i];
      if (v < 0 || v >= count || c < 0 || static_cast<std::size_t>(c) >= points0_.size()) continue;
      // Weights are applied as given, with no division by their sum: 0.25 of a point at 4 and 0.75
      // of one at 8 give 7.
      sum_[static_cast<std::size_t>(v)] += points0_[static_cast<std::size_t>(c)] * weights_[i];
      touched_[static_cast<std::size_t>(v)] = 1;
    }
    // Entries come in pairs of source and destination, and an odd one at the end is ignored. The
    // copy replaces what the destination had summed up itself, and pairs run in order, so a
    // destination can be the source of a later pair.
    for (std::size_t i = 0; i + 1 < mirrors_.size(); i += 2) {
      const int32_t a = mirrors_[i], b = mirrors_[i + 1];
      if (a < 0 || a >= count || b < 0 || b >= count || !touched_[static_cast<std::size_t>(a)]) continue;
      sum_[static_cast<std::size_t>(b)] = sum_[static_cast<std::size_t>(a)];
      touched_[static_cast<std::size_t>(b)] = 1;
    }
    // Vertices without a valid influence or mirror source keep their present position on the mesh.
    for (int v = 0; v < count; ++v)
      if (touched_[static_cast<std::size_t>(v)])
        mesh->setBaseVertexPosition(v, sum_[static_cast<std::size_t>(v)]);
    // Called once after all positions are set, so the target updates once per segment applied.
    mesh->baseVerticesChanged();
  });
}

bool VertexAnimationChannel::elementPosition(float t, int element, Vec3& out) const {
  loop::ScopedMutexLock lock(lockHandle());
  // Key times and values are stored apart; cutting the search to the shorter of the two keeps the
  // segment within keys_.
  const std::size_t n = std::min(keyTimes().size(), keys_.size());
  if (n == 0 || element < 0 || static_cast<std::size_t>(element) >= rest_.size()) return false;
  int hint = 0;
  const scene::KeySegment s = scene::findKeySegment(std::span<const float>(keyTimes().data(), n), t, hint);
  // A local vector leaves points0_, the working buffer of applySegment, untouched.
  std::vector<Vec3> points;
  controlPoints(s, points);
  out = points[static_cast<std::size_t>(element)];
  return true;
}

bool VertexAnimationChannel::readValues(PayloadReader& in) {
  uint32_t k = 0;
  // A key is at least its vec3array's count.
  if (!in.readCount(k, 4)) return false;
  // Keys are gathered aside and replace keys_ after the loop; if one fails to read, those before
  // it are kept.
  std::vector<VertexAnimationKey> keys;
  keys.reserve(k);
  for (uint32_t i = 0; i < k; ++i) {
    VertexAnimationKey key;
    if (!key.read(in)) break;
    keys.push_back(std::move(key));
  }
  keys_ = std::move(keys);
  in.readVec3Array(rest_);
  in.readInt32(influenceCount_);
  in.readIntArray(vertices_);
  in.readIntArray(points_);
  in.readFloatArray(weights_);
  in.readIntArray(mirrors_);
  in.readBool(relative_);
  return !in.failed();
}

void VertexAnimationChannel::writeValues(PayloadWriter& out) const {
  out.writeInt32(static_cast<int32_t>(keys_.size()));
  for (const VertexAnimationKey& key : keys_) key.write(out);
  out.writeVec3Array(rest_);
  out.writeInt32(influenceCount_);
  out.writeIntArray(vertices_);
  out.writeIntArray(points_);
  out.writeFloatArray(weights_);
  out.writeIntArray(mirrors_);
  out.writeBool(relative_);
}

bool VertexAnimationChannel::insertValue(size_t at, PayloadReader& in) {
  VertexAnimationKey key;
  if (!key.read(in)) return false;
  // A position past the end appends: with 4 keys, 9 is taken as 4. The key is read in full first,
  // so a failed read leaves keys_ unchanged.
  keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(std::min(at, keys_.size())), std::move(key));
  return true;
}

// The index must be below the number of keys, as nothing here checks it.
void VertexAnimationChannel::writeValue(size_t at, PayloadWriter& out) const { keys_[at].write(out); }

void VertexAnimationChannel::copyFieldsTo(scene::WorldObject& copy) const {
  AnimationChannel::copyFieldsTo(copy);
  auto& c = static_cast<VertexAnimationChannel&>(copy);
  // The buffers points0_, sum_ and touched_ are left out, because applySegment fills them afresh
  // on each use.
  c.keys_ = keys_;
  c.rest_ = rest_;
  c.influenceCount_ = influenceCount_;
  c.vertices_ = vertices_;
  c.points_ = points_;
  c.weights_ = weights_;
  c.mirrors_ = mirrors_;
  c.relative_ = relative_;
}

}  // namespace kwm::geometry
