/*
 * Fills an object factory with the scene classes and then the geometry classes.
 */
#include "loader/record_factory.h"

#include "geometry/register.h"

namespace kwm::loader {

void registerRecordClasses(scene::ObjectFactory& factory) {
  scene::registerSceneClasses(factory);
  geometry::registerGeometryClasses(factory);
}

}  // namespace kwm::loader
