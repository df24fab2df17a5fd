// The record factory: fills the module's ObjectFactory with every class a
// world file can name, once, at module start. Each directory registers its own
// classes; this is the one call that gathers them for the loader.
#pragma once

#include "scene/object_factory.h"

namespace kwm::loader {

// Registers the classes that exist so far: the scene model's and the
// geometry's. Calling it again changes nothing.
void registerRecordClasses(scene::ObjectFactory& factory = scene::objectFactory());

}  // namespace kwm::loader
