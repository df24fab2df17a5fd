// MeshInstance: another placement of a mesh with materials of its own (record
// tag 55).
//
// The instance draws its mesh's current geometry (the mesh's display level,
// its moved vertices) with its own material per facet list. It registers with
// the mesh, which marks the instance's bound dirty whenever its geometry
// changes. The mesh is not owned: it lives in its own place in a tree, and
// once it is destroyed the instance shows nothing. Vertex and detail settings
// reach the mesh, and so every instance of it.
#pragma once

#include <cstdint>

#include "geometry/geometry.h"

namespace kwm::geometry {

class MeshInstance final : public Geometry {
 public:
  MeshInstance() = default;

  scene::ObjectKind kind() const override { return scene::ObjectKind::meshInstance; }
  MeshView view() const override;
  int32_t facetListCount() const override;

  Geometry* mesh() const { return mesh_.get(); }
  // Shows `mesh` and registers with it: an indexed triangle mesh or a
  // subdivision surface (tags 2 and 3); false, and nothing changes, for
  // anything else. Null shows nothing.
  bool setMesh(Geometry* mesh);
  // Materials held, whatever the mesh's facet list count; facet list i uses
  // slot i when both exist.
  int32_t materialSlotCount() const { return static_cast<int32_t>(materials_.size()); }

  int32_t vertexCount() const override;
  bool vertexPosition(int32_t i, Vec3& out) const override;
  bool hasMovableVertices() const override;
  bool setVertexPosition(int32_t i, Vec3 p) override;
  void updateVertexPositions() override;
  int32_t detailLevel() const override;
  void setDetailLevel(int32_t level) override;

  void visitFields(scene::PayloadFields& v) override;

  void detach() override;

 protected:
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  scene::ObjectRef<Geometry> mesh_;
};

}  // namespace kwm::geometry
