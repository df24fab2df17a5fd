// Renderer: the base of the world's renderers, and the frame traversal that
// turns a world into draw items.
//
// A frame is drawn in two phases. renderFrame walks the scene graph: a collect
// pass gathers the lights (and lets level-of-detail nodes choose their level),
// then a draw pass accumulates transforms, visibility, level-of-detail scale
// and the light mask, culls each node against the view volume and hands each
// visible material group to the subclass, which queues a draw item for it.
// flushQueues then draws the queues: opaque items nearest first, transparent
// items farthest first, overlays last without depth. When the world's
// background covers the frame the flush follows at once, on the update
// thread; otherwise it waits for the paint, which first puts the page (or
// the captured page background) under the scene.
//
// Node classes do not know the renderer: the traversal dispatches on the
// node's class itself (groups, level-of-detail transforms, shapes, labels,
// lights, ambient lights), which keeps the scene layer free of any drawing code.
//
// Every operation runs with the world's lock held by the caller (renderFrame
// on the update thread, the rest on the browser's thread), except pick, which
// takes the lock itself. The statistics are read without it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/color.h"
#include "core/matrix4.h"
#include "core/vec3.h"
#include "platform/types.h"
#include "renderer/draw_queue.h"
#include "renderer/frame_statistics.h"
#include "renderer/gdi_surface.h"
#include "renderer/pixel_rect.h"
#include "renderer/view_override.h"
#include "scene/scene_node.h"
#include "scene/world_object.h"

namespace kwm::scene {
class Camera;
class Fog;
class GroupNode;
class Image;
class Label;
class LODGeneralTransform;
class Light;
class Material;
class World;
}  // namespace kwm::scene

namespace kwm::geometry {
class Geometry;
}

namespace kwm::raster {
struct MeshGroupInput;
}

namespace kwm::renderer {

class GroupGather;
class HiddenWindow;

// Present: above this (a visibility, opacity or strength).
inline constexpr float kPresent = 1.0f / 256.0f;
// Opaque: at least this.
inline constexpr float kOpaqueLevel = 255.0f / 256.0f;

// A light visited in the collect pass. The node pointer is valid for the
// traversal that found it.
struct LightRecord {
  const scene::Light* light = nullptr;
  Matrix4 transform;  // the model transform at the light: camera space
  Vec3 position;      // its origin under that transform
};

// Where a pick hit: nothing, the scene tree, or the background tree (which
// reports no node).
enum class PickSource : uint8_t { none, scene, background };

// How the frame's background is laid: nothing (0), a clear to one colour
// (1), a backdrop quad (2) or the background tree drawn with the camera's
// rotation only (3).
enum class BackgroundMode : int32_t { none = 0, clear = 1, backdrop = 2, scene = 3 };

// What a renderer draws for. The world's own renderer presents into the page.
// The two image targets have no hidden window (they present nothing) and leave
// the textures' change marks to the world's renderer. A shadow-map renderer is
// the one the rules call offscreen: it clears to black, draws without depth
// (only the coverage of the casters counts) and honours a light's lists; a
// capture draws the world as the page would see it, background and depth
// included, through the camera the capture sets.
enum class RenderTarget : uint8_t { window, shadowMap, capture };

class Renderer {
 public:
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // --- Size and settings ---
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Stores a new size and marks the renderer changed when either differs.
  virtual void setSize(int32_t width, int32_t height);
  bool isTransparent() const { return transparent_; }
  void setTransparent(bool transparent) { transparent_ = transparent; }
  bool isAntialiased() const { return antialiased_; }
  virtual void setAntialiased(bool antialiased) { antialiased_ = antialiased; }
  bool isDithered() const { return dithered_; }
  virtual void setDithered(bool dithered) { dithered_ = dithered; }
  bool isOffscreen() const { return offscreen_; }
  // Draws into an image (a shadow map or a capture) rather than the page.
  bool drawsIntoImage() const { return target_ != RenderTarget::window; }
  RenderTarget target() const { return target_; }
  // The plug-in's window, or none (windowless).
  virtual void setWindow(plat::HWND window) { window_ = window; }
  plat::HWND window() const { return window_; }

