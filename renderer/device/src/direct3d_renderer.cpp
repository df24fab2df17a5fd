/*
 * Renders scene frames through a Direct3D device while transform and lighting stay in the raster
 * pipeline: meshes, backdrops and labels become triangles in pipeline_, and itemStates_ remembers
 * the textures and blend mode of each queued item by its address. frameStart empties this
 * per-frame state, the drawing methods fill the queues, and flushQueues replays them between
 * beginScene and endScene. paint, printInto and copyFrameTo then read the pixels back from the
 * target surface. Device objects are built on demand and rebuilt when needsRecreation_ is set;
 * when no device type can be made, usable_ turns false and further attempts stop.
 */
#include "device/direct3d_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/bit_cast.h"
#include "raster/state_bits.h"
#include "renderer/features.h"
#include "renderer/texture_cache.h"
#include "scene/camera.h"
#include "scene/fog.h"
#include "scene/image.h"
#include "scene/label.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::device {

using renderer::DrawItem;
using renderer::DrawPhase;
using renderer::DrawQueue;
using renderer::PixelRect;
using renderer::Setting;

// The bit depth limits are stored unsigned here, and construct casts the two maxima back to
// signed, so a negative maximum survives the round trip.
DeviceSettings builtInDeviceSettings() {
  using renderer::setting;
  DeviceSettings s;
  s.firstDevice = setting(Setting::device);
  s.endDevice = setting(Setting::maxDevice);
  s.forceSoftwareTnL = setting(Setting::forceSoftwareTnL) != 0;
  s.forceSoftwareTnLOnShift = setting(Setting::forceSoftwareTnLOnShift) != 0;
  s.minBppOpaque = static_cast<uint32_t>(setting(Setting::minBppOpaqueTextures));
  s.maxBppOpaque = static_cast<uint32_t>(setting(Setting::maxBppOpaqueTextures));
  s.minBppTransparent = static_cast<uint32_t>(setting(Setting::minBppTransparentTextures));
  s.maxBppTransparent = static_cast<uint32_t>(setting(Setting::maxBppTransparentTextures));
  s.dynamicVBSizeKB = setting(Setting::dynamicVBSizeKB);
  s.premultipliedAlphaMode = setting(Setting::premultipliedAlphaMode);
  s.disableParabolicRefCoords = setting(Setting::disableParabolicRefCoords) != 0;
  s.disableRefmapOptimizations = setting(Setting::disableRefmapOptimizations) != 0;
  s.textures = builtInTextureSettings();
  return s;
}

// Gives the exclusive end of the device types to try. For a non-negative first the end is at least
// first + 1, so first 1 with max 0 still gives 2 and type 1 gets its try. A negative max turns
// into a huge unsigned value and is cut to kDeviceTypeCount, which means no limit of its own.
uint32_t deviceTypeEnd(int32_t first, int32_t max) {
  const uint32_t end = std::max(static_cast<uint32_t>(first) + 1u, static_cast<uint32_t>(max));
  return std::min<uint32_t>(end, kDeviceTypeCount);
}

// The forcing settings come first, then the properties of the mesh. Edges and opacity falloff
// decide by themselves, while a software shader or too many lights count only when hardware
// transform and lighting was requested. With a limit of 8, a ninth light gives true; a limit of 0
// means that the device names none, and the light test is skipped.
bool meshUsesSoftwarePipeline(const MeshPathInput& in, const DeviceSettings& s) {
  const bool hardwareTnL = (in.requested & renderer::kFeatureHardwareTnL) != 0;
  const bool strictAdditive =
      (in.requested & renderer::kFeatureDeviceStrict) && (in.requested & renderer::kFeatureAdditiveBlending);
  if (s.forceSoftwareTnL) return true;
  if (in.shiftHeld && s.forceSoftwareTnLOnShift) return true;
  if (in.activeReflection && (hardwareTnL || strictAdditive)) return true;
  if (in.edges || in.opacityFalloff) return true;
  if (in.softwareShader && hardwareTnL) return true;
  return in.maxActiveLights != 0 && in.lights > in.maxActiveLights && hardwareTnL;
}

namespace {

// Clamps before scaling, so colours brighter than 1 cannot spill into the neighbouring byte of a
// packed word. The added half rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes
// 255.
uint32_t byteOf(float c) { return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); }
// The alpha byte is fixed at 255, so fog, ambient and clear colours made here are fully opaque.
uint32_t argbWord(const ColorRGB& c) {
  return 0xFF000000u | (byteOf(c.r) << 16) | (byteOf(c.g) << 8) | byteOf(c.b);
}
// Render states are 32-bit words, and Direct3D expects the fog distances as the bit pattern of the
// float, not as a converted integer: 1.0 is passed as 0x3F800000, not as 1.
uint32_t floatBits(float f) { return kwm::bitCast<uint32_t>(f); }

// The probe pictures: a half-transparent red (a format with alpha) and an
// opaque green.
constexpr uint32_t kProbeAlpha = 0x80FF0000u;
constexpr uint32_t kProbeOpaque = 0xFF00FF00u;
constexpr int32_t kProbeSize = 128;

}  // namespace

// The platform is owned by this object, and cache_ is built from its raw pointer, so platform_
// must be declared before cache_ in the class. A null platform is accepted: construct then clears
// usable_. With a positive size the device is made and a first frame drawn at once; otherwise
// creation waits for frameStart or a question about the features.
Direct3DRenderer::Direct3DRenderer(const Renderer& from, std::unique_ptr<DevicePlatform> platform,
                                   const DeviceSettings& settings)
    : Renderer(from, ReplaceTag{}),
      settings_(settings),
      platform_(std::move(platform)),
      cache_(platform_.get()) {
  width_ = from.width();
  height_ = from.height();
  construct();
  if (width_ > 0 && height_ > 0) {
    createDevice();
    if (usable_) renderFrame();
  }
}

// Releases in the reverse order of creation. Textures are taken off the stages first, because a
// Direct3D device keeps a reference to a bound texture and would hold it beyond releaseTextures.
// The target is released separately, as releaseDeviceObjects leaves it alone.
Direct3DRenderer::~Direct3DRenderer() {
  if (!platform_) return;
  if (device_)
    for (uint32_t stage = 0; stage < kStageCount; ++stage) platform_->setTexture(stage, 0);
  releaseDeviceObjects();
  if (target_) platform_->releaseSurface(target_);
  if (clipper_) platform_->releaseClipper();
  if (direct3D_) platform_->releaseDirect3D();
  if (display_) platform_->releaseDisplay();
}

// Each step needs the one before it: library, display, cooperative level, clipper, Direct3D. A
// failure clears usable_ and returns with the earlier objects still held, and the destructor
// releases them by their flags. Nothing here sets usable_ back to true, so a second call cannot
// revive a renderer that has failed.
void Direct3DRenderer::construct() {
  desc_ = {};
  std::fill(std::begin(probes_), std::end(probes_), false);
  probesDone_ = false;
  clearQueues();
  if (!platform_ || !platform_->loadLibrary()) {
    usable_ = false;
    return;
  }
  display_ = platform_->createDisplay();
  if (!display_ || !platform_->setCooperativeLevel()) {
    usable_ = false;
    return;
  }
  clipper_ = platform_->createClipper();
  direct3D_ = clipper_ && platform_->queryDirect3D();
  if (!direct3D_) {
    usable_ = false;
    return;
  }
  // Both texture lists ask for RGB formats and share the same set of unwanted flags; the
  // transparent list also asks for alpha pixels. They are configured once here and filled later,
  // when a device can enumerate its formats.
  constexpr uint32_t kForbidden = kFormatFourCC | kFormatStencilBuffer | kFormatBumpLuminance;
  transparentFormats_.configure(settings_.minBppTransparent,
                                static_cast<int32_t>(settings_.maxBppTransparent),
                                kFormatRgb | kFormatAlphaPixels, kForbidden);
  opaqueFormats_.configure(settings_.minBppOpaque, static_cast<int32_t>(settings_.maxBppOpaque), kFormatRgb,
                           kForbidden);
  depthFormats_.configure(16, 32, kFormatZBuffer, 0);
  displayCaps_ = {};
  displayCaps_.size = 380;
}

// --- Device creation ----------------------------------------------------------------

