/*
 * A shape that shows another geometry's mesh under its own node, with its own material slots.
 * Queries and vertex edits are forwarded through mesh_ and give empty, zero or false without a
 * mesh. Linking goes through setMesh, which also registers this instance with the mesh so that
 * changes there reach its bounds.
 */
#include "geometry/mesh_instance.h"

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"

namespace kwm::geometry {

MeshView MeshInstance::view() const {
  const Geometry* m = mesh_.get();
  return m ? m->view() : MeshView{};
}

int32_t MeshInstance::facetListCount() const {
  const Geometry* m = mesh_.get();
  return m ? m->facetListCount() : 0;
}

// Null unlinks the mesh. Neither accepted kind is itself an instance, so forwarding cannot form a
// chain or a loop.
bool MeshInstance::setMesh(Geometry* mesh) {
  if (mesh && mesh->kind() != scene::ObjectKind::triangleMesh && mesh->kind() != scene::ObjectKind::subdivisionSurface)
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

bool MeshInstance::readPayload(PayloadReader& in, scene::ObjectRefs& refs) {
  SceneNode::readPayload(in, refs);
  int32_t ref = 0;
  // A ref to something that is not geometry casts to null and leaves the instance without a mesh.
  if (in.readRef(ref)) setMesh(dynamic_cast<Geometry*>(refs.object(ref)));
  materials_.clear();
  uint32_t n = 0;
  if (in.readCount(n, 4)) {
    materials_.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      int32_t m = 0;
      if (!in.readRef(m)) break;
      // An object that is no material still takes up a slot, as null, so later materials keep
      // their facet list.
      materials_.emplace_back(asMaterial(refs.object(m)));
    }
  }
  geometryChanged();
  return !in.failed();
}

void MeshInstance::writePayload(PayloadWriter& out, const scene::RefNumbering& refs) const {
  SceneNode::writePayload(out, refs);
  out.writeRef(refs.indexOf(mesh_.get()));
  out.writeInt32(static_cast<int32_t>(materials_.size()));
  for (const auto& m : materials_) out.writeRef(refs.indexOf(m.get()));
}

void MeshInstance::detach() {
  mesh_.reset();
  Geometry::detach();
}

void MeshInstance::copyFieldsTo(scene::WorldObject& copy) const {
  Geometry::copyFieldsTo(copy);
  // Going through setMesh, not a plain assignment, enters the copy in the mesh's instance list.
  static_cast<MeshInstance&>(copy).setMesh(mesh_.get());
}

}  // namespace kwm::geometry
