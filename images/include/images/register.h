// Registration of the image classes with the ObjectFactory: the URL image
// (tag 7) so far.
#pragma once

#include "scene/object_factory.h"

namespace kwm::images {

// Called once at module start, beside registerSceneClasses; calling it again
// changes nothing.
void registerImageClasses(scene::ObjectFactory& factory = scene::objectFactory());

}  // namespace kwm::images
