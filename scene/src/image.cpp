/*
 * Keeps an image's size, pixels and opaque flag together, and passes word of changed pixels on to
 * the world's materials.
 */
#include "scene/image.h"

#include <utility>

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

// Needs exactly four bytes per pixel, so 2 by 3 takes 24; a refused call changes nothing in the
// image.
bool Image::setPixels(int32_t width, int32_t height, std::vector<uint8_t> bgra, int32_t sourceFormat) {
  if (width < 0 || height < 0 || bgra.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return false;
  width_ = width;
  height_ = height;
  pixels_ = std::move(bgra);
  sourceFormat_ = sourceFormat;
  refreshOpaque();
  return true;
}

void Image::clearPixels() {
  width_ = height_ = 0;
  pixels_.clear();
  pixels_.shrink_to_fit();
  sourceFormat_ = 0;
  // Matches computeOpaque(), which finds no alpha byte in an empty span.
  opaque_ = true;
}

// Alpha is the fourth byte of each pixel: indices 3, 7, 11 and so on.
bool Image::computeOpaque(std::span<const uint8_t> bgra) {
  for (size_t i = 3; i < bgra.size(); i += 4)
    if (bgra[i] != 255) return false;
  return true;
}

}  // namespace kwm::scene
