// RasterState: the software renderer's rasteriser.
//
// It draws ScreenTriangles into a 32-bit frame buffer (0xAARRGGBB words, rows
// top-down) with its own depth buffer. Each triangle's state word is the item's
// word ORed with the renderer-wide bits and then trimmed by the triangle entry
// rules (blending dropped for opaque vertices, Gouraud for equal colours, and so
// on) before a span routine is chosen: one of eight simple routines, indexed by
// state bits 0 to 2, for plain colour, or the general routine, which is
// re-selected by setFeatures whenever the feature bits change.
//
// Every routine is a template instance for one combination of features, taken
// from a table, so that a span loop never tests a feature per pixel. This is
// the portable counterpart of patching feature tests out of one routine: the
// same pixels, chosen once per feature word instead of rewritten code.
//
// Span arithmetic (all integer on 8-bit channels after interpolation):
// - coverage: pixel centres, integer edge functions on the 1/16-pixel words with
//   the top-left rule, so that triangles sharing an edge cover each pixel once;
// - colours, specular and fog are interpolated linearly on the screen; texture
//   coordinates are interpolated as u x rhw, v x rhw and rhw and divided per
//   pixel (perspective-correct), sampled at the nearest texel or, for a texture
//   whose filter is linear, between the four nearest (8-bit weights), from the
//   mip-map level each triangle chooses when the texture has them, or blended
//   per pixel between the two levels around the pixel's own level of detail;
// - the colour map is modulated by twice the colour: (texel x colour + 64) >> 7,
//   saturated; the second map multiplies, or is added times the tint;
// - specular is added, then fog mixes towards the fog colour by factor / 255;
// - blending is "over" with premultiplied textures: colour x alpha (the colour
//   alpha only, since the texel is already premultiplied) + frame x (1 - alpha),
//   and the frame's alpha byte becomes alpha + frame alpha x (1 - alpha); an
//   unblended pixel is written with alpha 0xFF; a blended pixel of alpha 0
//   that adds no reflection is not drawn at all (no colour, no depth);
// - depth: the depth word is mapped linearly from the frame's near..far range
//   onto 32-bit unsigned values; a pixel passes when its value is at most the
//   stored one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "raster/geometry_pipeline.h"
#include "raster/screen_triangle.h"
#include "raster/state_bits.h"

