// SubdivisionSurface: the subdivision surface (record tag 3), a node around
// kwm_subdiv's Surface.
//
// The surface keeps every level it has built; the node draws the display
// level. Base vertices moved by scripts or vertex channels re-interpolate all
// built levels on the kept topology (updateVertexPositions).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "codec/payload_types.h"
#include "geometry/geometry.h"
#include "geometry/texture_projection.h"
#include "subdiv/surface.h"

namespace kwm::geometry {

class SubdivisionSurface final : public Geometry {
 public:
  SubdivisionSurface() = default;

  scene::ObjectKind kind() const override { return scene::ObjectKind::subdivisionSurface; }
  MeshView view() const override;
  int32_t facetListCount() const override { return static_cast<int32_t>(facetLists_.size()); }

  int32_t vertexCount() const override;
  bool vertexPosition(int32_t i, Vec3& out) const override;
  bool hasMovableVertices() const override { return true; }
  // Moves base vertex i; the levels follow at updateVertexPositions.
  bool setVertexPosition(int32_t i, Vec3 p) override;
  void updateVertexPositions() override;

  // Display level max(n, 0); the levels up to it are built first. A level
  // that cannot be built (not a manifold, over the size limits) leaves the
  // display level at the highest one built.
  int32_t detailLevel() const override { return surface_.getDetailLevel(); }
  void setDetailLevel(int32_t level) override;
  int32_t builtLevel() const { return surface_.builtLevel(); }

  const subdiv::Surface& surface() const { return surface_; }
  const TextureProjection& projection() const { return projection_; }

  // Read and written by hand rather than through a field list (visitFields):
  // the face lists are the bulk of a world file and are read in runs of
  // varints (PayloadReader::readVarints) on the loader's fast path, and a
  // description gives faces in a shape of its own (normal and texture indices
  // defaulting to the vertex indices, each checked against its array), which
  // kwm-pack keeps in its payload_schema.h. Node header, then:
  //  1. vec3array base positions; vec3array texture coordinates (u and v
  //     used, the third component kept for writing);
  //  2. int32 facet lists; each: ref material, int32 face count, per face
  //     three varint vertex indices and three texture indices when the
  //     texture array is not empty;
  //  3. int32 display level; int32 built level;
  //  4. int32 n; n creases (varint a, varint b, float32 weight);
  //  5. int32 m; m hidden edges (varint a, varint b);
  //  6. int32 flags (bit 0 every edge visible, bit 1 texture coordinates per
  //     face corner; other bits kept for writing);
  //  7. the texture projection sub-record.
  // After reading, the topology is built and the levels up to the built level
  // computed; the display level is lowered to the level built. With a
  // projection the texture coordinates come from it (per corner).
  bool readPayload(PayloadReader& in, scene::ObjectRefs& refs) override;
  // The current base positions, display level and built level.
  void writePayload(PayloadWriter& out, const scene::RefNumbering& refs) const override;

 protected:
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  struct Face {
    std::array<uint32_t, 3> v{};
    std::array<uint32_t, 3> t{};
  };

  // Hands the base positions and the file's other fields to the surface,
  // which owns the positions from then on, and builds it.
  void rebuild(std::vector<Vec3> positions, int32_t displayLevel, int32_t builtLevel);

  std::vector<Float4> fileTexCoords_;
  std::vector<std::vector<Face>> facetLists_;
  std::vector<subdiv::CreaseEntry> creases_;
  std::vector<subdiv::VertexPair> hiddenEdges_;
  int32_t flags_ = 0;
  TextureProjection projection_;

  subdiv::Surface surface_;
};

}  // namespace kwm::geometry
