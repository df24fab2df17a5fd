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
  // Two triangles that share two edges share all three vertices.
  for (std::size_t f = 0; f < t.triangles.size() && !t.twinFaces; ++f) {
    int32_t across[3];
    for (int k = 0; k < 3; ++k) {
      const Edge& r = t.edges[t.faceEdges[f].e[k]];
      across[k] = r.face[0] == static_cast<int32_t>(f) ? r.face[1] : r.face[0];
    }
    t.twinFaces = (across[0] >= 0 && (across[0] == across[1] || across[0] == across[2])) ||
                  (across[1] >= 0 && across[1] == across[2]);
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

void fillRingNeighbours(Topology& t) {
  t.ringNeighbour.resize(t.ring.size());
  for (int32_t v = 0; v < t.vertexCount; ++v) {
    for (int32_t j = t.ringStart[v]; j < t.ringStart[v + 1]; ++j)
      t.ringNeighbour[j] = t.otherVertex(t.edges[t.ring[j]], v);
  }
}

void finish(Topology& t, const VertexCorners& vc) {
  orderRings(t);
  fillRingNeighbours(t);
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
    t.texCoordCount =
        t.cornerTexCoords ? static_cast<int32_t>(texCount) + (missingTexCoord ? 1 : 0) : vertexCount;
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

namespace {

// The refined level is put together from its parent's structure instead of
// being rediscovered: every child edge lies on a parent edge (two halves) or
// inside a parent face (three), every child ring is its parent vertex's ring
// or the fixed fan around a parent edge, and the faces between ring edges are
// known from the numbering, so nothing is searched and the parent is read
// mostly in order. Child edges: half k of parent edge e is 2 e + k and runs
// from e.v[k] to the edge point; inner edge i of parent face f is
// 2 E + 3 f + i and joins the points of the face's edges i and i + 1.
//
// Normals: a vertex whose ring has no crease edge has one sector, and its
// normal takes the vertex's own number; the further sectors of crease
// vertices are numbered after the vertices. A vertex without faces keeps an
// unused (zero) normal.
struct RefineNumbering {
  int32_t vertexCount;  // of the parent
  int32_t edgeCount;

  int32_t point(int32_t e) const { return vertexCount + e; }
  // The half of edge e at its end v, given the vertex n at its other end.
  static int32_t half(int32_t e, int32_t v, int32_t n) { return 2 * e + (v < n ? 0 : 1); }
  int32_t inner(int32_t f, int i) const { return 2 * edgeCount + 3 * f + i; }
};

// A ring under construction: its edges, the vertices across them, and
// between ring edges j and j + 1 the corner (3 face + position) of the ring's
// vertex in the face there.
struct RingBuilder {
  int32_t edges[6];
  int32_t neighbours[6];
  int32_t corners[6];
  int size = 0;
  int cornerCount = 0;

  void edge(int32_t e, int32_t n) {
    neighbours[size] = n;
    edges[size++] = e;
  }
  void corner(int32_t face, int position) { corners[cornerCount++] = 3 * face + position; }
  // The same ring turning the other way, keeping a closed ring's first edge
  // and an open ring's ends as ends.
  void reverse(bool closed) {
    const int from = closed ? 1 : 0;
    std::reverse(edges + from, edges + size);
    std::reverse(neighbours + from, neighbours + size);
    std::reverse(corners, corners + cornerCount);
  }
};

// The sectors of a vertex with crease edges, from its ordered ring: the
// corners between two crease edges share one normal; the first sector keeps
// the vertex's own number.
void splitSectors(Topology& t, int32_t v, std::span<const int32_t> ring, std::span<const int32_t> corners,
                  bool closed) {
  if (corners.empty()) return;
  const auto k = ring.size();
  std::size_t first = 0;
  if (closed) {
    while (first < k && !t.isCrease(t.edges[ring[first]])) ++first;
    if (first == k) return;
  }
  int32_t id = v;
  for (std::size_t n = 0; n < corners.size(); ++n) {
    const std::size_t j = (first + n) % k;
    if (n > 0 && t.isCrease(t.edges[ring[j]])) id = t.normalCount++;
    const int32_t c = corners[j];
    t.triangles[static_cast<std::size_t>(c / 3)].n[c % 3] = id;
  }
}

// Level L + 1 rediscovered from its faces, as level 0 is: the form for a
// parent whose children would not be a manifold, which the structured
// refinement below does not describe.
void refineTopologyFromFaces(const Topology& parent, Topology& t) {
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
    const int32_t pool[4][3] = {
        {p, p + 3, p + 5}, {p + 3, p + 1, p + 4}, {p + 5, p + 4, p + 2}, {p + 3, p + 4, p + 5}};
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

}  // namespace

void refineTopology(const Topology& parent, Topology& t) {
  KWM_ASSERT(parent.manifold);
  if (parent.twinFaces) {
    refineTopologyFromFaces(parent, t);
    return;
  }
  t = Topology{};
  const int32_t vertexCount = parent.vertexCount;
  const int32_t faceCount = parent.faceCount();
  const int32_t edgeCount = parent.edgeCount();
  const RefineNumbering num{vertexCount, edgeCount};
  t.vertexCount = static_cast<int32_t>(refinedVertexCount(parent));
  t.allEdgesVisible = parent.allEdgesVisible;
  t.cornerTexCoords = parent.cornerTexCoords;
  t.hasTexCoords = parent.hasTexCoords;
  if (t.hasTexCoords) t.texCoordCount = t.cornerTexCoords ? 6 * faceCount : t.vertexCount;
  t.normalCount = t.vertexCount;

  t.facetListStart.resize(parent.facetListStart.size());
  for (std::size_t i = 0; i < parent.facetListStart.size(); ++i) {
    t.facetListStart[i] = 4 * parent.facetListStart[i];
  }

  // Faces, their edges and the inner edges, parent face by parent face; on
  // the way, where each parent edge sits in its faces (its first face, the
  // lower one, is met first), so that the edge pass below need not search.
  t.triangles.resize(static_cast<std::size_t>(4 * faceCount));
  t.faceEdges.resize(static_cast<std::size_t>(4 * faceCount));
  t.edges.resize(2 * static_cast<std::size_t>(edgeCount) + 3 * static_cast<std::size_t>(faceCount));
  std::vector<uint8_t> met(static_cast<std::size_t>(edgeCount), 0);
  std::vector<uint8_t> slotIn(2 * static_cast<std::size_t>(edgeCount), 0);
  for (int32_t f = 0; f < faceCount; ++f) {
    const int32_t* v = parent.triangles[f].v;
    const int32_t* e = parent.faceEdges[f].e;
    const int32_t m[3] = {num.point(e[0]), num.point(e[1]), num.point(e[2])};
    const int32_t corners[4][3] = {
        {v[0], m[0], m[2]}, {m[0], v[1], m[1]}, {m[2], m[1], v[2]}, {m[0], m[1], m[2]}};
    // Per-corner coordinates: each parent face owns six pool entries, its
    // three corners then the midpoints of its edges 0, 1, 2.
    const int32_t p = 6 * f;
    const int32_t pool[4][3] = {
        {p, p + 3, p + 5}, {p + 3, p + 1, p + 4}, {p + 5, p + 4, p + 2}, {p + 3, p + 4, p + 5}};
    for (int c = 0; c < 4; ++c) {
      Triangle& tri = t.triangles[static_cast<std::size_t>(4 * f + c)];
      for (int i = 0; i < 3; ++i) {
        tri.v[i] = corners[c][i];
        tri.n[i] = corners[c][i];
        tri.t[i] = !t.hasTexCoords ? -1 : (t.cornerTexCoords ? pool[c][i] : corners[c][i]);
      }
    }
    for (int i = 0; i < 3; ++i) {
      const int32_t a = m[i], b = m[(i + 1) % 3];
      const int32_t lo = std::min(a, b), hi = std::max(a, b);
      // Between the corner face that holds both points and the centre face.
      t.edges[static_cast<std::size_t>(num.inner(f, i))] =
          Edge{{lo, hi}, edgeKey(lo, hi), {4 * f + (i + 1) % 3, 4 * f + 3}, 0.0f, true};
      slotIn[2 * static_cast<std::size_t>(e[i]) + met[e[i]]++] = static_cast<uint8_t>(i);
    }
    // Corner face c: position c is the half of edge c at corner c, position
    // c + 1 the inner edge c + 2, position c + 2 the half of edge c + 2 at
    // corner c.
    for (int c = 0; c < 3; ++c) {
      FaceEdges& fe = t.faceEdges[static_cast<std::size_t>(4 * f + c)];
      fe.e[c] = RefineNumbering::half(e[c], v[c], v[(c + 1) % 3]);
      fe.e[(c + 1) % 3] = num.inner(f, (c + 2) % 3);
      fe.e[(c + 2) % 3] = RefineNumbering::half(e[(c + 2) % 3], v[c], v[(c + 2) % 3]);
    }
    t.faceEdges[static_cast<std::size_t>(4 * f + 3)] =
        FaceEdges{{num.inner(f, 0), num.inner(f, 1), num.inner(f, 2)}};
  }
  met = {};

  t.ringStart.resize(static_cast<std::size_t>(t.vertexCount) + 1);
  const std::size_t ringSize = parent.ring.size() + 6 * static_cast<std::size_t>(edgeCount);
  t.ring.resize(ringSize);
  t.ringNeighbour.resize(ringSize);
  t.creaseCount.assign(static_cast<std::size_t>(t.vertexCount), 0);
  t.visibleCount.resize(static_cast<std::size_t>(t.vertexCount));
  t.vertexFlags.resize(static_cast<std::size_t>(t.vertexCount));

  // Parent edge by parent edge: its two halves, which inherit its weight
  // less 1 (the inner edges are smooth, every child edge is visible), and
  // the ring of its edge point. The old vertices' rings keep their parent
  // sizes and places, so the edge points' rings follow all of them.
  std::size_t fill = parent.ring.size();
  for (int32_t e = 0; e < edgeCount; ++e) {
    const Edge& pe = parent.edges[e];
    const float w = inheritedCreaseWeight(pe.weight);
    const int32_t m = num.point(e);
    const int32_t f0 = pe.face[0], f1 = pe.face[1];
    const int i0 = slotIn[2 * static_cast<std::size_t>(e)];
    const int i1 = slotIn[2 * static_cast<std::size_t>(e) + 1];
    const int32_t* v0 = parent.triangles[f0].v;
    const int32_t* v1 = f1 >= 0 ? parent.triangles[f1].v : nullptr;
    // Half k lies in the corner faces at pe.v[k] of the parent's faces.
    for (int k = 0; k < 2; ++k) {
      const int32_t a = pe.v[k];
      const int c0 = v0[i0] == a ? i0 : (i0 + 1) % 3;
      const int32_t second = v1 ? 4 * f1 + (v1[i1] == a ? i1 : (i1 + 1) % 3) : -1;
      t.edges[static_cast<std::size_t>(2 * e + k)] =
          Edge{{a, m}, edgeKey(a, m), {4 * f0 + c0, second}, w, true};
    }
    const bool crease = isCreaseEdge(w, true, t.allEdgesVisible);
    if (crease) {
      ++t.creaseCount[pe.v[0]];
      ++t.creaseCount[pe.v[1]];
      t.creaseCount[m] = 2;
    }

    RingBuilder rb;
    // The fan in face f from the half at corner i to the half at corner
    // i + 1, where the parent edge is the face's edge i; backwards when
    // `reversed`. A fan after the first starts at the half the ring already
    // ends with. Returns the corner vertex it ends at.
    const auto fan = [&](int32_t f, const int32_t* v, int i, bool reversed) {
      const int32_t* fe = parent.faceEdges[f].e;
      const int32_t endsAt[2] = {v[i], v[(i + 1) % 3]};
      const int32_t ends[2] = {RefineNumbering::half(e, endsAt[0], endsAt[1]),
                               RefineNumbering::half(e, endsAt[1], endsAt[0])};
      const int32_t mid[2] = {num.inner(f, (i + 2) % 3), num.inner(f, i)};
      const int32_t across[2] = {num.point(fe[(i + 2) % 3]), num.point(fe[(i + 1) % 3])};
      const int32_t faces[3] = {4 * f + i, 4 * f + 3, 4 * f + (i + 1) % 3};
      const int positions[3] = {(i + 1) % 3, i, i};
      const int from = reversed ? 1 : 0;
      if (rb.size == 0) rb.edge(ends[from], endsAt[from]);
      for (int k = 0; k < 3; ++k) {
        const int s = reversed ? 2 - k : k;
        rb.corner(faces[s], positions[s]);
        if (k < 2) rb.edge(mid[reversed ? 1 - k : k], across[reversed ? 1 - k : k]);
      }
      return endsAt[1 - from];
    };
    const int32_t joint = fan(f0, v0, i0, false);
    rb.edge(RefineNumbering::half(e, joint, joint == pe.v[0] ? pe.v[1] : pe.v[0]), joint);
    const bool closed = v1 != nullptr;
    // A second face wound like the first is walked backwards to join.
    if (closed) fan(f1, v1, i1, v1[i1] != joint);
    // The fans run against the faces' winding (in face 4 f0 + i the edge
    // point is followed by the point of the face's edge i + 2, not by the
    // corner its first half leads to), so the ring is turned.
    rb.reverse(closed);
    t.ringStart[m] = static_cast<int32_t>(fill);
    std::copy(rb.edges, rb.edges + rb.size, t.ring.begin() + static_cast<std::ptrdiff_t>(fill));
    std::copy(rb.neighbours, rb.neighbours + rb.size,
              t.ringNeighbour.begin() + static_cast<std::ptrdiff_t>(fill));
    t.vertexFlags[m] = closed ? kRingClosed : 0;
    t.visibleCount[m] = rb.size;
    if (crease) {
      splitSectors(t, m, {t.ring.data() + fill, static_cast<std::size_t>(rb.size)},
                   {rb.corners, static_cast<std::size_t>(rb.cornerCount)}, closed);
    }
    fill += static_cast<std::size_t>(rb.size);
  }
  const std::size_t end = fill;

  // The old vertices: the parent's ring, edge for edge. The child faces at v
  // turn the same way as the parent faces they lie in, and each half keeps
  // the face order of its parent edge, so the ring's start and direction
  // hold.
  std::vector<int32_t> corners;
  fill = 0;
  for (int32_t v = 0; v < vertexCount; ++v) {
    const int32_t first = parent.ringStart[v];
    const int32_t size = parent.ringStart[v + 1] - first;
    t.ringStart[v] = first;
    for (int32_t j = 0; j < size; ++j) {
      const int32_t e = parent.ring[first + j];
      t.ring[fill + j] = RefineNumbering::half(e, v, parent.ringNeighbour[first + j]);
      t.ringNeighbour[fill + j] = num.point(e);
    }
    t.vertexFlags[v] = parent.vertexFlags[v];
    t.visibleCount[v] = size;
    if (t.creaseCount[v] > 0 && size >= 2) {
      const bool closed = (parent.vertexFlags[v] & kRingClosed) != 0;
      corners.clear();
      for (int32_t j = 0; j + 1 < size || (closed && j < size); ++j) {
        const Edge& a = parent.edges[parent.ring[first + j]];
        const Edge& b = parent.edges[parent.ring[first + (j + 1) % size]];
        // A closed ring of two edges shares both faces: one after each edge.
        const int32_t pf = size == 2                                            ? a.face[j]
                           : (a.face[0] == b.face[0] || a.face[0] == b.face[1]) ? a.face[0]
                                                                                : a.face[1];
        const int c = cornerOf(parent.triangles[pf], v);
        corners.push_back(3 * (4 * pf + c) + c);
      }
      splitSectors(t, v, {t.ring.data() + fill, static_cast<std::size_t>(size)}, corners, closed);
    }
    fill += static_cast<std::size_t>(size);
  }
  fill = end;
  t.ringStart[t.vertexCount] = static_cast<int32_t>(fill);
  t.ring.resize(fill);
  t.ringNeighbour.resize(fill);
}

}  // namespace kwm::subdiv
