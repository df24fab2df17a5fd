// Registration of the geometry classes with the ObjectFactory.
#pragma once

#include "scene/object_factory.h"

namespace kwm::geometry {

// Fills the factory's entries for the indexed triangle mesh (2), the
// subdivision surface (3), the sphere (4), the box (5), the mesh instance
// (55), the shadow plane (62) and the vertex animation channel (64). The
// module's attach step calls it; calling it again changes nothing.
void registerGeometryClasses(scene::ObjectFactory& factory = scene::objectFactory());

}  // namespace kwm::geometry
