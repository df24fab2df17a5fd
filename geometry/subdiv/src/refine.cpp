#include "subdiv/refine.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
  // Rounding can take a dot product of unit vectors just past 1. Selects on
  // values rather than std::clamp, which the vectoriser takes for a branch.
  x = x < -1.0f ? -1.0f : x;
  x = x > 1.0f ? 1.0f : x;
  const float a = std::fabs(x);
  const float p = ((((((-0.0012624911f * a + 0.0066700901f) * a - 0.0170881256f) * a + 0.0308918810f) * a -
                     0.0501743046f) *
                        a +
                    0.0889789874f) *
                       a -
                   0.2145988016f) *
                      a +
                  1.5707963050f;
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
  // Every ring entry at most once per vertex, plus the vertex itself; at
  // most six entries per edge. Sized to that up front (a LevelArray leaves
  // the entries unset) and cut to what was written at the end, so that
  // adding an entry is two plain stores.
  const std::size_t bound = parent.ring.size() + vertexCount + 6 * static_cast<std::size_t>(edgeCount);
  s.source.resize(bound);
  s.weight.resize(bound);
  int32_t* source = s.source.data();
  float* weight = s.weight.data();
  int32_t used = 0;
  const auto add = [&](int32_t v, float w) {
    source[used] = v;
    weight[used] = w;
    ++used;
  };

  for (int32_t v = 0; v < vertexCount; ++v) {
    s.start[v] = used;
    const std::span<const int32_t> r = parent.ringOf(v);
    const int32_t* neighbour = parent.ringNeighbour.data() + parent.ringStart[v];
    const bool corner = (parent.vertexFlags[v] & kRingCorner) != 0;
    switch (vertexRule(static_cast<int>(r.size()), parent.creaseCount[v], corner)) {
      case VertexRule::kFixed:
        add(v, 1.0f);
        break;
      case VertexRule::kCrease:
        add(v, 0.75f);
        for (std::size_t j = 0; j < r.size(); ++j) {
          if (parent.isCrease(parent.edges[r[j]])) add(neighbour[j], 0.125f);
        }
        break;
      case VertexRule::kSmooth: {
        const bool visibleOnly =
            smoothNeighboursAreVisibleOnly(parent.allEdgesVisible, parent.visibleCount[v]);
        const int k = visibleOnly ? parent.visibleCount[v] : static_cast<int>(r.size());
        if (k == 0) {
          add(v, 1.0f);
          break;
        }
        const float w = vertexWeight(k);
        const float d = 1.0f / (w + static_cast<float>(k));
        add(v, w * d);
        // Every edge visible (all of them past level 0): no need to look.
        const bool all = !visibleOnly || k == static_cast<int>(r.size());
        for (std::size_t j = 0; j < r.size(); ++j) {
          if (all || parent.edges[r[j]].visible) add(neighbour[j], d);
        }
        break;
      }
    }
  }

  for (int32_t e = 0; e < edgeCount; ++e) {
    s.start[vertexCount + e] = used;
    const Edge& r = parent.edges[e];
    const int32_t a = r.v[0];
    const int32_t b = r.v[1];
    // The rule reads the visible counts only for a hidden edge; the other
    // edges need not fetch them from wherever a and b are.
    const bool hidden = !r.visible && !parent.allEdgesVisible;
    switch (edgeRule(parent.isCrease(r), r.face[1] < 0, r.visible, parent.allEdgesVisible,
                     hidden ? parent.visibleCount[a] : 3, hidden ? parent.visibleCount[b] : 3)) {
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
  s.start[vertexCount + edgeCount] = used;
  s.source.resize(static_cast<std::size_t>(used));
  s.weight.resize(static_cast<std::size_t>(used));
}

namespace {

// Faces are taken in blocks: the corners are gathered into arrays of one
// component each, the arithmetic runs over the block in loops without
// branches or calls, which the compiler turns into vector code, and the
// results are scattered to the normals. Face by face, the divisions and
// square roots of one face wait on each other; across a block they overlap.
constexpr std::size_t kNormalBlock = 64;

struct NormalBlock {
  // Corner positions, one array per corner and component.
  float x0[kNormalBlock], y0[kNormalBlock], z0[kNormalBlock];
  float x1[kNormalBlock], y1[kNormalBlock], z1[kNormalBlock];
  float x2[kNormalBlock], y2[kNormalBlock], z2[kNormalBlock];
  // Face normal and the three corner angles.
  float nx[kNormalBlock], ny[kNormalBlock], nz[kNormalBlock];
  float w0[kNormalBlock], w1[kNormalBlock], w2[kNormalBlock];
};

// cos of the angle between u and v from their dot product and squared
// lengths; 0 when either has no length (its face has no area and adds
// nothing anyway).
constexpr float kTiny = std::numeric_limits<float>::min();

// Both forms below compute unconditionally and select afterwards, so that the
// loop has no branch (a guarded division is one).
inline float cosine(float dot, float lu, float lv) {
  const float l = lu * lv;
  const float c = dot / std::sqrt(l > kTiny ? l : kTiny);
  return l > 0.0f ? c : 0.0f;
}

// 1 / sqrt(l), or 0 for l = 0.
inline float inverseRoot(float l) {
  const float r = 1.0f / std::sqrt(l > kTiny ? l : kTiny);
  return l > 0.0f ? r : 0.0f;
}

// Fills the normals and angles of faces 0 .. kNormalBlock-1 (the unused tail
// of a last block holds whatever it held: its results are not read). Written
// out component by component, since the loop must hold no inner loops to be
// vectorised.
void blockNormals(NormalBlock& b) {
  for (std::size_t j = 0; j < kNormalBlock; ++j) {
    // Side i runs from corner i to corner i + 1; corner i lies between side
    // i and side i + 2 reversed.
    const float ax = b.x1[j] - b.x0[j], ay = b.y1[j] - b.y0[j], az = b.z1[j] - b.z0[j];
    const float bx = b.x2[j] - b.x1[j], by = b.y2[j] - b.y1[j], bz = b.z2[j] - b.z1[j];
    const float cx = b.x0[j] - b.x2[j], cy = b.y0[j] - b.y2[j], cz = b.z0[j] - b.z2[j];
    const float la = ax * ax + ay * ay + az * az;
    const float lb = bx * bx + by * by + bz * bz;
    const float lc = cx * cx + cy * cy + cz * cz;
    // (p1 - p0) x (p2 - p0), with p2 - p0 = -c.
    const float nx = cy * az - cz * ay;
    const float ny = cz * ax - cx * az;
    const float nz = cx * ay - cy * ax;
    const float ln = nx * nx + ny * ny + nz * nz;
    // The zero vector stays zero, so a face without area adds nothing.
    const float in = inverseRoot(ln);
    b.nx[j] = nx * in;
    b.ny[j] = ny * in;
    b.nz[j] = nz * in;
    b.w0[j] = arcCos(cosine(-(ax * cx + ay * cy + az * cz), la, lc));
    b.w1[j] = arcCos(cosine(-(bx * ax + by * ay + bz * az), lb, la));
    b.w2[j] = arcCos(cosine(-(cx * bx + cy * by + cz * bz), lc, lb));
  }
}

}  // namespace

void computeNormals(Level& level) {
  const Topology& t = level.topology;
  const std::size_t faceCount = t.triangles.size();
  level.faceNormals.resize(faceCount);
  level.normals.assign(static_cast<std::size_t>(t.normalCount), Vec3{});
  const Vec3* pos = level.positions.data();
  Vec3* normals = level.normals.data();
  NormalBlock b{};
  for (std::size_t first = 0; first < faceCount; first += kNormalBlock) {
    const std::size_t count = std::min(kNormalBlock, faceCount - first);
    const Triangle* tris = t.triangles.data() + first;
    for (std::size_t j = 0; j < count; ++j) {
      const Vec3 p0 = pos[tris[j].v[0]], p1 = pos[tris[j].v[1]], p2 = pos[tris[j].v[2]];
      b.x0[j] = p0.x, b.y0[j] = p0.y, b.z0[j] = p0.z;
      b.x1[j] = p1.x, b.y1[j] = p1.y, b.z1[j] = p1.z;
      b.x2[j] = p2.x, b.y2[j] = p2.y, b.z2[j] = p2.z;
    }
    blockNormals(b);
    Vec3* faceNormals = level.faceNormals.data() + first;
    for (std::size_t j = 0; j < count; ++j) {
      const Vec3 n{b.nx[j], b.ny[j], b.nz[j]};
      faceNormals[j] = n;
      normals[tris[j].n[0]] += n * b.w0[j];
      normals[tris[j].n[1]] += n * b.w1[j];
      normals[tris[j].n[2]] += n * b.w2[j];
    }
  }
  for (Vec3& n : level.normals) n *= inverseLength(n);
}

void baseGeometry(const BaseMesh& mesh, Level& level, bool withTexCoords, bool withNormals) {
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
  if (withNormals) computeNormals(level);
}

void refinedGeometry(const Level& parent, Level& child, bool withTexCoords, bool withNormals) {
  const Topology& t = child.topology;
  applyStencils(t.fromParent, parent.positions, child.positions);
  if (withTexCoords && t.hasTexCoords) {
    if (t.cornerTexCoords) {
      child.texCoords.resize(static_cast<std::size_t>(t.texCoordCount));
      const LevelArray<Triangle>& faces = parent.topology.triangles;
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
  if (withNormals) computeNormals(child);
}

}  // namespace kwm::subdiv
