// Registration of the image classes with the ObjectFactory: the URL image
// (tag 7), the plasma image (8), the capture (9) and the shadow map (63), and
// the image kinds that keep their payload until their own classes land (60,
// 67; kept_payload_image.h).
#pragma once

#include "scene/object_factory.h"

namespace kwm::images {

// Called once at module start, beside registerSceneClasses; calling it again
// changes nothing.
void registerImageClasses(scene::ObjectFactory& factory = scene::objectFactory());

}  // namespace kwm::images
