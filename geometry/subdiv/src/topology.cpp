#include "subdiv/topology.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "core/assert.h"
#include "subdiv/surface.h"

namespace kwm::subdiv {

void EdgeIndex::build(std::span<const Edge> edges) {
  std::size_t capacity = 16;
  while (capacity < edges.size() * 2) capacity <<= 1;
  slots_.assign(capacity, Slot{0, 0, 0, -1});
  mask_ = static_cast<uint32_t>(capacity - 1);
  shift_ = 32u - static_cast<uint32_t>(std::countr_zero(capacity));
  // The inserts land all over a table larger than the caches; touching the
  // slot of an edge a little ahead lets those misses overlap.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i + kAhead < edges.size()) __builtin_prefetch(&slots_[slotOf(edges[i + kAhead].key)], 1);
    const Edge& e = edges[i];
    uint32_t s = slotOf(e.key);
    while (slots_[s].edge >= 0) s = (s + 1) & mask_;
    slots_[s] = Slot{e.key, e.v[0], e.v[1], static_cast<int32_t>(i)};
  }
}

int32_t EdgeIndex::find(int32_t a, int32_t b) const {
  if (slots_.empty()) return -1;
  const int32_t lo = std::min(a, b);
  const int32_t hi = std::max(a, b);
  const uint32_t key = edgeKey(lo, hi);
  for (uint32_t s = slotOf(key);; s = (s + 1) & mask_) {
    const Slot& slot = slots_[s];
    if (slot.edge < 0) return -1;
    if (slot.key == key && slot.lo == lo && slot.hi == hi) return slot.edge;
  }
}

namespace {

// Which corner of `tri` is vertex v; -1 when none is.
int cornerOf(const Triangle& tri, int32_t v) {
  for (int i = 0; i < 3; ++i) {
    if (tri.v[i] == v) return i;
  }
  return -1;
}

// The corners around every vertex (3 f + i), in face order. Only needed
// while a level's topology is put together.
struct VertexCorners {
  std::vector<int32_t> start;
  std::vector<int32_t> corner;