namespace kwm::raster {

enum class TextureWrap : uint8_t { Repeat, Clamp };
// Nearest: each pixel shows the texel its coordinates fall in. Linear: it
// weighs the four texels around them (bilinear), so a magnified texture is
// smooth instead of blocky; at texel centres both read the same.
enum class TextureFilter : uint8_t { Nearest, Linear };

// One smaller copy of a texture (a mip-map level), rows of `width` texels.
struct TextureLevel {
  const uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// A texture as the rasteriser reads it: 0xAARRGGBB words with premultiplied
// alpha, the store's first row first (texture coordinate v = 0), one wrap mode
// and one filter for both directions. The pixels are not owned.
struct RasterTexture {
  const uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // in pixels; 0 means width
  TextureWrap wrap = TextureWrap::Repeat;
  TextureFilter filter = TextureFilter::Nearest;
  // Mip-maps, level 1 first, each half the one before in both directions (at
  // least one texel); none when mipCount is 0. Each triangle then reads the
  // level whose texels come nearest to one per pixel over it (mipLevelFor),
  // so that a far or slanted surface shows the average of its texels instead
  // of a scatter of them.
  const TextureLevel* mips = nullptr;
  int32_t mipCount = 0;
  // Between mip-map levels: Nearest reads the one level each triangle
  // chooses; Linear works out each pixel's own level of detail (see
  // mipLevelOfDetail) and weighs the two levels around it, so that a receding
  // surface grows smoothly blurrier instead of in bands. Both sample within a
  // level as `filter` says.
  TextureFilter mipFilter = TextureFilter::Nearest;
};

// The level (0 the texture itself, up to its mipCount) that a triangle reads
// from the texture in slot 0 (first coordinate pair) or 1 (second pair): half
// the base-2 logarithm of the texels its coordinates span per pixel of its
// screen area, to the nearest level; 0 when the texture has no mip-maps or
// the triangle is magnified.
int mipLevelFor(const RasterTexture& texture, const ScreenTriangle& t, int slot);
int mipLevelFor(const RasterTexture& texture, const ScreenVertex& a, const ScreenVertex& b,
                const ScreenVertex& c, int slot);

// The level of detail at a pixel: half the base-2 logarithm of the texels of
// a width x height texture that its coordinates u = s / q, v = t / q span per
// pixel of area. For s, t and q linear on the screen that area is
// |det| / q^3, det being the (constant) determinant of the three planes'
// x and y gradients and values, so the level is mipLevelOfDetail(base, q)
// = base - 1.5 log2(q) with base = mipLodBase(det, width, height): very
// negative when det is 0 (no texels spanned, so level 0) and very large
// when det is not finite.
float mipLodBase(double det, int32_t width, int32_t height);
// base - 1.5 log2(q), with log2 within about 0.001 for positive normal q (the
// exponent and a cubic in the mantissa, exact at powers of two), so within
// 1/400 of a level of the exact one; what the span routines use per pixel.
float mipLevelOfDetail(float lodBase, float q);

// The feature bits of a state word that the general routine is specialised on.
inline constexpr uint32_t kFeatureBits = kStateNoDepthWrite | kStateBlend | kStateGouraud | kStateColorMap |
                                         kStateModulateMap | kStateSpecular | kStateFog | kStateUnmodulated |
                                         kStateTextureAlpha | kStateAddMap | kStateSaturate;

// Entries of the reciprocal table: 2^24 / n for n = 4095 down to 2816, that is
// the top 12 mantissa bits of a float from 1.375 up to 2 (below that, the
// divide is done outright).
inline constexpr int kReciprocalEntries = 4096 - 2816;
static_assert(kReciprocalEntries == 1280);
const std::array<uint32_t, kReciprocalEntries>& reciprocalTable();
// 1 / q through the table and one Newton step where q's mantissa is in the
// table's range, by division elsewhere. Within 3 ulp of 1 / q for normal q (the table gives 12 bits, the
// step squares the error).
float tableReciprocal(float q);

namespace internal {
// A bound texture as the span routines read it.
struct Sampler {
  const uint32_t* pixels = nullptr;
  int32_t pitch = 0;
  float width = 1.0f;
  float height = 1.0f;
  int32_t maxX = 0;
  int32_t maxY = 0;
  float repeat = 1.0f;  // 1 wraps, 0 clamps
  // Set when the texture blends between mip levels: the samplers of its
  // levels (levels[0] the texture itself) up to levels[lastLevel], the
  // triangle's mipLodBase and whether each level is read bilinearly.
  const Sampler* levels = nullptr;
  float lastLevel = 0.0f;
  float lodBase = 0.0f;
  bool linear = false;
};
struct SpanContext;
using SpanFn = void (*)(const SpanContext&, int y, int x0, int x1);
// The bilinear sample the span routines take (vector arithmetic where the
// processor has it) and the same by the plain arithmetic, for tests that
// hold the two equal.
uint32_t bilinearSample(const Sampler& s, float u, float v);
uint32_t bilinearSamplePlain(const Sampler& s, float u, float v);
}  // namespace internal

// Everything a triangle's pixels depend on besides its vertices and the
// buffers: what the state is set to between items.
struct RasterSettings {
  uint32_t itemState = 0;
  RasterTexture texture[2];
  uint32_t tint = 0xFFFFFF;
  uint32_t fogColor = 0;
  bool depthTest = true;
  double depthNear = 0.0;
  double depthScale = 0.0;
};

class RasterState {
 public:
  RasterState();
  ~RasterState();
  RasterState(const RasterState&) = delete;
  RasterState& operator=(const RasterState&) = delete;

