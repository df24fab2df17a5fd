/*
 * Registers the geometry classes with the scene's object factory, pairing each object kind with a
 * function that default-constructs the class.
 */
#include "geometry/register.h"

#include <memory>

#include "geometry/mesh_instance.h"
#include "geometry/primitives.h"
#include "geometry/shadow_plane.h"
#include "geometry/subdivision_surface.h"
#include "geometry/triangle_mesh.h"
#include "geometry/vertex_animation_channel.h"

namespace kwm::geometry {
namespace {

// Returning the base pointer gives every instantiation the same function type, whatever T is, so
// each address fits registerKind. Ownership passes to the caller.
template <class T>
std::unique_ptr<scene::WorldObject> make() {
  return std::make_unique<T>();
}

}  // namespace

void registerGeometryClasses(scene::ObjectFactory& factory) {
  using scene::ObjectKind;
  factory.registerKind(ObjectKind::triangleMesh, &make<TriangleMesh>);
  factory.registerKind(ObjectKind::subdivisionSurface, &make<SubdivisionSurface>);
  factory.registerKind(ObjectKind::spherePrimitive, &make<SpherePrimitive>);
  factory.registerKind(ObjectKind::boxPrimitive, &make<BoxPrimitive>);
  factory.registerKind(ObjectKind::meshInstance, &make<MeshInstance>);
  factory.registerKind(ObjectKind::shadowPlane, &make<ShadowPlane>);
  factory.registerKind(ObjectKind::vertexAnimationChannel, &make<VertexAnimationChannel>);
}

}  // namespace kwm::geometry