  std::span<const int32_t> of(int32_t v) const {
    return {corner.data() + start[v], static_cast<std::size_t>(start[v + 1] - start[v])};
  }
};

VertexCorners vertexCorners(const Topology& t) {
  VertexCorners vc;
  vc.start.assign(static_cast<std::size_t>(t.vertexCount) + 1, 0);
  for (const Triangle& tri : t.triangles) {
    for (int32_t v : tri.v) ++vc.start[v + 1];
  }
  std::partial_sum(vc.start.begin(), vc.start.end(), vc.start.begin());
  vc.corner.resize(t.triangles.size() * 3);
  std::vector<int32_t> fill(vc.start.begin(), vc.start.end() - 1);
  for (std::size_t f = 0; f < t.triangles.size(); ++f) {
    for (int i = 0; i < 3; ++i) vc.corner[fill[t.triangles[f].v[i]]++] = static_cast<int32_t>(3 * f) + i;
  }
  return vc;
}

// Edges, each vertex's edges and the faces of each edge. Vertex by vertex and
// face by face around it, the edges to the face's two other corners are
// found or added; a vertex's list takes each of its edges once. The two
// edges met at corner i are the face's edges i and i + 2, so the faces learn
// their edges on the way. An edge is made while its lower vertex is visited:
// an edge to a higher neighbour is found through that neighbour's mark, one
// to a lower neighbour is already in the face. The hash index is built from
// the finished list, for the look-ups by vertex pair that come later.
void collectEdges(Topology& t, const VertexCorners& vc, std::size_t edgeBound) {
  t.edges.clear();
  t.edges.reserve(edgeBound);
  t.faceEdges.resize(t.triangles.size());
  t.ringStart.assign(static_cast<std::size_t>(t.vertexCount) + 1, 0);
  t.ring.clear();
  t.ring.reserve(edgeBound * 2);
  std::vector<int32_t> listedAt;  // per edge: the last vertex whose list has it
  listedAt.reserve(edgeBound);
  std::vector<int32_t> markedBy(static_cast<std::size_t>(t.vertexCount), -1);  // per neighbour
  std::vector<int32_t> markedEdge(static_cast<std::size_t>(t.vertexCount), -1);
  for (int32_t v = 0; v < t.vertexCount; ++v) {
    t.ringStart[v] = static_cast<int32_t>(t.ring.size());
    for (int32_t c : vc.of(v)) {
      const int32_t f = c / 3;
      const int i = c % 3;
      const Triangle& tri = t.triangles[f];
      const int sides[2] = {i, (i + 2) % 3};
      const int32_t others[2] = {tri.v[(i + 1) % 3], tri.v[(i + 2) % 3]};
      for (int k = 0; k < 2; ++k) {
        const int32_t o = others[k];
        int32_t& side = t.faceEdges[f].e[sides[k]];
        if (o > v) {
          if (markedBy[o] != v) {
            markedBy[o] = v;
            markedEdge[o] = static_cast<int32_t>(t.edges.size());
            t.edges.push_back(Edge{{v, o}, edgeKey(v, o), {-1, -1}, 0.0f, true});
            listedAt.push_back(-1);
          }
          side = markedEdge[o];
        }
        const int32_t e = side;
        if (listedAt[e] != v) {
          listedAt[e] = v;
          t.ring.push_back(e);
        }
      }
    }
  }
  t.ringStart[t.vertexCount] = static_cast<int32_t>(t.ring.size());
  t.index.build(t.edges);

  for (std::size_t f = 0; f < t.triangles.size(); ++f) {
    for (const int32_t e : t.faceEdges[f].e) {
      Edge& r = t.edges[e];
      if (r.face[0] < 0) {
        r.face[0] = static_cast<int32_t>(f);
      } else if (r.face[1] < 0) {
        r.face[1] = static_cast<int32_t>(f);
      } else {
        t.manifold = false;  // a third face
      }
    }
  }
}

// Orders every ring into a fan, boundary edge first, turning with the winding
// of its first face. The winding is read from that face's vertex order: on a
// consistently wound surface this is the same as comparing the turn of the
// first two edges with the face normal, and it neither flips when vertices
// move nor fails on a face of zero area.
void orderRings(Topology& t) {
  t.vertexFlags.assign(static_cast<std::size_t>(t.vertexCount), 0);
  std::vector<int32_t> inRingOf(t.edges.size(), -1);
  std::vector<int32_t> ordered;
  for (int32_t v = 0; v < t.vertexCount; ++v) {
    const std::span<int32_t> r(t.ring.data() + t.ringStart[v],
                               static_cast<std::size_t>(t.ringStart[v + 1] - t.ringStart[v]));
    if (r.size() < 2) continue;
    std::size_t start = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (t.edges[r[i]].face[1] < 0) {
        start = i;
        break;
      }
    }
    ordered.clear();
    const int32_t first = r[start];
    ordered.push_back(first);
    inRingOf[first] = v;
    int32_t face = t.edges[first].face[0];
    int32_t prev = first;
    bool closed = false;
    bool fan = true;
    for (;;) {
      const int corner = cornerOf(t.triangles[face], v);
      KWM_ASSERT(corner >= 0);
      const int32_t e1 = t.faceEdges[face].e[corner];
      const int32_t e2 = t.faceEdges[face].e[(corner + 2) % 3];
      const int32_t next = e1 == prev ? e2 : e1;
      if (next == first) {
        closed = true;
        break;
      }
      if (inRingOf[next] == v) {
        fan = false;
        break;
      }
      inRingOf[next] = v;
      ordered.push_back(next);
      const Edge& ne = t.edges[next];
      const int32_t nextFace = ne.face[0] == face ? ne.face[1] : ne.face[0];
      if (nextFace < 0) break;
      face = nextFace;
      prev = next;
    }
    if (!fan || ordered.size() != r.size()) {
      t.vertexFlags[v] = kRingCorner;
      t.manifold = false;
      continue;
    }
    const int32_t firstFace = t.edges[ordered[0]].face[0];
    const Triangle& tri = t.triangles[firstFace];
    if (tri.v[(cornerOf(tri, v) + 1) % 3] != t.otherVertex(t.edges[ordered[0]], v)) {
      std::reverse(ordered.begin(), ordered.end());
    }
    std::copy(ordered.begin(), ordered.end(), r.begin());
    t.vertexFlags[v] = closed ? kRingClosed : 0;
  }
}

