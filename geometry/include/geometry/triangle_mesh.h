// TriangleMesh: the indexed triangle mesh (record tag 2).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "codec/payload_types.h"
#include "geometry/geometry.h"
#include "geometry/texture_projection.h"

namespace kwm::geometry {

// A face as the file gives it: vertex, normal and texture-coordinate indices
// (the last two unused when their array is empty).
struct MeshFace {
  std::array<uint32_t, 3> v{};
  std::array<uint32_t, 3> n{};
  std::array<uint32_t, 3> t{};
  friend bool operator==(const MeshFace&, const MeshFace&) = default;
};

class TriangleMesh final : public Geometry {
 public:
  TriangleMesh() = default;

  scene::ObjectKind kind() const override { return scene::ObjectKind::triangleMesh; }
  MeshView view() const override;

  int32_t vertexCount() const override { return static_cast<int32_t>(positions_.size()); }
  bool vertexPosition(int32_t i, Vec3& out) const override;
  bool hasMovableVertices() const override { return true; }
  // The drawn position moves at once; the normals (when computed) and the
  // bound box follow at updateVertexPositions.
  bool setVertexPosition(int32_t i, Vec3 p) override;
  void updateVertexPositions() override;

  // True when the file had no normals and they were computed from the faces.
  bool normalsComputed() const { return normalsComputed_; }
  const std::vector<int32_t>& faceValues() const { return faceValues_; }
  bool faceValuesInUse() const { return faceValuesInUse_; }
  const std::vector<std::vector<MeshFace>>& facetLists() const { return facetLists_; }
  const TextureProjection& projection() const { return projection_; }

  // Read and written by hand rather than through a field list (visitFields):
  // the face lists are the bulk of a world file and are read in runs of
  // varints (PayloadReader::readVarints) on the loader's fast path, and a
  // description gives faces in a shape of its own (normal and texture indices
  // defaulting to the vertex indices, each checked against its array), which
  // kwm-pack keeps in its payload_schema.h. Node header, then:
  //  1. vec3array positions; vec3array normals; vec3array texture
  //     coordinates (u and v used, the third component kept for writing);
  //  2. intarray per-face values (one per face over all facet lists, carried
  //     and written back); bool per-face values in use;
  //  3. int32 facet lists; each: ref material, int32 face count, per face
  //     three varint vertex indices, three normal indices when the normal
  //     array is not empty, three texture indices when the texture array is
  //     not empty;
  //  4. the texture projection sub-record.
  // Then the drawn form is built: without normals in the file they are
  // computed from the faces (smooth, angle-weighted, one per vertex); with a
  // projection the texture coordinates are computed by it. A face that names
  // a vertex, normal or coordinate the arrays do not have is kept for writing
  // but not drawn or picked. A ref that names no material leaves the facet
  // list without one.
  bool readPayload(PayloadReader& in, scene::ObjectRefs& refs) override;
  void writePayload(PayloadWriter& out, const scene::RefNumbering& refs) const override;

 protected:
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  void rebuild();

  // As read (and as written).
  std::vector<Vec3> positions_;
  // Drawn as they are when the file has them.
  std::vector<Vec3> fileNormals_;
  std::vector<Float4> fileTexCoords_;
  std::vector<int32_t> faceValues_;
  bool faceValuesInUse_ = false;
  std::vector<std::vector<MeshFace>> facetLists_;
  TextureProjection projection_;

  // Drawn. normals_ holds the computed normals only.
  std::vector<Vec3> normals_;
  std::vector<TexCoord> texCoords_;
  std::vector<Triangle> triangles_;
  std::vector<int32_t> facetListStart_;
  bool normalsComputed_ = false;
};

}  // namespace kwm::geometry
