// DevicePlatform: the display-device operations the device renderer calls,
// and the plain records they exchange.
//
// The device renderer's logic (device types in order, pixel-format lists,
// capability probes, state caches, the vertex ring, re-creation after a loss)
// is written against this list and nothing else, so that it runs unchanged on
// any back end: the simulated device of the tests (simulated_device.h) or the
// OpenGL device (gl/). One platform object stands for one display object with
// its clipper, its 3D interface, at most one device and one dynamic vertex
// buffer, and any number of surfaces named by id. The renderer that owns the
// platform object releases what it created, in the order it chooses.
//
// Results are small codes: kOk, kSurfaceLost (a surface or the device must be
// made again) or another negative failure. No operation throws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/matrix4.h"
#include "core/vec3.h"
#include "platform/types.h"

namespace kwm::device {

using Result = int32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kFailed = -1;
inline constexpr Result kSurfaceLost = static_cast<Result>(0x887601C2u);
inline bool succeeded(Result r) { return r >= 0; }

// A surface of the platform, 0 for none.
using SurfaceId = uint32_t;

// --- Device types ---------------------------------------------------------------
// Tried in index order; the first two are hardware, the others emulations.
enum class DeviceType : int32_t { tnlHal = 0, hal = 1, rgb = 2, refRast = 3 };
inline constexpr int kDeviceTypeCount = 4;
struct DeviceTypeEntry {
  char name[10];
  DeviceType type;
};
const std::array<DeviceTypeEntry, kDeviceTypeCount>& deviceTypes();
inline bool isEmulated(int index) { return index >= 2; }

// --- Pixel formats ------------------------------------------------------------
inline constexpr uint32_t kFormatAlphaPixels = 0x00000001;
inline constexpr uint32_t kFormatFourCC = 0x00000004;
inline constexpr uint32_t kFormatRgb = 0x00000040;
inline constexpr uint32_t kFormatZBuffer = 0x00000400;
inline constexpr uint32_t kFormatStencilBuffer = 0x00004000;
inline constexpr uint32_t kFormatBumpLuminance = 0x00040000;
inline constexpr uint32_t kFormatBumpDuDv = 0x00080000;

// Eight words, as the format records are kept in the lists.
struct PixelFormat {
  uint32_t size = 32;
  uint32_t flags = 0;
  uint32_t fourCC = 0;
  uint32_t bitCount = 0;
  uint32_t redMask = 0;  // for depth formats: the depth mask
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  uint32_t alphaMask = 0;
  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};
static_assert(sizeof(PixelFormat) == 32);

// --- Surfaces -----------------------------------------------------------------
// Description fields present.
inline constexpr uint32_t kDescCaps = 0x1;
inline constexpr uint32_t kDescHeight = 0x2;
inline constexpr uint32_t kDescWidth = 0x4;
inline constexpr uint32_t kDescPixelFormat = 0x1000;
// Surface capabilities (first word).
inline constexpr uint32_t kCapsComplex = 0x8;
inline constexpr uint32_t kCapsOffscreenPlain = 0x40;
inline constexpr uint32_t kCapsPrimarySurface = 0x200;
inline constexpr uint32_t kCapsSystemMemory = 0x800;
inline constexpr uint32_t kCapsTexture = 0x1000;
inline constexpr uint32_t kCaps3DDevice = 0x2000;
inline constexpr uint32_t kCapsVideoMemory = 0x4000;
inline constexpr uint32_t kCapsZBuffer = 0x20000;
inline constexpr uint32_t kCapsMipmap = 0x400000;
// Second word.
inline constexpr uint32_t kCaps2HintDynamic = 0x4;
inline constexpr uint32_t kCaps2TextureManage = 0x10;
inline constexpr uint32_t kCaps2HintAntialiasing = 0x100;
inline constexpr uint32_t kCaps2D3DTextureManage = 0x20000;

struct SurfaceDesc {
  uint32_t fields = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  PixelFormat format;
};

// A locked surface: its top row first, `pitch` bytes apart.
struct LockedSurface {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  PixelFormat format;
};

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// --- Capabilities ---------------------------------------------------------------
// Display capabilities (driver or emulation side).
inline constexpr uint32_t kDisplayCaps2CanManageTexture = 0x00800000;
struct DisplayCaps {
  uint32_t size = 380;
  uint32_t caps2 = 0;
  uint32_t surfaceCaps = 0;  // kCaps* the surfaces may have (kCapsMipmap)
};

inline constexpr uint32_t kTexCapsPow2 = 0x2;
inline constexpr uint32_t kTexCapsSquareOnly = 0x20;
inline constexpr uint32_t kTexCapsProjected = 0x400;
inline constexpr uint32_t kRasterWBuffer = 0x40000;
inline constexpr uint32_t kRasterAntialiasSortIndependent = 0x400;
inline constexpr uint32_t kFilterLinear = 0x2;
inline constexpr uint32_t kFilterLinearMipLinear = 0x20;
inline constexpr uint32_t kTexOpSelectArg1 = 0x2;
inline constexpr uint32_t kTexOpModulate2x = 0x10;

struct DeviceDesc {
  uint32_t textureCaps = 0;
  uint32_t rasterCaps = 0;
  uint32_t textureFilterCaps = 0;
  uint32_t textureOpCaps = 0;
  uint32_t maxTextureWidth = 0;
  uint32_t maxTextureHeight = 0;
  uint16_t maxTextureBlendStages = 0;
  uint16_t maxSimultaneousTextures = 0;
  uint32_t maxActiveLights = 0;
};

struct DeviceIdentifier {
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  char description[128] = {};
};

// --- Pipeline state -------------------------------------------------------------
// Render state numbers (the cache holds 0 to kRenderStateCount - 1).
enum class RS : uint32_t {
  antialias = 2,
  texturePerspective = 4,
  zEnable = 7,
  shadeMode = 9,
  zWriteEnable = 14,
  alphaTestEnable = 15,
  srcBlend = 19,
  destBlend = 20,
  cullMode = 22,
  zFunc = 23,
  alphaRef = 24,
  alphaFunc = 25,
  ditherEnable = 26,
  alphaBlendEnable = 27,
  fogEnable = 28,
  specularEnable = 29,
  fogColor = 34,
  fogStart = 36,
  fogEnd = 37,
  textureFactor = 60,
  clipping = 136,
  lighting = 137,
  ambient = 139,
  fogVertexMode = 140,
  localViewer = 142,
  normalizeNormals = 143,
  colorVertex = 145,
};
inline constexpr uint32_t kRenderStateCount = 153;

// Texture stage state numbers (0 to kStageStateCount - 1).
enum class TSS : uint32_t {
  colorOp = 1,
  colorArg1 = 2,
  colorArg2 = 3,
  alphaOp = 4,
  alphaArg1 = 5,
  alphaArg2 = 6,
  texCoordIndex = 11,
  address = 12,
  magFilter = 16,
  minFilter = 17,
  mipFilter = 18,
  transformFlags = 24,
};
inline constexpr uint32_t kStageStateCount = 25;
inline constexpr uint32_t kStageCount = 3;

// Values.
enum TextureOp : uint32_t {
  kOpDisable = 1,
  kOpSelectArg1 = 2,
  kOpSelectArg2 = 3,
  kOpModulate = 4,
  kOpModulate2x = 5,
  kOpAdd = 7,
  kOpModulateAlphaAddColor = 19,
};
enum TextureArg : uint32_t { kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2, kArgTFactor = 3 };
enum TextureFilterValue : uint32_t { kFilterNone = 1, kFilterPoint = 2, kFilterLinearValue = 3 };
enum TextureAddress : uint32_t { kAddressWrap = 1, kAddressClamp = 3 };
enum TexCoordSourceValue : uint32_t {
  kTciPassThru = 0,
  kTciCameraSpaceNormal = 0x10000,
  kTciCameraSpacePosition = 0x20000,
  kTciCameraSpaceReflectionVector = 0x30000,
};
enum TransformFlag : uint32_t { kTtffDisable = 0, kTtffCount2 = 2, kTtffCount3 = 3, kTtffProjected = 256 };
enum Blend : uint32_t {
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
  kBlendDestColor = 9,
};
enum CmpFunc : uint32_t { kCmpLessEqual = 4, kCmpGreaterEqual = 7 };
enum ZBufferMode : uint32_t { kZbFalse = 0, kZbTrue = 1, kZbUseW = 2 };
enum Misc : uint32_t {
  kFogLinear = 3,
  kAntialiasNone = 0,
  kAntialiasSortIndependent = 2,
  kCullCcw = 3,
  kShadeGouraud = 2,
};

enum class TransformState : uint32_t { world = 1, view = 2, projection = 3, texture0 = 16, texture1 = 17 };

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct DeviceLight {
  bool parallel = false;
  float diffuse[4] = {};
  float specular[4] = {};
  Vec3 position;
  Vec3 direction;
  float range = 0.0f;
  float attenuation0 = 1.0f, attenuation1 = 0.0f;
  float theta = 0.0f, phi = 0.0f;
};

inline constexpr uint32_t kClearTarget = 0x1;
inline constexpr uint32_t kClearZBuffer = 0x2;

// Vertex buffer.
inline constexpr uint32_t kVbWriteOnly = 0x10000;
inline constexpr uint32_t kVbSystemMemory = 0x800;
inline constexpr uint32_t kLockWait = 0x1;
inline constexpr uint32_t kLockWriteOnly = 0x20;
inline constexpr uint32_t kLockNoSysLock = 0x800;
inline constexpr uint32_t kLockNoOverwrite = 0x1000;
inline constexpr uint32_t kLockDiscardContents = 0x2000;
// Screen-space vertices: x, y, z, rhw, diffuse, specular, two coordinate pairs.
inline constexpr uint32_t kFvfXyzRhw = 0x4;
inline constexpr uint32_t kFvfDiffuse = 0x40;
inline constexpr uint32_t kFvfSpecular = 0x80;
inline constexpr uint32_t kFvfTex2 = 0x200;
struct DeviceVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;  // top byte: the fog factor (0xFF no fog)
  float u0, v0, u1, v1;
};
static_assert(sizeof(DeviceVertex) == 40);

