/*
 * Makes offscreen renderers through one replaceable, process-wide maker; until one is set,
 * requests yield null.
 */
#include "images/offscreen_renderer.h"

#include <atomic>

namespace kwm::images {
namespace {

std::atomic<OffscreenRendererMaker> gMaker{nullptr};

}  // namespace

void setOffscreenRendererMaker(OffscreenRendererMaker maker) {
  gMaker.store(maker, std::memory_order_release);
}

std::unique_ptr<OffscreenRenderer> makeOffscreenRenderer(scene::World& world, OffscreenUse use) {
  // Loaded once into a local, so a concurrent store cannot null it between test and call.
  const OffscreenRendererMaker maker = gMaker.load(std::memory_order_acquire);
  return maker ? maker(world, use) : nullptr;
}

}  // namespace kwm::images
