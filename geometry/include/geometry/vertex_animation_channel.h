// VertexAnimationChannel: the vertex animation channel (record tag 64), a
// cage deformer keyed over animation time.
//
// The channel moves a small set of control points and carries the targets'
// vertices along with them. Each key holds one value per control point; at
// time t the values of the key segment are interpolated linearly, and control
// point c is then at rest[c] + value (relative keys) or at value (absolute
// keys). A control point that a key lacks takes its rest position. Each target
// vertex named by the influence triples (vertex, control point, weight) goes
// to the weighted sum of its control points, sum(w * P_c), so a vertex bound
// to one point with weight 1 follows it exactly, and weights summing to 1
// blend between points. Vertices that no triple names stay where they are.
// Last, each mirror pair (a, b) gives vertex b the position of vertex a: an
// indexed mesh splits a vertex where its texture seams run, and the copies
// must move as one. The targets are the meshes that take positions (tags 2
// and 3, and instances through their mesh); after each target is written it
// rebuilds what depends on its vertices (normals, subdivision levels).
//
// The control points are the channel's elements for a path channel that
// follows one.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/payload_types.h"
#include "core/vec3.h"
#include "scene/channel.h"

namespace kwm::geometry {

// One key's sub-object: a vec3array with a value per control point.
struct VertexAnimationKey {
  std::vector<Float4> values;

  bool read(PayloadReader& in);
  void write(PayloadWriter& out) const;
  friend bool operator==(const VertexAnimationKey&, const VertexAnimationKey&) = default;
};

class VertexAnimationChannel final : public scene::AnimationChannel {
 public:
  VertexAnimationChannel() = default;

  scene::ObjectKind kind() const override { return scene::ObjectKind::vertexAnimationChannel; }
  // Objects with base vertices (scene::BaseVertexTarget).
  bool accepts(const scene::WorldObject& object) const override;
  // Control point `element` at key time t.
  bool elementPosition(float t, int element, Vec3& out) const override;

  const std::vector<VertexAnimationKey>& keys() const { return keys_; }
  const std::vector<Float4>& restPoints() const { return rest_; }
  int32_t influenceCount() const { return influenceCount_; }
  const std::vector<int32_t>& influenceVertices() const { return vertices_; }
  const std::vector<int32_t>& influencePoints() const { return points_; }
  const std::vector<float>& influenceWeights() const { return weights_; }
  // Pairs (a, b), flattened; an odd last entry is carried but unused.
  const std::vector<int32_t>& mirrorPairs() const { return mirrors_; }
  bool relativeKeys() const { return relative_; }

  // Tests and tools: the same fields readPayload fills.
  void setData(std::vector<VertexAnimationKey> keys, std::vector<Float4> rest, std::vector<int32_t> vertices,
               std::vector<int32_t> points, std::vector<float> weights, std::vector<int32_t> mirrors,
               bool relative);

 protected:
  int valueCount() const override { return static_cast<int>(keys_.size()); }
  void applySegment(const scene::KeySegment& segment, float t) override;
  // After the channel header: int32 k and k key sub-objects; vec3array rest
  // positions of the control points; int32 n; intarray vertices, intarray
  // control points and floatarray weights (n entries each, the triples);
  // intarray mirror pairs; bool relative keys. Triples beyond the shortest of
  // n and the three arrays are not used.
  bool readValues(PayloadReader& in) override;
  void writeValues(PayloadWriter& out) const override;
  // One key sub-object.
  bool insertValue(size_t at, PayloadReader& in) override;
  void writeValue(size_t at, PayloadWriter& out) const override;
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  // Control point positions for the segment; called under the channel lock.
  void controlPoints(const scene::KeySegment& s, std::vector<Vec3>& out) const;

  std::vector<VertexAnimationKey> keys_;
  std::vector<Float4> rest_;
  int32_t influenceCount_ = 0;
  std::vector<int32_t> vertices_;
  std::vector<int32_t> points_;
  std::vector<float> weights_;
  std::vector<int32_t> mirrors_;
  bool relative_ = true;

  // Scratch of applySegment, kept to avoid allocating every frame.
  std::vector<Vec3> points0_;
  std::vector<Vec3> sum_;
  std::vector<uint8_t> touched_;
};

}  // namespace kwm::geometry
