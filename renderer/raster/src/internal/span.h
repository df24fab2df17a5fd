// The span routines: one template, instantiated for every feature combination.
//
// A routine fills pixels x0 .. x1-1 of row y of one triangle. The triangle's
// set-up (RasterState::drawTriangle) leaves planes a + dx (x - x0) + dy (y - y0)
// for every interpolated value, relative to its first vertex so that float
// precision does not depend on where the triangle lies; each row evaluates them
// at its first pixel centre and steps across.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bit_cast.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/raster_state.h"

namespace kwm::raster::internal {

struct Plane {
  float a = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
  float at(float fx, float fy) const { return a + dx * fx + dy * fy; }
};

struct SpanContext {
  uint32_t* frame = nullptr;
  int32_t pitch = 0;  // pixels
  uint32_t* depth = nullptr;
  int32_t depthPitch = 0;
  float x0 = 0.0f;  // reference point: the first vertex, in pixels
  float y0 = 0.0f;
  Plane color[4];  // r, g, b, a in 0..255
  uint32_t flat = 0;
  Plane specularPlane[3];
  Plane fog;
  Plane q;                                // rhw
  Plane s0, t0, s1, t1;                   // texture coordinates x rhw
  double zA = 0.0, zDx = 0.0, zDy = 0.0;  // depth-buffer units
  int64_t zStep = 0;                      // zDx in 1/65536 units
  Sampler tex[2];
  uint32_t texAlphaOff = 0;  // 0xFF when the texel's alpha is ignored
  uint32_t fogR = 0, fogG = 0, fogB = 0;
  uint32_t tintR = 255, tintG = 255, tintB = 255;
};

using SpanFn = void (*)(const SpanContext&, int y, int x0, int x1);

// The key of a routine, densely numbered; the second map's mode is the
// outermost digit so that each instantiation file covers one contiguous part.
struct SpanKey {
  bool gouraud = false;
  bool blend = false;
  int depth = 0;  // 0 off, 1 test and write, 2 test only
  int tex0 = 0;   // 0 none, 1 modulated, 2 unmodulated
  bool specular = false;
  bool fog = false;
  int tex1 = 0;  // 0 none, 1 multiplies, 2 added with the tint
  // Bit 0: map 0 is filtered, bit 1: map 1: sampled between its four nearest
  // texels, or blended between two mip levels (each read at the nearest
  // texel or bilinearly) when its sampler has levels; a clear bit samples
  // the nearest texel. Meaningless for an absent map.
  int filter = 0;
};
inline constexpr int kSpanPartSize = 2 * 2 * 3 * 3 * 2 * 2;
inline constexpr int kSpanParts = 3;
// Routines that sample every map at its nearest texel; the filtered ones
// follow, one such block per filter value.
inline constexpr int kSpanNearestCount = kSpanPartSize * kSpanParts;
inline constexpr int kSpanKeyCount = kSpanNearestCount * 4;

constexpr int encodeSpanKey(const SpanKey& k) {
  return (k.gouraud ? 1 : 0) + 2 * (k.blend ? 1 : 0) + 4 * k.depth + 12 * k.tex0 + 36 * (k.specular ? 1 : 0) +
         72 * (k.fog ? 1 : 0) + kSpanPartSize * k.tex1 + kSpanNearestCount * k.filter;
}
constexpr SpanKey decodeSpanKey(int i) {
  SpanKey k;
  k.gouraud = i % 2;
  k.blend = (i / 2) % 2;
  k.depth = (i / 4) % 3;
  k.tex0 = (i / 12) % 3;
  k.specular = (i / 36) % 2;
  k.fog = (i / 72) % 2;
  k.tex1 = (i / kSpanPartSize) % 3;
  k.filter = i / kSpanNearestCount;
  return k;
}
// A filter bit of an absent map names the same routine as without it; only
// the key with such bits cleared has an instance.
constexpr bool canonicalSpanKey(const SpanKey& k) {
  return !((k.filter & 1) && k.tex0 == 0) && !((k.filter & 2) && k.tex1 == 0);
}

extern const std::array<SpanFn, kSpanPartSize> kSpanPart0;
extern const std::array<SpanFn, kSpanPartSize> kSpanPart1;
extern const std::array<SpanFn, kSpanPartSize> kSpanPart2;
// Filter values 1 to 3, null where the key is not canonical.
extern const std::array<SpanFn, kSpanNearestCount> kFilteredSpans1;
extern const std::array<SpanFn, kSpanNearestCount> kFilteredSpans2;
extern const std::array<SpanFn, kSpanNearestCount> kFilteredSpans3;

inline SpanFn spanRoutine(SpanKey k) {
  if (k.tex0 == 0) k.filter &= ~1;
  if (k.tex1 == 0) k.filter &= ~2;
  const int i = encodeSpanKey(k);
  if (k.filter != 0) {
    const int at = i % kSpanNearestCount;
    return k.filter == 1 ? kFilteredSpans1[at] : k.filter == 2 ? kFilteredSpans2[at] : kFilteredSpans3[at];
  }
  const int part = i / kSpanPartSize;
  const int at = i % kSpanPartSize;
  return part == 0 ? kSpanPart0[at] : part == 1 ? kSpanPart1[at] : kSpanPart2[at];
}

// --- Pixel arithmetic -------------------------------------------------------

// round(a x b / 255) for a, b in 0..255, exactly.
inline uint32_t mul255(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}
inline uint32_t sat(uint32_t v) { return v < 255 ? v : 255; }

inline uint32_t toByte(float v) {
  v = v > 0.0f ? v : 0.0f;  // NaN becomes 0
  v = v < 255.0f ? v : 255.0f;
  return static_cast<uint32_t>(v + 0.5f);
}

// Index of the texel holding coordinate u in a texture of `size` texels:
// repeat keeps the fraction of u, clamp keeps u within 0..1. Written without
// branches so that the wrap mode is a value, not a test.
inline int32_t texelIndex(float u, float size, int32_t maxIndex, float repeat) {
  // Far-out coordinates (and NaN) are pulled into a range that converts to
  // int exactly; beyond 2^23 every float is an integer anyway.
  u = u > -8388608.0f ? u : -8388608.0f;
  u = u < 8388608.0f ? u : 8388608.0f;
  float whole = static_cast<float>(static_cast<int32_t>(u));
  whole -= whole > u ? 1.0f : 0.0f;
  float t = u - whole * repeat;
  t = t > 0.0f ? t : 0.0f;
  t = t < 1.0f ? t : 1.0f;
  const int32_t i = static_cast<int32_t>(t * size);
  return i < maxIndex ? i : maxIndex;
}

inline uint32_t sample(const Sampler& s, float u, float v) {
  const int32_t x = texelIndex(u, s.width, s.maxX, s.repeat);
  const int32_t y = texelIndex(v, s.height, s.maxY, s.repeat);
  return s.pixels[static_cast<ptrdiff_t>(y) * s.pitch + x];
}

// The two texels either side of coordinate u, whose centres lie at
// (i + 0.5) / size, and the second one's weight in 1/256 (0..255): repeat
// pairs the edge texels across the seam, clamp holds the edge texel. At a
// texel's centre the pair is that texel at full weight, so a texture drawn
// texel for pixel looks the same filtered or not.
inline void texelPair(float u, float size, int32_t maxIndex, float repeat, int32_t* first, int32_t* second,
                      uint32_t* weight) {
  u = u > -8388608.0f ? u : -8388608.0f;
  u = u < 8388608.0f ? u : 8388608.0f;
  float whole = static_cast<float>(static_cast<int32_t>(u));
  whole -= whole > u ? 1.0f : 0.0f;
  float t = u - whole * repeat;
  t = t > 0.0f ? t : 0.0f;
  t = t < 1.0f ? t : 1.0f;
  const float p = t * size - 0.5f;  // -0.5 .. size - 0.5
  float base = static_cast<float>(static_cast<int32_t>(p));
  base -= base > p ? 1.0f : 0.0f;
  int32_t a = static_cast<int32_t>(base);  // -1 .. maxIndex
  int32_t b = a + 1;                       // 0 .. maxIndex + 1
  *weight = static_cast<uint32_t>((p - base) * 256.0f);
  *weight = *weight < 255u ? *weight : 255u;
  if (repeat != 0.0f) {
    a = a < 0 ? maxIndex : a;
    b = b > maxIndex ? 0 : b;
  } else {
    a = a < 0 ? 0 : a;
    b = b > maxIndex ? maxIndex : b;
  }
  *first = a;
  *second = b;
}

// p x (256 - w) + q x w in 1/256, rounded, on all four channels at once (two
// channels per 32-bit lane pair, which cannot carry into each other).
inline uint32_t lerpTexel(uint32_t p, uint32_t q, uint32_t w) {
  const uint32_t iw = 256 - w;
  const uint32_t rb = (((p & 0xFF00FFu) * iw + (q & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
  const uint32_t ag = (((p >> 8) & 0xFF00FFu) * iw + ((q >> 8) & 0xFF00FFu) * w + 0x800080u) & 0xFF00FF00u;
  return rb | ag;
}

// Bilinear: the four texels around (u, v) weighed by nearness. Premultiplied
// texels stay premultiplied. The plain form; sampleLinear is the same
// arithmetic with u and v in two lanes and the texels' channels in 16-bit
// lanes.
inline uint32_t sampleLinearPlain(const Sampler& s, float u, float v) {
  int32_t x0, x1, y0, y1;
  uint32_t wx, wy;
  texelPair(u, s.width, s.maxX, s.repeat, &x0, &x1, &wx);
  texelPair(v, s.height, s.maxY, s.repeat, &y0, &y1, &wy);
  const uint32_t* r0 = s.pixels + static_cast<ptrdiff_t>(y0) * s.pitch;
  const uint32_t* r1 = s.pixels + static_cast<ptrdiff_t>(y1) * s.pitch;
  return lerpTexel(lerpTexel(r0[x0], r0[x1], wx), lerpTexel(r1[x0], r1[x1], wx), wy);
}

#if defined(__SSE2__)
// texelPair for u (lane 0) and v (lane 1) at once: each comparison and
// conversion is the scalar one (max_ps and min_ps keep their second operand
// for NaN, as the ternaries there do).
inline uint32_t sampleLinear(const Sampler& s, float u, float v) {
  const __m128 c = _mm_setr_ps(u, v, 0.0f, 0.0f);
  __m128 x = _mm_min_ps(_mm_max_ps(c, _mm_set1_ps(-8388608.0f)), _mm_set1_ps(8388608.0f));
  const __m128 one = _mm_set1_ps(1.0f);
  __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
  whole = _mm_sub_ps(whole, _mm_and_ps(_mm_cmpgt_ps(whole, x), one));
  __m128 t = _mm_sub_ps(x, _mm_mul_ps(whole, _mm_set1_ps(s.repeat)));
  t = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), one);
  const __m128 p = _mm_sub_ps(_mm_mul_ps(t, _mm_setr_ps(s.width, s.height, 0.0f, 0.0f)), _mm_set1_ps(0.5f));
  __m128 base = _mm_cvtepi32_ps(_mm_cvttps_epi32(p));
  base = _mm_sub_ps(base, _mm_and_ps(_mm_cmpgt_ps(base, p), one));
  __m128i w = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(p, base), _mm_set1_ps(256.0f)));
  w = _mm_sub_epi32(
      w, _mm_and_si128(_mm_cmpgt_epi32(w, _mm_set1_epi32(255)), _mm_sub_epi32(w, _mm_set1_epi32(255))));
  const __m128i a = _mm_cvttps_epi32(base);
  const __m128i b = _mm_add_epi32(a, _mm_set1_epi32(1));
  alignas(16) int32_t ia[4], ib[4], iw[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(ia), a);
  _mm_store_si128(reinterpret_cast<__m128i*>(ib), b);
  _mm_store_si128(reinterpret_cast<__m128i*>(iw), w);
  int32_t x0 = ia[0], x1 = ib[0], y0 = ia[1], y1 = ib[1];
  if (s.repeat != 0.0f) {
    x0 = x0 < 0 ? s.maxX : x0;
    x1 = x1 > s.maxX ? 0 : x1;
    y0 = y0 < 0 ? s.maxY : y0;
    y1 = y1 > s.maxY ? 0 : y1;
  } else {
    x0 = x0 < 0 ? 0 : x0;
    x1 = x1 > s.maxX ? s.maxX : x1;
    y0 = y0 < 0 ? 0 : y0;
    y1 = y1 > s.maxY ? s.maxY : y1;
  }
  const uint32_t* r0 = s.pixels + static_cast<ptrdiff_t>(y0) * s.pitch;
  const uint32_t* r1 = s.pixels + static_cast<ptrdiff_t>(y1) * s.pitch;
  // lerpTexel on 16-bit channels: p (256 - w) + q w + 128 is at most 65408,
  // so it fits a lane, and >> 8 is the same byte.
  const __m128i zero = _mm_setzero_si128();
  const __m128i left = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(r0[x0])),
                                                            _mm_cvtsi32_si128(static_cast<int>(r1[x0]))),
                                         zero);
  const __m128i right = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(r0[x1])),
                                                             _mm_cvtsi32_si128(static_cast<int>(r1[x1]))),
                                          zero);
  const __m128i round = _mm_set1_epi16(0x80);
  const __m128i wx = _mm_set1_epi16(static_cast<int16_t>(iw[0]));
  const __m128i wxi = _mm_set1_epi16(static_cast<int16_t>(256 - iw[0]));
  // Both rows at once: lanes 0-3 the first, 4-7 the second.
  const __m128i rows = _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, wxi), _mm_mullo_epi16(right, wx)), round), 8);
  const __m128i wy = _mm_set1_epi16(static_cast<int16_t>(iw[1]));
  const __m128i wyi = _mm_set1_epi16(static_cast<int16_t>(256 - iw[1]));
  const __m128i second = _mm_unpackhi_epi64(rows, rows);
  const __m128i blend = _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rows, wyi), _mm_mullo_epi16(second, wy)), round), 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(blend, blend)));
}
#else
inline uint32_t sampleLinear(const Sampler& s, float u, float v) { return sampleLinearPlain(s, u, v); }
#endif