bool Direct3DRenderer::createDevice() {
  // Tries the device types in ascending order until one yields a target, a depth buffer and a
  // device. This early return leaves usable_ as it was, so a screen below 16 bits can be tried
  // again after a mode change, whereas running out of types clears usable_ for good.
  if (!display_ || !direct3D_ || !usable_ || platform_->screenBitDepth() < 16) return false;
  transparentFormats_.needsEnumeration = true;
  opaqueFormats_.needsEnumeration = true;
  const uint32_t end = deviceTypeEnd(settings_.firstDevice, settings_.endDevice);
  bool made = false;
  for (uint32_t i = static_cast<uint32_t>(std::max(settings_.firstDevice, 0)); i < end && !made; ++i) {
    // A failed attempt may leave a depth surface, a device or a target behind, and a recreation
    // starts with the old ones still present. All of them go before the next type is tried. This
    // also sets needsRecreation_, which only a successful createDeviceOfType clears again.
    releaseDeviceObjects();
    if (target_) {
      platform_->releaseSurface(target_);
      target_ = 0;
    }
    // The target has the size of the frame and must carry the 3D device capability for a device to
    // be created on it. Emulated types rasterize on the processor, so their target is placed in
    // system memory.
    SurfaceDesc rt;
    rt.fields = kDescCaps | kDescHeight | kDescWidth;
    rt.width = static_cast<uint32_t>(width_);
    rt.height = static_cast<uint32_t>(height_);
    rt.caps =
        kCaps3DDevice | kCapsOffscreenPlain | (isEmulated(static_cast<int>(i)) ? kCapsSystemMemory : 0u);
    rt.caps2 = antialiased_ ? kCaps2HintAntialiasing : 0u;
    if (!succeeded(platform_->createSurface(rt, &target_)) || !target_) {
      target_ = 0;
      continue;
    }
    made = createDeviceOfType(static_cast<int>(i));
    if (made) deviceType_ = static_cast<int>(i);
  }
  if (!made) {
    usable_ = false;
    return false;
  }
  platform_->getDeviceIdentifier(&adapter_);
  boundWindow_ = nullptr;
  bindPrimary();
  // The cache is read back from the new device before the probes and the default state, because
  // both write through it.
  cache_.readBack();
  // The probe results outlast a recreation of the device; construct is what resets probesDone_.
  if (!probesDone_) runProbes();
  setDefaultState();
  // flushQueues sends a matrix only when it differs from the last one sent. The values remembered
  // from the former device must be dropped here, or an unchanged camera would never reach the new
  // device.
  lastView_ = Matrix4();
  lastProjection_ = Matrix4();
  platform_->setViewport({0, 0, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), 0.0f, 1.0f});
  const bool aa = antialiased_ && (desc_.rasterCaps & kRasterAntialiasSortIndependent);
  cache_.setRenderState(RS::antialias, aa ? kAntialiasSortIndependent : kAntialiasNone);
  frameDrawn_ = false;
  if (pipelineMade_) {
    // The pipeline exists: its ring is made again with the device.
    const uint32_t caps = kVbWriteOnly | (isEmulated(deviceType_) ? kVbSystemMemory : 0u);
    const uint32_t capacity = VertexRing::capacityFor(settings_.dynamicVBSizeKB);
    vertexBuffer_ = succeeded(
        platform_->createVertexBuffer(caps, kFvfXyzRhw | kFvfDiffuse | kFvfSpecular | kFvfTex2, capacity));
    // A capacity of 0 goes with a buffer that could not be made. prepareMesh finds vertexBuffer_
    // false and tries again with the next mesh.
    ring_.reset(vertexBuffer_ ? capacity : 0);
  }
  return true;
}

// Builds the depth buffer, attaches it to the target and only then creates the device, since
// Direct3D takes the depth buffer from the target at that moment. A false return may leave depth_
// or device_ set; the cleanup is left to the next releaseDeviceObjects, which createDevice runs
// before another type.
bool Direct3DRenderer::createDeviceOfType(int type) {
  depthFormats_.clear();
  const Result enumerated =
      platform_->enumZBufferFormats(type, [this](const PixelFormat& f) { return depthFormats_.accept(f); });
  if (!succeeded(enumerated) || depthFormats_.empty()) return false;
  SurfaceDesc zd;
  zd.fields = kDescCaps | kDescHeight | kDescWidth | kDescPixelFormat;
  zd.width = static_cast<uint32_t>(width_);
  zd.height = static_cast<uint32_t>(height_);
  // The depth buffer follows the target into system memory, because the two surfaces must be
  // usable by the same rasterizer. The first accepted format is taken as enumerated; unlike the
  // texture lists, this one is not sorted.
  zd.caps = kCapsZBuffer | ((platform_->surfaceCaps(target_) & kCapsSystemMemory) ? kCapsSystemMemory : 0u);
  zd.format = depthFormats_[0];
  if (!succeeded(platform_->createSurface(zd, &depth_)) || !depth_) {
    depth_ = 0;
    return false;
  }
  if (!succeeded(platform_->addAttachedSurface(target_, depth_))) return false;
  if (!succeeded(platform_->createDevice(type, target_))) return false;
  device_ = true;
  // A list is enumerated only while it is marked, and the mark goes once at least one format was
  // found. An empty list rejects the device type. The sorting matters to createTexture, which
  // starts at the best index and walks on from there.
  for (PixelFormatList* list : {&transparentFormats_, &opaqueFormats_}) {
    if (!list->needsEnumeration) continue;
    list->clear();
    platform_->enumTextureFormats([list](const PixelFormat& f) { return list->accept(f); });
    if (list->empty()) return false;
    list->sort();
    list->needsEnumeration = false;
  }
  platform_->getDeviceCaps(&desc_);
  platform_->getDisplayCaps(isEmulated(type), &displayCaps_);
  // This is the one place where needsRecreation_ becomes false. frameStart reads it after
  // createDevice to learn whether a device was really built.
  needsRecreation_ = false;
  frameDrawn_ = false;
  return device_ && depth_;
}

// An entry may hold no surface when its creation failed, so those are passed over. With the map
// emptied, the next textureFor call for an image creates and uploads its texture anew.
void Direct3DRenderer::releaseTextures() {
  for (auto& [image, t] : textures_)
    if (t.surface) platform_->releaseSurface(t.surface);
  textures_.clear();
}

// Releases what depends on the device but keeps the target, the clipper and the display. Every
// handle is zeroed, so a second call releases nothing twice. pipelineMade_ is left as it is, which
// tells createDevice to make the vertex ring again.
void Direct3DRenderer::releaseDeviceObjects() {
  if (!platform_) return;
  releaseTextures();
  if (device_) platform_->releaseDevice();
  device_ = false;
  if (depth_) platform_->releaseSurface(depth_);
  depth_ = 0;
  if (primary_) platform_->releaseSurface(primary_);
  primary_ = 0;
  if (vertexBuffer_) platform_->releaseVertexBuffer();
  vertexBuffer_ = false;
  needsRecreation_ = true;
}

// Keeps the primary surface and its clipper in step with window_. The early return needs both an
// unchanged window and an existing surface, so after a failed creation the next call tries again
// even for the same window. A null window ends with no primary surface at all.
void Direct3DRenderer::bindPrimary() {
  if (!platform_ || !display_) return;
  if (window_ == boundWindow_ && primary_) return;
  if (primary_) platform_->releaseSurface(primary_);
  primary_ = 0;
  platform_->clipperSetWindow(nullptr);
  boundWindow_ = window_;
  if (!window_) return;
  SurfaceDesc pd;
  pd.fields = kDescCaps;
  pd.caps = kCapsPrimarySurface;
  if (!succeeded(platform_->createSurface(pd, &primary_))) {
    primary_ = 0;
    return;
  }
  platform_->clipperSetWindow(window_);
  platform_->surfaceSetClipper(primary_);
}

