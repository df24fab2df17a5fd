/*
 * Checks the subdivision engine in two ways: against a second implementation of its rules kept in
 * sorted maps, and against fixed facts such as counts, limits and exact midpoints. A BaseMesh goes
 * both to refFromMesh, which makes a Ref, and to Surface::setMesh. refRefine then steps the Ref
 * one level at a time while compareLevel holds it against the engine's level of the same number.
 * Faces and corners are paired by index, so both sides must list them in the same order. The
 * oracle reads at most two faces per edge, so the mesh it refines must be manifold in the sense of
 * refIsManifold.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "subdiv/refine.h"
#include "subdiv/rules.h"
#include "subdiv/surface.h"

namespace kwm::subdiv {
namespace {

// ---------------------------------------------------------------------------
// The oracle: one level as a face list and maps keyed by vertex pair, refined
// straight from the rules: neighbours are found by scanning the edges, the
// neighbours across visible edges by stepping from face to face. Slow and
// obvious on purpose.

using Pair = std::pair<int, int>;
// Puts the smaller index first, so an edge has one key whichever way a face runs along it: (2, 0)
// and (0, 2) both become (0, 2).
Pair pairOf(int a, int b) { return a < b ? Pair{a, b} : Pair{b, a}; }
Vec3 asVec3(TexCoord t) { return {t.u, t.v, 0}; }

// cornerTexOf has one entry per face in every mode, while vertexTex is filled only when there are
// coordinates and they are not per corner. weight must hold an entry for each edge, because crease
// reads it with at(), which throws on a missing key. hidden is filled from the base mesh alone;
// refined levels leave it empty.
struct Ref {
  std::vector<Vec3> pos;
  std::vector<std::array<int, 3>> faces;
  bool hasTex = false;
  bool cornerTex = false;
  std::vector<Vec3> vertexTex;                   // per vertex, (u, v, 0)
  std::vector<std::array<Vec3, 3>> cornerTexOf;  // per face corner
  std::map<Pair, float> weight;
  std::set<Pair> hidden;
  bool allVisible = false;

  // Built anew on each call, so callers keep the result while they loop. Faces appear in ascending
  // order, one entry for an open edge, and a face that is listed twice counts as two.
  std::map<Pair, std::vector<int>> edgeFaces() const {
    std::map<Pair, std::vector<int>> out;
    for (int f = 0; f < static_cast<int>(faces.size()); ++f) {
      for (int i = 0; i < 3; ++i) out[pairOf(faces[f][i], faces[f][(i + 1) % 3])].push_back(f);
    }
    return out;
  }
  bool visible(Pair e) const { return hidden.count(e) == 0; }
  // A hidden edge is no crease, whatever its weight, unless the mesh shows all its edges. A NaN
  // weight fails the comparison and so is smooth.
  bool crease(Pair e) const { return weight.at(e) > 0 && (allVisible || visible(e)); }
};

// Flattens the facet lists into one face list in their stored order, dropping unusable faces on
// the way, so that face numbers line up with the engine's triangles.
Ref refFromMesh(const BaseMesh& m) {
  Ref r;
  r.pos = m.positions;
  r.hasTex = !m.texCoords.empty();
  r.cornerTex = (m.flags & kCornerTexCoords) != 0;
  r.allVisible = (m.flags & kAllEdgesVisible) != 0;
  const auto n = static_cast<uint32_t>(m.positions.size());
  if (r.hasTex && !r.cornerTex) r.vertexTex.assign(n, Vec3{});
  // Marks the vertices that already have a coordinate: the first corner with a valid texture index
  // decides, and later corners at the same vertex do not change it.
  std::vector<bool> texSet(n, false);
  for (const auto& list : m.facetLists) {
    for (const BaseFace& f : list) {
      // The indices are compared while still unsigned, so 0xFFFFFFFF is rejected here and does not
      // turn into -1 by the cast to int below.
      if (f.v[0] >= n || f.v[1] >= n || f.v[2] >= n || f.v[0] == f.v[1] || f.v[1] == f.v[2] ||
          f.v[0] == f.v[2]) {
        continue;
      }
      r.faces.push_back({int(f.v[0]), int(f.v[1]), int(f.v[2])});
      std::array<Vec3, 3> corner{};
      for (int i = 0; i < 3; ++i) {
        const Vec3 t = f.t[i] < m.texCoords.size() ? asVec3(m.texCoords[f.t[i]]) : Vec3{};
        corner[i] = t;
        if (r.hasTex && !r.cornerTex && !texSet[f.v[i]] && f.t[i] < m.texCoords.size()) {
          texSet[f.v[i]] = true;
          r.vertexTex[f.v[i]] = t;
        }
      }
      r.cornerTexOf.push_back(corner);
    }
  }
  // Open edges start at 100 and edges with two or more faces at 0. This comes before the crease
  // list so that an explicit entry replaces the default, on an open edge too; of two entries for
  // one edge the later wins.
  for (const auto& [e, fs] : r.edgeFaces()) r.weight[e] = fs.size() < 2 ? 100.0f : 0.0f;
  for (const CreaseEntry& c : m.creases) {
    const Pair e = pairOf(int(c.a), int(c.b));
    // Without the count check, operator[] would add a weight for a pair that is no edge of the
    // mesh.
    if (r.weight.count(e)) r.weight[e] = c.weight;
  }
  for (const VertexPair& h : m.hiddenEdges) {
    const Pair e = pairOf(int(h.a), int(h.b));
    if (r.weight.count(e)) r.hidden.insert(e);
  }
  return r;
}

// An edge with a third face, or a vertex whose faces do not all hang
// together through the edges at the vertex.
bool refIsManifold(const Ref& r) {
  const auto ef = r.edgeFaces();
  for (const auto& [e, fs] : ef) {
    if (fs.size() > 2) return false;
  }
  for (int v = 0; v < static_cast<int>(r.pos.size()); ++v) {
    std::set<int> around;
    for (int f = 0; f < static_cast<int>(r.faces.size()); ++f) {
      for (int c : r.faces[f]) {
        if (c == v) around.insert(f);
      }
    }
    // A vertex that no face uses does not make the mesh non-manifold.
    if (around.empty()) continue;
    std::set<int> reached{*around.begin()};
    // Grows the set of faces reachable from one starting face, stepping only across edges that
    // touch v and have two faces, until a whole pass adds nothing. With faces 0 1 2 and 0 3 4 at
    // vertex 0, no edge joins the two, so one face is reached out of two and the mesh fails.
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [e, fs] : ef) {
        if (e.first != v && e.second != v) continue;
        if (fs.size() == 2 && (reached.count(fs[0]) != reached.count(fs[1]))) {
          reached.insert(fs[0]);
          reached.insert(fs[1]);
          grew = true;
        }
      }
    }
    if (reached.size() != around.size()) return false;
  }
  return true;
}

// The corner of f that is neither a nor b. The faces kept by refFromMesh have three different
// corners, so for an edge of the face there is exactly one.
int thirdCorner(const std::array<int, 3>& f, int a, int b) {
  for (int c : f) {
    if (c != a && c != b) return c;
  }
  return -1;
}

// One refinement step. Old vertices keep their numbers and the edge points follow in the map's
// order; for a tetrahedron that is 0 to 3 and then 4 to 9. Every new point is computed from the
// old level's arrays, so the order in which points are filled in does not matter.
Ref refRefine(const Ref& r) {
  const auto ef = r.edgeFaces();
  const int vertexCount = static_cast<int>(r.pos.size());
  std::map<Pair, int> point;
  int next = vertexCount;
  for (const auto& [e, fs] : ef) point[e] = next++;
  std::vector<std::vector<Pair>> edgesAt(static_cast<std::size_t>(vertexCount));
  for (const auto& [e, fs] : ef) {
    edgesAt[e.first].push_back(e);
    edgesAt[e.second].push_back(e);
  }
  const auto other = [](Pair e, int v) { return e.first == v ? e.second : e.first; };
  // Counts by the hidden set alone and ignores allVisible, so the callers test that flag first.
  const auto visibleAt = [&](int v) {
    int n = 0;
    for (Pair e : edgesAt[v]) n += r.visible(e) ? 1 : 0;
    return n;
  };
  // Around p, starting in face f past edge e: the first neighbour across a
  // visible edge.
  const auto nearestVisible = [&](int p, Pair e, int f) {
    // The walk turns around p one face at a time. edgePoint asks only when both ends have at least
    // three visible edges, so a visible edge turns up before the walk comes full circle; the bound
    // ends a walk around a vertex that has none.
    for (int guard = 0; guard < 1000; ++guard) {
      const int o = thirdCorner(r.faces[f], e.first, e.second);
      const Pair po = pairOf(p, o);
      if (r.visible(po)) return o;
      const auto& fs = ef.at(po);
      // An edge with one face is where the surface ends, so the walk cannot go on and takes that
      // edge's far vertex although the edge is hidden.
      if (fs.size() < 2) return o;
      f = fs[0] == f ? fs[1] : fs[0];
      e = po;
    }
    return -1;
  };

  // Takes the array to smooth as an argument, so positions and per-vertex texture coordinates go
  // through the same rule. The creases and the neighbours come from the mesh, not from the array.
  const auto vertexPoint = [&](int v, const std::vector<Vec3>& a) -> Vec3 {
    const auto& es = edgesAt[v];
    // A vertex used by a face has at least two edges, so this keeps unused vertices where they
    // are.
    if (es.size() < 2) return a[v];
    int creases = 0;
    Vec3 creaseSum;
    for (Pair e : es) {
      if (r.crease(e)) {
        ++creases;
        creaseSum += a[other(e, v)];
      }
    }
    // Three or more creases pin the vertex as a corner. One crease alone does not count here: such
    // a vertex falls through to the smooth rule.
    if (creases > 2) return a[v];
    // For corner (0,0,0) of the open triangle, with neighbours (1,0,0) and (0,1,0) along the
    // boundary, this gives (0.125, 0.125, 0).
    if (creases == 2) return (6.0f * a[v] + creaseSum) / 8.0f;
    // Hidden neighbours are left out only if at least three visible ones remain; otherwise all
    // edges count. Either way k is at least 2 below.
    const bool all = r.allVisible || visibleAt(v) <= 2;
    int k = 0;
    Vec3 sum;
    for (Pair e : es) {
      if (all || r.visible(e)) {
        ++k;
        sum += a[other(e, v)];
      }
    }
    if (k == 0) return a[v];
    // For k = 6 the cosine is 0.5, so t = 0.5, x = 0.625 - 0.25 = 0.375 and w = 0.625 * 6 / 0.375
    // = 10. The result is then (10 v + sum) / 16, a true average because the divisor equals the
    // sum of the weights.
    const double t = 3.0 / 8.0 + std::cos(2 * std::numbers::pi / k) / 4.0;
    const double x = 5.0 / 8.0 - t * t;
    const auto w = static_cast<float>((1 - x) * k / x);
    return (w * a[v] + sum) / (w + static_cast<float>(k));
  };

  // Chooses between three masks: the plain midpoint, the ordinary mask over the two adjacent
  // faces, and a polygon mask for a hidden edge whose ends both have three or more visible edges.
  const auto edgePoint = [&](Pair e, const std::vector<Vec3>& a) -> Vec3 {
    const auto& fs = ef.at(e);
    const Vec3 ends = a[e.first] + a[e.second];
    // The test of the face count is needed beside the crease test: an open edge whose weight was
    // set to 0 is no crease, but it has no fs[1] for the lines below.
    if (r.crease(e) || fs.size() < 2) return ends / 2.0f;
    if (r.visible(e) || r.allVisible || visibleAt(e.first) < 3 || visibleAt(e.second) < 3) {
      const int x = thirdCorner(r.faces[fs[0]], e.first, e.second);
      const int y = thirdCorner(r.faces[fs[1]], e.first, e.second);
      // Each end weighs 6/16 and each opposite corner 2/16, which add up to 1.
      return (6.0f * ends + 2.0f * a[x] + 2.0f * a[y]) / 16.0f;
    }
    // Each end looks both ways for its first visible neighbour. For a quad 0 1 2 3 split along a
    // hidden 0-2, vertex 0 finds 1 and 3 and so does vertex 2. That makes (2 (p0 + p2) + 2 (p1 +
    // p3)) / 8, the average of the four corners.
    Vec3 around;
    for (int p : {e.first, e.second}) {
      for (int f : fs) around += a[nearestVisible(p, e, f)];
    }
    return (2.0f * ends + around) / 8.0f;
  };

  // hidden is deliberately not copied over: every edge of the new level counts as visible,
  // including the two halves of a hidden diagonal.
  Ref out;
  out.hasTex = r.hasTex;
  out.cornerTex = r.cornerTex;
  out.allVisible = r.allVisible;
  out.pos.resize(static_cast<std::size_t>(next));
  for (int v = 0; v < vertexCount; ++v) out.pos[v] = vertexPoint(v, r.pos);
  for (const auto& [e, i] : point) out.pos[i] = edgePoint(e, r.pos);
  if (r.hasTex && !r.cornerTex) {
    out.vertexTex.resize(static_cast<std::size_t>(next));
    for (int v = 0; v < vertexCount; ++v) out.vertexTex[v] = vertexPoint(v, r.vertexTex);
    for (const auto& [e, i] : point) out.vertexTex[i] = edgePoint(e, r.vertexTex);
  }
  // Face f becomes faces 4f to 4f + 3: the three corner children first, then the middle one. Each
  // corner child keeps its old corner in the same slot, and all four keep the parent's winding.
  // compareLevel relies on this order.
  for (std::size_t f = 0; f < r.faces.size(); ++f) {
    const auto& v = r.faces[f];
    const int m0 = point.at(pairOf(v[0], v[1]));
    const int m1 = point.at(pairOf(v[1], v[2]));
    const int m2 = point.at(pairOf(v[2], v[0]));
    out.faces.push_back({v[0], m0, m2});
    out.faces.push_back({m0, v[1], m1});
    out.faces.push_back({m2, m1, v[2]});
    out.faces.push_back({m0, m1, m2});
    const auto& t = r.cornerTexOf[f];
    // Per-corner coordinates are only halved along the edges, with no smoothing and no look at the
    // neighbouring face, so a jump across an edge survives refinement.
    const Vec3 t01 = (t[0] + t[1]) / 2.0f, t12 = (t[1] + t[2]) / 2.0f, t20 = (t[2] + t[0]) / 2.0f;
    out.cornerTexOf.push_back({t[0], t01, t20});
    out.cornerTexOf.push_back({t01, t[1], t12});
    out.cornerTexOf.push_back({t20, t12, t[2]});
    out.cornerTexOf.push_back({t01, t12, t20});
  }
  // Both halves of an edge inherit its weight less one, with zero as the floor: 1.5 gives 0.5,
  // which is still a crease, and then 0.
  for (const auto& [e, i] : point) {
    const float w = std::max(r.weight.at(e) - 1.0f, 0.0f);
    out.weight[pairOf(e.first, i)] = w;
    out.weight[pairOf(e.second, i)] = w;
  }
  // emplace leaves the inherited weights alone and adds zeros for the edges inside the old faces.
  // Without these entries weight.at would throw for them at the next step.
  for (const auto& [e, fs] : out.edgeFaces()) out.weight.emplace(e, 0.0f);  // inner edges
  return out;
}

Vec3 refFaceNormal(const Ref& r, int f) {
  const auto& v = r.faces[f];
  return cross(r.pos[v[1]] - r.pos[v[0]], r.pos[v[2]] - r.pos[v[0]]).normalized();
}

float refAngle(const Ref& r, int f, int v) {
  const auto& c = r.faces[f];
  const int i = c[0] == v ? 0 : (c[1] == v ? 1 : 2);
  const Vec3 d1 = (r.pos[c[(i + 1) % 3]] - r.pos[v]).normalized();
  const Vec3 d2 = (r.pos[c[(i + 2) % 3]] - r.pos[v]).normalized();
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos would return
  // NaN.
  return std::acos(std::clamp(dot(d1, d2), -1.0f, 1.0f));
}

// The normal at corner i of face f: the faces around the vertex reached
// without crossing a crease, each weighted by its angle there.
Vec3 refNormal(const Ref& r, const std::map<Pair, std::vector<int>>& ef, int f, int i) {
  const int v = r.faces[f][i];
  // Flood fill from face f across the non-crease edges at v. The insert reports whether a face is
  // new, so each is queued once and a closed fan ends. On a cube with creased edges the fill stays
  // inside one quad; without creases it takes in all the faces around the vertex.
  std::set<int> sector{f};
  std::vector<int> todo{f};
  while (!todo.empty()) {
    const int g = todo.back();
    todo.pop_back();
    for (int c : r.faces[g]) {
      if (c == v) continue;
      const Pair e = pairOf(v, c);
      if (r.crease(e)) continue;
      for (int h : ef.at(e)) {
        if (sector.insert(h).second) todo.push_back(h);
      }
    }
  }
  Vec3 sum;
  for (int g : sector) sum += refFaceNormal(r, g) * refAngle(r, g, v);
  return sum.normalized();
}

void expectNear(Vec3 a, Vec3 b, const std::string& what) {
  constexpr float kTolerance = 2e-5f;  // float rounding of sums taken in another order
  EXPECT_NEAR(a.x, b.x, kTolerance) << what;
  EXPECT_NEAR(a.y, b.y, kTolerance) << what;
  EXPECT_NEAR(a.z, b.z, kTolerance) << what;
}

// Face by face and corner by corner, so the two numberings of the edge points
// need not agree.
void compareLevel(const Level& level, const Ref& r, int l) {
  const Topology& t = level.topology;
  // The counts are asserted first because the loop below indexes both sides with the same f.
  ASSERT_EQ(t.faceCount(), static_cast<int>(r.faces.size())) << "level " << l;
  ASSERT_EQ(t.vertexCount, static_cast<int>(r.pos.size())) << "level " << l;
  const auto ef = r.edgeFaces();
  for (int f = 0; f < t.faceCount(); ++f) {
    const Triangle& tri = t.triangles[f];
    for (int i = 0; i < 3; ++i) {
      const std::string at =
          "level " + std::to_string(l) + " face " + std::to_string(f) + " corner " + std::to_string(i);
      expectNear(level.positions[tri.v[i]], r.pos[r.faces[f][i]], at + " position");
      expectNear(level.normals[tri.n[i]], refNormal(r, ef, f, i), at + " normal");
      if (!r.hasTex) {
        // Without texture coordinates the engine must mark every corner with index -1, so there is
        // nothing to look up.
        EXPECT_EQ(tri.t[i], -1);
      } else {
        const Vec3 expected = r.cornerTex ? r.cornerTexOf[f][i] : r.vertexTex[r.faces[f][i]];
        expectNear(asVec3(level.texCoords[tri.t[i]]), expected, at + " texture coordinate");
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Meshes

BaseMesh meshOf(std::vector<Vec3> positions, std::vector<std::array<uint32_t, 3>> faces) {
  BaseMesh m;
  m.positions = std::move(positions);
  m.facetLists.emplace_back();
  // The texture indices repeat the vertex indices, so coordinate i belongs to vertex i once a mesh
  // is given a coordinate list.
  for (const auto& f : faces) m.facetLists[0].push_back(BaseFace{{f[0], f[1], f[2]}, {f[0], f[1], f[2]}});
  return m;
}

BaseMesh tetrahedron() {
  // Wound so that the normals point outwards: face 0 1 2 has the normal direction (1, 1, -1), away
  // from vertex 3. Every vertex has three neighbours and every edge two faces.
  return meshOf({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
                {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}});
}

// Vertex i sits at bit corners (x, y, z) = (i & 1, i >> 1 & 1, i >> 2 & 1),
// moved by `jitter` so that no face is a parallelogram.
constexpr std::array<std::array<uint32_t, 4>, 6> kCubeQuads = {
    {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};

// Triangles 2q and 2q + 1 are the halves of quad q, split along its corners 0 and 2. A jitter of 0
// gives the exact unit box, which the normal tests need.
BaseMesh cube(float jitter, bool hideDiagonals) {
  std::vector<Vec3> p;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner{float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)};
    p.push_back(corner + jitter * Vec3{0.31f * (i % 3), 0.17f * (i % 5) - 0.3f, 0.23f * (i % 2)});
  }
  std::vector<std::array<uint32_t, 3>> faces;
  BaseMesh m = meshOf(p, {});
  for (const auto& q : kCubeQuads) {
    m.facetLists[0].push_back(BaseFace{{q[0], q[1], q[2]}, {}});
    m.facetLists[0].push_back(BaseFace{{q[0], q[2], q[3]}, {}});
    if (hideDiagonals) m.hiddenEdges.push_back({q[0], q[2]});
  }
  return m;
}

BaseMesh openTriangle() { return meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}); }

// A lone quad, neither flat nor a parallelogram, split along 0-2.
BaseMesh openQuad() {
  BaseMesh m = meshOf({{0, 0, 0}, {2, 0, 0}, {1.5f, 1, 0.3f}, {0, 1.2f, 0}}, {{0, 1, 2}, {0, 2, 3}});
  // Given with the larger index first, so finding a hidden edge must not depend on the order of
  // its ends.
  m.hiddenEdges.push_back({2, 0});
  return m;
}

// Two 12-sided pyramids base to base: each apex has twelve neighbours, past
// the tabulated valences.
BaseMesh bipyramid() {
  std::vector<Vec3> p{{0, 0, 1.5f}, {0, 0, -1}};
  std::vector<std::array<uint32_t, 3>> faces;
  constexpr uint32_t kSides = 12;
  for (uint32_t i = 0; i < kSides; ++i) {
    const float a = 2 * std::numbers::pi_v<float> * float(i) / kSides;
    p.push_back({std::cos(a), std::sin(a) * (1 + 0.1f * float(i % 3)), 0});
  }
  for (uint32_t i = 0; i < kSides; ++i) {
    // The last side wraps to the first ring vertex: for i = 11, a is 13 and b is 2. The lower face
    // runs the ring edge the other way, which keeps the winding consistent across it.
    const uint32_t a = 2 + i, b = 2 + (i + 1) % kSides;
    faces.push_back({a, b, 0});
    faces.push_back({b, a, 1});
  }
  return meshOf(p, faces);
}

// Relies on texture indices that equal the vertex indices, as meshOf sets them. The corner flag
// stays unset, so the coordinates are smoothed like positions.
BaseMesh withVertexTexCoords(BaseMesh m) {
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    m.texCoords.push_back({0.1f * float(i), 1.0f - 0.07f * float(i * i % 5)});
  }
  return m;
}

// Every cube quad mapped onto the whole unit square, so the coordinates jump
// at every cube edge.
BaseMesh withCornerTexCoords(BaseMesh m) {
  // Needs the face order that cube makes, two triangles per quad. Both halves give the diagonal's
  // ends the coordinates 0 and 2, so there is no jump across it.
  m.flags |= kCornerTexCoords;
  m.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (std::size_t q = 0; q < 6; ++q) {
    m.facetLists[0][2 * q].t[0] = 0, m.facetLists[0][2 * q].t[1] = 1, m.facetLists[0][2 * q].t[2] = 2;
    m.facetLists[0][2 * q + 1].t[0] = 0, m.facetLists[0][2 * q + 1].t[1] = 2,
                            m.facetLists[0][2 * q + 1].t[2] = 3;
  }
  return m;
}

BaseMesh withCreases(BaseMesh m, std::vector<CreaseEntry> creases) {
  m.creases = std::move(creases);
  return m;
}

BaseMesh withFlags(BaseMesh m, uint32_t flags) {
  m.flags |= flags;
  return m;
}

// The twelve cube edges, creased with `weight`.
std::vector<CreaseEntry> cubeEdges(float weight) {
  std::vector<CreaseEntry> out;
  for (uint32_t a = 0; a < 8; ++a) {
    for (uint32_t bit : {1u, 2u, 4u}) {
      // The ends of a cube edge differ in one bit; taking only the end where that bit is clear
      // gives each edge once, 8 * 3 / 2 = 12. The diagonals of the quads stay smooth.
      if ((a & bit) == 0) out.push_back({a, a | bit, weight});
    }
  }
  return out;
}

struct OracleCase {
  const char* name;
  BaseMesh mesh;
  int levels;
};

// Face f of the first facet list turned round: the surface is no longer
// consistently wound, which refinement must not mind.
BaseMesh withFaceFlipped(BaseMesh m, std::size_t f) {
  BaseFace& face = m.facetLists[0][f];
  std::swap(face.v[1], face.v[2]);
  // The texture indices move along with the vertices, so each corner keeps its own coordinate.
  std::swap(face.t[1], face.t[2]);
  return m;
}

// Between them the cases reach the different branches of the masks. The quad box has three visible
// edges at each corner, so its diagonals take the polygon mask, while the open quad has only two
// and takes the ordinary one. Creasing all cube edges pins the corners until the weight runs out,
// and edges 0-1 and 1-3 alone give vertex 1 exactly two creases.
std::vector<OracleCase> oracleCases() {
  return {
      {"tetrahedron", tetrahedron(), 3},
      {"tetrahedron, per-vertex texture coordinates", withVertexTexCoords(tetrahedron()), 3},
      {"cube as triangles", cube(0.4f, false), 3},
      {"cube, every edge visible", withFlags(cube(0.4f, true), kAllEdgesVisible), 2},
      {"open triangle", withVertexTexCoords(openTriangle()), 4},
      {"open quad, hidden diagonal", openQuad(), 3},
      {"quad box, hidden diagonals", cube(0.4f, true), 3},
      {"creases 1.5 and 100", withCreases(tetrahedron(), {{0, 1, 1.5f}, {2, 3, 100}}), 3},
      {"cube, creased edges", withCreases(cube(0.3f, false), cubeEdges(1.5f)), 3},
      {"quad box, creases and hidden diagonals", withCreases(cube(0.3f, true), {{0, 1, 100}, {1, 3, 2.5f}}),
       3},
      {"cube, per-corner texture coordinates", withCornerTexCoords(cube(0.2f, false)), 3},
      {"bipyramid of valence 12", withVertexTexCoords(bipyramid()), 2},
      {"tetrahedron with a face wound backwards, creased",
       withCreases(withFaceFlipped(tetrahedron(), 0), {{0, 1, 2.5f}}), 3},
  };
}

TEST(SubdivOracle, EngineMatchesTheRulesOnEveryLevel) {
  for (OracleCase& c : oracleCases()) {
    SCOPED_TRACE(c.name);
    Ref r = refFromMesh(c.mesh);
    // refRefine looks at the first two faces of an edge only, so a mesh with more would give a
    // meaningless reference.
    ASSERT_TRUE(refIsManifold(r));
    Surface s;
    ASSERT_TRUE(s.setMesh(c.mesh));
    ASSERT_TRUE(s.setDetailLevel(c.levels));
    for (int l = 0; l <= c.levels; ++l) {
      compareLevel(*s.level(l), r, l);
      // A fatal assertion inside compareLevel leaves only that function, so the failure is checked
      // here; otherwise every later level would report the same fault again.
      if (::testing::Test::HasFailure()) return;
      r = refRefine(r);
    }
  }
}

// ---------------------------------------------------------------------------
// The rules

TEST(SubdivRules, VertexWeight) {
  EXPECT_FLOAT_EQ(vertexWeight(6), 10.0f);        // the regular mask: v' = (10 v + S) / 16
  EXPECT_FLOAT_EQ(vertexWeight(3), 7.0f / 3.0f);  // 3/16 per neighbour
  // The weight grows roughly in proportion to k, so the tolerance is scaled by k as well.
  for (int k = 1; k < 40; ++k) {
    const double t = 0.375 + std::cos(2 * std::numbers::pi / k) / 4;
    const double x = 0.625 - t * t;
    EXPECT_NEAR(vertexWeight(k), (1 - x) * k / x, 1e-5 * k) << k;
  }
}

TEST(SubdivRules, TrigTables) {
  for (int k = 1; k < kTableSize; ++k) {
    // The sine table holds half the angle of the cosine table, pi j / k against 2 pi j / k. j also
    // runs past k, so those entries must be right too, and k starts at 1 because it is the
    // divisor.
    for (int j = 0; j < kTableSize; ++j) {
      EXPECT_NEAR(cosTable(j, k), std::cos(2 * std::numbers::pi * j / k), 1e-6);
      EXPECT_NEAR(sinTable(j, k), std::sin(std::numbers::pi * j / k), 1e-6);
    }
  }
}

TEST(SubdivRules, EdgeKeyIsSymmetricAndWraps) {
  // The fixed values pin the key itself: a change to the arithmetic fails here even if the key
  // stays symmetric.
  EXPECT_EQ(edgeKey(1, 2), 0x8395fad1u);
  EXPECT_EQ(edgeKey(2, 1), edgeKey(1, 2));
  EXPECT_EQ(edgeKey(123456, 7), 3515686669u);
}

TEST(SubdivRules, CreaseWeights) {
  // A crease needs a positive weight and at least one of the two flags, the same condition as
  // Ref::crease.
  EXPECT_TRUE(isCreaseEdge(0.5f, true, false));
  EXPECT_FALSE(isCreaseEdge(0.5f, false, false));
  EXPECT_TRUE(isCreaseEdge(0.5f, false, true));
  EXPECT_FALSE(isCreaseEdge(0.0f, true, true));
  EXPECT_FALSE(isCreaseEdge(std::numeric_limits<float>::quiet_NaN(), true, true));
  EXPECT_EQ(inheritedCreaseWeight(1.5f), 0.5f);
  EXPECT_EQ(inheritedCreaseWeight(0.5f), 0.0f);
  EXPECT_EQ(inheritedCreaseWeight(-3.0f), 0.0f);
  EXPECT_EQ(inheritedCreaseWeight(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// ---------------------------------------------------------------------------
// Levels, creases, hidden edges, normals

// The level-(l + 1) vertex that refines level-l edge (a, b).
int32_t edgePoint(const Surface& s, int l, int32_t a, int32_t b) {
  // The engine numbers edge points after the old vertices, edge e becoming vertexCount + e.
  // Returns -1 if a and b share no edge.
  const Topology& t = s.level(l)->topology;
  const int32_t e = t.findEdge(a, b);
  return e < 0 ? -1 : t.vertexCount + e;
}

const Edge* edgeOf(const Surface& s, int l, int32_t a, int32_t b) {
  const Topology& t = s.level(l)->topology;
  const int32_t e = t.findEdge(a, b);
  return e < 0 ? nullptr : &t.edges[e];
}

TEST(Subdiv, ClosedTetrahedronLevelOne) {
  Surface s;
  ASSERT_TRUE(s.setMesh(tetrahedron()));
  EXPECT_TRUE(s.topologyBuilt());
  ASSERT_TRUE(s.setDetailLevel(1));
  const Level& l1 = *s.level(1);
  // The 4 vertices and 6 edges give 10 vertices. Each of the 4 faces makes 4, hence 16, and the
  // edges are the 6 * 2 halves plus 3 inside each old face, 12 + 12 = 24.
  EXPECT_EQ(l1.topology.vertexCount, 10);
  EXPECT_EQ(l1.topology.faceCount(), 16);
  EXPECT_EQ(l1.topology.edgeCount(), 24);
  EXPECT_EQ(l1.positions.size(), 10u);
  EXPECT_TRUE(l1.topology.manifold);
}

TEST(Subdiv, OpenTriangleBoundaryStaysSharp) {
  Surface s;
  ASSERT_TRUE(s.setMesh(openTriangle()));
  constexpr int kLevels = 8;
  ASSERT_TRUE(s.setDetailLevel(kLevels));
  for (int l = 0; l <= kLevels; ++l) {
    const Level& level = *s.level(l);
    int boundary = 0;
    for (const Edge& e : level.topology.edges) {
      if (e.face[1] >= 0) continue;
      ++boundary;
      EXPECT_EQ(e.weight, 100.0f - float(l)) << "level " << l;
      EXPECT_TRUE(level.topology.isCrease(e));
    }
    // Every step halves the three sides again, so there are 3 boundary edges at level 0, 6 at
    // level 1 and 768 at level 8.
    EXPECT_EQ(boundary, 3 << l);
    for (const Vec3& p : level.positions) EXPECT_EQ(p.z, 0.0f);
  }
  // Along the boundary each point is the midpoint of its level's edge.
  const Level& l7 = *s.level(7);
  const Level& l8 = *s.level(8);
  for (int32_t e = 0; e < l7.topology.edgeCount(); ++e) {
    const Edge& r = l7.topology.edges[e];
    if (r.face[1] >= 0) continue;
    const Vec3 mid = (l7.positions[r.v[0]] + l7.positions[r.v[1]]) * 0.5f;
    // Exact equality is fair here: float addition gives the same sum in either order, so it does
    // not matter which end of the edge comes first.
    EXPECT_EQ(l8.positions[l7.topology.vertexCount + e], mid);
  }
}

TEST(Subdiv, CreaseOfOneAndAHalf) {
  Surface s;
  ASSERT_TRUE(s.setMesh(withCreases(tetrahedron(), {{0, 1, 1.5f}})));
  // Three levels are needed to see the whole course of the weight: 1.5 and 0.5 make the first two
  // refinements sharp, and 0 makes the third smooth.
  ASSERT_TRUE(s.setDetailLevel(3));
  // Sharp at the first refinement.
  const int32_t m = edgePoint(s, 0, 0, 1);
  EXPECT_EQ(s.level(1)->positions[m], (s.level(0)->positions[0] + s.level(0)->positions[1]) * 0.5f);
  // Weight 0.5 at level 1 and still a crease there.
  for (int32_t end : {0, 1}) {
    const Edge* e = edgeOf(s, 1, end, m);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->weight, 0.5f);
    EXPECT_TRUE(s.level(1)->topology.isCrease(*e));
    const int32_t m2 = edgePoint(s, 1, end, m);
    EXPECT_EQ(s.level(2)->positions[m2], (s.level(1)->positions[end] + s.level(1)->positions[m]) * 0.5f);
    // Smooth from level 2 on.
    const Edge* e2 = edgeOf(s, 2, end, m2);
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->weight, 0.0f);
    EXPECT_FALSE(s.level(2)->topology.isCrease(*e2));
    const Vec3 mid2 = (s.level(2)->positions[end] + s.level(2)->positions[m2]) * 0.5f;
    // Proves that the smooth mask is in use: the new point must lie clearly off the midpoint that
    // the crease rule would give.
    EXPECT_GT((s.level(3)->positions[edgePoint(s, 2, end, m2)] - mid2).length(), 1e-3f);
  }
  // The vertex between the two crease halves follows the crease rule.
  EXPECT_EQ(s.level(1)->topology.creaseCount[m], 2);
}

TEST(Subdiv, NonManifoldSurfacesNeverRefine) {
  struct Case {
    const char* name;
    BaseMesh mesh;
  };
  const Case cases[] = {
      {"edge with three faces",
       meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}})},
      {"two fans at one vertex",
       meshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{0, 1, 2}, {0, 3, 4}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseMesh mesh = c.mesh;
    // The mesh itself asks for two levels, so refusal is tested on the path through setMesh as
    // well as on setDetailLevel. setMesh still succeeds, because level 0 can be shown.
    mesh.builtLevel = 2;
    mesh.displayLevel = 2;
    Surface s;
    ASSERT_TRUE(s.setMesh(mesh));
    EXPECT_FALSE(refIsManifold(refFromMesh(mesh)));
    EXPECT_FALSE(s.isManifold());
    EXPECT_FALSE(s.topologyBuilt());
    EXPECT_EQ(s.builtLevel(), 0);
    EXPECT_EQ(s.getDetailLevel(), 0);
    EXPECT_FALSE(s.setDetailLevel(3));
    EXPECT_EQ(s.getDetailLevel(), 0);
    EXPECT_EQ(s.builtLevel(), 0);
    EXPECT_EQ(s.level(1), nullptr);
    // Level 0 is still drawable.
    EXPECT_EQ(s.displayed().topology.faceCount(), mesh.facetLists[0].size());
    for (const Vec3& n : s.displayed().normals) EXPECT_NEAR(n.length(), 1.0f, 1e-6f);
  }
}

TEST(Subdiv, HiddenDiagonalRefinesToThePolygonCentroid) {
  // Every cube corner keeps three visible edges when the diagonals are hidden, which is what the
  // polygon mask requires.
  const BaseMesh mesh = cube(0.4f, true);
  Surface s;
  ASSERT_TRUE(s.setMesh(mesh));
  ASSERT_TRUE(s.setDetailLevel(1));
  const Level& l0 = *s.level(0);
  for (const auto& q : kCubeQuads) {
    const Vec3 centroid =
        (l0.positions[q[0]] + l0.positions[q[1]] + l0.positions[q[2]] + l0.positions[q[3]]) * 0.25f;
    expectNear(s.level(1)->positions[edgePoint(s, 0, q[0], q[2])], centroid, "diagonal point");
  }
  // Visible, the same edge takes the ordinary mask, which misses the centroid
  // of a quad that is not a parallelogram.
  Surface visible;
  ASSERT_TRUE(visible.setMesh(withFlags(mesh, kAllEdgesVisible)));
  ASSERT_TRUE(visible.setDetailLevel(1));
  const auto& q = kCubeQuads[0];
  const Vec3 centroid =
      (l0.positions[q[0]] + l0.positions[q[1]] + l0.positions[q[2]] + l0.positions[q[3]]) * 0.25f;
  // The ordinary mask differs from the centroid by ((p0 + p3) - (p2 + p1)) / 8 for this quad. The
  // jitter makes that 0.4 * 0.93 / 8 = 0.0465 in x; on a parallelogram it would be zero and the
  // test could not tell the masks apart.
  EXPECT_GT((visible.level(1)->positions[edgePoint(visible, 0, q[0], q[2])] - centroid).length(), 1e-3f);
}

TEST(Subdiv, DetailLevels) {
  Surface s;
  BaseMesh mesh = tetrahedron();
  mesh.displayLevel = 3;
  mesh.builtLevel = 1;
  ASSERT_TRUE(s.setMesh(mesh));
  EXPECT_EQ(s.builtLevel(), 1);
  EXPECT_EQ(s.getDetailLevel(), 1);  // lowered to the built level

  // A negative level is taken as 0 and counts as success.
  EXPECT_TRUE(s.setDetailLevel(-1));
  EXPECT_EQ(s.getDetailLevel(), 0);
  EXPECT_EQ(&s.displayed(), s.level(0));

  EXPECT_TRUE(s.setDetailLevel(3));
  EXPECT_EQ(s.builtLevel(), 3);
  // The addresses are kept because equal contents would not show a rebuild: after going down to
  // level 1 and back, the same level object and triangle array must still be there.
  const Level* top = s.level(3);
  const Triangle* faces = top->topology.triangles.data();
  EXPECT_TRUE(s.setDetailLevel(1));
  EXPECT_EQ(s.builtLevel(), 3);  // kept
  EXPECT_EQ(&s.displayed(), s.level(1));
  EXPECT_TRUE(s.setDetailLevel(3));
  EXPECT_EQ(s.level(3), top);
  EXPECT_EQ(s.level(3)->topology.triangles.data(), faces);
  EXPECT_EQ(s.level(4), nullptr);
  EXPECT_EQ(s.level(-1), nullptr);
}

TEST(Subdiv, NormalsSplitAtCreases) {
  // A box whose twelve edges are creases stays a box at every level: each
  // corner shows the normal of its own face, and a box corner carries three.
  Surface creased;
  // The diagonals are not creased, so the two halves of a quad share one normal, and since they
  // are coplanar it equals the face normal.
  ASSERT_TRUE(creased.setMesh(withCreases(cube(0, false), cubeEdges(100))));
  ASSERT_TRUE(creased.setDetailLevel(2));
  for (int l = 0; l <= 2; ++l) {
    const Level& level = *creased.level(l);
    for (int32_t f = 0; f < level.topology.faceCount(); ++f) {
      for (int32_t n : level.topology.triangles[f].n)
        expectNear(level.normals[n], level.faceNormals[f], "normal");
    }
  }
  std::set<int32_t> atCorner;
  for (const Triangle& tri : creased.level(0)->triangles()) {
    for (int i = 0; i < 3; ++i) {
      if (tri.v[i] == 7) atCorner.insert(tri.n[i]);
    }
  }
  EXPECT_EQ(atCorner.size(), 3u);
  // Eight corners with three normals each.
  EXPECT_EQ(creased.level(0)->normals.size(), 24u);

  // Without creases every vertex has one normal.
  Surface smooth;
  ASSERT_TRUE(smooth.setMesh(cube(0, false)));
  EXPECT_EQ(smooth.level(0)->normals.size(), 8u);
  for (const Triangle& tri : smooth.level(0)->triangles()) {
    for (int i = 0; i < 3; ++i) {
      // Each of the three quads meets corner 7 with two halves of 45 degrees, so the three axis
      // directions weigh the same and the sum points along (1, 1, 1).
      if (tri.v[i] == 7)
        expectNear(smooth.level(0)->normals[tri.n[i]], Vec3{1, 1, 1}.normalized(), "corner 7");
    }
  }
}

TEST(Subdiv, FacetListsKeepTheirFaces) {
  BaseMesh mesh = cube(0.2f, false);
  // Split the twelve faces 5 / 0 / 7 over three lists.
  std::vector<BaseFace> all = mesh.facetLists[0];
  // The empty list in the middle must survive as an empty list and not shift the one after it.
  // Each face yields 4 * 4 = 16 at level 2, so the lists hold 80, 0 and 112 triangles.
  mesh.facetLists = {{all.begin(), all.begin() + 5}, {}, {all.begin() + 5, all.end()}};
  Surface s;
  ASSERT_TRUE(s.setMesh(mesh));
  ASSERT_TRUE(s.setDetailLevel(2));
  const Level& l2 = *s.level(2);
  ASSERT_EQ(l2.facetListCount(), 3);
  EXPECT_EQ(l2.facetList(0).size(), 5u * 16);
  EXPECT_EQ(l2.facetList(1).size(), 0u);
  EXPECT_EQ(l2.facetList(2).size(), 7u * 16);
  EXPECT_TRUE(l2.facetList(3).empty());
  // The lists are consecutive slices of the one triangle array, so list 2 begins right after the
  // 80 triangles of list 0.
  EXPECT_EQ(l2.facetList(0).data(), l2.triangles().data());
  EXPECT_EQ(l2.facetList(2).data(), l2.triangles().data() + 5 * 16);
}

TEST(Subdiv, UpdateVertexPositionsReinterpolatesEveryLevel) {
  BaseMesh mesh = withCreases(withVertexTexCoords(cube(0.3f, true)), {{0, 1, 1.5f}});
  mesh.builtLevel = 3;
  Surface s;
  ASSERT_TRUE(s.setMesh(mesh));
  const Triangle* faces = s.level(3)->topology.triangles.data();
  const int32_t normals = s.level(3)->topology.normalCount;

  EXPECT_FALSE(s.setVertexPosition(8, {}));
  EXPECT_FALSE(s.setVertexPosition(-1, {}));
  // The same move is made in the mesh copy and in the surface, so that a surface built afresh from
  // the copy can serve as the expected result. The levels are compared after
  // updateVertexPositions, which is called once for all the moves.
  for (int32_t i = 0; i < 8; ++i) {
    mesh.positions[i] = mesh.positions[i] * 1.5f + Vec3{0.1f * float(i), 0, -0.2f};
    ASSERT_TRUE(s.setVertexPosition(i, mesh.positions[i]));
  }
  s.updateVertexPositions();

  Surface fresh;
  ASSERT_TRUE(fresh.setMesh(mesh));
  for (int l = 0; l <= 3; ++l) {
    // Compared without a tolerance: updating in place must give the very same floats as building
    // from the moved mesh.
    EXPECT_EQ(s.level(l)->positions, fresh.level(l)->positions) << l;
    EXPECT_EQ(s.level(l)->normals, fresh.level(l)->normals) << l;
    EXPECT_EQ(s.level(l)->texCoords, fresh.level(l)->texCoords) << l;
  }
  // The topology was kept, not rebuilt.
  EXPECT_EQ(s.level(3)->topology.triangles.data(), faces);
  EXPECT_EQ(s.level(3)->topology.normalCount, normals);
  EXPECT_EQ(s.baseMesh().positions, mesh.positions);
}

// ---------------------------------------------------------------------------
// Bad input

TEST(SubdivInput, FacesThatCannotBeDrawnAreLeftOut) {
  BaseMesh mesh = tetrahedron();
  mesh.facetLists[0].push_back(BaseFace{{0, 1, 4}, {}});            // no vertex 4
  mesh.facetLists[0].push_back(BaseFace{{0, 0xFFFFFFFFu, 1}, {}});  // negative as int32
  mesh.facetLists[0].push_back(BaseFace{{2, 2, 3}, {}});            // one vertex twice
  mesh.creases = {{0, 9, 5}, {0, 0, 5}, {7, 8, 5}};                 // no such edges
  mesh.hiddenEdges = {{0, 0}, {1, 1000}};
  Surface s;
  ASSERT_TRUE(s.setMesh(mesh));
  EXPECT_EQ(s.level(0)->topology.faceCount(), 4);
  ASSERT_TRUE(s.setDetailLevel(2));
  // The reference comes from the plain tetrahedron, so the bad faces, creases and hidden pairs
  // must leave no trace in the refined result.
  compareLevel(*s.level(2), refRefine(refRefine(refFromMesh(tetrahedron()))), 2);
}

TEST(SubdivInput, TextureIndexOutOfRangeReadsZero) {
  BaseMesh mesh = withCornerTexCoords(cube(0, false));
  // Only four coordinates exist. The oracle also reads zero here, so corners 0 to 2 of the
  // triangle hold (0,0), (0,0) and (1,1), and at level 1 the point between the last two is (0.5,
  // 0.5).
  mesh.facetLists[0][0].t[1] = 99;
  Surface s;
  ASSERT_TRUE(s.setMesh(mesh));
  const Level& l0 = *s.level(0);
  EXPECT_EQ(l0.texCoords[l0.triangles()[0].t[1]], (TexCoord{0, 0}));
  EXPECT_EQ(l0.texCoords[l0.triangles()[0].t[2]], (TexCoord{1, 1}));
  ASSERT_TRUE(s.setDetailLevel(1));
  compareLevel(*s.level(1), refRefine(refFromMesh(mesh)), 1);
}

TEST(SubdivInput, EmptyMeshesStayAtLevelZero) {
  BaseMesh onlyVertices;
  onlyVertices.positions = {{1, 2, 3}};
  onlyVertices.facetLists = {{}, {}};
  for (const BaseMesh& mesh : {BaseMesh{}, onlyVertices}) {
    Surface s;
    ASSERT_TRUE(s.setMesh(mesh));
    EXPECT_TRUE(s.topologyBuilt());
    // With no faces there is nothing to refine, and even the largest request must return at once
    // with the level still 0.
    EXPECT_FALSE(s.setDetailLevel(std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(s.getDetailLevel(), 0);
    EXPECT_EQ(s.displayed().topology.faceCount(), 0);
    EXPECT_EQ(s.displayed().positions, mesh.positions);
    s.updateVertexPositions();
  }
  // A surface that was given no mesh at all must answer like an empty one.
  Surface untouched;
  EXPECT_EQ(untouched.getDetailLevel(), 0);
  EXPECT_EQ(untouched.displayed().positions.size(), 0u);
  EXPECT_FALSE(untouched.setDetailLevel(1));
}

TEST(SubdivInput, DegenerateFacesStayFinite) {
  struct Case {
    const char* name;
    BaseMesh mesh;
  };
  BaseMesh sliver = tetrahedron();
  sliver.positions[3] = (sliver.positions[1] + sliver.positions[2]) * 0.5f;  // face 1 3 2 has no area
  BaseMesh point = tetrahedron();
  // All edges have zero length, so each direction and normal starts from a zero vector, and
  // normalising it must not produce NaN.
  point.positions = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  const Case cases[] = {{"sliver", sliver}, {"all at one point", point}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s;
    ASSERT_TRUE(s.setMesh(c.mesh));
    ASSERT_TRUE(s.setDetailLevel(3));
    for (int l = 0; l <= 3; ++l) {
      // One test covers all three parts: a NaN or an infinity in any of them makes the sum
      // non-finite, even when opposite infinities meet.
      for (const Vec3& p : s.level(l)->positions) EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
      for (const Vec3& n : s.level(l)->normals) EXPECT_TRUE(std::isfinite(n.x + n.y + n.z));
    }
  }
}

TEST(SubdivInput, AFaceGivenTwiceRefinesOnce) {
  // Each edge of the pair has two faces, so the base passes as a manifold;
  // at level 1 the inner edges have four, and refining stops there.
  BaseMesh twice = openTriangle();
  twice.facetLists[0].push_back(twice.facetLists[0][0]);
  twice.builtLevel = 3;
  Surface s;
  ASSERT_TRUE(s.setMesh(twice));
  EXPECT_TRUE(s.topologyBuilt());
  EXPECT_EQ(s.builtLevel(), 1);
  EXPECT_FALSE(s.level(1)->topology.manifold);
  EXPECT_FALSE(s.setDetailLevel(2));
  EXPECT_EQ(s.getDetailLevel(), 1);
  // The oracle can follow this one step, because in the base no edge has more than two faces.
  compareLevel(*s.level(1), refRefine(refFromMesh(twice)), 1);
}

TEST(SubdivInput, NonFiniteCreaseWeightsAreSmooth) {
  // Only a weight above zero makes a crease, so the -4 is as smooth as the NaN, and the plain
  // tetrahedron is the reference.
  BaseMesh mesh = withCreases(tetrahedron(), {{0, 1, std::numeric_limits<float>::quiet_NaN()}, {2, 3, -4}});
  Surface s;
  ASSERT_TRUE(s.setMesh(mesh));
  ASSERT_TRUE(s.setDetailLevel(2));
  compareLevel(*s.level(2), refRefine(refRefine(refFromMesh(tetrahedron()))), 2);
}

TEST(SubdivLimits, HugeLevelsStopAtTheFaceLimit) {
  Surface s;
  BaseMesh mesh = tetrahedron();
  mesh.builtLevel = std::numeric_limits<int32_t>::max();
  mesh.displayLevel = std::numeric_limits<int32_t>::max();
  ASSERT_TRUE(s.setMesh(mesh));
  // 4 * 4^9 faces is exactly the limit.
  EXPECT_EQ(s.builtLevel(), 9);
  EXPECT_EQ(s.getDetailLevel(), 9);
  EXPECT_EQ(s.level(9)->topology.faceCount(), Surface::kMaxLevelFaces);
  // Level 10 would need 4 * 4^10 = 4194304 faces, four times the limit of 1048576. The refused
  // request must leave the levels already built and shown as they were.
  EXPECT_FALSE(s.setDetailLevel(10));
  EXPECT_EQ(s.getDetailLevel(), 9);
  EXPECT_EQ(s.builtLevel(), 9);
}

TEST(SubdivLimits, ABaseMeshJustOverAQuarterOfTheLimitDoesNotRefine) {
  // A strip of triangles over a row of vertex pairs.
  const auto faces = static_cast<uint32_t>(Surface::kMaxLevelFaces / 4 + 1);
  BaseMesh mesh;
  // There are 262145 faces, and the last one, f = 262144, uses pair 131073. The 262145 / 2 + 2 =
  // 131074 pairs are therefore just enough.
  for (uint32_t i = 0; i < faces / 2 + 2; ++i) {
    mesh.positions.push_back({float(i), 0, 0});
    mesh.positions.push_back({float(i), 1, 0});
  }
  mesh.facetLists.emplace_back();
  for (uint32_t f = 0; f < faces; ++f) {
    const uint32_t i = f / 2;
    // Even and odd triangles list the shared diagonal in opposite directions, so the whole strip
    // is wound one way.
    mesh.facetLists[0].push_back(f % 2 == 0 ? BaseFace{{2 * i, 2 * i + 2, 2 * i + 1}, {}}
                                            : BaseFace{{2 * i + 1, 2 * i + 2, 2 * i + 3}, {}});
  }
  Surface s;
  ASSERT_TRUE(s.setMesh(mesh));
  EXPECT_TRUE(s.topologyBuilt());
  // Four times 262145 is 1048580, just 4 faces over the limit. The base itself is sound, so its
  // topology is built and only the refinement is refused.
  EXPECT_FALSE(s.setDetailLevel(1));
  EXPECT_EQ(s.getDetailLevel(), 0);
  EXPECT_EQ(s.builtLevel(), 0);
}

TEST(SubdivLimits, ManyUnusedVerticesStopAtTheVertexLimit) {
  BaseMesh mesh = tetrahedron();
  // The added vertices belong to no face, yet they are carried to the next level, where the six
  // edge points of the tetrahedron come on top and take the total one past the limit.
  mesh.positions.resize(Surface::kMaxLevelVertices - 5);
  Surface s;
  ASSERT_TRUE(s.setMesh(mesh));
  EXPECT_TRUE(s.setDetailLevel(0));
  EXPECT_FALSE(s.setDetailLevel(1));  // 2^20 - 5 + 6 vertices
  EXPECT_EQ(s.builtLevel(), 0);
}

}  // namespace
}  // namespace kwm::subdiv