void countRingEdges(Topology& t) {
  t.creaseCount.assign(static_cast<std::size_t>(t.vertexCount), 0);
  t.visibleCount.assign(static_cast<std::size_t>(t.vertexCount), 0);
  for (int32_t v = 0; v < t.vertexCount; ++v) {
    for (int32_t e : t.ringOf(v)) {
      const Edge& r = t.edges[e];
      t.creaseCount[v] += t.isCrease(r) ? 1 : 0;
      t.visibleCount[v] += r.visible ? 1 : 0;
    }
  }
}

// Gives every corner its normal: the faces around a vertex that meet across
// an edge that is not a crease share one. Working on faces joined through
// edges, rather than walking the ring, treats corners and non-manifold
// vertices (drawn at level 0 only) the same way as the rest.
void assignNormals(Topology& t, const VertexCorners& vc) {
  std::vector<int32_t> localOf(t.triangles.size(), 0);
  std::vector<int32_t> ownerOf(t.triangles.size(), -1);
  std::vector<int32_t> parent;
  std::vector<int32_t> id;
  const auto find = [&parent](int32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  t.normalCount = 0;
  for (int32_t v = 0; v < t.vertexCount; ++v) {
    const std::span<const int32_t> corners = vc.of(v);
    parent.resize(corners.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t j = 0; j < corners.size(); ++j) {
      localOf[corners[j] / 3] = static_cast<int32_t>(j);
      ownerOf[corners[j] / 3] = v;
    }
    for (int32_t e : t.ringOf(v)) {
      const Edge& r = t.edges[e];
      if (t.isCrease(r) || r.face[1] < 0) continue;
      if (ownerOf[r.face[0]] != v || ownerOf[r.face[1]] != v) continue;
      const int32_t a = find(localOf[r.face[0]]);
      const int32_t b = find(localOf[r.face[1]]);
      parent[std::max(a, b)] = std::min(a, b);
    }
    id.assign(corners.size(), -1);
    for (std::size_t j = 0; j < corners.size(); ++j) {
      const int32_t root = find(static_cast<int32_t>(j));
      if (id[root] < 0) id[root] = t.normalCount++;
      t.triangles[corners[j] / 3].n[corners[j] % 3] = id[root];
    }
  }
}

void finish(Topology& t, const VertexCorners& vc) {
  orderRings(t);
  countRingEdges(t);
  assignNormals(t, vc);
}

}  // namespace

void buildBaseTopology(const BaseMesh& mesh, Topology& t) {
  t = Topology{};
  const auto vertexCount = static_cast<int32_t>(mesh.positions.size());
  const auto texCount = static_cast<uint32_t>(mesh.texCoords.size());
  t.vertexCount = vertexCount;
  t.allEdgesVisible = (mesh.flags & kAllEdgesVisible) != 0;
  t.cornerTexCoords = (mesh.flags & kCornerTexCoords) != 0;
  t.hasTexCoords = texCount > 0;
  if (t.hasTexCoords && !t.cornerTexCoords) t.vertexTexSource.assign(mesh.positions.size(), -1);

  std::size_t faceBound = 0;
  for (const auto& list : mesh.facetLists) faceBound += list.size();
  t.triangles.reserve(faceBound);
  t.facetListStart.reserve(mesh.facetLists.size() + 1);
  t.facetListStart.push_back(0);
  bool missingTexCoord = false;
  for (const auto& list : mesh.facetLists) {
    for (const BaseFace& face : list) {
      const uint32_t* v = face.v;
      const auto n = static_cast<uint32_t>(vertexCount);
      if (v[0] >= n || v[1] >= n || v[2] >= n || v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) continue;
      Triangle tri{};
      for (int i = 0; i < 3; ++i) {
        tri.v[i] = static_cast<int32_t>(v[i]);
        tri.n[i] = -1;
        if (!t.hasTexCoords) {
          tri.t[i] = -1;
        } else if (t.cornerTexCoords) {
          // An index past the coordinates reads the (0, 0) kept after them.
          missingTexCoord |= face.t[i] >= texCount;
          tri.t[i] = static_cast<int32_t>(std::min(face.t[i], texCount));
        } else {
          tri.t[i] = tri.v[i];
          if (t.vertexTexSource[v[i]] < 0 && face.t[i] < texCount) {
            t.vertexTexSource[v[i]] = static_cast<int32_t>(face.t[i]);
          }
        }
      }
      t.triangles.push_back(tri);
    }
    t.facetListStart.push_back(static_cast<int32_t>(t.triangles.size()));
  }
  if (t.hasTexCoords) {
    t.texCoordCount = t.cornerTexCoords ? static_cast<int32_t>(texCount) + (missingTexCoord ? 1 : 0)
                                        : vertexCount;
  }

  const VertexCorners vc = vertexCorners(t);
  collectEdges(t, vc, t.triangles.size() * 3);
  for (Edge& e : t.edges) {
    if (e.face[1] < 0) e.weight = kBoundaryCreaseWeight;
  }
  const auto validPair = [vertexCount](uint32_t a, uint32_t b) {
    return a != b && a < static_cast<uint32_t>(vertexCount) && b < static_cast<uint32_t>(vertexCount);
  };
  for (const CreaseEntry& c : mesh.creases) {
    if (!validPair(c.a, c.b)) continue;
    const int32_t e = t.findEdge(static_cast<int32_t>(c.a), static_cast<int32_t>(c.b));
    if (e >= 0) t.edges[e].weight = c.weight;
  }
  for (const VertexPair& h : mesh.hiddenEdges) {
    if (!validPair(h.a, h.b)) continue;
    const int32_t e = t.findEdge(static_cast<int32_t>(h.a), static_cast<int32_t>(h.b));
    if (e >= 0) t.edges[e].visible = false;
  }
  finish(t, vc);
}

