// The built-in shapes: the sphere (record tag 4), the box (tag 5) and the
// shadow plane (tag 62, shadow_plane.h). Their vertices are generated, so
// scripts can read them but not move them, and vertex channels find none.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/geometry.h"

namespace kwm::geometry {

// Radius 1 about the node's origin, poles on the z axis. Drawn as a grid of
// `segments` slices around z by `rings` bands from pole to pole (the first
// and second tessellation counts of the file). A vertex at direction (x, y, z)
// has the texture coordinates the pick formula gives there,
// u = atan2(x, -y) / 2 pi + 1/2 and v = atan2(z, sqrt(x^2 + y^2)) / pi + 1/2,
// so the texture drawn and the coordinates a pick reports agree; the seam at
// u = 0 | 1 and the two poles share positions but not coordinates.
class SpherePrimitive final : public Geometry {
 public:
  // The file stores each count as at most this.
  static constexpr int32_t kMaxCount = 31;
  // Fewest slices and bands that still enclose a volume; smaller stored
  // counts are drawn with these.
  static constexpr int32_t kMinSegments = 3;
  static constexpr int32_t kMinRings = 2;

  SpherePrimitive();

  scene::ObjectKind kind() const override { return scene::ObjectKind::spherePrimitive; }
  MeshView view() const override;
  int32_t facetListCount() const override { return 1; }

  int32_t segments() const { return segments_; }
  int32_t rings() const { return rings_; }
  // Each stored as at most kMaxCount; the tessellation is rebuilt.
  void setCounts(int32_t segments, int32_t rings);

  // Generated vertices: readable, never movable.
  bool vertexPosition(int32_t i, Vec3& out) const override;
  int32_t vertexCount() const override { return static_cast<int32_t>(positions_.size()); }

  // The true sphere, not its tessellation: the first crossing of the
  // segment with the unit sphere, with u, v from the formula above.
  void rayTest(Vec3 p0, Vec3 p1, scene::HitRecord& hit) override;

  void visitFields(scene::PayloadFields& v) override;

 protected:
  void recomputeBoundBox() override;
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  void tessellate();

  int32_t segments_ = 16;
  int32_t rings_ = 8;
  std::vector<Vec3> positions_;  // also the normals
  std::vector<TexCoord> texCoords_;
  std::vector<Triangle> triangles_;
  int32_t facetListStart_[2] = {0, 0};
};

// The texture coordinates of the sphere at a point on it (or off it: only the
// direction counts).
TexCoord sphereTexCoord(Vec3 p);

// -0.5 to 0.5 in x and y, 0 to 1 in z. The eight corners (+-0.5, +-0.5, 0 or
// 1) are one array shared by every box; each face has its own normal and the
// whole texture, read unmirrored from outside (side faces upright with +z up;
// the top with +y up; the bottom with -y up when seen from below).
class BoxPrimitive final : public Geometry {
 public:
  BoxPrimitive();

  scene::ObjectKind kind() const override { return scene::ObjectKind::boxPrimitive; }
  MeshView view() const override;
  int32_t facetListCount() const override { return 1; }

  bool vertexPosition(int32_t i, Vec3& out) const override;
  int32_t vertexCount() const override { return 8; }

  void visitFields(scene::PayloadFields& v) override;

 protected:
  void recomputeBoundBox() override;
};

}  // namespace kwm::geometry
