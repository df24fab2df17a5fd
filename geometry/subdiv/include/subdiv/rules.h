// The refinement rules of the subdivision surface, free of any topology: edge
// keys, crease tests, the vertex weight w(k) and the trigonometric tables.
// Everything here is a pure function of a few numbers, so the topology code
// (topology.h) can classify vertices and edges without knowing the masks, and
// the masks can be tested without a mesh.
#pragma once

#include <cstdint>

namespace kwm::subdiv {

// Weight given to every edge that has fewer than two faces. Each refinement
// lowers an inherited weight by 1, so a boundary stays sharp for 100 levels.
inline constexpr float kBoundaryCreaseWeight = 100.0f;

// The key of the unordered vertex pair (a, b): with lo = min, hi = max,
// (lo * 1664523) XOR (hi * 1103515245), wrapping at 32 bits.
constexpr uint32_t edgeKey(int32_t a, int32_t b) {
  const uint32_t lo = static_cast<uint32_t>(a < b ? a : b);
  const uint32_t hi = static_cast<uint32_t>(a < b ? b : a);
  return (lo * 1664523u) ^ (hi * 1103515245u);
}

// A crease edge has a positive weight and is visible, or any visibility when
// the surface treats every edge as visible. `!(weight > 0)` also keeps a NaN
// weight smooth.
constexpr bool isCreaseEdge(float weight, bool visible, bool allEdgesVisible) {
  return weight > 0.0f && (visible || allEdgesVisible);
}

// The weight an edge of the next level takes from the edge it lies on.
constexpr float inheritedCreaseWeight(float parent) {
  const float w = parent - 1.0f;
  return w > 0.0f ? w : 0.0f;
}

// Valences below this come from tables filled once per process.
inline constexpr int kTableSize = 10;

// cos(2 pi j / k) and sin(pi j / k) for j in [0, kTableSize) and k in
// [1, kTableSize); the arguments must be in range.
float cosTable(int j, int k);
float sinTable(int j, int k);

// w(k) = (1 - x) k / x with x = 5/8 - (3/8 + cos(2 pi / k) / 4)^2, the weight
// of a smooth vertex against the plain sum of its k neighbours:
// v' = (w v + S) / (w + k). For k = 6 it is 10, the regular mask. k must be
// at least 1; small k reads the table, larger k computes it.
float vertexWeight(int k);

// What happens to a vertex of level L at level L + 1.
enum class VertexRule : uint8_t {
  kFixed,   // keeps its position
  kCrease,  // (6 v + a + b) / 8 along its two crease edges
  kSmooth,  // w(k) mask over the neighbours chosen by smoothNeighboursAreVisibleOnly
};

// ringSize: edges at the vertex; creaseCount: crease edges among them;
// corner: the ring could not be ordered into a fan.
constexpr VertexRule vertexRule(int ringSize, int creaseCount, bool corner) {
  if (corner || ringSize < 2 || creaseCount > 2) return VertexRule::kFixed;
  if (creaseCount == 2) return VertexRule::kCrease;
  return VertexRule::kSmooth;
}

// For a smooth vertex: true when only the neighbours across visible edges
// count, false when all neighbours do (every edge visible, or at most two
// visible edges at the vertex).
constexpr bool smoothNeighboursAreVisibleOnly(bool allEdgesVisible, int visibleEdges) {
  return !allEdgesVisible && visibleEdges > 2;
}

// What the point of an edge of level L is at level L + 1.
enum class EdgeRule : uint8_t {
  kMidpoint,         // (a + b) / 2
  kSmooth,           // (6 (a + b) + c1 + d1 + c2 + d2) / 16
  kPolygonCentroid,  // (2 (a + b) + c1 + d1 + c2 + d2) / 8 over the nearest visible neighbours
};

// boundary: the edge has only one face. A boundary edge always gets the
// midpoint: its weight is normally 100 anyway, and when the file cleared that
// weight or hid the edge there is no second face to take neighbours from.
constexpr EdgeRule edgeRule(bool crease, bool boundary, bool visible, bool allEdgesVisible, int visibleEdgesA,
                            int visibleEdgesB) {
  if (crease || boundary) return EdgeRule::kMidpoint;
  if (visible || allEdgesVisible || visibleEdgesA < 3 || visibleEdgesB < 3) return EdgeRule::kSmooth;
  return EdgeRule::kPolygonCentroid;
}

}  // namespace kwm::subdiv
