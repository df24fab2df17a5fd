/*
 * Simulates a graphics device in memory: it answers from a shared configuration, keeps surfaces,
 * vertices and state, and logs what callers asked for. Nothing is rasterised; a draw only records
 * its range and the fog, blend and texture state in force. Setup has an order: create a target and
 * a depth surface, attach one to the other, then call createDevice. Vertex buffer creation,
 * texture enumeration, state changes and draws fail until that has succeeded.
 */
#include "device/simulated_device.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi.h"

namespace kwm::device {

PixelFormat rgbFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  PixelFormat f;
  // The alpha flag follows from the mask, so a format cannot claim alpha without having bits for
  // it.
  f.flags = kFormatRgb | (a ? kFormatAlphaPixels : 0u);
  f.bitCount = bits;
  f.redMask = r;
  f.greenMask = g;
  f.blueMask = b;
  f.alphaMask = a;
  return f;
}

PixelFormat depthFormat(uint32_t bits) {
  PixelFormat f;
  f.flags = kFormatZBuffer;
  f.bitCount = bits;
  // The red mask carries the depth bits: 24 gives 0x00FFFFFF. Depths of 32 and up take the
  // constant because shifting a 32-bit value by 32 is undefined.
  f.redMask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
  return f;
}

SimulatedDeviceConfig commonDeviceConfig() {
  SimulatedDeviceConfig c;
  c.depthFormats = {depthFormat(16), depthFormat(24), depthFormat(32)};
  // enumTextureFormats offers these in list order, which decides ties in a stable sort.
  c.textureFormats = {
      rgbFormat(16, 0xF800, 0x7E0, 0x1F, 0),
      rgbFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000),
      rgbFormat(16, 0xF00, 0xF0, 0xF, 0xF000),
      rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0),
      rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
  };
  c.desc.textureCaps = kTexCapsPow2 | kTexCapsProjected;
  c.desc.rasterCaps = kRasterWBuffer;
  c.desc.textureFilterCaps = kFilterLinear | kFilterLinearMipLinear;
  c.desc.textureOpCaps = kTexOpSelectArg1 | kTexOpModulate2x;
  c.desc.maxTextureWidth = 4096;
  c.desc.maxTextureHeight = 4096;
  c.desc.maxTextureBlendStages = 8;
  c.desc.maxSimultaneousTextures = 2;
  c.desc.maxActiveLights = 8;
  c.driverCaps.caps2 = kDisplayCaps2CanManageTexture;
  c.driverCaps.surfaceCaps = kCapsMipmap;
  c.emulationCaps.surfaceCaps = kCapsMipmap;
  c.adapter.vendorId = 0x10DE;
  c.adapter.deviceId = 0x0020;
  return c;
}

// The configuration is shared, not copied, so a change made through another holder shows in later
// calls.
SimulatedDevice::SimulatedDevice(std::shared_ptr<SimulatedDeviceConfig> config)
    : config_(std::move(config)) {}

// Render targets own a device context that the map does not free by itself.
SimulatedDevice::~SimulatedDevice() {
  for (auto& [id, s] : surfaces_)
    if (s.dc) plat::DeleteDC(s.dc);
}

// The pointer refers to the stored entry and is dead once releaseSurface removes that id.
const SimulatedSurface* SimulatedDevice::surface(SurfaceId id) const {
  const auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : &it->second;
}

// Marks only the targets that exist now; later ones take their state from targetsLost. No method
// here clears the mark, so recovery means releasing the surface and creating a new one.
void SimulatedDevice::loseTargets() {
  for (auto& [id, s] : surfaces_)
    if (s.desc.caps & kCaps3DDevice) s.lost = true;
}

// On failure the caller is left with id 0, which setTexture reads as no texture. Targets get a
// device context, textures get pixel memory, and other surfaces get neither, so they can be
// attached but not locked.
Result SimulatedDevice::createSurface(const SurfaceDesc& desc, SurfaceId* out) {
  *out = 0;
  SimulatedSurface s;
  s.desc = desc;
  if (desc.caps & kCaps3DDevice) {
    s.lost = config_->targetsLost;
    log.targetsInSystemMemory.push_back((desc.caps & kCapsSystemMemory) != 0);
    // Targets are 32-bit without alpha whatever format was requested, matching the depth of the
    // context created next.
    s.desc.format = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
    s.dc = plat::createSurfaceDC(static_cast<int>(desc.width), static_cast<int>(desc.height), 32,
                                 plat::DT_RASDISPLAY);
    if (!s.dc) return kFailed;
  } else if (desc.caps & kCapsTexture) {
    // Logged before the refusal check, so the log also holds attempts that fail.
    log.textureAttempts.push_back(desc);
    const auto& refused = config_->refusedTextureDepths;
    if (std::find(refused.begin(), refused.end(), desc.format.bitCount) != refused.end()) return kFailed;
    // Pitch is in bytes: 64 pixels at 16 bits give 128. The lower bound of one byte keeps formats
    // under 8 bits from getting a zero pitch.
    s.pitch = static_cast<int32_t>(desc.width * std::max(desc.format.bitCount / 8, 1u));
    s.bits.assign(static_cast<std::size_t>(s.pitch) * desc.height, 0);
  }
  *out = next_++;
  // Ids are taken from the counter only on success and are not reused after a release.
  surfaces_.emplace(*out, std::move(s));
  return kOk;
}