// log2 |q| for normal q: the exponent plus a cubic in the mantissa's fraction
// f, exact at f = 0 and within 0.00105 of log2(1 + f). Zero and denormals
// read as about -127, infinity and NaN as 128 or more; nothing is undefined.
inline float approximateLog2Impl(float q) {
  const uint32_t bits = kwm::bitCast<uint32_t>(q) & 0x7FFFFFFFu;
  const float e = static_cast<float>(static_cast<int32_t>(bits >> 23) - 127);
  const float f = kwm::bitCast<float>((bits & 0x7FFFFFu) | 0x3F800000u) - 1.0f;
  return e + f * (1.420864537f + f * (-0.577250651f + f * 0.156386113f));
}

// See mipLevelOfDetail: the texels per pixel of area are |det| / q^3.
inline float levelOfDetailImpl(float lodBase, float q) { return lodBase - 1.5f * approximateLog2Impl(q); }

// Between mip levels: the levels either side of the pixel's level of detail
// (clamped to the texture itself and the smallest level), each sampled as the
// texture's filter says, weighed by the level's fraction in 1/256. A pixel
// exactly at a level reads that level alone.
inline uint32_t sampleBetweenLevels(const Sampler& s, float u, float v, float q) {
  float lod = levelOfDetailImpl(s.lodBase, q);
  lod = lod > 0.0f ? lod : 0.0f;  // NaN becomes 0
  lod = lod < s.lastLevel ? lod : s.lastLevel;
  const int32_t i = static_cast<int32_t>(lod);
  // lod - i is exact and below 1, so the weight is 0..255.
  const uint32_t w = static_cast<uint32_t>((lod - static_cast<float>(i)) * 256.0f);
  const Sampler& a = s.levels[i];
  const uint32_t first = s.linear ? sampleLinear(a, u, v) : sample(a, u, v);
  if (w == 0) return first;
  const Sampler& b = s.levels[i + 1];
  const uint32_t second = s.linear ? sampleLinear(b, u, v) : sample(b, u, v);
  return lerpTexel(first, second, w);
}