class DevicePlatform {
 public:
  virtual ~DevicePlatform() = default;

  // The display library and its creation entry (once per renderer).
  virtual bool loadLibrary() = 0;
  // The display object of the default display device.
  virtual bool createDisplay() = 0;
  // Normal cooperation, no window.
  virtual bool setCooperativeLevel() = 0;
  virtual bool createClipper() = 0;
  // The display object's 3D interface.
  virtual bool queryDirect3D() = 0;
  virtual void releaseClipper() = 0;
  virtual void releaseDirect3D() = 0;
  virtual void releaseDisplay() = 0;

  virtual Result createSurface(const SurfaceDesc& desc, SurfaceId* surface) = 0;
  virtual void releaseSurface(SurfaceId surface) = 0;
  // Driver capabilities, or the emulation's.
  virtual void getDisplayCaps(bool emulation, DisplayCaps* caps) = 0;
  virtual bool getDeviceIdentifier(DeviceIdentifier* id) = 0;
  virtual bool clipperSetWindow(plat::HWND window) = 0;
  virtual Result addAttachedSurface(SurfaceId target, SurfaceId depth) = 0;
  // The surface's capabilities (whether it lies in system memory).
  virtual uint32_t surfaceCaps(SurfaceId surface) = 0;
  virtual Result surfaceSetClipper(SurfaceId surface) = 0;
  virtual bool surfaceIsLost(SurfaceId surface) = 0;
  // Copies `source` (a surface) into `dest`, each rectangle null for the whole.
  virtual Result surfaceBlt(SurfaceId dest, const Rect* destRect, SurfaceId source,
                            const Rect* sourceRect) = 0;
  // A device context over the surface's pixels, until released.
  virtual plat::HDC surfaceGetDC(SurfaceId surface) = 0;
  virtual void surfaceReleaseDC(SurfaceId surface, plat::HDC dc) = 0;
  virtual Result surfaceLock(SurfaceId surface, LockedSurface* locked) = 0;
  virtual void surfaceUnlock(SurfaceId surface) = 0;