void SimulatedDevice::releaseSurface(SurfaceId id) {
  const auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  if (it->second.dc) plat::DeleteDC(it->second.dc);
  surfaces_.erase(it);
}

void SimulatedDevice::getDisplayCaps(bool emulation, DisplayCaps* caps) {
  *caps = emulation ? config_->emulationCaps : config_->driverCaps;
  // Set after the copy, so a size stored in the configuration never reaches the caller.
  caps->size = 380;
}

bool SimulatedDevice::getDeviceIdentifier(DeviceIdentifier* id) {
  *id = config_->adapter;
  return true;
}

bool SimulatedDevice::clipperSetWindow(plat::HWND) { return true; }

// Checks only that both ids exist. A second call replaces the earlier attachment, and createDevice
// refuses a target that has none.
Result SimulatedDevice::addAttachedSurface(SurfaceId target, SurfaceId depth) {
  auto it = surfaces_.find(target);
  if (it == surfaces_.end() || !surfaces_.count(depth)) return kFailed;
  it->second.attached = depth;
  return kOk;
}

uint32_t SimulatedDevice::surfaceCaps(SurfaceId id) {
  const SimulatedSurface* s = surface(id);
  return s ? s->desc.caps : 0u;
}

Result SimulatedDevice::surfaceSetClipper(SurfaceId id) { return surface(id) ? kOk : kFailed; }

// An unknown id counts as lost, so a caller holding a stale id is told to recreate it.
bool SimulatedDevice::surfaceIsLost(SurfaceId id) {
  const SimulatedSurface* s = surface(id);
  return !s || s->lost;
}

// Copies no pixels and ignores both rectangles; only the existence and lost state of the two
// surfaces decide the result.
Result SimulatedDevice::surfaceBlt(SurfaceId dest, const Rect*, SurfaceId source, const Rect*) {
  const SimulatedSurface* d = surface(dest);
  const SimulatedSurface* s = surface(source);
  if (!d || !s) return kFailed;
  return d->lost || s->lost ? kSurfaceLost : kOk;
}

plat::HDC SimulatedDevice::surfaceGetDC(SurfaceId id) {
  const SimulatedSurface* s = surface(id);
  return s && !s->lost ? s->dc : nullptr;
}

// Nothing to do: the context belongs to the surface and lives until the surface or the whole
// device goes.
void SimulatedDevice::surfaceReleaseDC(SurfaceId, plat::HDC) {}

Result SimulatedDevice::surfaceLock(SurfaceId id, LockedSurface* locked) {
  auto it = surfaces_.find(id);
  // Only textures have pixel memory, so locking a target or a depth surface fails here.
  if (it == surfaces_.end() || it->second.bits.empty()) return kFailed;
  SimulatedSurface& s = it->second;
  if (s.lost) return kSurfaceLost;
  // Points straight into the surface's own storage, so writes persist without any work in
  // surfaceUnlock.
  locked->bits = s.bits.data();
  locked->pitch = s.pitch;
  locked->width = s.desc.width;
  locked->height = s.desc.height;
  locked->format = s.desc.format;
  return kOk;
}

void SimulatedDevice::surfaceUnlock(SurfaceId) {}

Result SimulatedDevice::enumZBufferFormats(int deviceType,
                                           const std::function<bool(const PixelFormat&)>& accept) {
  // Recorded before validation, so refused device types appear in the log too.
  log.deviceTypes.push_back(deviceType);
  if (deviceType < 0 || deviceType >= kDeviceTypeCount ||
      !config_->types[static_cast<std::size_t>(deviceType)])
    return kFailed;
  for (const PixelFormat& f : config_->depthFormats)
    if (!accept(f)) break;
  return kOk;
}

Result SimulatedDevice::createDevice(int deviceType, SurfaceId target) {
  if (deviceType < 0 || deviceType >= kDeviceTypeCount ||
      !config_->types[static_cast<std::size_t>(deviceType)])
    return kFailed;
  const SimulatedSurface* t = surface(target);
  // A target without an attached depth surface cannot carry a device.
  if (!t || !t->attached) return kFailed;
  device_ = true;
  deviceTarget_ = target;
  // A new device starts from its own defaults.
  std::fill(std::begin(render_), std::end(render_), 0u);
  for (auto& stage : stages_) std::fill(std::begin(stage), std::end(stage), 0u);
  std::fill(std::begin(bound_), std::end(bound_), SurfaceId{0});
  // These four values are the exceptions to the zero fill above, so they must be set after it.
  render_[static_cast<uint32_t>(RS::zEnable)] = kZbTrue;
  render_[static_cast<uint32_t>(RS::lighting)] = 1;
  stages_[0][static_cast<uint32_t>(TSS::colorOp)] = kOpModulate;
  stages_[0][static_cast<uint32_t>(TSS::alphaOp)] = kOpSelectArg1;
  return kOk;
}

