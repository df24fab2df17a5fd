/*
 * Takes an image to a device texture in two separate steps and then decides how the texture is
 * drawn. The surface description is worked out first from the image size, device limits and
 * settings. Once such a surface exists and is locked, the filling step reads its real size and
 * channel masks back from the lock, so it resamples to whatever was made. The combination and
 * filter rules are table-like decisions on plain inputs. Nothing here keeps state between calls.
 */
#include "device/device_texture.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "renderer/features.h"

namespace kwm::device {

using renderer::Setting;

TextureSettings builtInTextureSettings() {
  TextureSettings s;
  s.maxWidth = renderer::setting(Setting::maxTextureWidth);
  s.maxHeight = renderer::setting(Setting::maxTextureHeight);
  s.disableFilteringAtLoad = renderer::setting(Setting::disableTextureFilteringAtLoad) != 0;
  s.useStretchBlt = renderer::setting(Setting::useWindowsStretchBlt) != 0;
  return s;
}

namespace {

uint32_t nextPowerOfTwo(uint32_t v) { return v <= 1 ? 1 : std::bit_ceil(v); }

// A setting below 1 counts as 1, so no side becomes zero; a device limit of 0 means the device
// states none.
uint32_t limit(uint32_t size, int32_t setting, uint32_t device) {
  uint32_t s = std::min(size, static_cast<uint32_t>(std::max(setting, 1)));
  if (device > 0) s = std::min(s, device);
  return s;
}

}  // namespace

SurfaceDesc textureDesc(const TextureSource& image, int deviceType, const DeviceDesc& device,
                        const DisplayCaps& display, const TextureSettings& settings) {
  SurfaceDesc d;
  d.fields = kDescCaps | kDescHeight | kDescWidth | kDescPixelFormat;
  d.caps = kCapsTexture;
  // Emulated device types get system memory. For the others the driver manages the texture if it
  // says it can, else Direct3D does.
  if (isEmulated(deviceType)) {
    d.caps |= kCapsSystemMemory;
  } else if (display.caps2 & kDisplayCaps2CanManageTexture) {
    d.caps2 |= kCaps2TextureManage;
  } else {
    d.caps2 |= kCaps2D3DTextureManage;
  }
  if (image.mipmaps && (display.surfaceCaps & kCapsMipmap)) d.caps |= kCapsMipmap | kCapsComplex;
  if (image.dynamic) d.caps2 |= kCaps2HintDynamic;
  uint32_t w = static_cast<uint32_t>(std::max(image.width, 1));
  uint32_t h = static_cast<uint32_t>(std::max(image.height, 1));
  // Rounding goes up and comes before the square rule, so the smaller side is still a power of
  // two. A 600 x 300 image becomes 1024 x 512, then 512 x 512 on a square-only device; the limits
  // apply last.
  if ((device.textureCaps & kTexCapsPow2) || image.mipmaps) {
    w = nextPowerOfTwo(w);
    h = nextPowerOfTwo(h);
  }
  if (device.textureCaps & kTexCapsSquareOnly) w = h = std::min(w, h);
  d.width = limit(w, settings.maxWidth, device.maxTextureWidth);
  d.height = limit(h, settings.maxHeight, device.maxTextureHeight);
  return d;
}

namespace {

// Where a channel sits in the target texel. Width 0 marks a channel the format lacks, which
// packing skips.
struct Channel {
  uint32_t shift;
  uint32_t width;
};

// Channels of a source word 0xAARRGGBB, in the order red, green, blue, alpha.
inline uint32_t channelOf(uint32_t p, int c) {
  static constexpr int kShifts[4] = {16, 8, 0, 24};
  return (p >> kShifts[c]) & 0xFF;
}

// The clamp is needed when enlarging: 2 pixels over 4 texels puts texel 3 at 1.5, which rounds to
// 2, one past the end.
int32_t nearestIndex(double position, int32_t size) {
  const auto i = static_cast<int32_t>(std::lround(position));
  return std::clamp(i, 0, size - 1);
}

}  // namespace

void fillTexture(const LockedSurface& t, const TextureSource& image, const TextureSettings& settings) {
  const int32_t iw = image.width, ih = image.height;
  const auto tw = static_cast<int32_t>(t.width), th = static_cast<int32_t>(t.height);
  if (iw <= 0 || ih <= 0 || tw <= 0 || th <= 0 || !t.bits) return;
  // The product is taken in size_t so that large sides cannot overflow; an image with too few
  // pixels leaves the texture untouched.
  if (image.pixels.size() < static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih)) return;
  const uint32_t masks[4] = {t.format.redMask, t.format.greenMask, t.format.blueMask, t.format.alphaMask};
  Channel ch[4];
  // Source channels have 8 bits, so wider masks are cut to 8; otherwise the shift by 8 minus width
  // would wrap around.
  for (int c = 0; c < 4; ++c) ch[c] = {maskShift(masks[c]), std::min(maskWidth(masks[c]), 8u)};
  const double sx = static_cast<double>(iw) / tw;
  const double sy = static_cast<double>(ih) / th;
  const bool nearest = image.dynamic || settings.disableFilteringAtLoad;
  const auto pixel = [&](int32_t x, int32_t y) {
    return image
        .pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(iw) + static_cast<std::size_t>(x)];
  };
  // Keeps the top bits of each channel. In 5-6-5, 0xFF8040 gives 31, 32 and 8, packed as 0xFC08.
  const auto pack = [&](uint32_t p) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
      if (ch[c].width > 0) out |= (channelOf(p, c) >> (8 - ch[c].width)) << ch[c].shift;
    return out;
  };

  if (t.format.bitCount == 16) {
    for (int32_t y = 0; y < th; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch);
      const int32_t py = nearestIndex(y * sy, ih);
      for (int32_t x = 0; x < tw; ++x) {
        const int32_t px = nearestIndex(x * sx, iw);
        if (nearest) {
          row[x] = static_cast<uint16_t>(pack(pixel(px, py)));
          continue;
        }
        // The pixel and its left, upper and upper-left neighbours: a box over
        // the texel's source area, the same at equal sizes.
        const int32_t xs[2] = {px, std::max(px - 1, 0)};
        const int32_t ys[2] = {py, std::max(py - 1, 0)};
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
          if (ch[c].width == 0) continue;
          uint32_t sum = 0;
          for (int32_t yy : ys)
            for (int32_t xx : xs) sum += channelOf(pixel(xx, yy), c);
          // The extra 2 divides the sum of four by 4 in the same shift that narrows it: four times
          // 255 is 1020, and 1020 >> 5 is 31 for a 5-bit channel. At the left and top edges a
          // pixel is counted twice, so there are still four samples.
          out |= (sum >> (8 - ch[c].width + 2)) << ch[c].shift;
        }
        row[x] = static_cast<uint16_t>(out);
      }
    }
    return;
  }
  if (t.format.bitCount != 32) return;

  for (int32_t y = 0; y < th; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch);
    if (iw == tw && ih == th) {
      for (int32_t x = 0; x < tw; ++x) row[x] = pack(pixel(x, y));
      continue;
    }
    if (nearest) {
      const int32_t py = nearestIndex(y * sy, ih);
      for (int32_t x = 0; x < tw; ++x) row[x] = pack(pixel(nearestIndex(x * sx, iw), py));
      continue;
    }
    // Steps in 1/256 pixel: 3 pixels over 2 texels give 384, so texel 1 lies at pixel 1 with
    // fraction 128, halfway to pixel 2. Rounded steps can drift past the end, hence the clamps
    // below; there both neighbours are the same pixel and the fraction has no effect.
    const auto stepX = static_cast<int64_t>(std::lround(sx * 256.0));
    const auto stepY = static_cast<int64_t>(std::lround(sy * 256.0));
    const int64_t fy = y * stepY;
    const auto v = static_cast<int32_t>(std::min<int64_t>(fy >> 8, ih - 1));
    const auto fv = static_cast<uint32_t>(fy & 0xFF);
    const int32_t v1 = std::min(v + 1, ih - 1);
    for (int32_t x = 0; x < tw; ++x) {
      const int64_t fx = x * stepX;
      const auto u = static_cast<int32_t>(std::min<int64_t>(fx >> 8, iw - 1));
      const auto fu = static_cast<uint32_t>(fx & 0xFF);
      const int32_t u1 = std::min(u + 1, iw - 1);
      const uint32_t p00 = pixel(u, v), p10 = pixel(u1, v), p01 = pixel(u, v1), p11 = pixel(u1, v1);
      uint32_t word = 0;
      for (int c = 0; c < 4; ++c) {
        // The four weights add up to 65536, so the shift by 16 restores the 0 to 255 range, and
        // the largest sum fits in 32 bits.
        const uint32_t value =
            (channelOf(p00, c) * (256 - fu) * (256 - fv) + channelOf(p10, c) * fu * (256 - fv) +
             channelOf(p01, c) * (256 - fu) * fv + channelOf(p11, c) * fu * fv) >>
            16;
        word |= value << (c == 3 ? 24 : 16 - 8 * c);
      }
      row[x] = pack(word);
    }
  }
}