// A filtered map (a set filter bit of the routine's key) is sampled
// bilinearly, or between mip levels when its sampler has them; q is the
// pixel's rhw, from which the level of detail follows.
template <bool Filtered>
inline uint32_t sampleAs(const Sampler& s, float u, float v, [[maybe_unused]] float q) {
  if constexpr (Filtered) {
    if (s.levels != nullptr) return sampleBetweenLevels(s, u, v, q);
    return sampleLinear(s, u, v);
  } else {
    return sample(s, u, v);
  }
}

// 2^24 / n for n = 4095 down to 2816 (see reciprocalTable()).
extern const std::array<uint32_t, 1280> kReciprocals;

// 1 / q from the table and one Newton step where q's mantissa lies in the
// table's range, by division elsewhere.
inline float tableReciprocalImpl(float q) {
  const uint32_t bits = kwm::bitCast<uint32_t>(q);
  const uint32_t exponent = (bits >> 23) & 0xFF;
  const uint32_t n = 0x800u | ((bits >> 12) & 0x7FFu);
  // Positive normal numbers whose reciprocal is normal too, with the mantissa
  // in the table's range; everything else divides.
  if ((bits >> 31) != 0 || n < 2816 || exponent == 0 || exponent > 240) return 1.0f / q;
  // q = m 2^e with n = floor(m 2048), so 1/q ~ 2^-e 2048 / n = table[n] 2^(-13-e).
  const float scale = kwm::bitCast<float>((241u - exponent) << 23);
  const float r = static_cast<float>(kReciprocals[4095 - n]) * scale;
  return r * (2.0f - q * r);
}

