// DrawItem and DrawQueue: what the traversal hands to the flush.
//
// An item is one material group of one mesh (or the backdrop quad) whose
// screen triangles the geometry pipeline has already produced; it carries
// everything the flush needs to draw them (state flags, textures, tint) so
// that the flush, which may run later on the browser's thread, never reads
// the scene again. Items come from a pool that is reset, not freed, at every
// frame start, and so stay valid until then.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "core/color.h"
#include "raster/geometry_pipeline.h"
#include "raster/raster_state.h"

namespace kwm::scene {
class Material;
class SceneNode;
}  // namespace kwm::scene

namespace kwm::renderer {

// DrawItem flags, set when the item is initialised.
inline constexpr uint32_t kItemCartoon = 0x01;           // the material uses shader 3
inline constexpr uint32_t kItemEdges = 0x02;             // some edge kind of non-zero thickness
inline constexpr uint32_t kItemTextured = 0x04;          // ready colour map, coordinates present or generated
inline constexpr uint32_t kItemReflective = 0x08;        // active reflection map at the item's opacity
inline constexpr uint32_t kItemBumped = 0x10;            // active bump map, coordinates present
inline constexpr uint32_t kItemOpaque = 0x20;            // drawn front to back without blending
inline constexpr uint32_t kItemFirstTransparent = 0x40;  // a shadow plane (record type 62)
inline constexpr uint32_t kItemOverlay = 0x80;           // a label (record type 68)

struct DrawItem {
  // Identify the item for tests and statistics; not read by the flush.
  const scene::SceneNode* mesh = nullptr;
  const scene::Material* material = nullptr;
  int32_t group = 0;
  float opacity = 1.0f;
  uint32_t flags = 0;
  // Copied from the material (colour map, reflection map); the software
  // rasteriser samples the nearest texel and does not use them.
  int32_t colorFiltering = 0;
  int32_t reflectionFiltering = 0;
  ColorRGB reflectionTint{1.0f, 1.0f, 1.0f};
  // Distances along the view direction.
  double nearest = std::numeric_limits<double>::max();
  double farthest = -std::numeric_limits<double>::max();
  double key = 0.0;

  // A run of the geometry pipeline's triangle array: the facets, then the
  // group's edge lines (drawn untextured after them).
  raster::TriangleRun facets;
  raster::TriangleRun edges;
  // The rasteriser's item flag word (raster/state_bits.h) for the facets and
  // for the edges, and what the facets sample.
  uint32_t rasterFlags = 0;
  uint32_t edgeRasterFlags = 0;
  raster::RasterTexture textures[2];
  uint32_t tint = 0xFFFFFF;  // 0xRRGGBB, scales an added reflection map

  bool has(uint32_t flag) const { return (flags & flag) != 0; }
};

// Where in the draw order an item is drawn.
enum class DrawPhase : uint8_t { opaque, transparent, overlay };

class DrawQueue {
 public:
  // Overlay items go to the overlay array and leave the depth range alone;
  // the others go to the opaque or the transparent array and widen it by their
  // own range.
  void add(DrawItem* item);
  void clear();
  bool empty() const { return opaque_.empty() && transparent_.empty() && overlay_.empty(); }
  std::size_t size() const { return opaque_.size() + transparent_.size() + overlay_.size(); }

  std::span<DrawItem* const> opaque() const { return opaque_; }
  std::span<DrawItem* const> transparent() const { return transparent_; }
  std::span<DrawItem* const> overlay() const { return overlay_; }
  float nearest() const { return nearest_; }
  float farthest() const { return farthest_; }

  // Sorts both keyed arrays ascending (a stable sort, so equal keys keep
  // their queue order) and calls `draw` in drawing order: the opaque items
  // nearest first, then the transparent items farthest first, shadow planes
  // before the rest, then the overlay items in queue order.
  void drawInOrder(const std::function<void(const DrawItem&, DrawPhase)>& draw);

 private:
  std::vector<DrawItem*> opaque_;
  std::vector<DrawItem*> transparent_;
  std::vector<DrawItem*> overlay_;
  float nearest_ = std::numeric_limits<float>::max();
  float farthest_ = -std::numeric_limits<float>::max();
};

// Items handed out until the next reset; their storage is kept for the next
// frame, so the pool only allocates while a frame needs more than any before.
class ItemPool {
 public:
  // A fresh item, valid until reset().
  DrawItem* acquire();
  void reset() { used_ = 0; }
  std::size_t used() const { return used_; }

 private:
  std::vector<std::unique_ptr<DrawItem>> items_;
  std::size_t used_ = 0;
};

}  // namespace kwm::renderer
