// Registration of the image classes with the ObjectFactory: the URL image
// (tag 7), the plasma image (8), the capture (9), the video image (60), the
// shadow map (63) and the text image (67).
#pragma once

#include "scene/object_factory.h"

namespace kwm::images {

// Called once at module start, beside registerSceneClasses; calling it again
// changes nothing.
void registerImageClasses(scene::ObjectFactory& factory = scene::objectFactory());

}  // namespace kwm::images
