/*
 * Turns rows of luma and chroma samples into interleaved blue, green, red bytes in two stages that
 * meet in three arrays of 16-bit terms. convertRowToBgr cuts the row into stretches, copies each
 * into padded local buffers, has chromaTerms fill the term arrays and then has lumaRowToBgr add
 * them to the luma, so the terms must be ready before that second call. The build selects either
 * the SSE2 and SSSE3 forms or the scalar one; in the former, a processor check cached on first use
 * decides whether the shuffle interleave may run.
 */
#include "jpeg/colour.h"

#include <algorithm>
#include <cstring>

#include "internal/colour_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>

#include "platform/probe.h"
#endif

namespace kwm::jpeg {
namespace detail {

#if defined(__SSE2__)

namespace {

// Repeats two 16-bit factors across the register, a in the low half of each 32-bit lane, so that
// _mm_madd_epi16 on lanes holding (u, v) yields u * a + v * b.
inline __m128i pair(int16_t a, int16_t b) {
  return _mm_set1_epi32(
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16 | static_cast<uint16_t>(a)));
}

// trunc(x / 16384) in each 32-bit lane.
inline __m128i truncShift14(__m128i x) {
  // The arithmetic shift alone would floor, so negative lanes first gain 16383: -1 becomes 16382
  // and shifts to 0, while -16384 becomes -1 and stays -1.
  const __m128i negative = _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(16383));
  return _mm_srai_epi32(_mm_add_epi32(x, negative), 14);
}

// Four B, G, R, 0 pixels to their 12 bytes, in the low bytes of the result.
inline __m128i pack12(__m128i p) {
  const __m128i lowDword = _mm_set_epi32(0, -1, 0, -1);
  // In each 64-bit half the odd pixel slides down one byte over the even pixel's zero byte,
  // leaving six packed bytes and two zeros.
  const __m128i q =
      _mm_or_si128(_mm_and_si128(p, lowDword), _mm_srli_epi64(_mm_andnot_si128(lowDword, p), 8));
  // Bytes 12 to 15 stay zero, which store48 needs when it ORs neighbouring groups together.
  return _mm_or_si128(_mm_move_epi64(q), _mm_slli_si128(_mm_srli_si128(q, 8), 6));
}

// 16 pixels of blue, green and red bytes to 48 interleaved bytes. SSE2 has no
// byte shuffle, so the pixels go through 32-bit B, G, R, 0 lanes and shifts.
inline void store48(__m128i b, __m128i g, __m128i r, uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
  const __m128i rLo = _mm_unpacklo_epi8(r, zero), rHi = _mm_unpackhi_epi8(r, zero);
  const __m128i c0 = pack12(_mm_unpacklo_epi16(bgLo, rLo)), c1 = pack12(_mm_unpackhi_epi16(bgLo, rLo));
  const __m128i c2 = pack12(_mm_unpacklo_epi16(bgHi, rHi)), c3 = pack12(_mm_unpackhi_epi16(bgHi, rHi));
  // Four 12-byte groups fill three 16-byte vectors, so c1 is split 4 + 8 and c2 8 + 4 between
  // neighbouring stores.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16),
                   _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32),
                   _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
}

// 16 pixels to 48 interleaved bytes with byte shuffles: each output vector
// gathers its blue, green and red bytes from the three inputs.
struct ShuffleMasks {
  alignas(16) int8_t m[3][3][16];  // [output vector][channel][byte]
};
constexpr ShuffleMasks kInterleave = [] {
  ShuffleMasks t{};
  for (int v = 0; v < 3; ++v)
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 16; ++j) {
        const int at = 16 * v + j;
        // Output byte 16, for example, is channel 1 (green) of pixel 5. An index of -128 has its
        // top bit set, for which _mm_shuffle_epi8 writes zero, so the three shuffled channels can
        // simply be ORed.
        t.m[v][c][j] = static_cast<int8_t>(at % 3 == c ? at / 3 : -128);
      }
  return t;
}();