// The baseline that drawItem restores before an item's facets and again before its edges, so that
// no setting of one item leaks into the next. Callers set their differences afterwards. Depth
// testing takes zMode_, which flushQueues chooses for the main queue.
void Direct3DRenderer::setDefaultState() {
  StateCache& c = cache_;
  c.setRenderState(RS::alphaFunc, kCmpGreaterEqual);
  c.setRenderState(RS::alphaRef, 1);
  c.setRenderState(RS::alphaTestEnable, 0);
  c.setRenderState(RS::alphaBlendEnable, 0);
  c.setRenderState(RS::srcBlend, kBlendOne);
  c.setRenderState(RS::destBlend, kBlendZero);
  c.setRenderState(RS::ambient, 0xFFFFFFFFu);
  c.setRenderState(RS::lighting, 1);
  c.setRenderState(RS::fogColor, 0xFFFFFFFFu);
  c.setRenderState(RS::fogEnable, 0);
  c.setRenderState(RS::fogEnd, floatBits(0.0f));
  c.setRenderState(RS::fogStart, floatBits(0.0f));
  c.setRenderState(RS::fogVertexMode, kFogLinear);
  c.setRenderState(RS::antialias, kAntialiasNone);
  c.setRenderState(RS::clipping, 0);
  c.setRenderState(RS::cullMode, kCullCcw);
  c.setRenderState(RS::colorVertex, 0);
  c.setRenderState(RS::ditherEnable, dithered_ ? 1u : 0u);
  c.setRenderState(RS::localViewer, 1);
  c.setRenderState(RS::normalizeNormals, 1);
  c.setRenderState(RS::shadeMode, kShadeGouraud);
  c.setRenderState(RS::specularEnable, 0);
  c.setRenderState(RS::zEnable, zMode_);
  c.setRenderState(RS::zFunc, kCmpLessEqual);
  c.setRenderState(RS::zWriteEnable, 1);
  c.setRenderState(RS::textureFactor, 0xFFFFFFFFu);
  c.setRenderState(RS::texturePerspective, 1);
  platform_->setTexture(0, 0);
  // With no texture bound, stage 0 passes on its second argument. In the first stage the current
  // colour is the diffuse colour, so untextured triangles come out in their vertex colours.
  // Disabling stage 1 ends the chain there.
  applyStage(0, 0, kOpSelectArg2, kArgTexture, kArgCurrent, kOpSelectArg2, kArgTexture, kArgCurrent, 0,
             false);
  disableStage(1);
}

void Direct3DRenderer::disableStage(uint32_t stage) {
  platform_->setTexture(stage, 0);
  cache_.setStageState(stage, TSS::colorOp, kOpDisable);
  cache_.setStageState(stage, TSS::alphaOp, kOpDisable);
  cache_.setStageState(stage, TSS::minFilter, kFilterPoint);
  cache_.setStageState(stage, TSS::magFilter, kFilterPoint);
  cache_.setStageState(stage, TSS::mipFilter, kFilterNone);
  cache_.setStageState(stage, TSS::texCoordIndex, 0);
  cache_.setStageState(stage, TSS::transformFlags, kTtffDisable);
  cache_.setStageState(stage, TSS::address, kAddressWrap);
}

// The texture is bound first, so a lost surface is reported before any stage state has changed;
// other binding results are not passed on. The stage is set back to coordinate set 0, so a caller
// that needs the second set must choose it after this call, as drawItem does.
Result Direct3DRenderer::applyStage(uint32_t stage, SurfaceId texture, uint32_t colorOp, uint32_t colorArg1,
                                    uint32_t colorArg2, uint32_t alphaOp, uint32_t alphaArg1,
                                    uint32_t alphaArg2, int32_t filtering, bool clamp) {
  const Result bound = platform_->setTexture(stage, texture);
  if (bound == kSurfaceLost) return bound;
  cache_.setStageState(stage, TSS::colorOp, colorOp);
  cache_.setStageState(stage, TSS::colorArg1, colorArg1);
  cache_.setStageState(stage, TSS::colorArg2, colorArg2);
  cache_.setStageState(stage, TSS::alphaOp, alphaOp);
  cache_.setStageState(stage, TSS::alphaArg1, alphaArg1);
  cache_.setStageState(stage, TSS::alphaArg2, alphaArg2);
  const StageFilters f = stageFilters(filtering);
  cache_.setStageState(stage, TSS::minFilter, f.min);
  cache_.setStageState(stage, TSS::magFilter, f.mag);
  cache_.setStageState(stage, TSS::mipFilter, f.mip);
  cache_.setStageState(stage, TSS::texCoordIndex, 0);
  cache_.setStageState(stage, TSS::transformFlags, kTtffDisable);
  cache_.setStageState(stage, TSS::address, clamp ? kAddressClamp : kAddressWrap);
  return kOk;
}

// Sets up seven blending combinations and asks the device whether it can draw each. Several match
// set-ups of drawItem: probe 2 adds a texture to the diffuse colour as mode 2 does, and probe 4
// modulates and then adds as mode 4 does. offeredFeatures reads probes 1 and 3, and
// combinationModeFor hands on all seven.
void Direct3DRenderer::runProbes() {
  std::vector<uint32_t> alphaPixels(kProbeSize * kProbeSize, kProbeAlpha);
  std::vector<uint32_t> opaquePixels(kProbeSize * kProbeSize, kProbeOpaque);
  const TextureSource a{kProbeSize, kProbeSize, alphaPixels, false, false, false, 32};
  const TextureSource b{kProbeSize, kProbeSize, opaquePixels, true, false, false, 32};
  const SurfaceId ta = createTexture(a);
  const SurfaceId tb = createTexture(b);
  if (ta) uploadTexture(ta, a);
  if (tb) uploadTexture(tb, b);
  for (int probe = 0; probe < 7; ++probe) {
    setDefaultState();
    switch (probe) {
      case 0:
        break;
      case 1:
        applyStage(0, ta, kOpModulate, kArgTexture, kArgDiffuse, kOpModulate, kArgTexture, kArgDiffuse, 0,
                   false);
        break;
      case 2:
        applyStage(0, tb, kOpAdd, kArgTexture, kArgDiffuse, kOpModulate, kArgTexture, kArgDiffuse, 0, false);
        break;
      case 3:
        // The same blend as the added second pass of mode 3: texture times factor, weighed by
        // source alpha and added to the frame. kFeatureAdditiveBlending depends on the answer.
        cache_.setRenderState(RS::alphaBlendEnable, 1);
        cache_.setRenderState(RS::srcBlend, kBlendSrcAlpha);
        cache_.setRenderState(RS::destBlend, kBlendOne);
        cache_.setRenderState(RS::textureFactor, 0xFF00FF00u);
        applyStage(0, tb, kOpModulate, kArgTexture, kArgTFactor, kOpSelectArg1, kArgTexture, kArgCurrent, 0,
                   false);
        break;
      case 4:
        applyStage(0, ta, kOpModulate, kArgTexture, kArgDiffuse, kOpModulate, kArgTexture, kArgDiffuse, 0,
                   false);
        applyStage(1, tb, kOpAdd, kArgTexture, kArgCurrent, kOpSelectArg2, kArgTexture, kArgCurrent, 0,
                   false);
        break;
      case 5:
        cache_.setRenderState(RS::textureFactor, 0x0000FF00u);
        applyStage(0, ta, kOpModulate, kArgTexture, kArgDiffuse, kOpModulate, kArgTexture, kArgDiffuse, 0,
                   false);
        applyStage(1, tb, kOpModulateAlphaAddColor, kArgTexture, kArgCurrent, kOpSelectArg2, kArgTexture,
                   kArgCurrent, 0, false);
        break;
      case 6:
        cache_.setRenderState(RS::textureFactor, 0xFF00FF00u);
        applyStage(0, tb, kOpModulate, kArgTexture, kArgTFactor, kOpSelectArg2, kArgTexture, kArgCurrent, 0,
                   false);
        applyStage(1, 0, kOpAdd, kArgTFactor, kArgCurrent, kOpSelectArg2, kArgTexture, kArgCurrent, 0, false);
        break;
      default:
        break;
    }
    uint32_t passes = 0;
    // Success alone is not enough: a combination counts as drawable only when the device also
    // reports at least one pass for it.
    probes_[probe] = succeeded(platform_->validateDevice(&passes)) && passes > 0;
  }
  // Restoring the defaults also unbinds both stages, so the probe textures are no longer in use
  // when they are released.
  setDefaultState();
  if (ta) platform_->releaseSurface(ta);
  if (tb) platform_->releaseSurface(tb);
  probesDone_ = true;
}

// --- Features -----------------------------------------------------------------------

