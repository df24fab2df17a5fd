// OffscreenRenderer: how shadow maps and captures draw the world into their
// pictures without this directory depending on the renderer.
//
// The renderer sits above the images in the layering (it reads their pixels
// as textures), so the images declare what they need of it here and the
// renderer installs a maker at module start (renderer/offscreen.h). Without a
// maker installed the images simply cannot render: makeOffscreenRenderer
// answers null and a shadow map or capture keeps the pixels it has.
//
// Everything here runs under the world lock of the renderer's world.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace kwm::scene {
class Image;
class Light;
class World;
}  // namespace kwm::scene

namespace kwm::images {

// What the renderer is made for: a shadow map's renderer clears to black and
// draws the casters' coverage without depth; a capture's draws the world as
// the page would show it.
enum class OffscreenUse : uint8_t { shadowMap, capture };

class OffscreenRenderer {
 public:
  virtual ~OffscreenRenderer() = default;

  virtual scene::World* world() const = 0;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual void setSize(int32_t width, int32_t height) = 0;
  // The light whose include or exclude list limits what a shadow-map renderer
  // draws; null for none.
  virtual void setShadowContext(const scene::Light* light) = 0;

  // Renders the world once through its current camera and copies the frame
  // into the image's store within the rectangle (left, top, width, height in
  // the picture, top row 0), clipped to the renderer and the store. False
  // when nothing could be rendered (no camera, no roots, a size the buffer
  // cannot take); the store is then unchanged.
  virtual bool renderInto(scene::Image& image, int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  // Renders the world once and writes the alpha byte of every pixel into
  // `alpha` (width x height bytes, the frame's top row first). False, `alpha`
  // unchanged, as above or when its size is not width x height.
  virtual bool renderAlpha(std::span<uint8_t> alpha) = 0;
};

using OffscreenRendererMaker = std::unique_ptr<OffscreenRenderer> (*)(scene::World& world, OffscreenUse use);

// Installed once at module start by the renderer; null uninstalls.
void setOffscreenRendererMaker(OffscreenRendererMaker maker);
// A new renderer for the world, made by the installed maker; null without one.
std::unique_ptr<OffscreenRenderer> makeOffscreenRenderer(scene::World& world, OffscreenUse use);

}  // namespace kwm::images
