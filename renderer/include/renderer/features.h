// The renderer feature word and the fixed table of renderer settings.
//
// A world asks for a renderer with a feature word (its world record, or a
// script); a renderer reports the word it offers. The same bits serve both
// uses, with the meanings below. The settings are fixed when the module is
// built: each user reads its own record directly, nothing looks one up by
// name, and nothing changes them at run time.
#pragma once

#include <array>
#include <cstdint>

namespace kwm::renderer {

// --- Feature word bits ---
// Request: use the software renderer. Offer: the renderer is usable.
inline constexpr uint32_t kFeatureSoftware = 0x0001;
// Request: use the device, every requested feature required. Offer: the device
// transforms and lights in hardware.
inline constexpr uint32_t kFeatureHardwareTnL = 0x0002;
// Request: use the device, nothing required. Set in every device offer.
inline constexpr uint32_t kFeatureDevice = 0x0004;
// Request: use the device, every requested feature required.
inline constexpr uint32_t kFeatureDeviceStrict = 0x0008;
inline constexpr uint32_t kFeatureSoftwareOnly0010 = 0x0010;  // meaning open; only software offers it
inline constexpr uint32_t kFeatureCommon0020 = 0x0020;        // meaning open; every usable renderer
inline constexpr uint32_t kFeatureCommon0040 = 0x0040;        // meaning open; every usable renderer
inline constexpr uint32_t kFeatureEdgeAntialiasing = 0x0080;
inline constexpr uint32_t kFeatureAlphaTextures = 0x0100;
inline constexpr uint32_t kFeatureAdditiveBlending = 0x0200;
inline constexpr uint32_t kFeatureSoftwareOnly0400 = 0x0400;  // meaning open; only software offers it
inline constexpr uint32_t kFeatureDeepTextures = 0x0800;
inline constexpr uint32_t kFeatureLinearMipmaps = 0x1000;
inline constexpr uint32_t kFeatureProjectedTexCoords = 0x2000;

// Bits 4 to 13: the features a request can require.
inline constexpr uint32_t kFeatureRequirementMask = 0x3FF0;
// What the software renderer offers: usable, and every feature bit from 0x10
// to 0x1000 (all but projected texture coordinates).
inline constexpr uint32_t kSoftwareOffer = 0x1FF1;

// What a requested word asks for: which kind of renderer, and which offered
// feature bits a device renderer must have to be accepted.
struct RendererRequest {
  bool device = false;
  uint32_t required = 0;  // within kFeatureRequirementMask
};
// Software wins whenever bit 0x1 is set and for a word without any kind bit;
// 0x4 asks for the device with nothing required; 0x2 requires every requested
// bit (and edge antialiasing when the current renderer is antialiased); 0x8
// requires every requested bit.
RendererRequest interpretRequest(uint32_t flags, bool currentAntialiased);
// Whether an offered word meets a request for a device renderer: usable, and
// every required bit offered.
bool offerMeets(uint32_t offer, const RendererRequest& request);

// --- Renderer settings ---
// A signed 32-bit value followed by a 32-byte zero-padded ASCII name, as the
// table is laid out in the module.
struct RendererSetting {
  int32_t value;
  char name[32];
};

enum class Setting : int {
  device = 0,               // "iDevice": index of the first device type tried
  maxDevice,                // "imaxDevice": device types tried end before it (at least one)
  forceSoftwareTnL,         // every mesh through the software geometry pipeline
  forceSoftwareTnLOnShift,  // the same while Shift was held when the frame began
  minBppOpaqueTextures,
  maxBppOpaqueTextures,
  minBppTransparentTextures,
  maxBppTransparentTextures,
  maxTextureWidth,
  maxTextureHeight,
  disableTextureFilteringAtLoad,
  dynamicVBSizeKB,
  premultipliedAlphaMode,
  useWindowsStretchBlt,
  disableParabolicRefCoords,
  disableRefmapOptimizations,
};
inline constexpr int kSettingCount = 16;

const std::array<RendererSetting, kSettingCount>& rendererSettings();
inline int32_t setting(Setting s) { return rendererSettings()[static_cast<int>(s)].value; }

}  // namespace kwm::renderer