uint32_t Direct3DRenderer::features() const {
  // Asking may make the device objects that the answer depends on, as the
  // offered word is only known once a device exists.
  return const_cast<Direct3DRenderer*>(this)->offeredFeatures();
}

// The cached word is returned only while the device, target and depth buffer all exist; otherwise
// it is worked out anew, which may create them. An unusable renderer, or a device that cannot
// modulate a texture by the vertex colour (probe 1), offers kFeatureDevice and nothing else.
uint32_t Direct3DRenderer::offeredFeatures() {
  using namespace renderer;
  if (features_ != 0 && device_ && target_ && depth_) return features_;
  uint32_t f = kFeatureDevice;
  if (!usable_) return features_ = f;
  if (!display_ || !direct3D_) construct();
  if (usable_ && (!device_ || !target_ || !depth_)) {
    if (width_ <= 0 || height_ <= 0) {
      // A device needs a target that is not empty, so a renderer without a size takes 300 by 200.
      // A later setSize with another size marks the device for recreation.
      width_ = 300;
      height_ = 200;
    }
    createDevice();
  }
  if (!usable_ || !device_ || !target_ || !depth_ || desc_.maxTextureBlendStages == 0 || !probes_[1])
    return features_ = f;
  f |= kFeatureSoftware | kFeatureCommon0020 | kFeatureCommon0040;
  if (deviceType_ == static_cast<int>(DeviceType::tnlHal)) f |= kFeatureHardwareTnL;
  if (!transparentFormats_.empty() && probes_[1]) f |= kFeatureAlphaTextures;
  if (probes_[3]) f |= kFeatureAdditiveBlending;
  // Either the device filters between mipmap levels itself, or the display can hold mipmapped
  // surfaces and the device filters linearly within a level.
  if ((desc_.textureFilterCaps & kFilterLinearMipLinear) ||
      ((displayCaps_.surfaceCaps & kCapsMipmap) && (desc_.textureFilterCaps & kFilterLinear)))
    f |= kFeatureLinearMipmaps;
  const int32_t opaque24 = opaqueFormats_.bestFormat(24);
  const int32_t alpha24 = transparentFormats_.bestFormat(24);
  if ((opaque24 >= 0 && opaqueFormats_[static_cast<std::size_t>(opaque24)].bitCount >= 24) ||
      (alpha24 > 0 && transparentFormats_[static_cast<std::size_t>(alpha24)].bitCount >= 24))
    f |= kFeatureDeepTextures;
  if (desc_.textureCaps & kTexCapsProjected) f |= kFeatureProjectedTexCoords;
  if (desc_.rasterCaps & kRasterAntialiasSortIndependent) f |= kFeatureEdgeAntialiasing;
  return features_ = f;
}

// Gathers what combinationMode needs to know of the device and returns the mode that drawItem
// switches on. A stage is useful for a second map only if a texture can be bound to it as well, so
// the smaller limit counts: 8 blend stages with 2 simultaneous textures give 2.
int Direct3DRenderer::combinationModeFor(const CombinationInput& item) const {
  CombinationDevice d;
  d.blendStages = desc_.maxTextureBlendStages;
  d.stages = std::min<uint32_t>(desc_.maxTextureBlendStages, desc_.maxSimultaneousTextures);
  d.textureOpCaps = desc_.textureOpCaps;
  d.vendorId = adapter_.vendorId;
  d.deviceId = adapter_.deviceId;
  std::copy(std::begin(probes_), std::end(probes_), std::begin(d.probes));
  d.disableRefmapOptimizations = settings_.disableRefmapOptimizations;
  return combinationMode(item, d);
}

// Setting 1 premultiplies in every case, 0 only while no fog is active, and any other value never
// does.
bool Direct3DRenderer::premultipliedFor(bool fogActive) const {
  if (settings_.premultipliedAlphaMode == 1) return true;
  if (settings_.premultipliedAlphaMode == 0) return !fogActive;
  return false;
}

// --- Settings -----------------------------------------------------------------------

void Direct3DRenderer::setSize(int32_t width, int32_t height) {
  // The comparison stands before the base class call, so it sees the old size. The device is not
  // touched here; the next frameStart rebuilds it, as the target and depth buffer have a fixed
  // size.
  if (width != width_ || height != height_) needsRecreation_ = true;
  Renderer::setSize(width, height);
}

void Direct3DRenderer::setWindow(plat::HWND window) {
  Renderer::setWindow(window);
  // Without a device there is nothing to bind yet; createDevice calls bindPrimary itself.
  if (device_) bindPrimary();
}

void Direct3DRenderer::setAntialiased(bool antialiased) {
  // The antialiasing hint is part of the target's creation, so a change needs a new target. When
  // the device lacks the capability, or none exists yet, only the wish is stored.
  if (antialiased != antialiased_ && (desc_.rasterCaps & kRasterAntialiasSortIndependent))
    needsRecreation_ = true;
  antialiased_ = antialiased;
}

void Direct3DRenderer::setDithered(bool dithered) {
  if (dithered != dithered_) needsRecreation_ = true;
  dithered_ = dithered;
}

void Direct3DRenderer::displayChanged() {
  // The primary surface belongs to the old display mode and is given up at once, without waiting
  // for the next frame. Zeroing the handle keeps releaseDeviceObjects from releasing it a second
  // time.
  if (primary_ && platform_) platform_->releaseSurface(primary_);
  primary_ = 0;
  needsRecreation_ = true;
  Renderer::displayChanged();
}

void Direct3DRenderer::paletteChanged() {
  needsRecreation_ = true;
  Renderer::paletteChanged();
}

// textures_ is keyed by image id, so it is emptied with the change of world; an entry made for the
// former world must not answer for an image of the new one.
void Direct3DRenderer::attachWorld(scene::World* world) {
  Renderer::attachWorld(world);
  pipeline_.clear();
  if (platform_) releaseTextures();
}

// --- Textures -----------------------------------------------------------------------

SurfaceId Direct3DRenderer::createTexture(const TextureSource& image) {
  // Starts at the best format for the wanted depth and goes on towards the end of the sorted list
  // until a surface can be made: with 5 formats and best index 2 it tries 2, 3 and 4. Returns 0
  // without a device, a fitting format or a surface. The caller owns the result and must release
  // it.
  if (!device_) return 0;
  SurfaceDesc d = textureDesc(image, deviceType_, desc_, displayCaps_, settings_.textures);
  const PixelFormatList& list = image.opaque ? opaqueFormats_ : transparentFormats_;
  const int32_t best = list.bestFormat(image.wantedDepth);
  if (best < 0) return 0;
  for (std::size_t i = static_cast<std::size_t>(best); i < list.size(); ++i) {
    d.format = list[i];
    SurfaceId s = 0;
    if (succeeded(platform_->createSurface(d, &s)) && s) return s;
  }
  return 0;
}

void Direct3DRenderer::uploadTexture(SurfaceId texture, const TextureSource& image) {
  if (!texture || image.width <= 0 || image.height <= 0) return;
  if (settings_.textures.useStretchBlt) {
    LockedSurface size;
    plat::HDC dc = platform_->surfaceGetDC(texture);
    if (!dc) return;
    if (succeeded(platform_->surfaceLock(texture, &size))) platform_->surfaceUnlock(texture);
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = image.width;
    // A negative height tells GDI that the first row of the pixels is the top one; a positive
    // height would turn the picture upside down.
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    plat::StretchDIBits(dc, 0, 0, static_cast<int>(size.width), static_cast<int>(size.height), 0, 0,
                        image.width, image.height, image.pixels.data(), &info, plat::DIB_RGB_COLORS,
                        plat::SRCCOPY);
    platform_->surfaceReleaseDC(texture, dc);
    return;
  }
  // The direct path writes into locked memory, and the surface must be unlocked before the device
  // can draw with it.
  LockedSurface locked;
  if (!succeeded(platform_->surfaceLock(texture, &locked))) return;
  fillTexture(locked, image, settings_.textures);
  platform_->surfaceUnlock(texture);
}

