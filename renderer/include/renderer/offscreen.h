// The offscreen renderers of shadow maps and captures (images/offscreen_renderer.h):
// software renderers that draw into an image's store.
#pragma once

#include <memory>

#include "images/offscreen_renderer.h"

namespace kwm::renderer {

// Installs the maker below with the images; the module calls it at start,
// and calling it again changes nothing.
void installOffscreenRenderers();

// A SoftwareRenderer for the use, with antialiasing, dithering and page
// transparency off: a picture needs none of them, and both the alpha a shadow
// map reads and the colours a capture keeps are the plain frame's.
std::unique_ptr<images::OffscreenRenderer> makeOffscreenRenderer(scene::World& world,
                                                                 images::OffscreenUse use);

}  // namespace kwm::renderer
