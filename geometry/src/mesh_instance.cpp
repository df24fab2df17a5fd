/*
 * Draws on the geometry of another mesh, held by reference, while carrying materials of its own.
 * Queries and vertex edits are passed straight on to that mesh; without one they give an empty
 * view, zero or false, or do nothing. Reading a payload and copying both make the link through
 * setMesh, so the kind check and the registration with the mesh happen on either path.
 */
#include "geometry/mesh_instance.h"

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"

namespace kwm::geometry {

MeshView MeshInstance::view() const {
  const Geometry* m = mesh_.get();
  return m ? m->view() : MeshView{};
}

int32_t MeshInstance::facetListCount() const {
  const Geometry* m = mesh_.get();
  return m ? m->facetListCount() : 0;
}

bool MeshInstance::setMesh(Geometry* mesh) {
  // Null passes and clears the link. A refused kind returns before mesh_ is touched, so the
  // earlier link stays.
  if (mesh && mesh->kind() != scene::ObjectKind::triangleMesh &&
      mesh->kind() != scene::ObjectKind::subdivisionSurface)
    return false;
  mesh_ = scene::ObjectRef<Geometry>(mesh);
  if (mesh) mesh->addInstance(this);
  geometryChanged();
  return true;
}

int32_t MeshInstance::vertexCount() const {
  const Geometry* m = mesh_.get();
  return m ? m->vertexCount() : 0;
}

bool MeshInstance::vertexPosition(int32_t i, Vec3& out) const {
  const Geometry* m = mesh_.get();
  return m && m->vertexPosition(i, out);
}

bool MeshInstance::hasMovableVertices() const {
  const Geometry* m = mesh_.get();
  return m && m->hasMovableVertices();
}

bool MeshInstance::setVertexPosition(int32_t i, Vec3 p) {
  Geometry* m = mesh_.get();
  return m && m->setVertexPosition(i, p);
}

void MeshInstance::updateVertexPositions() {
  // The mesh marks this instance along with its other instances.
  if (Geometry* m = mesh_.get()) m->updateVertexPositions();
}

int32_t MeshInstance::detailLevel() const {
  const Geometry* m = mesh_.get();
  return m ? m->detailLevel() : 0;
}

void MeshInstance::setDetailLevel(int32_t level) {
  if (Geometry* m = mesh_.get()) m->setDetailLevel(level);
}

void MeshInstance::visitFields(scene::PayloadFields& v) {
  SceneNode::visitFields(v);
  const bool in = v.incoming();
  scene::WorldObject* mesh = mesh_.get();
  v.ref("mesh", scene::RefClass::geometry, scene::RefUse::refer, mesh);
  // An object that is no Geometry turns into null in the cast and clears the link.
  if (in) setMesh(dynamic_cast<Geometry*>(mesh));
  // One material per facet list of the mesh, in place of the mesh's own.
  auto count = static_cast<uint32_t>(materials_.size());
  // The loop below appends, so entries from before the read have to go first.
  if (in) materials_.clear();
  v.list("materials", count, 4);
  for (uint32_t i = 0; i < count; ++i) {
    v.element(i);
    scene::WorldObject* material = in ? nullptr : materials_[i].get();
    v.ref(nullptr, scene::RefClass::material, scene::RefUse::refer, material);
    // An entry is added whatever asMaterial returns, which keeps each index equal to that of its
    // facet list.
    if (in) materials_.emplace_back(asMaterial(material));
  }
  v.endList();
  if (in) geometryChanged();
}

void MeshInstance::detach() {
  mesh_.reset();
  Geometry::detach();
}

void MeshInstance::copyFieldsTo(scene::WorldObject& copy) const {
  Geometry::copyFieldsTo(copy);
  static_cast<MeshInstance&>(copy).setMesh(mesh_.get());
}

}  // namespace kwm::geometry
