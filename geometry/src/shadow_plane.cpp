/*
 * Provides a flat unit square at z = 0 whose colour map is linked back to the plane that shows it.
 * The shape comes from shared constants, so a plane differs from another only in its material.
 * Reading and copying go through setPlaneMaterial where the link is wanted, and copying clones
 * material and map so that both planes can have a map of their own.
 */
#include "geometry/shadow_plane.h"

#include <memory>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/image.h"
#include "scene/payload_fields.h"
#include "scene/world.h"

namespace kwm::geometry {
namespace {

constexpr Vec3 kCorners[4] = {
    {-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}};
constexpr Vec3 kNormal[1] = {{0.0f, 0.0f, 1.0f}};
// The image stands upright: u = x + 0.5 and v = 0.5 - y, so corner 2 at (-0.5, 0.5) gets (0, 0).
constexpr TexCoord kTexCoords[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
constexpr Triangle kTriangles[2] = {{{0, 3, 2}, {0, 0, 0}, {0, 3, 2}}, {{3, 0, 1}, {0, 0, 0}, {3, 0, 1}}};
constexpr int32_t kFacetListStart[2] = {0, 2};

}  // namespace

MeshView shadowPlaneView() { return {kCorners, kNormal, kTexCoords, kTriangles, kFacetListStart}; }

ShadowPlane::ShadowPlane() { materials_.resize(1); }

MeshView ShadowPlane::view() const { return shadowPlaneView(); }

bool ShadowPlane::vertexPosition(int32_t i, Vec3& out) const {
  if (i < 0 || i >= 4) return false;
  out = kCorners[i];
  return true;
}

bool ShadowPlane::setPlaneMaterial(scene::WorldObject* material) {
  if (!setMaterial(0, material)) return false;
  // Linking follows only an accepted material; one without a colour map still counts as success.
  if (scene::Material* m = materials_[0].get())
    if (scene::Image* map = m->colorMap()) map->setShadowPlane(this);
  return true;
}

void ShadowPlane::recomputeBoundBox() { storeBoundBox(BoundBox::axisAligned({-0.5f, -0.5f, 0}, {1, 1, 0})); }

void ShadowPlane::visitFields(scene::PayloadFields& v) {
  SceneNode::visitFields(v);
  scene::WorldObject* material = materials_[0].get();
  v.ref("material", scene::RefClass::material, scene::RefUse::refer, material);
  if (v.incoming()) setPlaneMaterial(asMaterial(material));
}

void ShadowPlane::copyFieldsTo(scene::WorldObject& copy) const {
  Geometry::copyFieldsTo(copy);
  auto& plane = static_cast<ShadowPlane&>(copy);
  scene::Material* material = materials_[0].get();
  scene::World* w = world();
  if (!material || !w) return;
  std::unique_ptr<scene::WorldObject> materialCopy = material->clone();
  scene::Material* m = asMaterial(materialCopy.get());
  if (!m) return;
  bool ownMap = false;
  if (scene::Image* map = material->colorMap()) {
    std::unique_ptr<scene::WorldObject> imageCopy = map->clone();
    if (auto* image = dynamic_cast<scene::Image*>(imageCopy.get()); image && m->setColorMap(image)) {
      // The world takes ownership of the image, and only once the cloned material has accepted it;
      // otherwise the clone is dropped here.
      w->images().push_back(std::move(imageCopy));
      ownMap = true;
    }
  }
  // Moving the pointer leaves the object in place, so m stays valid below.
  w->materials().push_back(std::move(materialCopy));
  // An image that could not be copied stays linked to the plane it came from.
  if (ownMap)
    plane.setPlaneMaterial(m);
  else
    plane.setMaterial(0, m);
}

}  // namespace kwm::geometry