  // Enumerations call `accept` for each format while it answers true.
  virtual Result enumZBufferFormats(int deviceType,
                                    const std::function<bool(const PixelFormat&)>& accept) = 0;
  virtual Result createDevice(int deviceType, SurfaceId target) = 0;
  virtual void releaseDevice() = 0;
  virtual Result createVertexBuffer(uint32_t caps, uint32_t fvf, uint32_t vertexCount) = 0;
  virtual void releaseVertexBuffer() = 0;
  virtual Result enumTextureFormats(const std::function<bool(const PixelFormat&)>& accept) = 0;
  virtual void getDeviceCaps(DeviceDesc* desc) = 0;

  virtual Result setRenderState(RS state, uint32_t value) = 0;
  virtual Result getRenderState(RS state, uint32_t* value) = 0;
  virtual Result setTextureStageState(uint32_t stage, TSS state, uint32_t value) = 0;
  virtual Result getTextureStageState(uint32_t stage, TSS state, uint32_t* value) = 0;
  virtual Result setTexture(uint32_t stage, SurfaceId texture) = 0;
  virtual Result validateDevice(uint32_t* passes) = 0;

  virtual Result setViewport(const Viewport& viewport) = 0;
  virtual Result setTransform(TransformState which, const Matrix4& matrix) = 0;
  virtual Result setLight(uint32_t index, const DeviceLight& light) = 0;
  virtual Result lightEnable(uint32_t index, bool enable) = 0;
  virtual Result beginScene() = 0;
  virtual Result endScene() = 0;
  virtual Result clear(uint32_t flags, uint32_t color, float z) = 0;

  virtual Result vertexBufferLock(uint32_t flags, DeviceVertex** vertices) = 0;
  virtual void vertexBufferUnlock() = 0;
  // A triangle list of `count` vertices of the dynamic buffer from `start`.
  virtual Result drawPrimitiveVB(uint32_t start, uint32_t count) = 0;

  // The screen's bits per pixel.
  virtual int screenBitDepth() = 0;
  // Whether the Shift key is held now.
  virtual bool shiftHeld() = 0;
};

// Makes the platform object of a new device renderer; may answer null.
using DevicePlatformFactory = std::function<std::unique_ptr<DevicePlatform>()>;

}  // namespace kwm::device
