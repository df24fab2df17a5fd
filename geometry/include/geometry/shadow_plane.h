// ShadowPlane: the flat shape that receives a shadow map (record tag 62).
//
// Its vertex data is fixed and shared by every plane: a square of side 1 in
// the node's xy plane, centred on the origin and facing +z, corners
// (-0.5, -0.5, 0), (0.5, -0.5, 0), (-0.5, 0.5, 0), (0.5, 0.5, 0) with texture
// coordinates (0, 1), (1, 1), (0, 0), (1, 0), triangles (0, 3, 2) and
// (3, 0, 1), one normal (0, 0, 1). Its material shows the shadow map as its
// colour map, and the map is told which plane it lies on.
#pragma once

#include "geometry/geometry.h"

namespace kwm::geometry {

class ShadowPlane final : public Geometry {
 public:
  ShadowPlane();

  scene::ObjectKind kind() const override { return scene::ObjectKind::shadowPlane; }
  MeshView view() const override;
  int32_t facetListCount() const override { return 1; }

  bool vertexPosition(int32_t i, Vec3& out) const override;
  int32_t vertexCount() const override { return 4; }

  // Sets the material and links its colour-map image back to this plane
  // (scene::Image::setShadowPlane; the shadow-map image keeps it).
  bool setPlaneMaterial(scene::WorldObject* material);

  // The material's colour map is linked to the plane.
  void visitFields(scene::PayloadFields& v) override;

 protected:
  void recomputeBoundBox() override;
  // A plane in a world gets copies of its material and of that material's
  // colour-map image, both filed in the world's lists, and the copied image
  // is linked to the copy: each shadow map belongs to one plane. Without a
  // world the copy shares the material.
  void copyFieldsTo(scene::WorldObject& copy) const override;
};

// The shared vertex data.
MeshView shadowPlaneView();

}  // namespace kwm::geometry
