// Colours: floats per channel, nominally 0..1.
//
// Channels are kept as floats because materials and lights scale and add them
// freely; only the boundaries to scripts and files quantise. The conversions
// here are those boundaries, so every reader and writer rounds the same way.
#pragma once

#include <cstdint>

namespace kwm {

// Byte k becomes k / 255.
inline float channelFromByte(uint32_t byte) { return static_cast<float>(byte & 0xFF) / 255.0f; }

// The nearest integer to channel x 255, halves rounded up, with any result
// outside 0..255 becoming 255. That includes negative channels: -0.002 gives 255,
// not 0, as the scripting interface defines it; NaN gives 255 too. The product
// is formed in double, where it is exact, so the rounding sees the true value.
inline uint32_t channelToByte(float channel) {
  const double x = static_cast<double>(channel) * 255.0;
  if (!(x > -0.5 && x < 255.5)) return 255;
  // Here x + 0.5 lies in (0, 256) and truncation is floor.
  return static_cast<uint32_t>(x + 0.5);
}

struct ColorRGB {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;

  // Scripts pass 0xRRGGBB; bits 24..31 are ignored.
  static ColorRGB fromScriptInt(int32_t rgb) {
    const auto v = static_cast<uint32_t>(rgb);
    return {channelFromByte(v >> 16), channelFromByte(v >> 8), channelFromByte(v)};
  }
  // 0xRRGGBB with bits 24..31 zero.
  int32_t toScriptInt() const {
    return static_cast<int32_t>((channelToByte(r) << 16) | (channelToByte(g) << 8) | channelToByte(b));
  }

  // The world file's `rgb` word 0xXXRRGGBB: the top byte is ignored on reading
  // and written as 0xFF.
  static ColorRGB fromFileWord(uint32_t word) { return fromScriptInt(static_cast<int32_t>(word)); }
  uint32_t toFileWord() const { return 0xFF000000u | static_cast<uint32_t>(toScriptInt()); }

  friend bool operator==(const ColorRGB&, const ColorRGB&) = default;
};

// Alpha 1 by default: a colour nobody set is opaque black, not invisible.
struct ColorRGBA {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  // Scripts and the world file's `argb` word both use 0xAARRGGBB.
  static ColorRGBA fromScriptInt(int32_t argb) {
    const auto v = static_cast<uint32_t>(argb);
    return {channelFromByte(v >> 16), channelFromByte(v >> 8), channelFromByte(v), channelFromByte(v >> 24)};
  }
  int32_t toScriptInt() const { return static_cast<int32_t>(toFileWord()); }

  static ColorRGBA fromFileWord(uint32_t word) { return fromScriptInt(static_cast<int32_t>(word)); }
  uint32_t toFileWord() const {
    return (channelToByte(a) << 24) | (channelToByte(r) << 16) | (channelToByte(g) << 8) | channelToByte(b);
  }

  ColorRGB rgb() const { return {r, g, b}; }

  friend bool operator==(const ColorRGBA&, const ColorRGBA&) = default;
};

}  // namespace kwm
