// The software renderer's textures: each image a material shows, as the
// rasteriser samples it (0xAARRGGBB words with premultiplied alpha, the
// store's first row at v = 0).
//
// The cache keeps its own copy of every image rather than sampling the
// image's store in place: the flush of a frame may run at paint time, after a
// script has replaced or released the image, and the copy is what keeps the
// queued items' textures valid until the next frame start. A copy is made
// again only when the image says its pixels changed, when a material using it
// was marked stale, or when its store moved or changed size.
//
// Those marks are shared by everything that draws the world, and taking them
// clears them, so only one cache may take them: the world's own renderer's.
// The caches of offscreen renderers (captures, shadow maps, which render
// seldom) leave the marks alone and copy each image afresh in every frame.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "raster/raster_state.h"
#include "scene/image.h"
#include "scene/world_object.h"

namespace kwm::renderer {

class TextureCache {
 public:
  // `takesMarks`: this cache clears the change marks it has acted on.
  explicit TextureCache(bool takesMarks = true) : takesMarks_(takesMarks) {}

  bool takesMarks() const { return takesMarks_; }
  // Drops the copies of images that are gone; called at every frame start,
  // before any item refers to a texture.
  void beginFrame();
  void clear() { entries_.clear(); }

  // The image's texture for this frame, rebuilt first when `stale` or when the
  // image changed; an image that is not available (or has no pixels) has
  // none: the returned texture is empty. A cache that takes the marks clears
  // the image's changed flag once the copy took its pixels. `mipmapped` adds
  // the copy's mip-maps, made once per copy (each texel of a level the rounded
  // average of the 2 x 2 above it, so premultiplied texels stay so).
  raster::RasterTexture texture(scene::Image& image, bool stale, raster::TextureWrap wrap,
                                bool mipmapped = false);
  // Images with a copy.
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    scene::ObjectRef<scene::Image> image;
    const uint8_t* source = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> texels;
    uint64_t frame = 0;  // when the copy was made
    // Made on first demand after each copy.
    std::vector<uint32_t> mipTexels;
    std::vector<raster::TextureLevel> mips;
    bool mipsMade = false;
  };
  static void makeMips(Entry& e);
  std::unordered_map<int32_t, Entry> entries_;
  uint64_t frame_ = 1;
  bool takesMarks_;
};

// Premultiplies one BGRA store pixel into a rasteriser texel: each colour
// channel times alpha / 255, rounded.
uint32_t premultipliedTexel(const uint8_t* bgra);

}  // namespace kwm::renderer
