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
#include "raster/raster_state.h"
#include "renderer/frame_buffer.h"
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
  // The group's triangles with one index per distinct (position, normal,
  // coordinate) corner, as the pipeline takes them; false when the group has
  // no drawable triangle. One of three ways, the cheapest that the group's
  // indices allow: gatherDirect, else gatherByVertex, else gatherByCorner.
  bool gatherGroup(int32_t group);
  // The mesh's own positions and normals by vertex index, when every corner
  // repeats its vertex index and the group's corners outnumber the vertices;
  // false, with nothing gathered, otherwise.
  bool gatherDirect(std::span<const geometry::Triangle> triangles);
  // Copies, one per vertex, found through the stamped table by vertex: for
  // groups whose corners repeat their vertex index.
  void gatherByVertex(std::span<const geometry::Triangle> triangles);
  // Copies, one per distinct (vertex, normal, coordinate), found through a
  // hash of the three.
  void gatherByCorner(std::span<const geometry::Triangle> triangles);
  // The copying loop of the last two: findCorner(key, next) gives the key's
  // corner index (next when new) and whether it is new.
  template <class FindCorner>
  void gatherCorners(std::span<const geometry::Triangle> triangles, FindCorner findCorner);

  SoftwareFrameBuffer frameBuffer_;
  raster::GeometryPipeline pipeline_;
  raster::RasterState raster_;
  TextureCache textures_{!drawsIntoImage()};

  // The mesh being drawn and its gathered group.
  geometry::MeshView mesh_;
  std::vector<Vec3> positions_;
  std::vector<Vec3> normals_;
  std::vector<raster::TexCoord> texCoords_;
  std::vector<uint32_t> indices_;
  // What the pipeline reads: the copies above, or the mesh's own arrays.
  std::span<const Vec3> groupPositions_;
  std::span<const Vec3> groupNormals_;
  bool groupHasTexCoords_ = false;
  struct CornerKey {
    int32_t v, n, t;
    friend bool operator==(const CornerKey&, const CornerKey&) = default;
  };
  struct CornerHash {
    std::size_t operator()(const CornerKey& k) const;
  };
  std::unordered_map<CornerKey, uint32_t, CornerHash> corners_;
  // The by-vertex table: a vertex's corner is valid when its stamp is the
  // current gather's.
  std::vector<uint32_t> vertexStamps_;
  std::vector<uint32_t> vertexCorners_;
  uint32_t cornerStamp_ = 0;
};

}  // namespace kwm::renderer
