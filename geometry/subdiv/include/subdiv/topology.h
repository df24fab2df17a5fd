// The topology of one level of a subdivision surface: every index a level has,
// and nothing that depends on vertex positions.
//
// A level's topology is built once, when the level is first built: from the
// base mesh for level 0 (buildBaseTopology), from the level below for the
// others (refineTopology). Moving vertices never touches it; the geometry of
// every level is re-interpolated from it (refine.h). This is also why the
// rings are oriented by the faces' vertex order and not by positions: an
// orientation found from positions could flip as the vertices move, and
// nothing downstream may depend on where the vertices happen to be.
//
// Vertex numbering of level L + 1: the vertex points keep the numbers of their
// level-L vertices (0 .. V-1), the point of level-L edge e is V + e. Level-L face
// f becomes faces 4f .. 4f+3 of level L + 1: (v0, m0, m2), (m0, v1, m1),
// (m2, m1, v2), (m0, m1, m2), where mi is the point of the face's edge i, so a
// facet list's faces stay one contiguous run at every level.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "subdiv/level_array.h"
#include "subdiv/rules.h"

namespace kwm::subdiv {

struct BaseMesh;

// A face as the renderer draws it: indices into its level's positions,
// normals and texture coordinates. Corner i runs from v[i] to v[(i + 1) % 3].
struct Triangle {
  int32_t v[3];
  int32_t n[3];
  int32_t t[3];  // -1 when the surface has no texture coordinates
};

// Edge i of a face joins its corners i and i + 1.
struct FaceEdges {
  int32_t e[3];
};

struct Edge {
  int32_t v[2];     // smaller index first
  uint32_t key;     // edgeKey(v[0], v[1])
  int32_t face[2];  // -1 when absent; face[0] is always set
  float weight;     // crease weight; 0 is smooth
  bool visible;     // false for a hidden polygon diagonal of the base mesh
};

// Open-addressing table from vertex pair to edge number, keyed by edgeKey.
// The slot comes from the key's bits mixed by a Fibonacci multiply: the key's
// low bits alone repeat for pairs that differ by a power of two, which
// regular grids have plenty of. A slot holds the pair as well as the edge
// number, so a probe never visits the edge records.
class EdgeIndex {
 public:
  // Indexes `edges` (distinct pairs; of a repeated pair find() returns the
  // first), in a table at most half full.
  void build(std::span<const Edge> edges);
  // The edge of the pair, or -1.
  int32_t find(int32_t a, int32_t b) const;

 private:
  struct Slot {
    uint32_t key;
    int32_t lo;
    int32_t hi;
    int32_t edge;  // -1: empty
  };
  uint32_t slotOf(uint32_t key) const { return (key * 0x9E3779B1u) >> shift_; }

  std::vector<Slot> slots_;
  uint32_t mask_ = 0;
  uint32_t shift_ = 32;
};

// How level L + 1 is computed from level L: for each level-(L + 1) vertex a
// weighted sum of level-L vertices. The same weights serve positions and
// per-vertex texture coordinates.
struct Stencils {
  LevelArray<int32_t> start;   // vertex count + 1 entries
  LevelArray<int32_t> source;  // level-L vertex
  LevelArray<float> weight;
};

enum VertexFlags : uint8_t {
  kRingClosed = 1,  // the fan of faces goes all the way round
  kRingCorner = 2,  // the edges could not be ordered into one fan
};

struct Topology {
  int32_t vertexCount = 0;
  bool allEdgesVisible = false;
  bool cornerTexCoords = false;  // texture coordinates per corner, not per vertex
  bool hasTexCoords = false;
  bool manifold = true;

  LevelArray<Triangle> triangles;       // every facet list, one after another
  std::vector<int32_t> facetListStart;  // facet list i is [start[i], start[i + 1])
  LevelArray<FaceEdges> faceEdges;
  LevelArray<Edge> edges;
  // Two faces on the same three vertices (a face given twice): their
  // children would meet four to an edge.
  bool twinFaces = false;

  // Per vertex: its edges in ring order (neighbouring edges share a face, a
  // boundary edge first when there is one, turning with the faces' winding),
  // or as collected for a corner.
  LevelArray<int32_t> ringStart;  // vertexCount + 1 entries
  LevelArray<int32_t> ring;
  // The vertex across each ring edge, beside ring: refinement and stencils
  // walk rings in order and would otherwise visit the edge records all over.
  LevelArray<int32_t> ringNeighbour;
  LevelArray<int32_t> creaseCount;
  LevelArray<int32_t> visibleCount;
  std::vector<uint8_t> vertexFlags;

  // Normals: one per sector of faces around a vertex between crease edges;
  // Triangle::n names them.
  int32_t normalCount = 0;
  // Texture coordinates of the level (per vertex: vertexCount; per corner:
  // the size of the corner pool; 0 without coordinates).
  int32_t texCoordCount = 0;
  // Level 0 with per-vertex coordinates only: the coordinate each vertex
  // takes from the base mesh (the first corner naming the vertex), or -1.
  std::vector<int32_t> vertexTexSource;

  // How this level's vertices come from the level below; empty at level 0.
  Stencils fromParent;

  int32_t faceCount() const { return static_cast<int32_t>(triangles.size()); }
  int32_t edgeCount() const { return static_cast<int32_t>(edges.size()); }
  int32_t facetListCount() const {
    return facetListStart.empty() ? 0 : static_cast<int32_t>(facetListStart.size()) - 1;
  }
  std::span<const int32_t> ringOf(int32_t v) const {
    return {ring.data() + ringStart[v], static_cast<std::size_t>(ringStart[v + 1] - ringStart[v])};
  }
  // Through the hash index, built at the first look-up: refinement itself
  // never searches for an edge, so a level nobody asks pays nothing for it.
  int32_t findEdge(int32_t a, int32_t b) const {
    if (!indexBuilt_) {
      index_.build(edges);
      indexBuilt_ = true;
    }
    return index_.find(a, b);
  }
  bool isCrease(const Edge& e) const { return isCreaseEdge(e.weight, e.visible, allEdgesVisible); }
  int32_t otherVertex(const Edge& e, int32_t v) const { return e.v[0] == v ? e.v[1] : e.v[0]; }

 private:
  mutable EdgeIndex index_;
  mutable bool indexBuilt_ = false;
};

// Level 0 from the base mesh. Faces that name a vertex that does not exist or
// one vertex twice are left out (they have no edges and cannot be drawn); a
// texture index outside the coordinates reads (0, 0). Crease entries and hidden
// edges that name no edge of the mesh are ignored. Throws only std::bad_alloc.
void buildBaseTopology(const BaseMesh& mesh, Topology& out);

// Level L + 1 from a manifold level L. Throws only std::bad_alloc.
void refineTopology(const Topology& parent, Topology& out);

// Number of faces and vertices refineTopology would make.
int64_t refinedFaceCount(const Topology& parent);
int64_t refinedVertexCount(const Topology& parent);

}  // namespace kwm::subdiv
