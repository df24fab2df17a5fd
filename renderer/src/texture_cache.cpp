/*
 * Converts the four-byte texels of scene images into premultiplied 32-bit words, keeps them per
 * image id, and hands the rasterizer textures that point into that storage. texture() reuses an
 * entry until its image is marked, replaced, moved or resized, and builds the mip chain on the
 * first mipmapped request after a conversion. beginFrame() advances the frame number that decides
 * reuse when marks are not in use. A returned texture owns nothing, so a later conversion or the
 * removal of its entry can leave its pointers dangling.
 */
#include "renderer/texture_cache.h"

#include <algorithm>
#include <cstddef>

namespace kwm::renderer {

uint32_t premultipliedTexel(const uint8_t* bgra) {
  const uint32_t a = bgra[3];
  // Adding 127 rounds to nearest: c = 200 with a = 128 gives 25727 / 255 = 100. The result never
  // exceeds a.
  const auto scaled = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (scaled(bgra[2]) << 16) | (scaled(bgra[1]) << 8) | scaled(bgra[0]);
}

void TextureCache::beginFrame() {
  ++frame_;
  std::erase_if(entries_, [](const auto& e) { return !e.second.image; });
}

void TextureCache::makeMips(Entry& e) {
  e.mips.clear();
  std::size_t total = 0;
  for (int32_t w = e.width, h = e.height; w > 1 || h > 1;) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    total += static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  }
  // Sized once, up front, because the levels keep pointers into this buffer. A 5x3 image needs 2x1
  // and 1x1, 3 texels; a 1x1 image has no levels.
  e.mipTexels.assign(total, 0);
  const uint32_t* from = e.texels.data();
  int32_t fw = e.width, fh = e.height;
  uint32_t* to = e.mipTexels.data();
  while (fw > 1 || fh > 1) {
    const int32_t w = fw > 1 ? fw / 2 : 1, h = fh > 1 ? fh / 2 : 1;
    for (int32_t y = 0; y < h; ++y) {
      // An odd last row or column of the level above is left out; a side of
      // one texel is averaged with itself.
      const uint32_t* r0 = from + static_cast<std::ptrdiff_t>(std::min(2 * y, fh - 1)) * fw;
      const uint32_t* r1 = from + static_cast<std::ptrdiff_t>(std::min(2 * y + 1, fh - 1)) * fw;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t x0 = std::min(2 * x, fw - 1), x1 = std::min(2 * x + 1, fw - 1);
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const uint32_t sum = ((r0[x0] >> shift) & 0xFF) + ((r0[x1] >> shift) & 0xFF) +
                               ((r1[x0] >> shift) & 0xFF) + ((r1[x1] >> shift) & 0xFF);
          // The largest sum, 1020, gives 1022 >> 2 = 255, so no channel carries into the next.
          out |= ((sum + 2) >> 2) << shift;
        }
        to[static_cast<std::ptrdiff_t>(y) * w + x] = out;
      }
    }
    e.mips.push_back({to, w, h});
    from = to;
    to += static_cast<std::ptrdiff_t>(w) * h;
    fw = w;
    fh = h;
  }
  e.mipsMade = true;
}

raster::RasterTexture TextureCache::texture(scene::Image& image, bool stale, raster::TextureWrap wrap,
                                            bool mipmapped) {
  image.preparePixels();
  const std::span<const uint8_t> store = image.pixels();
  const int32_t w = image.width(), h = image.height();
  if (!image.isAvailable() || w <= 0 || h <= 0 ||
      store.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
    return {};
  }
  Entry& e = entries_[image.id()];
  // Without marks, the first request in each frame converts again and later ones reuse the result.
  const bool marked = takesMarks_ ? (stale || image.changed()) : e.frame != frame_;
  if (marked || e.image.get() != &image || e.source != store.data() || e.width != w || e.height != h) {
    e.image = scene::ObjectRef<scene::Image>(&image);
    e.source = store.data();
    e.width = w;
    e.height = h;
    e.texels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < e.texels.size(); ++i) e.texels[i] = premultipliedTexel(&store[4 * i]);
    e.frame = frame_;
    e.mipsMade = false;
    if (takesMarks_) image.setChanged(false);
  }
  if (mipmapped && !e.mipsMade) makeMips(e);
  raster::RasterTexture t;
  t.pixels = e.texels.data();
  t.width = w;
  t.height = h;
  t.wrap = wrap;
  if (mipmapped) {
    t.mips = e.mips.data();
    t.mipCount = static_cast<int32_t>(e.mips.size());
  }
  return t;
}

}  // namespace kwm::renderer
