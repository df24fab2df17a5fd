// Registration of the image classes with the ObjectFactory: the URL image
// (tag 7), the plasma image (8), the capture (9), the shadow map (63) and the
// text image (67), and the image kind that keeps its payload until its own
// class lands (60; kept_payload_image.h).
#pragma once

#include "scene/object_factory.h"

namespace kwm::images {

// Called once at module start, beside registerSceneClasses; calling it again
// changes nothing.
void registerImageClasses(scene::ObjectFactory& factory = scene::objectFactory());

}  // namespace kwm::images
