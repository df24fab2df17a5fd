// SoftwareRenderer: the renderer every world starts with. It transforms,
// lights, clips and rasterises every triangle itself into its frame buffer,
// and presents the frame through GDI.
//
// Host-facing use (all with the world lock held, except pick):
//
//   SoftwareRenderer r(&world);      // on the browser's thread
//   r.setSize(w, h); r.setWindow(hwnd);
//   r.renderFrame();                 // update thread, once per update
//   r.paint(dc, {x, y, w, h});       // WM_PAINT or the windowless paint event
//   r.paintDib(dc, rect);            // windowless: capture the page once
//   r.printInto(printerDc, dest, {0, 0, w, h});
//   r.pick(x, y, hit);               // takes the lock itself
//   r.statistics().frameRate();      // no lock
//
// A renderer for a shadow map (offscreen) clears to black and flushes every
// frame at once; it and a capture's renderer are read with copyFrameTo.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "geometry/geometry.h"
#include "raster/geometry_pipeline.h"
#include "raster/raster_pool.h"
#include "raster/raster_state.h"
#include "renderer/frame_buffer.h"
#include "renderer/group_gather.h"
#include "renderer/renderer.h"
#include "renderer/texture_cache.h"

namespace kwm::renderer {

class SoftwareRenderer final : public Renderer {
 public:
  // `offscreen`: a renderer for a shadow map (RenderTarget::shadowMap).
  explicit SoftwareRenderer(scene::World* world, bool offscreen = false);
  SoftwareRenderer(scene::World* world, RenderTarget target);
  // A renderer to replace `from` (see Renderer): its settings and its size.
  static std::unique_ptr<SoftwareRenderer> replacing(const Renderer& from);
  ~SoftwareRenderer() override;

  uint32_t features() const override;
  bool isHardware() const override { return false; }
  // Both mark the renderer changed when the value differs: the buffer is
  // rebuilt at the next frame.
  void setAntialiased(bool antialiased) override;
  void setDithered(bool dithered) override;
  // Threads that rasterise a frame: 0 (the default) one per processor, 1 all
  // on the thread that flushes. The pixels are the same at any count.
  void setRasterThreads(int threads) { pool_.setThreads(threads); }
  int rasterThreads() const { return pool_.threads(); }

  void flushQueues() override;
  void paint(plat::HDC dc, const PixelRect& dest, int32_t sx = 0, int32_t sy = 0) override;
  bool printInto(plat::HDC dc, const PixelRect& dest, const PixelRect& source) override;
  bool copyFrameTo(scene::Image& image, const PixelRect& rect) override;
  void attachWorld(scene::World* world) override;

  const SoftwareFrameBuffer& frameBuffer() const { return frameBuffer_; }
  const raster::GeometryPipeline& pipeline() const { return pipeline_; }
  const TextureCache& textures() const { return textures_; }

 protected:
  bool frameStart() override;
  void beginPass(Pass pass) override;
  bool prepareMesh(geometry::Geometry& mesh) override;
  void drawMeshGroup(geometry::Geometry& mesh, int32_t group) override;
  void drawBackdrop(scene::SceneNode& node, scene::Material* material) override;
  void drawSingleNode(scene::Label& node) override;
  void setupLights() override;
  void prepareMaterial(scene::Material& material) override;
  void drawTriangles(uint32_t first, uint32_t count) override;
  int32_t pickScale() const override { return frameBuffer_.antialiased() ? 2 : 1; }

 private:
  SoftwareRenderer(const Renderer& from, ReplaceTag tag);

  // Places what lies under the scene before a late flush: the page for a
  // transparent renderer (when a page is given), else the captured page
  // background, else the clear colour.
  void compose(plat::HDC page, const PixelRect& rect);
  void drawQueue(DrawQueue& queue);
  void drawItem(const DrawItem& item);
  SoftwareFrameBuffer frameBuffer_;
  raster::GeometryPipeline pipeline_;
  raster::RasterState raster_;
  raster::RasterPool pool_{raster_};
  TextureCache textures_{!drawsIntoImage()};

  // The mesh being drawn and its gathered group.
  GroupGather gather_;
};

}  // namespace kwm::renderer
