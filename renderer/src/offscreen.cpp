/*
 * Draws a world into images or alpha arrays for callers that know only the images library's
 * offscreen interface. Each adapter owns one software renderer and forwards most calls to it; the
 * use it is made for selects a shadow-map or a capture target. Installing the maker lets the
 * images library create adapters without naming this class. A size must be set before alpha is
 * asked for.
 */
#include "renderer/offscreen.h"

#include <cstddef>

#include "renderer/software_renderer.h"
#include "scene/image.h"

namespace kwm::renderer {
namespace {

class SoftwareOffscreen final : public images::OffscreenRenderer {
 public:
  SoftwareOffscreen(scene::World& world, images::OffscreenUse use)
      : renderer_(&world,
                  use == images::OffscreenUse::shadowMap ? RenderTarget::shadowMap : RenderTarget::capture) {
    // renderAlpha takes one buffer pixel for each picture pixel, which holds only while the frame
    // is not supersampled.
    renderer_.setAntialiased(false);
    renderer_.setDithered(false);
    renderer_.setTransparent(false);
  }

  scene::World* world() const override { return renderer_.world(); }
  int32_t width() const override { return renderer_.width(); }
  int32_t height() const override { return renderer_.height(); }
  void setSize(int32_t width, int32_t height) override { renderer_.setSize(width, height); }
  void setShadowContext(const scene::Light* light) override { renderer_.setShadowContext(light); }

  bool renderInto(scene::Image& image, int32_t left, int32_t top, int32_t width, int32_t height) override {
    // A rectangle of no area would mean the whole image to copyFrameTo.
    if (width <= 0 || height <= 0) return false;
    return renderer_.copyFrameTo(image, {left, top, width, height});
  }

  bool renderAlpha(std::span<uint8_t> alpha) override {
    const int32_t w = renderer_.width(), h = renderer_.height();
    // The array must fit exactly, one byte per pixel: a 4 by 3 picture takes 12.
    if (w <= 0 || h <= 0 || alpha.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
      return false;
    }
    if (!renderer_.renderFrame()) return false;
    const SoftwareFrameBuffer& fb = renderer_.frameBuffer();
    if (!fb.exists()) return false;
    const uint32_t* frame = fb.pixels();
    // Buffer rows may be longer than the picture's: with w 100 and pitch 128, row 2 is read from
    // pixel 256 but written at byte 200.
    const int32_t pitch = fb.bufferWidth();
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t* from = frame + static_cast<std::ptrdiff_t>(y) * pitch;
      uint8_t* to = alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      // Alpha is the top byte, so 0x80FF0000 gives 0x80.
      for (int32_t x = 0; x < w; ++x) to[x] = static_cast<uint8_t>(from[x] >> 24);
    }
    return true;
  }

 private:
  SoftwareRenderer renderer_;
};

}  // namespace

std::unique_ptr<images::OffscreenRenderer> makeOffscreenRenderer(scene::World& world,
                                                                 images::OffscreenUse use) {
  return std::make_unique<SoftwareOffscreen>(world, use);
}

void installOffscreenRenderers() { images::setOffscreenRendererMaker(&makeOffscreenRenderer); }

}  // namespace kwm::renderer