// Each branch picks a non-zero mode only if the probe of the same number passed, trying the
// preferred one first and ending at 0.
int combinationMode(const CombinationInput& item, const CombinationDevice& d) {
  const uint32_t r = (item.tint >> 16) & 0xFF, g = (item.tint >> 8) & 0xFF, b = item.tint & 0xFF;
  const bool grey = (r & g & b) == r;
  // Only red is compared: grey 0xE6E6E6 is bright at 230, while 0xF0C080 is not at 240.
  const bool bright = grey ? r > 228 : r > 240;
  const bool* p = d.probes;
  int mode = 0;
  if (d.stages == 0) {
    mode = 0;
  } else if (d.stages == 1) {
    if (item.usage == 3) {
      mode = p[3] ? 3 : p[1] ? 1 : 0;
    } else if (item.usage == 2) {
      if (bright && p[2]) {
        mode = 2;
      } else if (d.blendStages <= 1) {
        // The stage count is the smaller of two limits, so it can be 1 while the device has more
        // blend stages; mode 6 is tried only then.
        mode = p[3] ? 3 : 0;
      } else {
        mode = p[6] ? 6 : p[3] ? 3 : 0;
      }
    } else if (item.usage == 1) {
      mode = p[1] ? 1 : 0;
    }
  } else {
    if (item.usage == 3) {
      // One adapter mis-draws the alpha-modulate-and-add stage.
      const bool brokenAdapter = d.vendorId == 0x102B && d.deviceId == 0x0525;
      if (bright && p[4]) {
        mode = 4;
      } else if (grey && item.option && (d.textureOpCaps & (kTexOpSelectArg1 | kTexOpModulate2x)) && p[5] &&
                 !brokenAdapter) {
        mode = 5;
      } else {
        mode = p[3] ? 3 : p[1] ? 1 : 0;
      }
    } else if (item.usage == 2) {
      mode = bright && p[2] ? 2 : p[6] ? 6 : p[3] ? 3 : 0;
    } else if (item.usage == 1) {
      mode = p[1] ? 1 : 0;
    }
  }
  // Done after the choice so that it covers modes 4 to 6 from both stage branches; lower modes
  // pass unchanged.
  if ((item.plain || d.disableRefmapOptimizations) && mode >= 4) mode = 3;
  return mode;
}

// Flags 3 give linear filtering with a point mip filter; flags 4 alone act like 0, as bit 2 counts
// only with bit 1.
StageFilters stageFilters(int32_t flags) {
  StageFilters f;
  if (flags & 1) f.min = f.mag = kFilterLinearValue;
  if (flags & 2) f.mip = (flags & 4) ? kFilterLinearValue : kFilterPoint;
  return f;
}

}  // namespace kwm::device
