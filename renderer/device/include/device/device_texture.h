// Device textures: how an image becomes a texture surface of a device (its
// size, format, placement and texels), and how a draw item's textures are
// combined in the device's texture stages.
//
// The rules are free functions over plain records so that each can be checked
// on its own; Direct3DRenderer strings them together.
#pragma once

#include <cstdint>
#include <span>

#include "device/device_platform.h"
#include "device/pixel_format_list.h"

namespace kwm::device {

// What an image offers the texture path: 0xAARRGGBB words, rows in the
// image store's order (which every path keeps).
struct TextureSource {
  int32_t width = 0;
  int32_t height = 0;
  std::span<const uint32_t> pixels;
  bool opaque = true;
  bool mipmaps = false;
  bool dynamic = false;
  uint32_t wantedDepth = 32;
};

// The settings the texture rules read (from the renderer settings table).
struct TextureSettings {
  int32_t maxWidth = 2048;
  int32_t maxHeight = 2048;
  bool disableFilteringAtLoad = false;
  bool useStretchBlt = false;
};
TextureSettings builtInTextureSettings();

// The surface description of a new texture for the image on a device of the
// type (index into deviceTypes()), before its pixel format is chosen.
SurfaceDesc textureDesc(const TextureSource& image, int deviceType, const DeviceDesc& device,
                        const DisplayCaps& display, const TextureSettings& settings);

// Fills the locked texture from the image: 16-bit formats by nearest pixel or
// the sum of a 2 x 2 neighbourhood, 32-bit formats copied, by nearest pixel or
// bilinear in 8.8 fixed point; other depths are left alone.
void fillTexture(const LockedSurface& texture, const TextureSource& image, const TextureSettings& settings);

// --- Texture combination ---
// What an item draws with: 0 no textures, 1 a colour map only, 2 only a
// reflection or bump map, 3 both.
struct CombinationInput {
  int usage = 0;
  uint32_t tint = 0xFFFFFF;  // 0xRRGGBB
  bool option = false;
  bool plain = false;
};
struct CombinationDevice {
  uint32_t stages = 0;  // min(blend stages, simultaneous textures)
  uint32_t blendStages = 0;
  uint32_t textureOpCaps = 0;
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  bool probes[7] = {};
  bool disableRefmapOptimizations = false;
};
int combinationMode(const CombinationInput& item, const CombinationDevice& device);

// A map's filtering flags as stage filters: bit 0 linear minification and
// magnification, else point; bit 1 a mip filter, linear with bit 2, else point;
// without bit 1 none.
struct StageFilters {
  uint32_t min = kFilterPoint;
  uint32_t mag = kFilterPoint;
  uint32_t mip = kFilterNone;
};
StageFilters stageFilters(int32_t flags);

}  // namespace kwm::device
