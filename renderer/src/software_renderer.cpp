/*
 * Draws a world's frame in software. frameStart readies the frame buffer and drops the last
 * frame's triangles, and beginPass gives the pipeline its viewport and fog. The draw methods then
 * turn mesh groups, backdrops and labels into queued items that hold ranges of pipeline triangles,
 * and flushQueues rasterizes the background queue before the main one. Painting, printing and
 * copying out read the finished buffer. Where the background is not opaque, they first lay down
 * what is under the scene and flush the same queues over it.
 */
#include "renderer/software_renderer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "raster/state_bits.h"
#include "renderer/features.h"
#include "scene/camera.h"
#include "scene/fog.h"
#include "scene/label.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::renderer {

namespace {

// 2^28 depth units between the front and the back plane.
constexpr float kDepthScale = 268435456.0f;

uint32_t byteOf(float c) { return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Packs red into the high byte of the low 24 bits and leaves the top byte zero: (1, 0.5, 0)
// becomes 0xFF8000.
uint32_t rgbWord(const ColorRGB& c) { return (byteOf(c.r) << 16) | (byteOf(c.g) << 8) | byteOf(c.b); }

// A map's filtering flags: bit 0 filters between texels, as it gives linear
// minification and magnification on a device; bit 1 reads mip-maps, and bit 2
// with it blends between the two levels around each pixel's level of detail
// (without it, each triangle reads its nearest level).
raster::TextureFilter filterOf(int32_t flags) {
  return (flags & 1) ? raster::TextureFilter::Linear : raster::TextureFilter::Nearest;
}
bool mipmappedBy(int32_t flags) { return (flags & 2) != 0; }
// Needs bits 1 and 2 together: 6 and 7 blend between levels, while 5 has bit 2 without mip-maps
// and stays Nearest.
raster::TextureFilter mipFilterOf(int32_t flags) {
  return (flags & 6) == 6 ? raster::TextureFilter::Linear : raster::TextureFilter::Nearest;
}

}  // namespace

SoftwareRenderer::SoftwareRenderer(scene::World* world, bool offscreen)
    : SoftwareRenderer(world, offscreen ? RenderTarget::shadowMap : RenderTarget::window) {}

SoftwareRenderer::SoftwareRenderer(scene::World* world, RenderTarget target) : Renderer(world, target) {}

SoftwareRenderer::SoftwareRenderer(const Renderer& from, ReplaceTag tag) : Renderer(from, tag) {
  setSize(from.width(), from.height());
}

std::unique_ptr<SoftwareRenderer> SoftwareRenderer::replacing(const Renderer& from) {
  return std::unique_ptr<SoftwareRenderer>(new SoftwareRenderer(from, ReplaceTag{}));
}

SoftwareRenderer::~SoftwareRenderer() = default;

uint32_t SoftwareRenderer::features() const { return kSoftwareOffer; }

// Only a real difference raises changed_, because the mark makes the next frameStart create the
// frame buffer again.
void SoftwareRenderer::setAntialiased(bool antialiased) {
  if (antialiased != antialiased_) changed_ = true;
  antialiased_ = antialiased;
}

void SoftwareRenderer::setDithered(bool dithered) {
  if (dithered != dithered_) changed_ = true;
  dithered_ = dithered;
}

// Triangles and texture copies made for the old world must not outlive the switch, so both are
// emptied here rather than at the next frame.
void SoftwareRenderer::attachWorld(scene::World* world) {
  Renderer::attachWorld(world);
  pipeline_.clear();
  textures_.clear();
}

// --- Frame start and passes -------------------------------------------------------

bool SoftwareRenderer::frameStart() {
  // Must run before the test below, as its result is one of the reasons to create the buffer
  // again.
  const bool antialiasingChanged = frameBuffer_.configure(antialiased_, transparent_, dithered_);
  if (antialiasingChanged || changed_ || !frameBuffer_.exists()) {
    frameDrawn_ = false;
    if (!frameBuffer_.create(width_, height_)) {
      // Without a buffer the rasterizer is unbound, so that it keeps no pointer to earlier pixels.
      // A raised changed_ stays up on this path and the next frame tries again.
      raster_.bind(nullptr, 0, 0, 0);
      return false;
    }
    // Creating the buffer can move its pixels and change its pitch, so the rasterizer is bound
    // again after each successful create.
    raster_.bind(frameBuffer_.pixels(), frameBuffer_.pitchBytes(), frameBuffer_.bufferWidth(),
                 frameBuffer_.bufferHeight());
    changed_ = false;
  }
  // The previous frame's items, triangles and lights go; the textures stay
  // for images that are still there.
  clearQueues();
  itemPool().reset();
  pipeline_.clear();
  pipeline_.setLights({});
  textures_.beginFrame();
  return true;
}

void SoftwareRenderer::beginPass(Pass pass) {
  raster::ViewportSetup s;
  s.width = width_;
  s.height = height_;
  // 1/16 of a buffer pixel: with 2 x 2 samples a renderer pixel is 32 units.
  s.screenScale = frameBuffer_.antialiased() ? 32.0f : 16.0f;
  s.depthScale = kDepthScale;
  s.camera = {frameCamera_.front, frameCamera_.back, frameCamera_.projX, frameCamera_.projY};
  const scene::Fog* fog = fogNode_.get();
  // The main pass is fogged whenever fog is active. The background pass also needs a fog node that
  // asks for it.
  const bool fogged = fogActive_ && (pass == Pass::main || (fog && fog->fogsBackground()));
  s.fog = {fogged, frameCamera_.envNear, frameCamera_.envFar, fogNearLevel_, fogFarLevel_, fogColor_};
  pipeline_.setViewport(s);
  pipeline_.setBackground(pass == Pass::background);
  // Kept for drawMeshGroup, which flags its items as fogged from it, so beginPass has to come
  // before the groups of that pass.
  passFogged_ = fogged;
}

void SoftwareRenderer::setupLights() {
  pipeline_.setLights(pipelineLights(activeLights_));
  // Items flagged raster::kItemFogged take this packed colour in the rasterizer. The pipeline gets
  // the same colour from beginPass, for the fog it works out itself.
  raster_.setFogColor(rgbWord(fogColor_));
}

void SoftwareRenderer::prepareMaterial(scene::Material& m) {
  // Every map the material draws with gets its premultiplied copy now, while
  // the stale mark still says whether the pixels moved.
  const bool stale = m.textureStale() || m.bumpTextureStale();
  // One stale value serves all three maps, so a change to one passes the mark on for the others
  // too. The draw methods ask for their textures with false and rely on this refresh.
  for (scene::Image* image : {m.colorMap(), m.reflectionMap(), m.bumpMap()}) {
    if (image) textures_.texture(*image, stale, raster::TextureWrap::Repeat);
  }
  // The mark is cleared only after every map has seen it, and it stays on the material when the
  // texture store does not take marks.
  if (textures_.takesMarks()) m.clearTextureStale();
}

// --- Meshes ---------------------------------------------------------------------------

bool SoftwareRenderer::prepareMesh(geometry::Geometry& mesh) {
  // The view stays in gather_, where drawMeshGroup reads it, so a mesh must come through here
  // before its groups are drawn.
  gather_.setMesh(mesh.view());
  return gather_.hasPositions();
}

// Gathers one group's data, lets the pipeline turn it into triangles, and queues an item that
// records the facet and edge ranges with the textures and flags to draw them by.
void SoftwareRenderer::drawMeshGroup(geometry::Geometry& mesh, int32_t group) {
  scene::Material* m = mesh.material(group);
  // Tested before an item is acquired, so a group without a material or without anything gathered
  // takes none from the pool.
  if (!m || !gather_.gather(gather_.mesh(), group)) return;
  DrawItem& item = *itemPool().acquire();
  initItem(item, mesh, group, *m, gather_.hasTexCoords());
  const bool textured = item.has(kItemTextured);
  const bool reflective = item.has(kItemReflective);
  // Reflection and bump maps share texture slot 1, so reflection wins when a material has both.
  const bool bumped = item.has(kItemBumped) && !reflective;

  raster::MeshGroupInput in;
  fillGroupInput(in, gather_, *m, item);

  raster::MeshGroupResult result;
  // A group that adds nothing is not queued. Its acquired item simply waits for the pool reset in
  // frameStart.
  if (!pipeline_.addMeshGroup(in, &result)) return;
  item.facets = result.facets;
  item.edges = result.edges;

  // Two flag sets have like-named members: item.flags steers the renderer, while these raster::
  // bits steer the rasterizer. Setting one does not set the other, and a textured item whose map
  // is missing gets no raster bit.
  uint32_t flags = 0;
  if (scene::Image* map = m->colorMap(); textured && map) {
    item.textures[0] =
        textures_.texture(*map, false, raster::TextureWrap::Repeat, mipmappedBy(item.colorFiltering));
    item.textures[0].filter = filterOf(item.colorFiltering);
    item.textures[0].mipFilter = mipFilterOf(item.colorFiltering);
    flags |= raster::kItemTextured | (map->opaque() ? 0u : raster::kItemTextureAlpha);
  }
  if (scene::Image* map = m->reflectionMap(); reflective && map) {
    item.textures[1] =
        textures_.texture(*map, false, raster::TextureWrap::Repeat, mipmappedBy(item.reflectionFiltering));
    item.textures[1].filter = filterOf(item.reflectionFiltering);
    item.textures[1].mipFilter = mipFilterOf(item.reflectionFiltering);
    flags |= raster::kItemReflective | raster::kItemSeparateSpecular;
  } else if (scene::Image* bump = m->bumpMap(); bumped && bump) {
    item.textures[1] =
        textures_.texture(*bump, false, raster::TextureWrap::Repeat, mipmappedBy(item.colorFiltering));
    // Laid on with the colour map's coordinates, so filtered like it.
    item.textures[1].filter = filterOf(item.colorFiltering);
    item.textures[1].mipFilter = mipFilterOf(item.colorFiltering);
    flags |= raster::kItemBumped | raster::kItemSeparateSpecular;
  }
  const uint32_t blend = item.has(kItemOpaque) ? 0u : raster::kItemTransparent;
  item.rasterFlags = flags | blend | (passFogged_ ? raster::kItemFogged : 0u);
  // Edge colours already carry their fog.
  item.edgeRasterFlags = blend;
  item.tint = rgbWord(item.reflectionTint);
  queueItem(item);
}

void SoftwareRenderer::drawBackdrop(scene::SceneNode& node, scene::Material* m) {
  DrawItem& item = *itemPool().acquire();
  item.mesh = &node;
  item.material = m;
  item.opacity = visibility_;
  raster::QuadInput quad;
  quad.transform = node.localToParent();
  quad.visibility = visibility_;
  // A map that is not ready counts as no map, and the backdrop falls back to the material's plain
  // colour.
  scene::Image* map = m && colorMapReady(*m) ? m->colorMap() : nullptr;
  const bool textured = map != nullptr;
  if (map) {
    // Clamp keeps linear filtering at the picture's borders from mixing in texels of the opposite
    // edge, as Repeat would.
    item.textures[0] =
        textures_.texture(*map, false, raster::TextureWrap::Clamp, mipmappedBy(m->colorMapFilteringFlags()));
    item.textures[0].filter = filterOf(m->colorMapFilteringFlags());
    item.textures[0].mipFilter = mipFilterOf(m->colorMapFilteringFlags());
    item.flags |= kItemTextured;
    item.rasterFlags |= raster::kItemTextured | (map->opaque() ? 0u : raster::kItemTextureAlpha);
    // White is the neutral factor for a modulated texture, so the map keeps its own colours.
    quad.color = {1.0f, 1.0f, 1.0f};
    quad.modulated = true;
  } else if (m) {
    // The same colour a covering plain background is cleared to.
    quad.color = m->ambientColor();
  }
  // Both conditions count: a fully visible backdrop still blends if its map has alpha, and an
  // opaque map still blends while the backdrop is faded.
  if (visibility_ >= kOpaqueLevel && (!textured || map->opaque())) {
    item.flags |= kItemOpaque;
  } else {
    item.rasterFlags |= raster::kItemTransparent;
  }
  if (!pipeline_.addQuad(quad, &item.facets)) return;
  queueItem(item);
}

void SoftwareRenderer::drawSingleNode(scene::Label& node) {
  // Dereferenced without a test, so callers may pass only labels that have an image.
  scene::Image& image = *node.image();
  const raster::SingleInput in = labelInput(node, model_, visibility_);

  // Two passes, two items in queue order: the line first, so that the picture
  // covers the end it leaves from.
  for (const int pass : {1, 0}) {
    DrawItem& item = *itemPool().acquire();
    item.mesh = &node;
    item.opacity = visibility_;
    item.flags = kItemOverlay;
    if (pass == 0) {
      item.textures[0] = textures_.texture(image, false, raster::TextureWrap::Clamp);
      item.flags |= kItemTextured;
      item.rasterFlags = raster::kItemTextured | (image.opaque() ? 0u : raster::kItemTextureAlpha);
      if (!image.opaque() || visibility_ < kOpaqueLevel) item.rasterFlags |= raster::kItemTransparent;
    } else if (in.lineColor.a * visibility_ < kOpaqueLevel) {
      item.rasterFlags = raster::kItemTransparent;
    }
    // Derived from the raster bit set above, so that the two flag sets agree on whether the item
    // blends.
    if (!(item.rasterFlags & raster::kItemTransparent)) item.flags |= kItemOpaque;
    // Goes on instead of returning: a label whose line yields no triangles still gets its picture.
    if (!pipeline_.addSingle(in, pass, &item.facets)) continue;
    queueItem(item);
  }
}

// --- The flush -----------------------------------------------------------------------

void SoftwareRenderer::drawTriangles(uint32_t first, uint32_t count) { pool_.draw(first, count); }

void SoftwareRenderer::drawItem(const DrawItem& item) {
  if (item.facets.count > 0) {
    raster_.setItem(item.rasterFlags);
    raster_.setTexture(0, &item.textures[0]);
    raster_.setTexture(1, &item.textures[1]);
    raster_.setTint(item.tint);
    drawTriangles(item.facets.first, item.facets.count);
  }
  // Edges come after the facets they outline, with their own flags and both texture slots emptied,
  // so the facets' maps do not carry over to them.
  if (item.edges.count > 0) {
    raster_.setItem(item.edgeRasterFlags);
    raster_.setTexture(0, nullptr);
    raster_.setTexture(1, nullptr);
    drawTriangles(item.edges.first, item.edges.count);
  }
}

void SoftwareRenderer::drawQueue(DrawQueue& queue) {
  queue.drawInOrder([this](const DrawItem& item, DrawPhase phase) {
    if (phase != DrawPhase::overlay) {
      drawItem(item);
      return;
    }
    // Overlays are never hidden: no depth test and no depth written.
    const bool depth = raster_.depthTest();
    raster_.setDepthTest(false);
    drawItem(item);
    raster_.setDepthTest(depth);
  });
}

void SoftwareRenderer::flushQueues() {
  if (!frameBuffer_.exists()) return;
  const raster::DepthMapping mapping = pipeline_.depthMapping();
  pool_.begin(pipeline_.vertices(), pipeline_.triangles());
  // The background is drawn over the camera's full depth range. The main queue narrows it below.
  raster_.setDepthRange(mapping, frameCamera_.front, frameCamera_.back);
  raster_.setDepthTest(false);
  if (backgroundMode_ == BackgroundMode::clear) {
    frameBuffer_.clear(clearColor_);
  } else if (!queue(0).empty()) {
    drawQueue(queue(0));
  }
  DrawQueue& main = queue(1);
  if (!main.empty()) {
    // An offscreen target skips the depth buffer, so there the queue's order alone decides what
    // covers what.
    if (!offscreen_) {
      raster_.setDepthTest(true);
      pool_.clearDepth();
      // The depth buffer's precision spread over what the frame holds.
      raster_.setDepthRange(mapping, main.nearest() * 0.95f, main.farthest() * 1.05f);
    }
    drawQueue(main);
  }
  // The triangles have to be complete before the frame buffer does its closing work on the pixels.
  pool_.finish();
  frameBuffer_.finish();
  frameDrawn_ = false;
}

// --- Presentation ---------------------------------------------------------------------

void SoftwareRenderer::compose(plat::HDC page, const PixelRect& rect) {
  if (transparent_ && page) {
    frameBuffer_.copyFrom(page, rect.x, rect.y, rect.width, rect.height, 0, 0);
  } else if (surface_.exists()) {
    // The smaller of each pair of sizes limits the copy, so it neither reads beyond the surface
    // nor writes beyond the frame.
    frameBuffer_.copyFrom(surface_.dc(), 0, 0, std::min(surface_.width(), width_),
                          std::min(surface_.height(), height_), 0, 0);
  } else {
    // Nothing lies under the scene: start from the clear colour rather than
    // from whatever the last frame left (or the samples of its reduction).
    frameBuffer_.clear(clearColor_);
  }
}

void SoftwareRenderer::paint(plat::HDC dc, const PixelRect& dest, int32_t sx, int32_t sy) {
  if (!world_ || (!world_->sceneRoot() && !world_->backgroundRoot())) return;
  // Painting does not render. It shows only a frame whose stamp still matches the world's content,
  // and returns without drawing otherwise.
  if (!traversed_ || drawnStamp_ != world_->contentStamp()) return;
  if (width_ <= 0 || height_ <= 0 || !frameBuffer_.exists()) return;
  const float start = world_->time();
  // What lies beneath may differ at each paint, so a background that is not opaque is composed and
  // flushed anew. This needs the queues and pipeline triangles to last until the next frameStart.
  if (!backgroundOpaque_ && !offscreen_) {
    compose(dc, dest);
    flushQueues();
  }
  frameBuffer_.paintTo(dc, dest, sx, sy);
  statistics_.addTime(world_->time() - start);
}

bool SoftwareRenderer::printInto(plat::HDC dc, const PixelRect& dest, const PixelRect& source) {
  if (!renderFrame() || !frameBuffer_.exists()) return false;
  if (!backgroundOpaque_ && !offscreen_) {
    // Paper has no page behind it: a transparent world is printed on white.
    if (transparent_) {
      frameBuffer_.clear({1.0f, 1.0f, 1.0f});
    } else {
      // A null page makes compose take the surface if there is one, and the clear colour if not.
      compose(nullptr, {});
    }
    flushQueues();
  }
  return frameBuffer_.printTo(dc, dest, source);
}

bool SoftwareRenderer::copyFrameTo(scene::Image& image, const PixelRect& rect) {
  if (!renderFrame() || !frameBuffer_.exists()) return false;
  if (!backgroundOpaque_ && !offscreen_) {
    compose(nullptr, {});
    flushQueues();
  }
  const int32_t iw = image.width(), ih = image.height();
  // A rectangle without width or height asks for the whole image. Clipping then holds it inside
  // both: a 400 x 300 frame and a 256 x 256 image leave 256 x 256.
  PixelRect r = (rect.width == 0 || rect.height == 0) ? PixelRect{0, 0, iw, ih} : rect;
  r = r.clippedTo({0, 0, width_, height_}).clippedTo({0, 0, iw, ih});
  // Nothing left to copy counts as success, and the image's pixels are not touched.
  if (r.empty()) return true;
  static_assert(std::endian::native == std::endian::little, "frame words are stored as B, G, R, A bytes");
  std::span<uint8_t> store = image.mutablePixels();
  // The row copies below rely on exactly four bytes per pixel, so a store of another size is
  // refused before anything is written.
  if (store.size() != static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih) * 4) return false;
  const uint32_t* frame = frameBuffer_.pixels();
  // Counted in pixels, not bytes, because it steps a pointer to 32-bit words.
  const int32_t pitch = frameBuffer_.bufferWidth();
  for (int32_t row = 0; row < r.height; ++row) {
    // The store holds the picture's bottom row first.
    const int32_t y = r.y + row;
    const uint32_t* from = frame + static_cast<std::ptrdiff_t>(y) * pitch + r.x;
    // Turns the row upside down: in a 256 x 256 image, frame row 0 goes to store row 255, at byte
    // 255 * 256 * 4 = 261120.
    uint8_t* to = store.data() + (static_cast<std::size_t>(ih - 1 - y) * iw + r.x) * 4;
    std::memcpy(to, from, static_cast<std::size_t>(r.width) * 4);
  }
  return true;
}

}  // namespace kwm::renderer