// Converts the image's bytes to 32-bit words in a buffer shared by all calls on the same thread.
// The returned pixels are a view of that buffer and hold only until the next call, so each source
// has to be uploaded before another is asked for.
TextureSource Direct3DRenderer::sourceOf(scene::Image& image, bool mipmaps, bool premultiplied) {
  static thread_local std::vector<uint32_t> words;
  const std::span<const uint8_t> store = image.pixels();
  const std::size_t n = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
  // A store too short for width times height pixels of 4 bytes gives an empty source instead of a
  // read past its end; textureFor then makes no texture.
  words.resize(store.size() >= n * 4 ? n : 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const uint8_t* p = &store[4 * i];
    // The bytes lie in the order blue, green, red, alpha. The bytes 10 20 30 FF (hexadecimal)
    // become the word 0xFF302010.
    words[i] = premultiplied ? renderer::premultipliedTexel(p)
                             : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  TextureSource s;
  s.width = image.width();
  s.height = image.height();
  s.pixels = words;
  s.opaque = image.opaque();
  s.mipmaps = mipmaps;
  // Pictures that change often are resampled by nearest pixel.
  const scene::ObjectKind kind = image.kind();
  s.dynamic = kind == scene::ObjectKind::videoUrl || kind == scene::ObjectKind::imagePlasma ||
              kind == scene::ObjectKind::imageCapture;
  s.wantedDepth = 32;
  return s;
}

// Returns the cached texture of an image, creating or refreshing it as needed, or 0 when the image
// has no usable pixels. preparePixels comes first, as the store and size are read after it. The
// cache keeps ownership of the surface, so callers must not release it.
SurfaceId Direct3DRenderer::textureFor(scene::Image& image, bool mipmaps, bool premultiplied, bool stale) {
  image.preparePixels();
  const std::span<const uint8_t> store = image.pixels();
  if (!image.isAvailable() || image.width() <= 0 || image.height() <= 0) return 0;
  CachedTexture& t = textures_[image.id()];
  // Another size, another wish for mipmaps or a moved pixel store calls for a new surface. Mere
  // changes of content are dealt with further down by uploading into the existing one.
  const bool remade = t.surface && (t.width != image.width() || t.height != image.height() ||
                                    t.mipmaps != mipmaps || t.source != store.data());
  if (remade) {
    platform_->releaseSurface(t.surface);
    t = {};
  }
  if (t.surface == 0) {
    const TextureSource source = sourceOf(image, mipmaps, premultiplied);
    if (source.pixels.empty()) return 0;
    // When creation fails, the entry stays with surface 0, and the next call for this image tries
    // again.
    t.surface = createTexture(source);
    t.source = store.data();
    t.width = image.width();
    t.height = image.height();
    t.mipmaps = mipmaps;
    t.premultiplied = premultiplied;
    if (t.surface) uploadTexture(t.surface, source);
    image.setChanged(false);
    return t.surface;
  }
  if (stale || t.stale || image.changed() || t.premultiplied != premultiplied) {
    t.premultiplied = premultiplied;
    t.stale = false;
    uploadTexture(t.surface, sourceOf(image, mipmaps, premultiplied));
    image.setChanged(false);
  }
  return t.surface;
}

// --- The frame ------------------------------------------------------------------------

bool Direct3DRenderer::frameStart() {
  // Brings the device into shape and empties all that belongs to the last frame. False means that
  // nothing can be drawn this time.
  if (!display_ || !direct3D_) return false;
  if (needsRecreation_ || !device_ || !target_) {
    releaseDeviceObjects();
    createDevice();
    // createDevice can return early without building anything, so the flag is asked:
    // releaseDeviceObjects has just set it, and only a finished device clears it.
    if (needsRecreation_) return false;
  }
  if (!usable_ || width_ <= 0 || height_ <= 0) return false;
  // These are cleared together. The pool may hand out the same item addresses again, and
  // itemStates_ is keyed by those addresses, so an old entry could otherwise lend its textures to
  // a new item.
  clearQueues();
  itemPool().reset();
  itemStates_.clear();
  pipeline_.clear();
  pipeline_.setLights({});
  shiftHeld_ = platform_->shiftHeld();
  softwareMeshes_ = 0;
  deviceMeshes_ = 0;
  return true;
}

void Direct3DRenderer::beginPass(Pass pass) {
  raster::ViewportSetup s;
  s.width = width_;
  s.height = height_;
  // Fixed-point x and y with 4 fraction bits; depth 0 at the front plane and
  // 1 at the back, as the device's depth range.
  s.screenScale = 16.0f;
  s.depthScale = 1.0f;
  s.camera = {frameCamera_.front, frameCamera_.back, frameCamera_.projX, frameCamera_.projY};
  const scene::Fog* fog = fogNode();
  // The main pass is fogged whenever fog is active, the background only if the fog node asks for
  // it. passFogged_ keeps the answer for drawMeshGroup, which puts it into the raster flags of
  // each item.
  const bool fogged = fogActive_ && (pass == Pass::main || (fog && fog->fogsBackground()));
  s.fog = {fogged, frameCamera_.envNear, frameCamera_.envFar, fogNearLevel_, fogFarLevel_, fogColor_};
  pipeline_.setViewport(s);
  pipeline_.setBackground(pass == Pass::background);
  passFogged_ = fogged;
}

void Direct3DRenderer::setupLights() { pipeline_.setLights(renderer::pipelineLights(activeLights_)); }

void Direct3DRenderer::prepareMaterial(scene::Material& m) {
  // The stale mark says whether the pixels of the material's maps moved; the
  // textures are uploaded again when an item next uses them.
  const bool stale = m.textureStale() || m.bumpTextureStale();
  // Images without a cached texture need no mark, since textureFor uploads their pixels when it
  // creates one. The material's own marks can be cleared afterwards because the entries now carry
  // them.
  for (scene::Image* image : {m.colorMap(), m.reflectionMap(), m.bumpMap()}) {
    if (!image || !stale) continue;
    if (auto it = textures_.find(image->id()); it != textures_.end()) it->second.stale = true;
  }
  m.clearTextureStale();
}

// Must run before drawMeshGroup, which gathers from the mesh set here. The conditions are
// collected over all groups, so a single material with edges or a reflection decides for the whole
// mesh. A mesh without positions is refused, and one without facet lists counts as one group.
bool Direct3DRenderer::prepareMesh(geometry::Geometry& mesh) {
  gather_.setMesh(mesh.view());
  if (!gather_.hasPositions()) return false;
  MeshPathInput in;
  in.requested = world_ ? static_cast<uint32_t>(world_->rendererFeatures()) : 0u;
  in.shiftHeld = shiftHeld_;
  in.maxActiveLights = desc_.maxActiveLights;
  // Each set bit of the mask is one light that reaches the mesh: binary 1011 counts as 3.
  in.lights = static_cast<uint32_t>(std::popcount(lightMask_));
  const int32_t groups = std::max(gather_.mesh().facetListCount(), 1);
  for (int32_t g = 0; g < groups; ++g) {
    const scene::Material* m = mesh.material(g);
    if (!m) continue;
    in.activeReflection |= renderer::reflectionActive(*m, m->opacity() * visibility_);
    in.edges |=
        m->silhouetteEdgeThickness() > 0 || m->boundaryEdgeThickness() > 0 || m->sharpEdgeThickness() > 0;
    in.opacityFalloff |= std::fabs(m->opacityFalloff()) > 0.000001f;
    in.softwareShader |= m->shader() == 0 || m->shader() == 2 || m->shader() == 3;
  }
  meshSoftware_ = meshUsesSoftwarePipeline(in, settings_);
  // Meshes the rules would give to the device's own transform and lighting
  // are counted, and drawn through the pipeline as well: this renderer
  // submits every triangle as a screen-space vertex.
  (meshSoftware_ ? softwareMeshes_ : deviceMeshes_) += 1;
  // From now on createDevice makes the vertex ring again with each new device. The buffer itself
  // is made with the first mesh that needs it, or retried here after a failure.
  pipelineMade_ = true;
  if (!vertexBuffer_) {
    const uint32_t caps = kVbWriteOnly | (isEmulated(deviceType_) ? kVbSystemMemory : 0u);
    const uint32_t capacity = VertexRing::capacityFor(settings_.dynamicVBSizeKB);
    vertexBuffer_ = succeeded(
        platform_->createVertexBuffer(caps, kFvfXyzRhw | kFvfDiffuse | kFvfSpecular | kFvfTex2, capacity));
    ring_.reset(vertexBuffer_ ? capacity : 0);
  }
  return true;
}

// Turns one facet group into a queued item: the pipeline adds its triangles, the textures are
// fetched, and the blend mode is chosen from what was really obtained. Nothing is drawn until the
// flush. When the pipeline returns false, the acquired item stays unqueued and goes back with the
// next pool reset.
void Direct3DRenderer::drawMeshGroup(geometry::Geometry& mesh, int32_t group) {
  scene::Material* m = mesh.material(group);
  if (!m || !gather_.gather(gather_.mesh(), group)) return;
  DrawItem& item = *itemPool().acquire();
  initItem(item, mesh, group, *m, gather_.hasTexCoords());
  const bool textured = item.has(renderer::kItemTextured);
  const bool reflective = item.has(renderer::kItemReflective);
  // There is one slot for a second map, so a reflection takes precedence over a bump map.
  const bool bumped = item.has(renderer::kItemBumped) && !reflective;

  raster::MeshGroupInput in;
  fillGroupInput(in, gather_, *m, item);

  raster::MeshGroupResult result;
  if (!pipeline_.addMeshGroup(in, &result)) return;
  item.facets = result.facets;
  item.edges = result.edges;

  const bool blended = !item.has(renderer::kItemOpaque);
  // Blended items keep straight alpha, which the blend's source-alpha factor
  // weighs exactly as the software renderer weighs its premultiplied texels.
  const bool premultiplied = !blended && premultipliedFor(fogActive_);
  ItemState st;
  uint32_t flags = 0;
  if (scene::Image* map = m->colorMap(); textured && map) {
    st.color = textureFor(*map, (item.colorFiltering & 2) != 0, premultiplied, false);
    flags |= raster::kItemTextured | (map->opaque() ? 0u : raster::kItemTextureAlpha);
  }
  if (scene::Image* map = m->reflectionMap(); reflective && map) {
    st.second = textureFor(*map, (item.reflectionFiltering & 2) != 0, premultiplied, false);
    flags |= raster::kItemReflective | raster::kItemSeparateSpecular;
  } else if (scene::Image* bump = m->bumpMap(); bumped && bump) {
    st.second = textureFor(*bump, (item.colorFiltering & 2) != 0, premultiplied, false);
    flags |= raster::kItemBumped | raster::kItemSeparateSpecular;
  }
  // Bit 0 stands for the colour texture and bit 1 for the second map. The handles count, not the
  // material: if the reflection texture could not be made, a textured and reflective group falls
  // from 3 to 1 and is drawn with its colour map alone.
  const int usage = (st.color ? 1 : 0) | (st.second ? 2 : 0);
  CombinationInput ci;
  ci.usage = usage == 3 ? 3 : usage == 2 ? 2 : usage == 1 ? 1 : 0;
  // Packs the tint without alpha, red highest: a tint of (1, 0.5, 0) gives 0xFF8000. drawItem adds
  // the full alpha when it uses the value as texture factor.
  ci.tint = item.tint = (byteOf(item.reflectionTint.r) << 16) | (byteOf(item.reflectionTint.g) << 8) |
                        byteOf(item.reflectionTint.b);
  // A bump map multiplies (the option); a reflection adds (plain).
  ci.option = bumped;
  ci.plain = false;
  st.mode = combinationModeFor(ci);
  item.rasterFlags =
      flags | (blended ? raster::kItemTransparent : 0u) | (passFogged_ ? raster::kItemFogged : 0u);
  item.edgeRasterFlags = blended ? raster::kItemTransparent : 0u;
  // The address is the key, so the item has to stay in place until the flush has looked it up.
  itemStates_[&item] = st;
  queueItem(item);
}

// Queues a quad for a backdrop. The material may be null; the quad then keeps its initial colour.
// It counts as opaque only when the node is visible enough and its map, if there is one, is opaque
// too. Clamping keeps filtered texels at one border from mixing with those of the opposite border.
void Direct3DRenderer::drawBackdrop(scene::SceneNode& node, scene::Material* m) {
  DrawItem& item = *itemPool().acquire();
  item.mesh = &node;
  item.material = m;
  item.opacity = visibility_;
  raster::QuadInput quad;
  quad.transform = node.localToParent();
  quad.visibility = visibility_;
  scene::Image* map = m && renderer::colorMapReady(*m) ? m->colorMap() : nullptr;
  ItemState st;
  st.colorClamp = true;
  const bool opaque = visibility_ >= renderer::kOpaqueLevel && (!map || map->opaque());
  if (map) {
    st.color = textureFor(*map, (m->colorMapFilteringFlags() & 2) != 0,
                          opaque && premultipliedFor(fogActive_), false);
    item.colorFiltering = m->colorMapFilteringFlags();
    item.flags |= renderer::kItemTextured;
    item.rasterFlags |= raster::kItemTextured | (map->opaque() ? 0u : raster::kItemTextureAlpha);
    // White vertex colours let the map show its own colours.
    quad.color = {1.0f, 1.0f, 1.0f};
    quad.modulated = true;
  } else if (m) {
    quad.color = m->ambientColor();
  }
  if (opaque) {
    item.flags |= renderer::kItemOpaque;
  } else {
    item.rasterFlags |= raster::kItemTransparent;
  }
  st.mode = st.color ? combinationModeFor({1, 0xFFFFFF, false, false}) : 0;
  if (!pipeline_.addQuad(quad, &item.facets)) return;
  itemStates_[&item] = st;
  queueItem(item);
}

// Queues two items for a label: pass 1 has no texture and takes its transparency from the line
// colour, pass 0 carries the image. Both are overlays and are therefore drawn without depth. The
// label must have an image, as it is used without a test.
void Direct3DRenderer::drawSingleNode(scene::Label& node) {
  scene::Image& image = *node.image();
  const raster::SingleInput in = renderer::labelInput(node, model_, visibility_);
  for (const int pass : {1, 0}) {
    DrawItem& item = *itemPool().acquire();
    item.mesh = &node;
    item.opacity = visibility_;
    item.flags = renderer::kItemOverlay;
    ItemState st;
    st.colorClamp = true;
    if (pass == 0) {
      const bool blended = !image.opaque() || visibility_ < renderer::kOpaqueLevel;
      st.color = textureFor(image, false, !blended && premultipliedFor(fogActive_), false);
      st.mode = st.color ? combinationModeFor({1, 0xFFFFFF, false, false}) : 0;
      item.flags |= renderer::kItemTextured;
      item.rasterFlags = raster::kItemTextured | (image.opaque() ? 0u : raster::kItemTextureAlpha);
      if (blended) item.rasterFlags |= raster::kItemTransparent;
    } else if (in.lineColor.a * visibility_ < renderer::kOpaqueLevel) {
      item.rasterFlags = raster::kItemTransparent;
    }
    // The opaque flag is derived from the raster flags, so the sorting of the queue and the
    // blending in drawItem cannot disagree.
    if (!(item.rasterFlags & raster::kItemTransparent)) item.flags |= renderer::kItemOpaque;
    if (!pipeline_.addSingle(in, pass, &item.facets)) continue;
    itemStates_[&item] = st;
    queueItem(item);
  }
}

// --- The flush ------------------------------------------------------------------------

void Direct3DRenderer::drawTriangles(uint32_t first, uint32_t count) {
  // The range counts triangles and is cut to what the pipeline holds: first 90 and count 20 of 100
  // triangles submit 10. The test of first comes before the subtraction, which would otherwise
  // wrap around.
  const std::span<const raster::IndexedTriangle> triangles = pipeline_.triangles();
  if (first >= triangles.size()) return;
  const std::size_t n = std::min<std::size_t>(count, triangles.size() - first);
  ring_.submit(*platform_, pipeline_.vertices(), triangles.subspan(first, n));
}

// Replays one queued item: its facets in one or two passes, then its edges. The raster flags
// decide blending, fog and specular, and the mode chosen when the item was queued decides how the
// textures are combined. An item without a stored state is drawn with a default one.
void Direct3DRenderer::drawItem(const DrawItem& item, bool overlay) {
  const auto found = itemStates_.find(&item);
  const ItemState st = found != itemStates_.end() ? found->second : ItemState{};
  const bool blended = (item.rasterFlags & raster::kItemTransparent) != 0;
  const bool fogged = (item.rasterFlags & raster::kItemFogged) != 0;
  const bool separateSpecular = (item.rasterFlags & raster::kItemSeparateSpecular) != 0;
  // The pipeline halves vertex colours of textured items (full light leaves
  // a texel as it is), so a texture is modulated by twice the vertex colour.
  const uint32_t modulate = (item.rasterFlags & raster::kItemTextured) ? kOpModulate2x : kOpModulate;
  if (item.facets.count > 0) {
    // A clean state for the item, with the frame's fog.
    setDefaultState();
    // setDefaultState has just overwritten the fog colour and distances, so the frame's values
    // must be set again after it.
    setFrameFog();
    cache_.setRenderState(RS::zEnable, overlay ? kZbFalse : zMode_);
    cache_.setRenderState(RS::zWriteEnable, overlay ? 0u : 1u);
    // The pipeline has already lit the vertices; the device must not light them a second time.
    cache_.setRenderState(RS::lighting, 0);
    cache_.setRenderState(RS::fogEnable, fogged ? 1u : 0u);
    cache_.setRenderState(RS::specularEnable, separateSpecular ? 1u : 0u);
    if (blended) {
      cache_.setRenderState(RS::alphaBlendEnable, 1);
      cache_.setRenderState(RS::srcBlend, kBlendSrcAlpha);
      cache_.setRenderState(RS::destBlend, kBlendInvSrcAlpha);
      // With the default reference of 1 and the greater-or-equal comparison, pixels with alpha 0
      // are dropped, so they leave no depth behind to hide what is drawn later.
      cache_.setRenderState(RS::alphaTestEnable, 1);
    }
    const uint32_t tint = 0xFF000000u | item.tint;
    Result r = kOk;
    switch (st.mode) {
      case 0:
        break;
      case 1:
      case 3:
        if (st.color)
          r = applyStage(0, st.color, modulate, kArgTexture, kArgDiffuse, kOpModulate, kArgTexture,
                         kArgDiffuse, item.colorFiltering, st.colorClamp);
        break;
      case 2:
        r = applyStage(0, st.second, kOpAdd, kArgTexture, kArgDiffuse, kOpSelectArg2, kArgTexture,
                       kArgDiffuse, item.reflectionFiltering, false);
        // applyStage has chosen coordinate set 0; the second map reads set 1, so this has to
        // follow it.
        cache_.setStageState(0, TSS::texCoordIndex, 1);
        break;
      case 4:
        // Both maps in one pass: stage 0 modulates the colour map, stage 1 adds the reflection to
        // its result. The second stage is tried only if the first surface was not lost.
        r = applyStage(0, st.color, modulate, kArgTexture, kArgDiffuse, kOpModulate, kArgTexture, kArgDiffuse,
                       item.colorFiltering, false);
        if (r != kSurfaceLost)
          r = applyStage(1, st.second, kOpAdd, kArgTexture, kArgCurrent, kOpSelectArg2, kArgTexture,
                         kArgCurrent, item.reflectionFiltering, false);
        cache_.setStageState(1, TSS::texCoordIndex, 1);
        break;
      case 5:
        cache_.setRenderState(RS::textureFactor, (tint & 0x00FFFFFFu) | ((tint >> 16 & 0xFF) << 24));
        r = applyStage(0, st.color, modulate, kArgTexture, kArgDiffuse, kOpModulate, kArgTexture, kArgDiffuse,
                       item.colorFiltering, false);
        if (r != kSurfaceLost)
          r = applyStage(1, st.second, kOpModulateAlphaAddColor, kArgTexture, kArgCurrent, kOpSelectArg2,
                         kArgTexture, kArgCurrent, item.reflectionFiltering, false);
        cache_.setStageState(1, TSS::texCoordIndex, 1);
        break;
      case 6:
        // A single stage cannot both tint the map and add the vertex colour. Stage 0 therefore
        // multiplies the map by the tint in the texture factor, and stage 1 adds the diffuse
        // colour without a texture.
        cache_.setRenderState(RS::textureFactor, tint);
        r = applyStage(0, st.second, kOpModulate, kArgTexture, kArgTFactor, kOpSelectArg2, kArgTexture,
                       kArgDiffuse, item.reflectionFiltering, false);
        cache_.setStageState(0, TSS::texCoordIndex, 1);
        if (r != kSurfaceLost)
          r = applyStage(1, 0, kOpAdd, kArgDiffuse, kArgCurrent, kOpSelectArg2, kArgTexture, kArgCurrent, 0,
                         false);
        break;
      default:
        break;
    }
    // A lost texture drops the whole item for this frame, its edges included, instead of drawing
    // it with half a stage set-up.
    if (r == kSurfaceLost) return;
    drawTriangles(item.facets.first, item.facets.count);
    // Draws the same triangles again. Their depths equal those already stored, and they pass
    // because the default depth comparison is less-or-equal.
    if (st.mode == 3 && st.second) {
      // The second map over the drawn triangles. A reflection is added; a
      // bump map multiplies the frame (by twice the texture: 0.5 leaves it).
      const bool multiplies = (item.rasterFlags & raster::kItemBumped) != 0;
      disableStage(1);
      cache_.setRenderState(RS::alphaBlendEnable, 1);
      cache_.setRenderState(RS::alphaTestEnable, 0);
      cache_.setRenderState(RS::specularEnable, 0);
      Result second;
      if (multiplies) {
        // The source times the frame plus the frame times the source gives twice their product: a
        // texel of 0.75 over a frame value of 0.4 leaves 0.3 + 0.3 = 0.6.
        cache_.setRenderState(RS::srcBlend, kBlendDestColor);
        cache_.setRenderState(RS::destBlend, kBlendSrcColor);
        second = applyStage(0, st.second, kOpSelectArg1, kArgTexture, kArgCurrent, kOpSelectArg1, kArgTexture,
                            kArgCurrent, item.colorFiltering, false);
      } else {
        cache_.setRenderState(RS::srcBlend, kBlendSrcAlpha);
        cache_.setRenderState(RS::destBlend, kBlendOne);
        cache_.setRenderState(RS::textureFactor, tint);
        second = applyStage(0, st.second, kOpModulate, kArgTexture, kArgTFactor, kOpSelectArg1, kArgTexture,
                            kArgCurrent, item.reflectionFiltering, false);
      }
      if (second != kSurfaceLost) {
        cache_.setStageState(0, TSS::texCoordIndex, 1);
        drawTriangles(item.facets.first, item.facets.count);
      }
    }
  }
  // Edges follow their facets so that they lie over them. They start from the defaults again and
  // use plain vertex colours, without texture, fog or device lighting.
  if (item.edges.count > 0) {
    setDefaultState();
    cache_.setRenderState(RS::lighting, 0);
    cache_.setRenderState(RS::zEnable, overlay ? kZbFalse : zMode_);
    if (blended) {
      cache_.setRenderState(RS::alphaBlendEnable, 1);
      cache_.setRenderState(RS::srcBlend, kBlendSrcAlpha);
      cache_.setRenderState(RS::destBlend, kBlendInvSrcAlpha);
    }
    drawTriangles(item.edges.first, item.edges.count);
  }
}

// Depth is off for the overlay phase, and for the whole queue when depth is false: that holds for
// the background and, while offscreen_ is set, for the main queue.
void Direct3DRenderer::drawQueue(DrawQueue& queue, bool depth) {
  queue.drawInOrder([this, depth](const DrawItem& item, DrawPhase phase) {
    drawItem(item, phase == DrawPhase::overlay || !depth);
  });
}

void Direct3DRenderer::setFrameFog() {
  cache_.setRenderState(RS::fogColor, fogActive_ ? argbWord(fogColor_) : 0xFFFFFFFFu);
  cache_.setRenderState(RS::fogStart, floatBits(frameCamera_.envNear));
  cache_.setRenderState(RS::fogEnd, floatBits(frameCamera_.envFar));
  cache_.setRenderState(RS::fogVertexMode, kFogLinear);
}

void Direct3DRenderer::flushQueues() {
  // Sends the camera, clears, and draws the background and main queues. The queues are not emptied
  // here; frameStart does that, so paint and the copying methods can flush what the last traversal
  // queued.
  if (!display_ || !direct3D_ || !device_) return;
  // The device looks along +z.
  std::array<float, 16> v = view_.values();
  // Negates the z column (elements 2, 6, 10 and 14), which turns a view along -z into one along
  // +z.
  for (int r = 0; r < 4; ++r)
    v[static_cast<std::size_t>(r * 4 + 2)] = -v[static_cast<std::size_t>(r * 4 + 2)];
  const Matrix4 view = Matrix4::fromValues(v);
  if (!(view == lastView_)) {
    lastView_ = view;
    platform_->setTransform(TransformState::view, view);
  }
  const float zf = std::fabs(frameCamera_.back);
  const float zn = std::fabs(frameCamera_.front);
  // Depth runs from 0 at the front plane to 1 at the back. With planes at 1 and 101, q is 101 /
  // 100 = 1.01: z = 1 gives (1.01 - 1.01) / 1 = 0, and z = 101 gives (102.01 - 1.01) / 101 = 1.
  // Equal planes take q = 1 to avoid a division by zero.
  const float q = zf != zn ? zf / (zf - zn) : 1.0f;
  // Row vectors: column 2 is (0, 0, Q, -zn Q) and column 3 (0, 0, 1, 0).
  const Matrix4 projection = Matrix4::fromValues({frameCamera_.projX, 0, 0, 0,  //
                                                  0, frameCamera_.projY, 0, 0,  //
                                                  0, 0, q, 1,                   //
                                                  0, 0, -zn * q, 0});
  if (!(projection == lastProjection_)) {
    lastProjection_ = projection;
    platform_->setTransform(TransformState::projection, projection);
  }
  setFrameFog();
  if (!succeeded(platform_->beginScene())) return;
  if (backgroundMode_ == renderer::BackgroundMode::clear) {
    platform_->clear(kClearTarget | kClearZBuffer, argbWord(clearColor_), 1.0f);
  } else {
    // The background is drawn without depth over whatever the target holds. Only the depth buffer
    // is cleared afterwards, so the colours stay and the scene lies in front of them.
    if (!queue(0).empty()) {
      cache_.setRenderState(RS::ambient, 0xFFFFFFFFu);
      drawQueue(queue(0), false);
    }
    platform_->clear(kClearZBuffer, 0, 1.0f);
  }
  DrawQueue& main = queue(1);
  if (!main.empty()) {
    // When the back plane lies more than 1000 times as far away as the front one, a depth buffer
    // has little precision left for distant objects, and a W buffer is used if the device has one.
    // Planes at 1 and 5000 qualify, as 5 > 1. The choice stays in zMode_ for each item's default
    // state.
    const bool wide = zf * 0.001f > zn;
    zMode_ = wide && (desc_.rasterCaps & kRasterWBuffer) ? kZbUseW : kZbTrue;
    for (std::size_t i = 0; i < activeLights_.size(); ++i) {
      const scene::Light& l = *activeLights_[i].light;
      DeviceLight d;
      d.parallel = l.parallel();
      const ColorRGB c = l.color();
      const float b = l.brightness();
      d.diffuse[0] = c.r * b;
      d.diffuse[1] = c.g * b;
      d.diffuse[2] = c.b * b;
      d.diffuse[3] = 1.0f;
      d.position = activeLights_[i].position;
      platform_->setLight(static_cast<uint32_t>(i), d);
      platform_->lightEnable(static_cast<uint32_t>(i), true);
    }
    cache_.setRenderState(RS::ambient, argbWord(ambient_));
    cache_.setRenderState(RS::zEnable, zMode_);
    cache_.setRenderState(RS::zWriteEnable, 1);
    drawQueue(main, !offscreen_);
  }
  platform_->endScene();
  frameDrawn_ = true;
}

// --- Presentation ---------------------------------------------------------------------

void Direct3DRenderer::paint(plat::HDC dc, const PixelRect& dest, int32_t sx, int32_t sy) {
  // Copies the frame to the window. It does so only if the scene was traversed and its content
  // stamp is unchanged, since the queues would otherwise describe an older scene. A lost or
  // missing target only sets needsRecreation_; the rebuilding is left to the next frameStart.
  if (!world_ || (!world_->sceneRoot() && !world_->backgroundRoot())) return;
  if (!traversed_ || drawnStamp_ != world_->contentStamp()) return;
  if (width_ <= 0 || height_ <= 0 || !usable_) return;
  if (!device_ || !target_ || platform_->surfaceIsLost(target_) || needsRecreation_) {
    needsRecreation_ = true;
    return;
  }
  const float start = world_->time();
  // With an opaque background the target is copied as it stands. Otherwise the drawing happens
  // here, because the pixels beneath must be in the target before the scene is blended over them.
  if (!backgroundOpaque_) {
    // What lies under the scene, then the scene over it.
    plat::HDC target = platform_->surfaceGetDC(target_);
    if (target) {
      if (transparent_ && dc) {
        plat::BitBlt(target, 0, 0, dest.width, dest.height, dc, dest.x, dest.y, plat::SRCCOPY);
      } else if (surface_.exists()) {
        plat::BitBlt(target, 0, 0, std::min(surface_.width(), width_), std::min(surface_.height(), height_),
                     surface_.dc(), 0, 0, plat::SRCCOPY);
      }
      // DirectDraw keeps a surface locked while its device context is out, so the context has to
      // be returned before flushQueues draws into the target.
      platform_->surfaceReleaseDC(target_, target);
    }
    flushQueues();
  }
  plat::HDC source = platform_->surfaceGetDC(target_);
  if (!source) {
    needsRecreation_ = true;
    return;
  }
  plat::BitBlt(dc, dest.x, dest.y, dest.width, dest.height, source, sx, sy, plat::SRCCOPY);
  platform_->surfaceReleaseDC(target_, source);
  // The surface can be lost during the copy, which makes the copied pixels worthless. In that case
  // frameDrawn_ stays as it is and the time is not counted.
  if (platform_->surfaceIsLost(target_)) {
    needsRecreation_ = true;
    return;
  }
  statistics_.addTime(world_->time() - start);
  frameDrawn_ = false;
}

// Renders a current frame first, flushing here if the background is not opaque, and scales the
// source rectangle to the destination. False means that there was no frame, no device context or
// no successful copy.
bool Direct3DRenderer::printInto(plat::HDC dc, const PixelRect& dest, const PixelRect& source) {
  if (!renderFrame() || !device_) return false;
  if (!backgroundOpaque_) flushQueues();
  plat::HDC from = platform_->surfaceGetDC(target_);
  if (!from) return false;
  const bool ok = plat::StretchBlt(dc, dest.x, dest.y, dest.width, dest.height, from, source.x, source.y,
                                   source.width, source.height, plat::SRCCOPY) != 0;
  platform_->surfaceReleaseDC(target_, from);
  return ok;
}

bool Direct3DRenderer::copyFrameTo(scene::Image& image, const PixelRect& rect) {
  if (!renderFrame() || !device_) return false;
  if (!backgroundOpaque_) flushQueues();
  const int32_t iw = image.width(), ih = image.height();
  // A rectangle without width or height stands for the whole image. The result is cut to both the
  // frame and the image, so neither is read or written outside its bounds; nothing left to copy
  // counts as success.
  PixelRect r = (rect.width == 0 || rect.height == 0) ? PixelRect{0, 0, iw, ih} : rect;
  r = r.clippedTo({0, 0, width_, height_}).clippedTo({0, 0, iw, ih});
  if (r.empty()) return true;
  std::span<uint8_t> store = image.mutablePixels();
  if (store.size() != static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih) * 4) return false;
  plat::HDC from = platform_->surfaceGetDC(target_);
  plat::SurfaceView view{};
  if (!from || !plat::getSurfaceView(from, &view)) {
    if (from) platform_->surfaceReleaseDC(target_, from);
    return false;
  }
  for (int32_t row = 0; row < r.height; ++row) {
    const int32_t y = r.y + row;
    const uint8_t* src = view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride + r.x * 4;
    // The image stores its bottom row first, whereas the frame starts at the top. In an image 100
    // rows high, frame row 0 goes to store row 99 and row 99 to store row 0.
    uint8_t* to = store.data() + (static_cast<std::size_t>(ih - 1 - y) * iw + r.x) * 4;
    std::memcpy(to, src, static_cast<std::size_t>(r.width) * 4);
  }
  platform_->surfaceReleaseDC(target_, from);
  return true;
}

}  // namespace kwm::device
