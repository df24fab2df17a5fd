// Geometry: the base of every shape node (record tags 2, 3, 4, 5, 55 and 62),
// the scripting class `Geometry`.
//
// Every shape hands the renderer and the pick ray the same plain form, a
// MeshView: positions, normals and texture coordinates with triangles that
// index each of them separately (subdiv::Triangle), grouped into facet lists
// that each have one material. Separate indices let a shape share positions
// where its normals or texture coordinates split (the box's eight corners, the
// sphere's poles and seam, a subdivision level's crease sectors).
//
// All of it runs under the world lock of the node's world.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/vec3.h"
#include "scene/channel_vertex_target.h"
#include "scene/material.h"
#include "scene/scene_node.h"
#include "subdiv/surface.h"
#include "subdiv/topology.h"

namespace kwm::geometry {

using subdiv::TexCoord;
using subdiv::Triangle;

// One drawable level of a shape. The spans stay valid until the shape changes
// (a payload read, a detail level that builds new levels, a clone into it).
struct MeshView {
  std::span<const Vec3> positions;
  std::span<const Vec3> normals;
  // Empty when the shape has none; Triangle::t is then -1.
  std::span<const TexCoord> texCoords;
  std::span<const Triangle> triangles;
  // Facet list i is triangles [start[i], start[i + 1]); facetListCount() + 1
  // entries, or none for a shape without facet lists.
  std::span<const int32_t> facetListStart;

  int32_t facetListCount() const {
    return facetListStart.empty() ? 0 : static_cast<int32_t>(facetListStart.size()) - 1;
  }
  // Empty outside 0..facetListCount()-1.
  std::span<const Triangle> facetList(int32_t i) const;
};

class Geometry : public scene::SceneNode, public scene::BaseVertexTarget {
 public:
  ~Geometry() override;

  // What is drawn now (a subdivision surface: its display level).
  virtual MeshView view() const = 0;

  // --- What scripts reach (Geometry methods) ---

  // getNumVertices: the vertices that getVertexPosition indexes (a
  // subdivision surface: its base vertices).
  virtual int32_t vertexCount() const;
  virtual int32_t facetListCount() const { return view().facetListCount(); }

  // The material of facet list i; null outside 0..facetListCount()-1 or when
  // the list has none (or its material was destroyed).
  scene::Material* material(int32_t i) const;
  // Null clears. False, and nothing changes, for an index outside the facet
  // lists or an object that is not a material.
  bool setMaterial(int32_t i, scene::WorldObject* material);

  // The detail level is the subdivision surface's display level; the other
  // shapes have only level 0 and ignore the setter. The float form is the same
  // setting: setDetail rounds to the nearest level, getDetail returns it.
  virtual int32_t detailLevel() const { return 0; }
  virtual void setDetailLevel(int32_t level) { static_cast<void>(level); }
  float detail() const { return static_cast<float>(detailLevel()); }
  void setDetail(float detail);

  // False when the shape refuses index i (out of range, or a shape whose
  // vertices are generated: sphere, box, shadow plane).
  virtual bool vertexPosition(int32_t i, Vec3& out) const;
  // Meshes take positions (tags 2 and 3, and instances through their mesh);
  // the generated shapes do not.
  virtual bool hasMovableVertices() const { return false; }
  virtual bool setVertexPosition(int32_t i, Vec3 p);
  // Takes over positions changed through setVertexPosition: normals, levels
  // and the bound box follow.
  virtual void updateVertexPositions() {}

  // --- The vertex channels' access (scene::BaseVertexTarget) ---
  // 0 for the shapes whose vertices cannot move.
  int baseVertexCount() const override;
  void setBaseVertexPosition(int index, Vec3 position) override;
  void baseVerticesChanged() override { updateVertexPositions(); }

  // --- Mesh instances (tag 55) that show this shape ---
  // The instances are told (their bound boxes marked dirty) whenever this
  // shape's geometry changes. Not owned; a destroyed instance drops out.
  void addInstance(Geometry* instance);
  int instanceCount() const;

  // The pick walk on facets: the segment p0 -> p1 (this node's frame; shapes
  // do not transform) against every triangle of the view, both sides. The
  // hit record's distance is the fraction of the segment (0..1), which every
  // frame of the walk agrees on since the groups carry both ends through
  // affine matrices; a nearer hit replaces the node, the point (in world
  // space), the facet list and the texture coordinates interpolated at the
  // hit (0, 0 without coordinates).
  void rayTest(Vec3 p0, Vec3 p1, scene::HitRecord& hit) override;

  // Drops the material references.
  void detach() override;

 protected:
  Geometry() = default;

  // Marks this node's bound dirty and every registered instance's.
  void geometryChanged();
  // Replaces the hit when t is nearer; `local` is the hit point in this frame.
  void recordHit(scene::HitRecord& hit, float t, Vec3 local, int32_t facetList, float u, float v);

  // The axis-aligned box of the view's positions; an empty view keeps the
  // empty box.
  void recomputeBoundBox() override;

  // One material slot per facet list, in order; some shapes own the slots
  // (meshes), others a single one. Resized by each class as its facet lists
  // are read.
  std::vector<scene::ObjectRef<scene::Material>> materials_;

  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  std::vector<scene::ObjectRef<Geometry>> instances_;
};

// The material a `ref` names, or null when it names no material.
scene::Material* asMaterial(scene::WorldObject* object);

// Angle-weighted smooth normals, one per position: each face adds its unit
// normal weighted by the corner angle to each of its three vertices. Faces
// whose indices leave the positions are skipped.
void computeVertexNormals(std::span<const Vec3> positions, std::span<const Triangle> triangles,
                          std::vector<Vec3>& normals);

// Segment p0 -> p1 against triangle (a, b, c), both sides: true with the
// segment fraction t in 0..1 and the barycentric weights (1 - bu - bv, bu, bv)
// of a, b and c at the hit.
bool intersectSegmentTriangle(Vec3 p0, Vec3 p1, Vec3 a, Vec3 b, Vec3 c, float& t, float& bu, float& bv);

}  // namespace kwm::geometry