  // The offered feature word (features.h).
  virtual uint32_t features() const = 0;
  virtual bool isHardware() const = 0;

  // A view set by the host's user in place of (or relative to) the world
  // camera's; none: the camera's own. Kept across worlds; marks the renderer
  // changed when it differs.
  void setViewOverride(const std::optional<ViewOverride>& view);
  const std::optional<ViewOverride>& viewOverride() const { return viewOverride_; }

  // --- Frames ---
  // Traverses the world into the draw queues (and flushes them at once when
  // the background covers the frame or the renderer is offscreen). Does
  // nothing, and answers false, without a camera, without roots or at a
  // zero size.
  bool renderFrame();
  // Draws the queued frame into the renderer's target.
  virtual void flushQueues() = 0;

  // --- Presentation ---
  // Shows the current frame in the device context at `dest` (the frame's
  // top-left at source x, y): only a frame traversed for the world as it is
  // now (its content stamp) is shown, and a frame whose background does not
  // cover it is composed over the page first.
  virtual void paint(plat::HDC dc, const PixelRect& dest, int32_t sx = 0, int32_t sy = 0) = 0;
  // Renders the world once and stretches the frame's `source` rectangle onto
  // the printer's `dest`; false when nothing could be printed.
  virtual bool printInto(plat::HDC dc, const PixelRect& dest, const PixelRect& source) = 0;
  // Renders the world once into `image`'s pixel store within `rect` (the
  // whole image for a rectangle of zero width or height), clipped to the
  // renderer's size and the store.
  virtual bool copyFrameTo(scene::Image& image, const PixelRect& rect) = 0;
  // Captures the page under a windowless plug-in: the presentation surface is
  // remade at the rectangle's size when that differs, and the device
  // context's pixels in the rectangle are copied into it.
  bool paintDib(plat::HDC dc, const PixelRect& rect);
  const GdiSurface& presentationSurface() const { return surface_; }

  // --- The platform's notices (through the hidden window) ---
  virtual void displayChanged();
  virtual void paletteChanged();
  // The hidden window; null for an offscreen renderer.
  plat::HWND hiddenWindow() const;

  // --- Picking ---
  // The nearest node under view pixel (x, y) along the ray of the last
  // traversed frame, from the eye to the back plane: the scene tree first,
  // then (when nothing was hit) the background tree with a ray from its
  // origin. Takes the world lock.
  PickSource pick(int32_t x, int32_t y, scene::HitRecord& hit);

  // --- World and statistics ---
  // Draws `world` from now on; the statistics restart at 0 and cached
  // textures are dropped.
  virtual void attachWorld(scene::World* world);
  scene::World* world() const { return world_; }
  FrameStatistics& statistics() { return statistics_; }
  const FrameStatistics& statistics() const { return statistics_; }

  // --- The last frame, as the traversal left it ---
  bool frameDrawn() const { return frameDrawn_; }
  BackgroundMode backgroundMode() const { return backgroundMode_; }
  // The world's background covers the frame (it is flushed in renderFrame).
  bool backgroundOpaque() const { return backgroundOpaque_; }
  const ColorRGB& clearColor() const { return clearColor_; }
  uint32_t drawnWorldStamp() const { return drawnStamp_; }
  const DrawQueue& backgroundQueue() const { return queues_[0]; }
  const DrawQueue& mainQueue() const { return queues_[1]; }
  scene::Fog* fogNode() const;
  bool fogActive() const { return fogActive_; }
  const std::vector<LightRecord>& activeLights() const { return activeLights_; }

  // An offscreen renderer drawing for a shadow map: the light whose include
  // or exclude list limits which meshes are drawn. Null: no limit.
  void setShadowContext(const scene::Light* light);

 protected:
  enum class Pass : uint8_t { background, main };

