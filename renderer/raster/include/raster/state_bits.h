// The rasteriser's state word and the draw item flag word it is built from.
//
// A draw item carries a flag word that the traversal fills; the raster state
// turns it into a state word (buildStateWord) and ORs the renderer-wide bits in
// at every triangle. The item bits are named here, beside their only consumer,
// because they mean nothing to the other stages. State bits that name no pixel
// effect below are carried through unchanged and select nothing.
#pragma once

#include <cstdint>

namespace kwm::raster {

// --- State word bits ---------------------------------------------------------
// Depth is tested but not written (renderer-wide; the raster state's depth-test
// switch turns testing and writing off together).
inline constexpr uint32_t kStateNoDepthWrite = 0x1;
// The pixel is blended over the frame by its alpha.
inline constexpr uint32_t kStateBlend = 0x2;
// Colours are interpolated across the triangle; without it the first vertex's
// diffuse colour is the triangle's.
inline constexpr uint32_t kStateGouraud = 0x4;
// Texture slot 0 at the first coordinate pair, modulated by the diffuse colour
// times two (a colour channel of 0x80 leaves the texel unchanged).
inline constexpr uint32_t kStateColorMap = 0x1000;
// Texture slot 1 at the second coordinate pair multiplies the colour.
inline constexpr uint32_t kStateModulateMap = 0x2000;
// The specular colour is added to the pixel's colour.
inline constexpr uint32_t kStateSpecular = 0x4000;
// The pixel is mixed with the fog colour by the interpolated fog factor.
inline constexpr uint32_t kStateFog = 0x8000;
// The colour map's texel is used as it is (the triangle's colour is 0xFF808080).
inline constexpr uint32_t kStateUnmodulated = 0x20000;
// The colour map texel's alpha enters the pixel's alpha.
inline constexpr uint32_t kStateTextureAlpha = 0x100000;
// Texture slot 1 at the second coordinate pair, times the item's tint, is added
// to the colour (reflection maps).
inline constexpr uint32_t kStateAddMap = 0x200000;
// Some colour channel is 0x80 or more, so modulating by two can exceed 255.
inline constexpr uint32_t kStateSaturate = 0x20000000;

// Any of these makes a state textured.
inline constexpr uint32_t kStateTextured = kStateColorMap | kStateModulateMap | kStateAddMap;

// --- Draw item flag word bits --------------------------------------------------
inline constexpr uint32_t kItemSeparateSpecular = 0x4;  // gives kStateSpecular
inline constexpr uint32_t kItemTextured = 0x10;         // colour map
inline constexpr uint32_t kItemTransparent = 0x20;      // gives kStateBlend
inline constexpr uint32_t kItemBumped = 0x40;           // modulating second map and specular
inline constexpr uint32_t kItemReflective = 0x80;       // added reflection map, Gouraud
inline constexpr uint32_t kItemTextureAlpha = 0x200;    // the colour image has partial alpha
inline constexpr uint32_t kItemFogged = 0x400;          // gives kStateFog

// The state word of an item. counterA and counterB are the raster state's two
// counters; each contributes its bit while above 0.
constexpr uint32_t buildStateWord(uint32_t item, int counterA, int counterB) {
  uint32_t s = 0;
  if (item & 0x80) s |= 0x300004;
  if (item & 0x10) s |= (item & 0x200) ? 0x101000 : 0x1000;
  if (item & 0x40) s |= 0x6000;
  if (item & 0x2) s |= 0x10000;
  if (item & 0x100) s |= 0x80000;
  if (item & 0x800) s |= 0x800000;
  if (item & 0x1000) s |= 0x1000000;
  if (item & 0x2000) s |= 0x2000000;
  if (item & 0x4000) s |= 0x4000000;
  if (item & 0x8000) s |= 0x8000000;
  if (item & 0x10000) s |= 0x10000000;
  if (item & 0x400) s |= 0x8000;
  if (item & 0x4) s |= 0x4000;
  if (item & 0x20) s |= 0x2;
  if (counterA > 0) s |= 0x40000;
  if (counterB > 0) s |= 0x400000;
  return s;
}

}  // namespace kwm::raster