int64_t refinedFaceCount(const Topology& parent) { return int64_t{4} * parent.faceCount(); }

int64_t refinedVertexCount(const Topology& parent) {
  return int64_t{parent.vertexCount} + parent.edgeCount();
}

void refineTopology(const Topology& parent, Topology& t) {
  KWM_ASSERT(parent.manifold);
  t = Topology{};
  const int32_t vertexCount = parent.vertexCount;
  const int32_t faceCount = parent.faceCount();
  t.vertexCount = static_cast<int32_t>(refinedVertexCount(parent));
  t.allEdgesVisible = parent.allEdgesVisible;
  t.cornerTexCoords = parent.cornerTexCoords;
  t.hasTexCoords = parent.hasTexCoords;
  if (t.hasTexCoords) t.texCoordCount = t.cornerTexCoords ? 6 * faceCount : t.vertexCount;

  t.facetListStart.resize(parent.facetListStart.size());
  for (std::size_t i = 0; i < parent.facetListStart.size(); ++i) {
    t.facetListStart[i] = 4 * parent.facetListStart[i];
  }
  t.triangles.resize(static_cast<std::size_t>(4 * faceCount));
  for (int32_t f = 0; f < faceCount; ++f) {
    const int32_t* v = parent.triangles[f].v;
    const int32_t* e = parent.faceEdges[f].e;
    const int32_t m0 = vertexCount + e[0];
    const int32_t m1 = vertexCount + e[1];
    const int32_t m2 = vertexCount + e[2];
    const int32_t corners[4][3] = {{v[0], m0, m2}, {m0, v[1], m1}, {m2, m1, v[2]}, {m0, m1, m2}};
    // Per-corner coordinates: each parent face owns six pool entries, its
    // three corners then the midpoints of its edges 0, 1, 2.
    const int32_t p = 6 * f;
    const int32_t pool[4][3] = {{p, p + 3, p + 5}, {p + 3, p + 1, p + 4}, {p + 5, p + 4, p + 2},
                                {p + 3, p + 4, p + 5}};
    for (int c = 0; c < 4; ++c) {
      Triangle& tri = t.triangles[4 * f + c];
      for (int i = 0; i < 3; ++i) {
        tri.v[i] = corners[c][i];
        tri.n[i] = -1;
        tri.t[i] = !t.hasTexCoords ? -1 : (t.cornerTexCoords ? pool[c][i] : corners[c][i]);
      }
    }
  }

  const VertexCorners vc = vertexCorners(t);
  collectEdges(t, vc, 2 * static_cast<std::size_t>(parent.edgeCount()) + 3 * faceCount);
  // An edge from an old vertex runs to the point of the parent edge it lies
  // on; an edge between two edge points lies inside a parent face.
  for (Edge& e : t.edges) {
    e.weight = e.v[0] < vertexCount ? inheritedCreaseWeight(parent.edges[e.v[1] - vertexCount].weight) : 0.0f;
  }
  finish(t, vc);
}

}  // namespace kwm::subdiv
