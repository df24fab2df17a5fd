#include "subdiv/refine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/assert.h"

namespace kwm::subdiv {
namespace {

TexCoord operator+(TexCoord a, TexCoord b) { return {a.u + b.u, a.v + b.v}; }
TexCoord operator*(TexCoord a, float s) { return {a.u * s, a.v * s}; }

template <class T>
void applyStencils(const Stencils& s, const std::vector<T>& in, std::vector<T>& out) {
  const std::size_t count = s.start.size() - 1;
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    T sum{};
    for (int32_t j = s.start[i]; j < s.start[i + 1]; ++j) sum = sum + in[s.source[j]] * s.weight[j];
    out[i] = sum;
  }
}

// acos(x) by Abramowitz and Stegun 4.4.46 (2e-8 in exact arithmetic, 5e-7
// in float), about 1.6 times as fast as the library's; three per face are a
// good part of the normal pass, which is most of a vertex update.
inline float arcCos(float x) {
  x = std::clamp(x, -1.0f, 1.0f);  // rounding can take a dot product of unit vectors just past 1
  const float a = std::fabs(x);
  const float p =
      ((((((-0.0012624911f * a + 0.0066700901f) * a - 0.0170881256f) * a + 0.0308918810f) * a -
         0.0501743046f) * a + 0.0889789874f) * a - 0.2145988016f) * a + 1.5707963050f;
  const float r = std::sqrt(1.0f - a) * p;
  return x < 0.0f ? std::numbers::pi_v<float> - r : r;
}

// 1 / |v|, or 0 for the zero vector, which so stays zero.
inline float inverseLength(Vec3 v) {
  const float len = v.length();
  return len > 0.0f ? 1.0f / len : 0.0f;
}

// The corner of face f that is neither a nor b.
int32_t opposite(const Triangle& tri, int32_t a, int32_t b) {
  for (int32_t v : tri.v) {
    if (v != a && v != b) return v;
  }
  KWM_UNREACHABLE();
}

// The neighbours of v across the nearest visible edges on either side of
// edge e in v's ring. An open ring ends the search at its last edge.
void nearestVisibleNeighbours(const Topology& t, int32_t v, int32_t e, int32_t out[2]) {
  const std::span<const int32_t> r = t.ringOf(v);
  const auto n = static_cast<int32_t>(r.size());
  const bool closed = (t.vertexFlags[v] & kRingClosed) != 0;
  const int32_t at = static_cast<int32_t>(std::find(r.begin(), r.end(), e) - r.begin());
  KWM_ASSERT(at < n);
  for (int side = 0; side < 2; ++side) {
    const int32_t step = side == 0 ? 1 : -1;
    int32_t found = e;
    for (int32_t i = at, k = 1; k < n; ++k) {
      i += step;
      if (i == n || i < 0) {
        if (!closed) break;
        i = (i + n) % n;
      }
      found = r[i];
      if (t.edges[found].visible) break;
    }
    out[side] = t.otherVertex(t.edges[found], v);
  }
}

}  // namespace

void buildStencils(const Topology& parent, Topology& child) {
  Stencils& s = child.fromParent;
  const int32_t vertexCount = parent.vertexCount;
  const int32_t edgeCount = parent.edgeCount();
  s.start.assign(static_cast<std::size_t>(vertexCount) + edgeCount + 1, 0);
  s.source.clear();
  s.weight.clear();
  // Every ring entry at most once per vertex, plus the vertex itself; at
  // most six entries per edge.
  const std::size_t bound = parent.ring.size() + vertexCount + 6 * static_cast<std::size_t>(edgeCount);
  s.source.reserve(bound);
  s.weight.reserve(bound);
  const auto add = [&s](int32_t v, float w) {
    s.source.push_back(v);
    s.weight.push_back(w);
  };

  for (int32_t v = 0; v < vertexCount; ++v) {
    s.start[v] = static_cast<int32_t>(s.source.size());
    const std::span<const int32_t> r = parent.ringOf(v);
    const bool corner = (parent.vertexFlags[v] & kRingCorner) != 0;
    switch (vertexRule(static_cast<int>(r.size()), parent.creaseCount[v], corner)) {
      case VertexRule::kFixed:
        add(v, 1.0f);
        break;
      case VertexRule::kCrease:
        add(v, 0.75f);
        for (int32_t e : r) {
          if (parent.isCrease(parent.edges[e])) add(parent.otherVertex(parent.edges[e], v), 0.125f);
        }
        break;
      case VertexRule::kSmooth: {
        const bool visibleOnly = smoothNeighboursAreVisibleOnly(parent.allEdgesVisible, parent.visibleCount[v]);
        const int k = visibleOnly ? parent.visibleCount[v] : static_cast<int>(r.size());
        if (k == 0) {
          add(v, 1.0f);
          break;
        }
        const float w = vertexWeight(k);
        const float d = 1.0f / (w + static_cast<float>(k));
        add(v, w * d);
        for (int32_t e : r) {
          if (!visibleOnly || parent.edges[e].visible) add(parent.otherVertex(parent.edges[e], v), d);
        }
        break;
      }
    }
  }

  for (int32_t e = 0; e < edgeCount; ++e) {
    s.start[vertexCount + e] = static_cast<int32_t>(s.source.size());
    const Edge& r = parent.edges[e];
    const int32_t a = r.v[0];
    const int32_t b = r.v[1];
    switch (edgeRule(parent.isCrease(r), r.face[1] < 0, r.visible, parent.allEdgesVisible,
                     parent.visibleCount[a], parent.visibleCount[b])) {
      case EdgeRule::kMidpoint:
        add(a, 0.5f);
        add(b, 0.5f);
        break;
      case EdgeRule::kSmooth:
        // The ring neighbours just before and after the edge, at a and at b,
        // are the far corners of its two faces, each met twice.
        add(a, 0.375f);
        add(b, 0.375f);
        add(opposite(parent.triangles[r.face[0]], a, b), 0.125f);
        add(opposite(parent.triangles[r.face[1]], a, b), 0.125f);
        break;
      case EdgeRule::kPolygonCentroid: {
        int32_t around[4];
        nearestVisibleNeighbours(parent, a, e, around);
        nearestVisibleNeighbours(parent, b, e, around + 2);
        add(a, 0.25f);
        add(b, 0.25f);
        for (int32_t n : around) add(n, 0.125f);
        break;
      }
    }
  }
  s.start[vertexCount + edgeCount] = static_cast<int32_t>(s.source.size());
}

