// Direct3DRenderer: the renderer that draws through a display device.
//
// It is made only on request (the world's renderer feature word) from the
// renderer it may replace, and replaces it only when the device it finds
// offers every feature the request needs; the host decides that with
// features() and renderer::offerMeets. Everything here runs against the
// operations of DevicePlatform, so the rules of device selection (types tried
// in order, pixel-format lists, capability probes, default state through the
// two caches, the vertex ring, loss and re-creation) are the same on every
// back end.
//
// Life of the device objects: construction makes the display object, clipper
// and 3D interface; a positive size makes the device (render target, depth
// surface, device, probes once, default state). A size, dither, antialias,
// display or palette change, or a lost render target, marks the objects for
// re-creation, which the next frame (or feature query) does. A platform that
// refuses any construction step makes the renderer unusable for good: it then
// offers only 0x0004, which no request accepts.
//
// Geometry: each mesh goes through the software geometry pipeline when the
// per-mesh rules say so (meshUsesSoftwarePipeline); its screen triangles
// reach the device through the vertex ring.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "device/device_platform.h"
#include "device/device_texture.h"
#include "device/pixel_format_list.h"
#include "device/vertex_ring.h"
#include "raster/geometry_pipeline.h"
#include "renderer/group_gather.h"
#include "renderer/renderer.h"

namespace kwm::device {

// The settings the device renderer reads, from the renderer settings table.
struct DeviceSettings {
  int32_t firstDevice = 0;
  int32_t endDevice = 2;
  bool forceSoftwareTnL = false;
  bool forceSoftwareTnLOnShift = false;
  uint32_t minBppOpaque = 16, maxBppOpaque = 32;
  uint32_t minBppTransparent = 16, maxBppTransparent = 32;
  int32_t dynamicVBSizeKB = 64;
  int32_t premultipliedAlphaMode = 0;
  bool disableParabolicRefCoords = false;
  bool disableRefmapOptimizations = false;
  TextureSettings textures;
};
// The built-in table's values.
DeviceSettings builtInDeviceSettings();
// The device types tried: from "iDevice" up to the larger of iDevice + 1 and
// "imaxDevice", compared unsigned, and never past the table.
uint32_t deviceTypeEnd(int32_t first, int32_t max);

// What decides a mesh's geometry path.
struct MeshPathInput {
  uint32_t requested = 0;         // the world's requested feature word
  bool shiftHeld = false;         // sampled at the frame's start
  bool activeReflection = false;  // some material's reflection map is active
  bool edges = false;             // some material has an edge of non-zero thickness
  bool opacityFalloff = false;    // some material's falloff magnitude exceeds 0.000001
  bool softwareShader = false;    // some material uses shader 0, 2 or 3
  uint32_t lights = 0;            // lights affecting the mesh
  uint32_t maxActiveLights = 0;   // the device's limit, 0 none
};
bool meshUsesSoftwarePipeline(const MeshPathInput& in, const DeviceSettings& settings);

class Direct3DRenderer final : public renderer::Renderer {
 public:
  // A device renderer replacing `from` (whose settings and size it takes), on
  // the platform object given; a null platform makes it unusable.
  Direct3DRenderer(const Renderer& from, std::unique_ptr<DevicePlatform> platform,
                   const DeviceSettings& settings = builtInDeviceSettings());
  ~Direct3DRenderer() override;

  // Computed when asked while the device objects are missing or the word is
  // still 0; the missing objects are made first (at 300 x 200 when the
  // renderer has no size yet, which it then keeps).
  uint32_t features() const override;
  bool isHardware() const override { return true; }
  void setSize(int32_t width, int32_t height) override;
  void setWindow(plat::HWND window) override;
  void setAntialiased(bool antialiased) override;
  void setDithered(bool dithered) override;
  void displayChanged() override;
  void paletteChanged() override;
  void attachWorld(scene::World* world) override;

  void flushQueues() override;
  void paint(plat::HDC dc, const renderer::PixelRect& dest, int32_t sx = 0, int32_t sy = 0) override;
  bool printInto(plat::HDC dc, const renderer::PixelRect& dest, const renderer::PixelRect& source) override;
  bool copyFrameTo(scene::Image& image, const renderer::PixelRect& rect) override;