  // A renderer for the world and its target (RenderTarget).
  Renderer(scene::World* world, RenderTarget target);
  // A renderer replacing `from`: world, camera, aspect, dithered,
  // antialiased, transparent, fog state, window and a copy of the
  // presentation surface are taken over; the size starts at 0 x 0 (the
  // subclass sets it) and the renderer makes its own hidden window.
  struct ReplaceTag {};
  Renderer(const Renderer& from, ReplaceTag);

  // --- Subclass operations ---
  // The subclass's frame start, after the camera, roots and size were found:
  // buffers and queues made ready. False stops the frame.
  virtual bool frameStart() = 0;
  // Called at the start of each pass, when the view of the frame is known:
  // the geometry stage takes its viewport, fog and clipping state from here.
  virtual void beginPass(Pass pass) = 0;
  // Per-mesh set-up before its groups are drawn; false skips the mesh's
  // remaining groups for this frame.
  virtual bool prepareMesh(geometry::Geometry& mesh) = 0;
  // Queues one material group of the mesh visited now.
  virtual void drawMeshGroup(geometry::Geometry& mesh, int32_t group) = 0;
  // Queues the background node as a screen-filling quad.
  virtual void drawBackdrop(scene::SceneNode& node, scene::Material* material) = 0;
  // Queues a label visited now, whose image is ready: its line, then its
  // picture, as overlays.
  virtual void drawSingleNode(scene::Label& node) = 0;
  // Hands the active lights (and the fog) to the lighting stage.
  virtual void setupLights() = 0;
  // Lets the material make ready what this renderer draws it with.
  virtual void prepareMaterial(scene::Material& material) = 0;
  // Draws a run of the software pipeline's triangles with the current state.
  virtual void drawTriangles(uint32_t first, uint32_t count) = 0;

  // Items are appended to the selected queue: 0 none, 1 background, 2 main.
  void selectQueue(int queue) { currentQueue_ = queue; }
  DrawQueue* currentQueue() { return currentQueue_ == 0 ? nullptr : &queues_[currentQueue_ - 1]; }
  DrawQueue& queue(int index) { return queues_[index]; }
  ItemPool& itemPool() { return pool_; }
  void clearQueues();

  // Fills the flags, opacity, filtering words, tint and identity of an item
  // for a group of `mesh` with `material` at the current visibility.
  void initItem(DrawItem& item, const scene::SceneNode& mesh, int32_t group, const scene::Material& material,
                bool meshHasTexCoords) const;
  // Queues the item (when it produced triangles) and counts them as drawn.
  void queueItem(DrawItem& item);
  // The pipeline's input for the group `gather` holds, drawn as `item` with
  // `material` (initItem's flags): the group's arrays, the material's terms,
  // the colour map's coordinates in stage 0 and the reflection map's (or,
  // without one, a bump map's) in stage 1, at the current transform, ambient
  // light, lights, visibility and clipping.
  void fillGroupInput(raster::MeshGroupInput& in, const GroupGather& gather, const scene::Material& material,
                      const DrawItem& item) const;

  // --- The traversal (the node's class decides which visit runs) ---
  void draw(scene::SceneNode& node);
  void collect(scene::SceneNode& node);
  void visitGroup(scene::SceneNode& node);
  void visitMesh(geometry::Geometry& node);
  // A label: culled by its anchor point, drawn at the accumulated visibility
  // when its image is ready.
  void visitSingle(scene::Label& node);
  void visitTransform(scene::SceneNode& node);
  void visitAmbientLight(scene::SceneNode& node);
  void visitLight(scene::Light& node);
  void visitFog(scene::Fog& node);
  bool visitLod(scene::LODGeneralTransform& node);
  void selectLod(scene::LODGeneralTransform& node);
  void applyCameraAncestors(scene::SceneNode& node);
  // Culls the node's bound (in its parent's frame) against the view volume by
  // the outcodes of its eight corners under the current model-view-projection;
  // sets cullResult_ (0 outside, 1 crossing, 2 inside) and, when `size` is
  // given and the node is not outside, its projected size.
  bool cull(scene::SceneNode& node, float* size = nullptr);

