#include "scene/image.h"

#include "scene/material.h"
#include "scene/world.h"

namespace kwm::scene {

void Image::pixelsChanged() const {
  World* w = world();
  if (!w) return;
  auto& materials = w->materials();
  for (size_t i = materials.size(); i-- > 0;)
    if (auto* material = dynamic_cast<Material*>(materials[i].get())) material->imagePixelsChanged(*this);
}

}  // namespace kwm::scene