  // --- What tests and statistics read ---
  bool usable() const { return usable_; }
  bool needsRecreation() const { return needsRecreation_; }
  bool hasDevice() const { return device_; }
  int deviceType() const { return deviceType_; }
  const DeviceDesc& deviceDesc() const { return desc_; }
  const DeviceIdentifier& adapter() const { return adapter_; }
  const PixelFormatList& transparentFormats() const { return transparentFormats_; }
  const PixelFormatList& opaqueFormats() const { return opaqueFormats_; }
  const PixelFormatList& depthFormats() const { return depthFormats_; }
  bool probe(int i) const { return probes_[i]; }
  bool probesDone() const { return probesDone_; }
  const VertexRing& ring() const { return ring_; }
  const StateCache& states() const { return cache_; }
  DevicePlatform* platform() const { return platform_.get(); }
  // Meshes of the last frame by geometry path.
  uint32_t softwarePathMeshes() const { return softwareMeshes_; }
  uint32_t devicePathMeshes() const { return deviceMeshes_; }
  // The texture combination mode of an item with these inputs on this device.
  int combinationModeFor(const CombinationInput& item) const;
  // Makes a texture surface for the image (size, placement, format with
  // fallback to shallower ones); 0 when no format could be made.
  SurfaceId createTexture(const TextureSource& image);
  // Fills the texture from the image.
  void uploadTexture(SurfaceId texture, const TextureSource& image);
  // Whether a draw item's images are kept premultiplied by alpha.
  bool premultipliedFor(bool fogActive) const;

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

 private:
  // --- Construction and device creation ---
  void construct();
  bool createDevice();
  bool createDeviceOfType(int type);
  void releaseDeviceObjects();
  void releaseTextures();
  void runProbes();
  void setDefaultState();
  // The frame's fog colour and distances.
  void setFrameFog();
  uint32_t offeredFeatures();
  void bindPrimary();

  // --- Textures of the frame ---
  struct CachedTexture {
    SurfaceId surface = 0;
    const uint8_t* source = nullptr;  // the pixel store it was made from
    int32_t width = 0, height = 0;
    bool premultiplied = false;
    bool mipmaps = false;
    bool stale = false;  // the material said its pixels moved
  };
  // The device texture of an image, made or refreshed as needed; 0 none.
  SurfaceId textureFor(scene::Image& image, bool mipmaps, bool premultiplied, bool stale);
  TextureSource sourceOf(scene::Image& image, bool mipmaps, bool premultiplied);

  // --- Drawing ---
  // What the flush needs of an item beyond the shared DrawItem: its device
  // textures and how they combine.
  struct ItemState {
    SurfaceId color = 0;
    SurfaceId second = 0;  // reflection or bump map
    int mode = 0;
    bool colorClamp = false;
  };
  void drawQueue(renderer::DrawQueue& queue, bool depth);
  void drawItem(const renderer::DrawItem& item, bool overlay);
  Result applyStage(uint32_t stage, SurfaceId texture, uint32_t colorOp, uint32_t colorArg1,
                    uint32_t colorArg2, uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2,
                    int32_t filtering, bool clamp);
  void disableStage(uint32_t stage);

  DeviceSettings settings_;
  std::unique_ptr<DevicePlatform> platform_;
  bool usable_ = true;
  bool display_ = false;
  bool clipper_ = false;
  bool direct3D_ = false;
  bool device_ = false;
  bool vertexBuffer_ = false;
  // The software geometry pipeline has had a mesh: the vertex ring is made
  // with every device from then on.
  bool pipelineMade_ = false;
  SurfaceId primary_ = 0;
  SurfaceId target_ = 0;
  SurfaceId depth_ = 0;
  int deviceType_ = -1;
  plat::HWND boundWindow_ = nullptr;
  DeviceDesc desc_;
  DisplayCaps displayCaps_;
  DeviceIdentifier adapter_;
  PixelFormatList transparentFormats_;
  PixelFormatList opaqueFormats_;
  PixelFormatList depthFormats_;
  bool probes_[7] = {};
  bool probesDone_ = false;
  StateCache cache_;
  VertexRing ring_;
  uint32_t features_ = 0;
  bool needsRecreation_ = false;
  bool shiftHeld_ = false;
  bool meshSoftware_ = true;
  uint32_t zMode_ = kZbTrue;
  bool hadTriangleRuns_ = false;
  uint32_t softwareMeshes_ = 0;
  uint32_t deviceMeshes_ = 0;
  Matrix4 lastView_;
  Matrix4 lastProjection_;

  raster::GeometryPipeline pipeline_;
  renderer::GroupGather gather_;
  // By image id: an id is never reused, an address may be.
  std::unordered_map<int32_t, CachedTexture> textures_;
  std::unordered_map<const renderer::DrawItem*, ItemState> itemStates_;
};

}  // namespace kwm::device
