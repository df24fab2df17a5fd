// GroupGather: one material group of a mesh as the geometry pipeline takes
// it, shared by the renderers that feed the pipeline.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/vec3.h"
#include "geometry/geometry.h"
#include "raster/geometry_pipeline.h"
#include "renderer/renderer.h"

namespace kwm::scene {
class Label;
class Material;
}  // namespace kwm::scene

namespace kwm::renderer {

// The active lights as the pipeline's light sources.
std::vector<raster::LightSource> pipelineLights(const std::vector<LightRecord>& lights);
// The material's lighting terms, falloff, sidedness and edges.
void fillMaterialInput(raster::MeshGroupInput& in, const scene::Material& m, bool textured);
// A label's picture and line as the pipeline takes them, at the accumulated
// transform and visibility.
raster::SingleInput labelInput(const scene::Label& node, const Matrix4& model, float visibility);

class GroupGather {
 public:
  void setMesh(const geometry::MeshView& mesh) { mesh_ = mesh; }
  const geometry::MeshView& mesh() const { return mesh_; }
  bool hasPositions() const { return !mesh_.positions.empty(); }

  // The group's triangles with one index per distinct (position, normal,
  // coordinate) corner, as the pipeline takes them; false when the group has
  // no drawable triangle. One of three ways, the cheapest that the group's
  // indices allow: gatherDirect, else gatherByVertex, else gatherByCorner.
  bool gather(const geometry::MeshView& mesh, int32_t group);

  // What the pipeline reads: copies, or the mesh's own arrays.
  std::span<const Vec3> positions() const { return groupPositions_; }
  std::span<const Vec3> normals() const { return groupNormals_; }
  std::span<const raster::TexCoord> texCoords() const { return texCoords_; }
  std::span<const uint32_t> indices() const { return indices_; }
  bool hasTexCoords() const { return groupHasTexCoords_; }

 private:
  // The mesh's own positions and normals by vertex index, when every corner
  // repeats its vertex index and the group's corners outnumber the vertices;
  // false, with nothing gathered, otherwise.
  bool gatherDirect(std::span<const geometry::Triangle> triangles);
  // Copies, one per vertex, found through the stamped table by vertex: for
  // groups whose corners repeat their vertex index.
  void gatherByVertex(std::span<const geometry::Triangle> triangles);
  // Copies, one per distinct (vertex, normal, coordinate), found through a
  // hash of the three.
  void gatherByCorner(std::span<const geometry::Triangle> triangles);
  // The copying loop of the last two: findCorner(key, next) gives the key's
  // corner index (next when new) and whether it is new.
  template <class FindCorner>
  void gatherCorners(std::span<const geometry::Triangle> triangles, FindCorner findCorner);

  geometry::MeshView mesh_;
  std::vector<Vec3> positions_;
  std::vector<Vec3> normals_;
  std::vector<raster::TexCoord> texCoords_;
  std::vector<uint32_t> indices_;
  std::span<const Vec3> groupPositions_;
  std::span<const Vec3> groupNormals_;
  bool groupHasTexCoords_ = false;
  struct CornerKey {
    int32_t v, n, t;
    friend bool operator==(const CornerKey&, const CornerKey&) = default;
  };
  struct CornerHash {
    std::size_t operator()(const CornerKey& k) const;
  };
  std::unordered_map<CornerKey, uint32_t, CornerHash> corners_;
  // The by-vertex table: a vertex's corner is valid when its stamp is the
  // current gather's.
  std::vector<uint32_t> vertexStamps_;
  std::vector<uint32_t> vertexCorners_;
  uint32_t cornerStamp_ = 0;
};

}  // namespace kwm::renderer