void computeNormals(Level& level) {
  const Topology& t = level.topology;
  level.faceNormals.resize(t.triangles.size());
  level.normals.assign(static_cast<std::size_t>(t.normalCount), Vec3{});
  // Written out corner by corner: small arrays indexed in a loop end up on
  // the stack, and reading them back costs more than the arithmetic.
  const Vec3* pos = level.positions.data();
  Vec3* normals = level.normals.data();
  for (std::size_t f = 0; f < t.triangles.size(); ++f) {
    const Triangle& tri = t.triangles[f];
    const Vec3 p0 = pos[tri.v[0]];
    const Vec3 p1 = pos[tri.v[1]];
    const Vec3 p2 = pos[tri.v[2]];
    // Side i runs from corner i to corner i + 1; corner i lies between side i
    // and side i + 2 reversed.
    const Vec3 s0 = p1 - p0;
    const Vec3 s1 = p2 - p1;
    const Vec3 s2 = p0 - p2;
    const float i0 = inverseLength(s0);
    const float i1 = inverseLength(s1);
    const float i2 = inverseLength(s2);
    const Vec3 c = cross(s0, p2 - p0);
    const Vec3 n = c * inverseLength(c);
    level.faceNormals[f] = n;
    normals[tri.n[0]] += n * arcCos(-dot(s0, s2) * (i0 * i2));
    normals[tri.n[1]] += n * arcCos(-dot(s1, s0) * (i1 * i0));
    normals[tri.n[2]] += n * arcCos(-dot(s2, s1) * (i2 * i1));
  }
  for (Vec3& n : level.normals) n *= inverseLength(n);
}

void baseGeometry(const BaseMesh& mesh, Level& level, bool withTexCoords) {
  const Topology& t = level.topology;
  level.positions.assign(mesh.positions.begin(), mesh.positions.end());
  if (withTexCoords) {
    level.texCoords.assign(static_cast<std::size_t>(t.texCoordCount), TexCoord{});
    if (t.hasTexCoords && t.cornerTexCoords) {
      std::copy(mesh.texCoords.begin(), mesh.texCoords.end(), level.texCoords.begin());
    } else if (t.hasTexCoords) {
      for (int32_t v = 0; v < t.vertexCount; ++v) {
        if (t.vertexTexSource[v] >= 0) level.texCoords[v] = mesh.texCoords[t.vertexTexSource[v]];
      }
    }
  }
  computeNormals(level);
}

void refinedGeometry(const Level& parent, Level& child, bool withTexCoords) {
  const Topology& t = child.topology;
  applyStencils(t.fromParent, parent.positions, child.positions);
  if (withTexCoords && t.hasTexCoords) {
    if (t.cornerTexCoords) {
      child.texCoords.resize(static_cast<std::size_t>(t.texCoordCount));
      const std::vector<Triangle>& faces = parent.topology.triangles;
      for (std::size_t f = 0; f < faces.size(); ++f) {
        const TexCoord c[3] = {parent.texCoords[faces[f].t[0]], parent.texCoords[faces[f].t[1]],
                               parent.texCoords[faces[f].t[2]]};
        TexCoord* pool = child.texCoords.data() + 6 * f;
        for (int i = 0; i < 3; ++i) {
          pool[i] = c[i];
          pool[3 + i] = (c[i] + c[(i + 1) % 3]) * 0.5f;
        }
      }
    } else {
      applyStencils(t.fromParent, parent.texCoords, child.texCoords);
    }
  }
  computeNormals(child);
}

}  // namespace kwm::subdiv