// --- The routine ----------------------------------------------------------

// The span's depth in 16.16 as the buffer holds it: clamped to 32 bits.
[[gnu::always_inline]] inline uint32_t depthWord(int64_t z) {
  const int64_t zi = z >> 16;
  return zi < 0 ? 0u : (zi > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(zi));
}

// The depth test of pixel x (Depth 0 off, 1 test and write, 2 test only): the
// span's depth in 16.16, clamped to 32 bits, against the stored one. zrow is
// not touched with the test off (it may be null then).
template <int Depth>
[[gnu::always_inline]] inline bool depthPasses(int64_t z, uint32_t* zrow, int x) {
  if constexpr (Depth == 0) {
    return true;
  } else {
    const uint32_t zv = depthWord(z);
    const bool pass = zv <= zrow[x];
    if constexpr (Depth == 1) {
      if (pass) zrow[x] = zv;
    }
    return pass;
  }
}

#if defined(__SSE2__)
// An opaque span with one (or no) colour map, a pixel at a time with the
// colour channels in one vector and the texture coordinates in another. Each
// lane sees exactly the scalar loop's operations (adds for the stepping, the
// clamps as max and min, truncating conversions), so the pixels are the same.
template <int Index>
[[gnu::always_inline]] inline void vectorSpan(const SpanContext& c, uint32_t* out, uint32_t* zrow, int x0,
                                              int x1, float r, float g, float b, float a, float q, float s0,
                                              float t0, int64_t z) {
  constexpr SpanKey k = decodeSpanKey(Index);
  const __m128 zero = _mm_setzero_ps();
  // Colour lanes in frame-word order: blue, green, red, alpha.
  __m128 col = _mm_set_ps(a, r, g, b);
  const __m128 dcol = _mm_set_ps(c.color[3].dx, c.color[0].dx, c.color[1].dx, c.color[2].dx);
  const __m128 max255 = _mm_set1_ps(255.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const uint32_t flat = 0xFF000000u | (c.flat & 0xFFFFFFu);
  // Texture lanes: rhw, s, t; lanes 1 and 2 become the texel column and row.
  __m128 qst = _mm_set_ps(0.0f, t0, s0, q);
  const __m128 dqst = _mm_set_ps(0.0f, c.t0.dx, c.s0.dx, c.q.dx);
  const Sampler& tex = c.tex[0];
  const __m128 lo = _mm_set1_ps(-8388608.0f);
  const __m128 hi = _mm_set1_ps(8388608.0f);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 repeat = _mm_set1_ps(tex.repeat);
  const __m128 size = _mm_set_ps(1.0f, tex.height, tex.width, 1.0f);
  const __m128i maxIndex = _mm_set_epi32(0, tex.maxY, tex.maxX, 0);
  const __m128i round = _mm_set1_epi16(64);
  const __m128i zeroi = _mm_setzero_si128();
  const uint32_t* texels = tex.pixels;
  const ptrdiff_t pitch = tex.pitch;
  // A repeated texture of power-of-two sides: for a coordinate u >= 0 with
  // u x size below 2^31, the texel is floor(u x size) mod size. (u x size is
  // exact, and the fraction u - floor(u) that the general form scales is too,
  // so both name the same texel.) Other coordinates take the general form.
  const bool wrapsByMask =
      tex.repeat == 1.0f && ((tex.maxX + 1) & tex.maxX) == 0 && ((tex.maxY + 1) & tex.maxY) == 0;
  const __m128i wrapMask = maxIndex;
  const __m128 maskRange = _mm_set1_ps(2147483648.0f);

  for (int x = x0; x < x1; ++x) {
    const bool draw = depthPasses<k.depth>(z, zrow, x);
    if (draw) {
      __m128i bytes16 = zeroi;  // the colour as 16-bit lanes b, g, r, a
      if constexpr (k.gouraud) {
        // toByte: NaN and negatives to 0 (max returns its second operand for
        // NaN), at most 255, then rounded by the truncation of v + 0.5.
        const __m128 v = _mm_add_ps(_mm_min_ps(_mm_max_ps(col, zero), max255), half);
        const __m128i i = _mm_cvttps_epi32(v);
        bytes16 = _mm_packs_epi32(i, i);
      } else if constexpr (k.tex0 == 1) {
        bytes16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c.flat)), zeroi);
      }
      uint32_t pixel;
      if constexpr (k.tex0 != 0) {
        const float rq = tableReciprocalImpl(_mm_cvtss_f32(qst));
        __m128 u = _mm_mul_ps(qst, _mm_set1_ps(rq));
        __m128i idx;
        const __m128 scaled = _mm_mul_ps(u, size);
        const int inMaskRange =
            _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(u, zero), _mm_cmplt_ps(scaled, maskRange)));
        if (wrapsByMask && (inMaskRange & 6) == 6) {
          idx = _mm_and_si128(_mm_cvttps_epi32(scaled), wrapMask);
        } else {
          u = _mm_min_ps(_mm_max_ps(u, lo), hi);
          __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(u));
          whole = _mm_sub_ps(whole, _mm_and_ps(_mm_cmpgt_ps(whole, u), one));
          __m128 t = _mm_sub_ps(u, _mm_mul_ps(whole, repeat));
          t = _mm_min_ps(_mm_max_ps(t, zero), one);
          idx = _mm_cvttps_epi32(_mm_mul_ps(t, size));
          const __m128i over = _mm_cmpgt_epi32(idx, maxIndex);
          idx = _mm_or_si128(_mm_andnot_si128(over, idx), _mm_and_si128(over, maxIndex));
        }
        const int32_t tx = _mm_cvtsi128_si32(_mm_shuffle_epi32(idx, 0x55));
        const int32_t ty = _mm_cvtsi128_si32(_mm_shuffle_epi32(idx, 0xAA));
        const uint32_t texel = texels[static_cast<ptrdiff_t>(ty) * pitch + tx];
        if constexpr (k.tex0 == 1) {
          // (texel x colour + 64) >> 7, saturated by the pack.
          const __m128i t16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(texel)), zeroi);
          const __m128i m = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t16, bytes16), round), 7);
          pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(m, m)));
        } else {
          pixel = texel;
        }
        pixel = 0xFF000000u | (pixel & 0xFFFFFFu);
      } else if constexpr (k.gouraud) {
        pixel = 0xFF000000u |
                (static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(bytes16, bytes16))) & 0xFFFFFFu);
      } else {
        pixel = flat;
      }
      out[x] = pixel;
    }
    if constexpr (k.gouraud) col = _mm_add_ps(col, dcol);
    if constexpr (k.tex0 != 0) qst = _mm_add_ps(qst, dqst);
    if constexpr (k.depth != 0) z += c.zStep;
  }
}
#endif

