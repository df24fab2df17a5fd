#include "renderer/texture_cache.h"

namespace kwm::renderer {

uint32_t premultipliedTexel(const uint8_t* bgra) {
  const uint32_t a = bgra[3];
  const auto scaled = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (scaled(bgra[2]) << 16) | (scaled(bgra[1]) << 8) | scaled(bgra[0]);
}

void TextureCache::beginFrame() {
  ++frame_;
  std::erase_if(entries_, [](const auto& e) { return !e.second.image; });
}

raster::RasterTexture TextureCache::texture(scene::Image& image, bool stale, raster::TextureWrap wrap) {
  const std::span<const uint8_t> store = image.pixels();
  const int32_t w = image.width(), h = image.height();
  if (!image.isAvailable() || w <= 0 || h <= 0 ||
      store.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
    return {};
  }
  Entry& e = entries_[image.id()];
  const bool marked = takesMarks_ ? (stale || image.changed()) : e.frame != frame_;
  if (marked || e.image.get() != &image || e.source != store.data() || e.width != w || e.height != h) {
    e.image = scene::ObjectRef<scene::Image>(&image);
    e.source = store.data();
    e.width = w;
    e.height = h;
    e.texels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < e.texels.size(); ++i) e.texels[i] = premultipliedTexel(&store[4 * i]);
    e.frame = frame_;
    if (takesMarks_) image.setChanged(false);
  }
  raster::RasterTexture t;
  t.pixels = e.texels.data();
  t.width = w;
  t.height = h;
  t.wrap = wrap;
  return t;
}

}  // namespace kwm::renderer