// Built for SSSE3 whatever the rest of the build targets, so it may run only once
// processorHasSsse3 has returned true; lumaRowToBgr makes that check.
[[gnu::target("ssse3"), gnu::always_inline]] inline void store48Ssse3(__m128i b, __m128i g, __m128i r,
                                                                      uint8_t* dst) {
  for (int v = 0; v < 3; ++v) {
    const __m128i* m = reinterpret_cast<const __m128i*>(kInterleave.m[v]);
    const __m128i bg =
        _mm_or_si128(_mm_shuffle_epi8(b, _mm_load_si128(m)), _mm_shuffle_epi8(g, _mm_load_si128(m + 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * v),
                     _mm_or_si128(bg, _mm_shuffle_epi8(r, _mm_load_si128(m + 2))));
  }
}

// Blue, green and red bytes of the 16 pixels from x on.
template <int kStep>
[[gnu::always_inline]] inline void pixels16(const uint8_t* luma, const int16_t* blue, const int16_t* green,
                                            const int16_t* red, int x, __m128i& b, __m128i& g, __m128i& r) {
  const __m128i zero = _mm_setzero_si128();
  auto terms = [&](const int16_t* t, __m128i& lo, __m128i& hi) {
    if constexpr (kStep == 1) {
      lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x));
      hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x + 8));
    } else {
      // Eight terms serve 16 pixels: unpacking v with itself doubles each one. x must be a
      // multiple of 16 here, as in both row loops.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x / 2));
      lo = _mm_unpacklo_epi16(v, v);
      hi = _mm_unpackhi_epi16(v, v);
    }
  };
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x));
  const __m128i yLo = _mm_unpacklo_epi8(y, zero), yHi = _mm_unpackhi_epi8(y, zero);
  __m128i lo, hi;
  terms(blue, lo, hi);
  // The terms lie within -225..226, so the 16-bit sums cannot overflow, and the unsigned
  // saturating pack does the clamping: 200 + 100 gives 255.
  b = _mm_packus_epi16(_mm_add_epi16(yLo, lo), _mm_add_epi16(yHi, hi));
  terms(green, lo, hi);
  g = _mm_packus_epi16(_mm_add_epi16(yLo, lo), _mm_add_epi16(yHi, hi));
  terms(red, lo, hi);
  r = _mm_packus_epi16(_mm_add_epi16(yLo, lo), _mm_add_epi16(yHi, hi));
}

// The two row kernels differ only in their interleave; a row's last pixels
// go through a 48-byte buffer so that exactly 3 * width bytes are written.
template <int kStep>
void lumaRowSse2(const uint8_t* luma, const int16_t* blue, const int16_t* green, const int16_t* red,
                 int width, uint8_t* bgr) {
  for (int x = 0; x < width; x += 16) {
    __m128i b, g, r;
    pixels16<kStep>(luma, blue, green, red, x, b, g, r);
    if (x + 16 <= width) {
      store48(b, g, r, bgr + 3 * x);
    } else {
      uint8_t last[48];
      store48(b, g, r, last);
      std::memcpy(bgr + 3 * x, last, static_cast<std::size_t>(3 * (width - x)));
    }
  }
}

template <int kStep>
[[gnu::target("ssse3")]] void lumaRowSsse3(const uint8_t* luma, const int16_t* blue, const int16_t* green,
                                           const int16_t* red, int width, uint8_t* bgr) {
  for (int x = 0; x < width; x += 16) {
    __m128i b, g, r;
    pixels16<kStep>(luma, blue, green, red, x, b, g, r);
    if (x + 16 <= width) {
      store48Ssse3(b, g, r, bgr + 3 * x);
    } else {
      uint8_t last[48];
      store48Ssse3(b, g, r, last);
      std::memcpy(bgr + 3 * x, last, static_cast<std::size_t>(3 * (width - x)));
    }
  }
}

// Byte shuffles: identification leaf 1, ECX bit 9.
bool processorHasSsse3() {
  uint32_t regs[4] = {};
  plat::cpuid(0, regs);
  // Leaf 0 reports the highest leaf supported; below 1 there are no feature bits to read.
  if (regs[0] < 1) return false;
  plat::cpuid(1, regs);
  return (regs[2] & (1u << 9)) != 0;
}

}  // namespace

// Computes the table values from d = sample - 128 instead of looking them up. Neutral chroma does
// not give zero: at Cb = Cr = 128 the blue and red terms are 1 and the green term is -1, so luma
// 100 becomes 101, 99, 101.
void chromaTerms(const uint8_t* cb, const uint8_t* cr, int count, int16_t* blue, int16_t* green,
                 int16_t* red) {
  const __m128i zero = _mm_setzero_si128(), centre = _mm_set1_epi16(128), one = _mm_set1_epi16(1);
  const __m128i kRed = pair(22970, 19677), kBlue = pair(29032, 22708), kGreen = pair(-11700, -5638);
  const __m128i greenBias = _mm_set1_epi32(-477);
  for (int i = 0; i < count; i += 8) {
    const __m128i dcb = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + i)), zero), centre);
    const __m128i dcr = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + i)), zero), centre);
    auto linear = [&](__m128i d, __m128i k) {
      // Pairing d with 1 lets one multiply-add form slope * d + offset. For Cr = 127 that is
      // -22970 + 19677 = -3293, which truncates to 0 where a floor would give -1.
      const __m128i lo = truncShift14(_mm_madd_epi16(_mm_unpacklo_epi16(d, one), k));
      const __m128i hi = truncShift14(_mm_madd_epi16(_mm_unpackhi_epi16(d, one), k));
      return _mm_packs_epi32(lo, hi);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(red + i), linear(dcr, kRed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + i), linear(dcb, kBlue));
    const __m128i gLo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(dcr, dcb), kGreen), greenBias);
    const __m128i gHi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(dcr, dcb), kGreen), greenBias);
    // Green takes the plain arithmetic shift because its table sum is floored, not truncated.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(green + i),
                     _mm_packs_epi32(_mm_srai_epi32(gLo, 14), _mm_srai_epi32(gHi, 14)));
  }
}

