// Closed triangle meshes for the geometry tests and the benchmark, and the
// same refinement done by OpenSubdiv's Loop scheme as the reference.
#pragma once

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/vec3.h"

namespace kwm::testmesh {

struct Mesh {
  std::vector<Vec3> positions;
  std::vector<std::array<uint32_t, 3>> faces;
};

// The icosahedron split `levels` times (each triangle into four, new points
// pushed onto the unit sphere): 20 * 4^levels faces, valences 5 and 6.
inline Mesh icosphere(int levels) {
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  Mesh m;
  m.positions = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                 {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  for (Vec3& p : m.positions) p = p.normalized();
  m.faces = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
             {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
             {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> mid;
    const auto midpoint = [&](uint32_t a, uint32_t b) {
      const auto key = a < b ? std::pair{a, b} : std::pair{b, a};
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      m.positions.push_back((m.positions[a] + m.positions[b]).normalized());
      const auto index = static_cast<uint32_t>(m.positions.size() - 1);
      mid.emplace(key, index);
      return index;
    };
    std::vector<std::array<uint32_t, 3>> next;
    for (const auto& f : m.faces) {
      const uint32_t a = midpoint(f[0], f[1]), b = midpoint(f[1], f[2]), c = midpoint(f[2], f[0]);
      next.push_back({f[0], a, c});
      next.push_back({f[1], b, a});
      next.push_back({f[2], c, b});
      next.push_back({a, b, c});
    }
    m.faces = std::move(next);
  }
  return m;
}

// A cube of n x n quads per side, each quad split along alternating
// diagonals, then pushed about by a fixed wobble so that no two edges are
// alike: valences 3 to 8 on a closed surface.
inline Mesh wobblyCube(int n) {
  Mesh m;
  std::map<std::array<int, 3>, uint32_t> index;
  const auto vertex = [&](std::array<int, 3> g) {
    auto it = index.find(g);
    if (it != index.end()) return it->second;
    const Vec3 p{float(g[0]) / float(n) - 0.5f, float(g[1]) / float(n) - 0.5f, float(g[2]) / float(n) - 0.5f};
    const float k = static_cast<float>(m.positions.size());
    m.positions.push_back(
        p + Vec3{0.03f * std::sin(1.7f * k), 0.03f * std::cos(2.3f * k), 0.03f * std::sin(0.9f * k)});
    const auto i = static_cast<uint32_t>(m.positions.size() - 1);
    index.emplace(g, i);
    return i;
  };
  // Each side: the axis it faces, its sign, and two in-plane axes whose cross
  // product points outward.
  struct Side {
    int axis, u, v;
    int fixed;
  };
  const Side sides[6] = {{0, 1, 2, n}, {0, 2, 1, 0}, {1, 2, 0, n}, {1, 0, 2, 0}, {2, 0, 1, n}, {2, 1, 0, 0}};
  for (const Side& s : sides) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        std::array<uint32_t, 4> q;
        const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
        for (int c = 0; c < 4; ++c) {
          std::array<int, 3> g{};
          g[static_cast<std::size_t>(s.axis)] = s.fixed;
          g[static_cast<std::size_t>(s.u)] = i + du[c];
          g[static_cast<std::size_t>(s.v)] = j + dv[c];
          q[static_cast<std::size_t>(c)] = vertex(g);
        }
        if ((i + j) % 2 == 0) {
          m.faces.push_back({q[0], q[1], q[2]});
          m.faces.push_back({q[0], q[2], q[3]});
        } else {
          m.faces.push_back({q[0], q[1], q[3]});
          m.faces.push_back({q[1], q[2], q[3]});
        }
      }
    }
  }
  return m;
}

// --- OpenSubdiv's Loop refinement of the same mesh, as the reference ---

struct OsdPoint {
  double p[3] = {0, 0, 0};
  void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0; }
  void AddWithWeight(const OsdPoint& s, float w) {
    for (int i = 0; i < 3; ++i) p[i] += static_cast<double>(w) * s.p[i];
  }
};

inline std::unique_ptr<OpenSubdiv::Far::TopologyRefiner> osdRefiner(const Mesh& m) {
  using namespace OpenSubdiv;
  std::vector<int> vertsPerFace(m.faces.size(), 3);
  std::vector<int> indices;
  indices.reserve(m.faces.size() * 3);
  for (const auto& f : m.faces)
    for (uint32_t v : f) indices.push_back(static_cast<int>(v));
  Far::TopologyDescriptor desc;
  desc.numVertices = static_cast<int>(m.positions.size());
  desc.numFaces = static_cast<int>(m.faces.size());
  desc.numVertsPerFace = vertsPerFace.data();
  desc.vertIndicesPerFace = indices.data();
  Sdc::Options options;
  // A boundary is an infinitely sharp crease, as our boundary edges are.
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
  using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
  return std::unique_ptr<Far::TopologyRefiner>(
      Factory::Create(desc, Factory::Options(Sdc::SCHEME_LOOP, options)));
}

// Positions of every level 0..maxLevel after uniform refinement (the
// topology refinement happens in the caller when it wants to time it apart).
inline std::vector<std::vector<OsdPoint>> osdLevels(OpenSubdiv::Far::TopologyRefiner& refiner, const Mesh& m,
                                                    int maxLevel) {
  using namespace OpenSubdiv;
  if (maxLevel < 0) return {};
  std::vector<std::vector<OsdPoint>> levels(static_cast<std::size_t>(maxLevel) + 1);
  std::vector<OsdPoint> base;
  for (const Vec3& p : m.positions) base.push_back({{p.x, p.y, p.z}});
  levels.front() = std::move(base);
  Far::PrimvarRefiner primvar(refiner);
  for (int l = 1; l <= maxLevel; ++l) {
    levels[static_cast<std::size_t>(l)].resize(
        static_cast<std::size_t>(refiner.GetLevel(l).GetNumVertices()));
    OsdPoint* src = levels[static_cast<std::size_t>(l) - 1].data();
    OsdPoint* dst = levels[static_cast<std::size_t>(l)].data();
    primvar.Interpolate(l, src, dst);
  }
  return levels;
}

}  // namespace kwm::testmesh
