// Surface: a subdivision surface's base mesh and its refined levels, as plain
// arrays the renderer draws directly.
//
// Level 0 is the base mesh; level L + 1 splits every triangle of level L into
// four (topology.h gives the numbering, refine.h the masks). Levels are built
// on demand, up to the highest display level ever asked for, and kept, so
// going down a level costs nothing. Moving base vertices re-interpolates every
// built level from the kept topology.
//
// A surface that is not a manifold (an edge with a third face, a vertex whose
// faces do not form one fan) is drawn as it is: it never refines, and its built
// and display levels stay 0. A surface without faces does not refine either,
// nor does a level that came out non-manifold from a manifold base (a face
// given twice makes one).
//
// Each level is built only while it stays within kMaxLevelFaces faces and
// kMaxLevelVertices vertices; asking for more stops at the last level that
// fits. Together the kept levels then take a few hundred megabytes at most.
//
// Not thread-safe: the owner (the scene node) is used under its world's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/vec3.h"
#include "subdiv/topology.h"

namespace kwm::subdiv {

struct TexCoord {
  float u = 0.0f;
  float v = 0.0f;
  friend bool operator==(TexCoord, TexCoord) = default;
};

// One face of the base mesh: vertex indices and, when the mesh has texture
// coordinates, texture indices (unsigned, as the world file stores them).
struct BaseFace {
  uint32_t v[3] = {0, 0, 0};
  uint32_t t[3] = {0, 0, 0};
};

struct CreaseEntry {
  uint32_t a = 0;
  uint32_t b = 0;
  float weight = 0.0f;
};

struct VertexPair {
  uint32_t a = 0;
  uint32_t b = 0;
};

enum SurfaceFlags : uint32_t {
  kAllEdgesVisible = 1u << 0,  // hidden edges are ignored
  kCornerTexCoords = 1u << 1,  // texture coordinates belong to face corners
};

// The surface as a world file describes it. The facet lists keep their order;
// their materials stay with the node that owns the surface.
struct BaseMesh {
  std::vector<Vec3> positions;
  // Per vertex: a vertex takes the coordinate of the first face corner that
  // names it. Per corner (kCornerTexCoords): each corner has its own. Empty
  // when the surface has none.
  std::vector<TexCoord> texCoords;
  std::vector<std::vector<BaseFace>> facetLists;
  std::vector<CreaseEntry> creases;
  std::vector<VertexPair> hiddenEdges;  // diagonals of triangulated polygons
  uint32_t flags = 0;
  int32_t displayLevel = 0;
  int32_t builtLevel = 0;
};

// One level: its topology and the geometry interpolated on it.
struct Level {
  Topology topology;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;        // Triangle::n indexes these
  std::vector<TexCoord> texCoords;  // Triangle::t indexes these
  std::vector<Vec3> faceNormals;

  std::span<const Triangle> triangles() const { return topology.triangles; }
  int32_t facetListCount() const { return topology.facetListCount(); }
  // The faces of facet list i (its material's faces) at this level.
  std::span<const Triangle> facetList(int32_t i) const;
};

class Surface {
 public:
  static constexpr int64_t kMaxLevelFaces = int64_t{1} << 20;
  static constexpr int64_t kMaxLevelVertices = int64_t{1} << 20;

  // An empty surface: level 0 without vertices or faces.
  Surface();
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Replaces everything by `mesh`: builds the topology and level 0, then the
  // levels up to the mesh's built level; the display level is the mesh's,
  // lowered to the level actually built (and never below 0). False only when
  // memory ran out; the surface is then empty.
  bool setMesh(BaseMesh mesh);

  // The mesh as given, with the base positions as they are now.
  const BaseMesh& baseMesh() const { return base_; }

  // Display level max(n, 0), building the missing levels. False when level n
  // cannot be built (not a manifold, no faces, over the limits, out of
  // memory); the display level is then the highest level built.
  bool setDetailLevel(int32_t n);
  int32_t getDetailLevel() const { return display_; }
  int32_t builtLevel() const { return static_cast<int32_t>(levels_.size()) - 1; }

  bool isManifold() const { return levels_[0]->topology.manifold; }
  // Set once the base topology is built and the surface is a manifold.
  bool topologyBuilt() const { return topologyBuilt_; }

  // Level `l`, or null when it is not built.
  const Level* level(int32_t l) const;
  // The level the renderer draws.
  const Level& displayed() const { return *levels_[display_]; }

  // Moves base vertex i; the levels follow at updateVertexPositions. False
  // when there is no such vertex.
  bool setVertexPosition(int32_t i, Vec3 p);
  // Re-interpolates every built level from the base positions; the topology
  // is kept, and nothing is allocated.
  void updateVertexPositions();

 private:
  bool buildLevel();  // the level above the highest one
  bool canRefine() const;

  BaseMesh base_;
  std::vector<std::unique_ptr<Level>> levels_;
  int32_t display_ = 0;
  bool topologyBuilt_ = false;
};

}  // namespace kwm::subdiv