template <int Index>
void span(const SpanContext& c, int y, int x0, int x1) {
  constexpr SpanKey k = decodeSpanKey(Index);
  constexpr bool textured = k.tex0 != 0 || k.tex1 != 0;

  const float fx = static_cast<float>(x0) + 0.5f - c.x0;
  const float fy = static_cast<float>(y) + 0.5f - c.y0;
  uint32_t* out = c.frame + static_cast<ptrdiff_t>(y) * c.pitch;
  uint32_t* zrow = c.depth + static_cast<ptrdiff_t>(y) * c.depthPitch;

  float r = 0, g = 0, b = 0, a = 0;
  if constexpr (k.gouraud) {
    r = c.color[0].at(fx, fy);
    g = c.color[1].at(fx, fy);
    b = c.color[2].at(fx, fy);
    a = c.color[3].at(fx, fy);
  }
  const uint32_t flatA = c.flat >> 24, flatR = (c.flat >> 16) & 0xFF, flatG = (c.flat >> 8) & 0xFF,
                 flatB = c.flat & 0xFF;
  float sr = 0, sg = 0, sb = 0, f = 0;
  if constexpr (k.specular) {
    sr = c.specularPlane[0].at(fx, fy);
    sg = c.specularPlane[1].at(fx, fy);
    sb = c.specularPlane[2].at(fx, fy);
  }
  if constexpr (k.fog) f = c.fog.at(fx, fy);
  float q = 0, s0 = 0, t0 = 0, s1 = 0, t1 = 0;
  if constexpr (textured) q = c.q.at(fx, fy);
  if constexpr (k.tex0 != 0) {
    s0 = c.s0.at(fx, fy);
    t0 = c.t0.at(fx, fy);
  }
  if constexpr (k.tex1 != 0) {
    s1 = c.s1.at(fx, fy);
    t1 = c.t1.at(fx, fy);
  }
  int64_t z = 0;
  if constexpr (k.depth != 0) {
    const double zd = (c.zA + c.zDx * static_cast<double>(fx) + c.zDy * static_cast<double>(fy)) * 65536.0;
    // Kept within +-2^62 so that stepping across any span cannot overflow.
    z = zd > -4.6e18 ? (zd < 4.6e18 ? static_cast<int64_t>(zd) : int64_t{4600000000000000000})
                     : int64_t{-4600000000000000000};
  }

#if defined(__SSE2__)
  // Opaque spans without specular light, fog or a second map take the vector
  // form below: the same arithmetic on the same values, lane by lane. It
  // samples the nearest texel, which is what the routines of the key's first
  // part do (a second map or another way of sampling numbers a later part).
  if constexpr (!k.blend && !k.specular && !k.fog && Index < kSpanPartSize) {
    vectorSpan<Index>(c, out, zrow, x0, x1, r, g, b, a, q, s0, t0, z);
    return;
  }
#endif

  // Blended routines test alpha, as transparent items are drawn on a device:
  // a pixel of alpha 0 with no added reflection changes nothing, so it is not
  // drawn and writes no depth. Otherwise the holes of a cut-out texture would
  // hide whatever is drawn behind them later, and the look of one mesh would
  // depend on the order of its facets. Such routines test depth first and
  // write it once the pixel is known to be drawn.
  constexpr bool alphaTested = k.blend;
  constexpr int depthFirst = alphaTested && k.depth == 1 ? 2 : k.depth;

  for (int x = x0; x < x1; ++x) {
    const bool draw = depthPasses<depthFirst>(z, zrow, x);
    if (draw) {
      uint32_t cr, cg, cb, ca;
      if constexpr (k.gouraud) {
        cr = toByte(r);
        cg = toByte(g);
        cb = toByte(b);
        ca = toByte(a);
      } else {
        cr = flatR;
        cg = flatG;
        cb = flatB;
        ca = flatA;
      }
      // R, G, B: the colour before alpha; A: the pixel's alpha; scale: what the
      // colour is multiplied by when blended (the texel carries its own alpha).
      uint32_t R = cr, G = cg, B = cb, A = ca;
      // An added reflection is light off the surface, not seen through it:
      // blended, it is added after the colour is weighed by its alpha, so
      // glass (alpha 0) still shows it.
      [[maybe_unused]] uint32_t addR = 0, addG = 0, addB = 0;
      float rq = 0.0f;
      if constexpr (textured) rq = tableReciprocalImpl(q);
      if constexpr (k.tex0 != 0) {
        const uint32_t t = sampleAs<(k.filter & 1) != 0>(c.tex[0], s0 * rq, t0 * rq, q);
        const uint32_t ta = (t >> 24) | c.texAlphaOff;
        const uint32_t tr = (t >> 16) & 0xFF, tg = (t >> 8) & 0xFF, tb = t & 0xFF;
        if constexpr (k.tex0 == 1) {
          R = sat((tr * cr + 64) >> 7);
          G = sat((tg * cg + 64) >> 7);
          B = sat((tb * cb + 64) >> 7);
        } else {
          R = tr;
          G = tg;
          B = tb;
        }
        A = mul255(ta, ca);
      }
      if constexpr (k.tex1 != 0) {
        const uint32_t t = sampleAs<(k.filter & 2) != 0>(c.tex[1], s1 * rq, t1 * rq, q);
        const uint32_t tr = (t >> 16) & 0xFF, tg = (t >> 8) & 0xFF, tb = t & 0xFF;
        if constexpr (k.tex1 == 1) {
          R = mul255(R, tr);
          G = mul255(G, tg);
          B = mul255(B, tb);
        } else {
          addR = mul255(tr, c.tintR);
          addG = mul255(tg, c.tintG);
          addB = mul255(tb, c.tintB);
          if constexpr (!k.blend) {
            R = sat(R + addR);
            G = sat(G + addG);
            B = sat(B + addB);
          }
        }
      }
      if constexpr (k.specular) {
        R = sat(R + toByte(sr));
        G = sat(G + toByte(sg));
        B = sat(B + toByte(sb));
      }
      // Blended: a pixel of alpha 0 that adds no reflection is not drawn.
      if (!k.blend || A != 0 || (addR | addG | addB) != 0) {
        uint32_t pixel;
        if constexpr (k.blend) {
          if constexpr (k.depth == 1) zrow[x] = depthWord(z);
          uint32_t pr = mul255(R, ca), pg = mul255(G, ca), pb = mul255(B, ca);
          if constexpr (k.tex1 == 2) {
            pr = sat(pr + addR);
            pg = sat(pg + addG);
            pb = sat(pb + addB);
          }
          if constexpr (k.fog) {
            const uint32_t ff = toByte(f);
            const uint32_t fa = mul255(A, 255 - ff);
            pr = mul255(pr, ff) + mul255(c.fogR, fa);
            pg = mul255(pg, ff) + mul255(c.fogG, fa);
            pb = mul255(pb, ff) + mul255(c.fogB, fa);
          }
          const uint32_t d = out[x];
          const uint32_t keep = 255 - A;
          const uint32_t orr = sat(pr + mul255((d >> 16) & 0xFF, keep));
          const uint32_t og = sat(pg + mul255((d >> 8) & 0xFF, keep));
          const uint32_t ob = sat(pb + mul255(d & 0xFF, keep));
          const uint32_t oa = A + mul255(d >> 24, keep);
          pixel = (oa << 24) | (orr << 16) | (og << 8) | ob;
        } else {
          if constexpr (k.fog) {
            const uint32_t ff = toByte(f);
            R = sat(mul255(R, ff) + mul255(c.fogR, 255 - ff));
            G = sat(mul255(G, ff) + mul255(c.fogG, 255 - ff));
            B = sat(mul255(B, ff) + mul255(c.fogB, 255 - ff));
          }
          pixel = 0xFF000000u | (R << 16) | (G << 8) | B;
        }
        out[x] = pixel;
      }
    }
    if constexpr (k.gouraud) {
      r += c.color[0].dx;
      g += c.color[1].dx;
      b += c.color[2].dx;
      a += c.color[3].dx;
    }
    if constexpr (k.specular) {
      sr += c.specularPlane[0].dx;
      sg += c.specularPlane[1].dx;
      sb += c.specularPlane[2].dx;
    }
    if constexpr (k.fog) f += c.fog.dx;
    if constexpr (textured) q += c.q.dx;
    if constexpr (k.tex0 != 0) {
      s0 += c.s0.dx;
      t0 += c.t0.dx;
    }
    if constexpr (k.tex1 != 0) {
      s1 += c.s1.dx;
      t1 += c.t1.dx;
    }
    if constexpr (k.depth != 0) z += c.zStep;
  }
}

template <int Base, int... I>
constexpr std::array<SpanFn, sizeof...(I)> spanPart(std::integer_sequence<int, I...>) {
  return {&span<Base + I>...};
}

// Only canonical keys are instantiated; the others stay null.
template <int Index>
constexpr SpanFn canonicalSpan() {
  if constexpr (canonicalSpanKey(decodeSpanKey(Index))) {
    return &span<Index>;
  } else {
    return nullptr;
  }
}
template <int Base, int... I>
constexpr std::array<SpanFn, sizeof...(I)> filteredSpanPart(std::integer_sequence<int, I...>) {
  return {canonicalSpan<Base + I>()...};
}

}  // namespace kwm::raster::internal