  // The frame buffer (not owned; pitch in bytes). The depth buffer is resized
  // with it and cleared. False, with nothing bound, for sizes that are not
  // positive or a pitch that cannot hold a row of whole pixels.
  bool bind(uint32_t* pixels, int32_t pitchBytes, int32_t width, int32_t height);
  // Draws into the frame and depth buffers of `owner` (bound, and kept while
  // this state draws), which keeps them; the rows this state draws are set
  // with setRows.
  void bindShared(const RasterState& owner);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const uint32_t* depthBuffer() const { return depthData_; }
  // Clears the depth of the rows this state draws.
  void clearDepth();

  // Only rows first..last (buffer rows, inclusive) are drawn; all of them
  // after bind. A triangle's pixels in those rows are the ones it has when
  // drawn whole.
  void setRows(int32_t first, int32_t last);

  RasterSettings settings() const;
  void apply(const RasterSettings& settings);

  // Off: neither tested nor written.
  void setDepthTest(bool on);
  bool depthTest() const { return depthTest_; }
  // The frame's depth range as distances along the view direction; the depth
  // buffer's 32 bits are spread over it. A range that maps to nothing sensible
  // (not finite, or far not beyond near) keeps the whole front-to-back range.
  void setDepthRange(const DepthMapping& mapping, float nearDistance, float farDistance);

  void setFogColor(uint32_t rgb) { fogColor_ = rgb & 0xFFFFFF; }
  // Added reflection maps are scaled by this colour (0xRRGGBB).
  void setTint(uint32_t rgb) { tint_ = rgb & 0xFFFFFF; }
  // Slot 0 is the colour map, slot 1 the second map. Null, or an empty
  // texture, unbinds: a colour map then reads as white and the second map is
  // left out.
  void setTexture(int slot, const RasterTexture* texture);

  // Renderer-wide bits, ORed into every triangle's state; the constructor sets
  // Gouraud.
  void setRendererBits(uint32_t bits) { rendererBits_ = bits; }
  uint32_t rendererBits() const { return rendererBits_; }
  // The two counters whose being above 0 adds 0x40000 and 0x400000 to the
  // state word of the next item.
  int counterA = 0;
  int counterB = 0;
  // The state word of the item about to be drawn, from its flag word.
  void setItem(uint32_t itemFlags) { itemState_ = buildStateWord(itemFlags, counterA, counterB); }
  void setItemState(uint32_t state) { itemState_ = state; }
  uint32_t itemState() const { return itemState_; }

  // Re-selects the general span routine for the feature bits of `word`.
  void setFeatures(uint32_t word);
  uint32_t features() const { return features_; }

  // The state a triangle is drawn with after the entry rules.
  uint32_t entryState(const ScreenTriangle& t) const { return entryState(t.v[0], t.v[1], t.v[2]); }
  uint32_t entryState(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) const;
  void drawTriangle(const ScreenTriangle& t) { drawTriangle(t.v[0], t.v[1], t.v[2]); }
  void drawTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);

 private:
  void selectSimple();
  internal::SpanFn generalFor(uint32_t word) const;
  // The span context of a triangle drawn with the given state (the feature
  // word for the general routine).
  void setUpPlanes(const ScreenVertex* const v[3], uint32_t features, internal::SpanContext* out);

  uint32_t* frame_ = nullptr;
  int32_t pitch_ = 0;  // in pixels
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> depth_;  // a state that owns its buffer
  uint32_t* depthData_ = nullptr;
  int32_t rowFirst_ = 0;
  int32_t rowLast_ = 0;
  bool depthTest_ = true;
  double depthNear_ = 0.0;
  double depthScale_ = 0.0;  // depth-buffer units per depth unit
  uint32_t fogColor_ = 0;
  uint32_t tint_ = 0xFFFFFF;
  RasterTexture texture_[2];
  internal::Sampler sampler_[2];
  std::vector<internal::Sampler> levels_[2];  // of a texture blended between levels
  uint32_t rendererBits_ = kStateGouraud;
  uint32_t itemState_ = 0;
  uint32_t features_ = 0;
  internal::SpanFn simple_[8] = {};
  internal::SpanFn general_ = nullptr;
};

}  // namespace kwm::raster