void SimulatedDevice::releaseDevice() {
  device_ = false;
  deviceTarget_ = 0;
}

Result SimulatedDevice::createVertexBuffer(uint32_t, uint32_t fvf, uint32_t count) {
  // Accepts just the one vertex layout that DeviceVertex is used with here.
  if (!device_ || fvf != (kFvfXyzRhw | kFvfDiffuse | kFvfSpecular | kFvfTex2)) return kFailed;
  vertices_.assign(count, DeviceVertex{});
  return kOk;
}

void SimulatedDevice::releaseVertexBuffer() { vertices_.clear(); }

Result SimulatedDevice::enumTextureFormats(const std::function<bool(const PixelFormat&)>& accept) {
  if (!device_) return kFailed;
  for (const PixelFormat& f : config_->textureFormats)
    if (!accept(f)) break;
  return kOk;
}

void SimulatedDevice::getDeviceCaps(DeviceDesc* desc) { *desc = config_->desc; }

Result SimulatedDevice::setRenderState(RS state, uint32_t value) {
  // Rejected calls return before the log entry, so the log holds applied states only, repeats
  // included.
  if (!device_ || static_cast<uint32_t>(state) >= kRenderStateCount) return kFailed;
  log.renderStateCalls.push_back(static_cast<uint32_t>(state));
  render_[static_cast<uint32_t>(state)] = value;
  return kOk;
}

Result SimulatedDevice::getRenderState(RS state, uint32_t* value) {
  if (!device_ || static_cast<uint32_t>(state) >= kRenderStateCount) return kFailed;
  *value = render_[static_cast<uint32_t>(state)];
  return kOk;
}

Result SimulatedDevice::setTextureStageState(uint32_t stage, TSS state, uint32_t value) {
  if (!device_ || stage >= kStageCount) return kFailed;
  ++log.stageStateCalls;
  stages_[stage][static_cast<uint32_t>(state)] = value;
  return kOk;
}

Result SimulatedDevice::getTextureStageState(uint32_t stage, TSS state, uint32_t* value) {
  if (!device_ || stage >= kStageCount) return kFailed;
  *value = stages_[stage][static_cast<uint32_t>(state)];
  return kOk;
}

Result SimulatedDevice::setTexture(uint32_t stage, SurfaceId texture) {
  if (!device_ || stage >= kStageCount) return kFailed;
  // Id 0 unbinds the stage. A failed call leaves the previous binding in place.
  if (texture) {
    const SimulatedSurface* s = surface(texture);
    if (!s) return kFailed;
    if (s->lost) return kSurfaceLost;
  }
  bound_[stage] = texture;
  return kOk;
}

Result SimulatedDevice::validateDevice(uint32_t* passes) {
  // Answers follow call order: with probes true, false, the calls report 1, then 0, then 0 from
  // there on. The counter advances even without a device.
  const uint32_t n = log.validations++;
  *passes = n < config_->probes.size() && config_->probes[n] ? 1u : 0u;
  return device_ ? kOk : kFailed;
}

Result SimulatedDevice::setViewport(const Viewport&) { return device_ ? kOk : kFailed; }
Result SimulatedDevice::setTransform(TransformState, const Matrix4&) { return device_ ? kOk : kFailed; }
Result SimulatedDevice::setLight(uint32_t, const DeviceLight&) { return device_ ? kOk : kFailed; }
Result SimulatedDevice::lightEnable(uint32_t, bool) { return device_ ? kOk : kFailed; }

Result SimulatedDevice::beginScene() {
  if (!device_) return kFailed;
  ++log.scenes;
  return kOk;
}

Result SimulatedDevice::endScene() { return device_ ? kOk : kFailed; }

Result SimulatedDevice::clear(uint32_t, uint32_t, float) {
  if (!device_) return kFailed;
  ++log.clears;
  return kOk;
}

// Flags are logged but change nothing. The pointer is to the first vertex, so callers add their
// own offset.
Result SimulatedDevice::vertexBufferLock(uint32_t flags, DeviceVertex** out) {
  if (vertices_.empty()) return kFailed;
  log.vbLocks.push_back({flags});
  *out = vertices_.data();
  return kOk;
}

Result SimulatedDevice::drawPrimitiveVB(uint32_t start, uint32_t count) {
  // Takes whole triangles inside the buffer: with 6 vertices, start 3 and count 3 pass, while
  // start 3 and count 6 reach 9 and fail.
  if (!device_ || start + count > vertices_.size() || count % 3 != 0) return kFailed;
  log.draws.push_back({start, count, render_[static_cast<uint32_t>(RS::fogEnable)] != 0,
                       render_[static_cast<uint32_t>(RS::fogColor)], bound_[0],
                       render_[static_cast<uint32_t>(RS::alphaBlendEnable)] != 0,
                       render_[static_cast<uint32_t>(RS::srcBlend)],
                       render_[static_cast<uint32_t>(RS::destBlend)]});
  return kOk;
}

}  // namespace kwm::device