bool rowKernelRuns(RowKernel kernel) {
  // The processor is asked once; concurrent first callers wait for that one initialisation.
  static const bool ssse3 = processorHasSsse3();
  return kernel == RowKernel::kSse2 || (kernel == RowKernel::kShuffle && ssse3);
}

RowKernel bestRowKernel() {
  static const RowKernel best = rowKernelRuns(RowKernel::kShuffle) ? RowKernel::kShuffle : RowKernel::kSse2;
  return best;
}

void lumaRowToBgr(const uint8_t* luma, const int16_t* blue, const int16_t* green, const int16_t* red,
                  int chromaStep, int width, uint8_t* bgr, RowKernel kernel) {
  // kShuffle without processor support drops through to SSE2, as does kPortable, which has no code
  // of its own in this build.
  if (kernel == RowKernel::kShuffle && rowKernelRuns(kernel)) {
    // The step becomes a template argument, so the loops do not test it at run time; a step other
    // than 1 or 2 matches neither line and writes nothing.
    if (chromaStep == 1) lumaRowSsse3<1>(luma, blue, green, red, width, bgr);
    if (chromaStep == 2) lumaRowSsse3<2>(luma, blue, green, red, width, bgr);
    return;
  }
  if (chromaStep == 1) lumaRowSse2<1>(luma, blue, green, red, width, bgr);
  if (chromaStep == 2) lumaRowSse2<2>(luma, blue, green, red, width, bgr);
}

#else  // portable form, same results

// Touches exactly count samples, so this form does not depend on the padding.
void chromaTerms(const uint8_t* cb, const uint8_t* cr, int count, int16_t* blue, int16_t* green,
                 int16_t* red) {
  for (int i = 0; i < count; ++i) {
    blue[i] = static_cast<int16_t>(termBlue(cb[i]));
    green[i] = static_cast<int16_t>(termGreen(cb[i], cr[i]));
    red[i] = static_cast<int16_t>(termRed(cr[i]));
  }
}

bool rowKernelRuns(RowKernel kernel) { return kernel == RowKernel::kPortable; }
RowKernel bestRowKernel() { return RowKernel::kPortable; }

void lumaRowToBgr(const uint8_t* luma, const int16_t* blue, const int16_t* green, const int16_t* red,
                  int chromaStep, int width, uint8_t* bgr, RowKernel) {
  if (chromaStep != 1 && chromaStep != 2) return;
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  for (int x = 0; x < width; ++x) {
    const int c = x / chromaStep;
    bgr[3 * x + 0] = clamp(luma[x] + blue[c]);
    bgr[3 * x + 1] = clamp(luma[x] + green[c]);
    bgr[3 * x + 2] = clamp(luma[x] + red[c]);
  }
}

#endif

}  // namespace detail

bool rowKernelAvailable(RowKernel kernel) { return detail::rowKernelRuns(kernel); }

void convertRowToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int chromaStep, int width,
                     uint8_t* bgr) {
  convertRowToBgr(y, cb, cr, chromaStep, width, bgr, detail::bestRowKernel());
}

void convertRowToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int chromaStep, int width,
                     uint8_t* bgr, RowKernel kernel) {
  if (chromaStep != 1 && chromaStep != 2) return;
  // The kernels read whole groups past the row: they work on padded copies of
  // one stretch of it at a time.
  constexpr int kStretch = 256;
  uint8_t luma[kStretch + detail::kRowPad] = {}, blueIn[kStretch + detail::kRowPad] = {},
                          redIn[kStretch + detail::kRowPad] = {};
  int16_t blue[kStretch + detail::kRowPad], green[kStretch + detail::kRowPad],
      red[kStretch + detail::kRowPad];
  // kStretch is even, so no chroma sample is shared by two stretches. Width 300 at step 2 runs as
  // 256 and 44 pixels with 128 and 22 chroma samples, the second stretch starting at chroma 128. A
  // width of 0 or less writes nothing.
  for (int x = 0; x < width; x += kStretch) {
    const int n = std::min(kStretch, width - x);
    // Rounds up so that an odd last pixel still gets its chroma: 5 pixels at step 2 take 3
    // samples.
    const int chroma = (n + chromaStep - 1) / chromaStep;
    std::copy(y + x, y + x + n, luma);
    std::copy(cb + x / chromaStep, cb + x / chromaStep + chroma, blueIn);
    std::copy(cr + x / chromaStep, cr + x / chromaStep + chroma, redIn);
    detail::chromaTerms(blueIn, redIn, chroma, blue, green, red);
    detail::lumaRowToBgr(luma, blue, green, red, chromaStep, n, bgr + 3 * x, kernel);
  }
}

}  // namespace kwm::jpeg
