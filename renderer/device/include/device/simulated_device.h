// SimulatedDevice: a DevicePlatform with configurable capabilities that keeps
// what it is told instead of drawing, so that every rule of device selection,
// probing, format choice, state caching, the vertex ring and re-creation after
// a loss can be checked without a display.
//
// What it offers is a SimulatedDeviceConfig (shared, so a test can change it
// between calls: a surface lost, a step failing); what it was asked is a log
// of the calls and the state it holds. Surfaces are memory: a lock hands out
// their bytes, and a device context over a render target is a real 32-bit
// surface of the platform layer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/device_platform.h"

namespace kwm::device {

struct SimulatedDeviceConfig {
  // Construction steps that work.
  bool library = true;
  bool display = true;
  bool cooperativeLevel = true;
  bool clipper = true;
  bool direct3D = true;
  int screenDepth = 32;
  // Device types present (index into deviceTypes()).
  std::array<bool, kDeviceTypeCount> types = {true, true, true, true};
  std::vector<PixelFormat> depthFormats;
  std::vector<PixelFormat> textureFormats;
  // Texture formats (bit counts) whose surfaces cannot be made.
  std::vector<uint32_t> refusedTextureDepths;
  DeviceDesc desc;
  DisplayCaps driverCaps;
  DisplayCaps emulationCaps;
  DeviceIdentifier adapter;
  // The probes ValidateDevice passes (by probe order of the stage set-ups it
  // is called after: the n-th call of a renderer is probe n).
  std::array<bool, 7> probes = {true, true, true, true, true, true, true};
  bool shift = false;
  // Render targets made from now on start lost; targets made already stay
  // as they are unless loseTargets() is called.
  bool targetsLost = false;
};

// Formats of a common hardware device: 32-bit 8-8-8-8 and 8-8-8 formats,
// 16-bit 5-6-5, 1-5-5-5 and 4-4-4-4, and 16-, 24- and 32-bit depth.
SimulatedDeviceConfig commonDeviceConfig();
PixelFormat rgbFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
PixelFormat depthFormat(uint32_t bits);

struct SimulatedSurface {
  SurfaceDesc desc;
  std::vector<uint8_t> bits;
  int32_t pitch = 0;
  bool lost = false;
  SurfaceId attached = 0;
  plat::HDC dc = nullptr;
};

class SimulatedDevice final : public DevicePlatform {
 public:
  explicit SimulatedDevice(std::shared_ptr<SimulatedDeviceConfig> config);
  ~SimulatedDevice() override;

  // --- What a test reads ---
  struct Log {
    // System-memory placement of each render target made.
    std::vector<bool> targetsInSystemMemory;
    std::vector<int> deviceTypes;  // types whose depth formats were asked for: each type tried
    std::vector<uint32_t> renderStateCalls;
    uint32_t stageStateCalls = 0;
    uint32_t validations = 0;
    struct Lock {
      uint32_t flags;
    };
    std::vector<Lock> vbLocks;
    struct Draw {
      uint32_t start, count;
      bool fogEnable;
      uint32_t fogColor;
      SurfaceId texture0;
      bool blend;
      uint32_t srcBlend, destBlend;
    };
    std::vector<Draw> draws;
    std::vector<SurfaceDesc> textureAttempts;  // every texture surface asked for
    uint32_t scenes = 0;
    uint32_t clears = 0;
  };
  Log log;
  const std::map<SurfaceId, SimulatedSurface>& surfaces() const { return surfaces_; }
  const SimulatedSurface* surface(SurfaceId id) const;
  uint32_t renderState(RS s) const { return render_[static_cast<uint32_t>(s)]; }
  uint32_t stageState(uint32_t stage, TSS s) const { return stages_[stage][static_cast<uint32_t>(s)]; }
  SurfaceId texture(uint32_t stage) const { return bound_[stage]; }
  bool hasDevice() const { return device_; }
  uint32_t vertexBufferSize() const { return static_cast<uint32_t>(vertices_.size()); }
  const std::vector<DeviceVertex>& vertices() const { return vertices_; }
  // Marks every render target lost.
  void loseTargets();

  // --- DevicePlatform ---
  bool loadLibrary() override { return config_->library; }
  bool createDisplay() override { return config_->display; }
  bool setCooperativeLevel() override { return config_->cooperativeLevel; }
  bool createClipper() override { return config_->clipper; }
  bool queryDirect3D() override { return config_->direct3D; }
  void releaseClipper() override {}
  void releaseDirect3D() override {}
  void releaseDisplay() override {}
  Result createSurface(const SurfaceDesc& desc, SurfaceId* surface) override;
  void releaseSurface(SurfaceId surface) override;
  void getDisplayCaps(bool emulation, DisplayCaps* caps) override;
  bool getDeviceIdentifier(DeviceIdentifier* id) override;
  bool clipperSetWindow(plat::HWND window) override;
  Result addAttachedSurface(SurfaceId target, SurfaceId depth) override;
  uint32_t surfaceCaps(SurfaceId surface) override;
  Result surfaceSetClipper(SurfaceId surface) override;
  bool surfaceIsLost(SurfaceId surface) override;
  Result surfaceBlt(SurfaceId dest, const Rect* destRect, SurfaceId source, const Rect* sourceRect) override;
  plat::HDC surfaceGetDC(SurfaceId surface) override;
  void surfaceReleaseDC(SurfaceId surface, plat::HDC dc) override;
  Result surfaceLock(SurfaceId surface, LockedSurface* locked) override;
  void surfaceUnlock(SurfaceId surface) override;
  Result enumZBufferFormats(int deviceType, const std::function<bool(const PixelFormat&)>& accept) override;
  Result createDevice(int deviceType, SurfaceId target) override;
  void releaseDevice() override;
  Result createVertexBuffer(uint32_t caps, uint32_t fvf, uint32_t vertexCount) override;
  void releaseVertexBuffer() override;
  Result enumTextureFormats(const std::function<bool(const PixelFormat&)>& accept) override;
  void getDeviceCaps(DeviceDesc* desc) override;
  Result setRenderState(RS state, uint32_t value) override;
  Result getRenderState(RS state, uint32_t* value) override;
  Result setTextureStageState(uint32_t stage, TSS state, uint32_t value) override;
  Result getTextureStageState(uint32_t stage, TSS state, uint32_t* value) override;
  Result setTexture(uint32_t stage, SurfaceId texture) override;
  Result validateDevice(uint32_t* passes) override;
  Result setViewport(const Viewport& viewport) override;
  Result setTransform(TransformState which, const Matrix4& matrix) override;
  Result setLight(uint32_t index, const DeviceLight& light) override;
  Result lightEnable(uint32_t index, bool enable) override;
  Result beginScene() override;
  Result endScene() override;
  Result clear(uint32_t flags, uint32_t color, float z) override;
  Result vertexBufferLock(uint32_t flags, DeviceVertex** vertices) override;
  void vertexBufferUnlock() override {}
  Result drawPrimitiveVB(uint32_t start, uint32_t count) override;
  int screenBitDepth() override { return config_->screenDepth; }
  bool shiftHeld() override { return config_->shift; }

 private:
  std::shared_ptr<SimulatedDeviceConfig> config_;
  std::map<SurfaceId, SimulatedSurface> surfaces_;
  SurfaceId next_ = 1;
  bool device_ = false;
  SurfaceId deviceTarget_ = 0;
  uint32_t render_[kRenderStateCount] = {};
  uint32_t stages_[kStageCount][kStageStateCount] = {};
  SurfaceId bound_[kStageCount] = {};
  std::vector<DeviceVertex> vertices_;
};

}  // namespace kwm::device