  // The lights whose lists let them reach the node, given that the node's
  // ancestors are listed as `listedMask` says; updates that mask for the node.
  uint32_t lightsAffecting(const scene::SceneNode& node, uint32_t& listedMask) const;
  // Whether the shadow context's list leaves the node out.
  bool shadowExcludes(const scene::SceneNode& node) const;

  // Size multiplier of pick coordinates (2 for a 2 x 2 supersampled buffer).
  virtual int32_t pickScale() const { return 1; }

  // --- State ---
  FrameStatistics statistics_;
  scene::World* world_ = nullptr;
  std::unique_ptr<HiddenWindow> hiddenWindow_;
  scene::Camera* camera_ = nullptr;  // fetched at every frame start
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool changed_ = true;
  float aspect_ = 1.0f;
  ColorRGB clearColor_;
  BackgroundMode backgroundMode_ = BackgroundMode::none;
  Matrix4 model_;
  Matrix4 mvp_;
  Matrix4 projection_;
  Matrix4 view_;
  Matrix4 cameraToWorld_;
  Matrix4 inverseView_;
  float lodScale_ = 1.0f;
  float visibility_ = 1.0f;
  ColorRGB ambient_;
  bool dithered_ = true;
  bool antialiased_ = false;
  bool transparent_ = false;
  bool noCulling_ = false;
  bool fogActive_ = false;
  scene::ObjectRef<scene::Fog> fogNode_;
  bool frameDrawn_ = false;
  int32_t cullResult_ = 0;
  uint32_t drawnStamp_ = 0;
  RenderTarget target_ = RenderTarget::window;
  bool offscreen_ = false;
  plat::HWND window_ = nullptr;
  GdiSurface surface_;
  scene::ObjectRef<scene::Light> shadowContext_;
  std::vector<LightRecord> activeLights_;
  uint32_t lightMask_ = 0;

  // Bit i: light i's list names the node being visited or an ancestor.
  uint32_t listedMask_ = 0;
  // Lights among the first 32 whose list is empty, excludes, or includes.
  uint32_t unlistedLights_ = 0;
  uint32_t excludingLights_ = 0;
  uint32_t includingLights_ = 0;
  bool backgroundOpaque_ = false;
  std::optional<ViewOverride> viewOverride_;
  // A frame has been traversed since the world was attached.
  bool traversed_ = false;
  // The pass being traversed fogs what it queues.
  bool passFogged_ = false;
  // The camera of the last traversed frame, for the flush and for picking.
  struct FrameCamera {
    float front = 0.1f;
    float back = 10.1f;
    float envNear = 0.0f;
    float envFar = 0.0f;
    float projX = 1.0f;
    float projY = 1.0f;
  } frameCamera_;
  ColorRGB fogColor_;
  float fogNearLevel_ = 0.0f;
  float fogFarLevel_ = 1.0f;

 private:
  void chooseBackground(scene::SceneNode* background);
  // The override's view, projection and back plane in place of the camera's.
  void applyViewOverride(scene::SceneNode* main, float& projX, float& projY);
  void drawChildren(scene::SceneNode& node);
  void computeLightLists();

  DrawQueue queues_[2];
  int currentQueue_ = 0;
  ItemPool pool_;
};

// The projection factors of a camera for a view of the aspect (width /
// height): x scaled by 1 / zoom and y by aspect / zoom (the mirrored forms
// for a negative zoom); a camera that does not normalise its aspect takes 1.
struct ProjectionFactors {
  float x = 1.0f;
  float y = 1.0f;
};
ProjectionFactors projectionFactors(const scene::Camera& camera, float aspect);

// What the traversal and the items read of a material's maps.
bool colorMapReady(const scene::Material& m);
bool reflectionActive(const scene::Material& m, float opacity);
bool bumpActive(const scene::Material& m);

}  // namespace kwm::renderer
