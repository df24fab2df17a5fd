// The 8 x 8 inverse DCT of the scan, in SSE2 (the x86-64 baseline, so no
// processor check is needed) on 16-bit coefficients.
//
// Each 1-D pass is the transform written out as its matrix, split into the even
// half (inputs 0, 2, 4, 6) and the odd half (1, 3, 5, 7), with every product
// pair taken by one pmaddwd: out[y] = E[y] + O[y], out[7 - y] = E[y] - O[y].
// There is no butterfly with folded factors: each product uses one rounded
// factor, so its error is at most half a unit of the factor's scale, and the
// sums are exact in 32 bits.
//
// The factors are 0.5 C(v) cos((2y + 1) v pi / 16), at most 0.4904, scaled by
// 2^16 in the first pass (they must fit a signed 16-bit lane: 32138 does) and by
// 2^15 in the second, whose inputs carry three guard bits: the column results
// are kept at 8 times their value, as the scalar kernel keeps them, and the
// row pass returns to whole samples. At 2^16 the row pass's 32-bit sums would
// wrap for outputs beyond 4096 (coefficients of +-1024 everywhere reach about
// 8000); at 2^15 they hold 8191, and the accuracy is the same within 0.05.
//
// Lanes: in the first pass a register holds one row of coefficients, so the
// eight columns are transformed side by side; a 16-bit transpose turns the
// column results into the row pass's input; the row pass leaves output column x
// in register x, and a byte transpose after packing writes the rows.
//
// Range: the coefficients are the scan's, clamped to 16 bits. Valid 8-bit data
// (|F| <= 1024 or so) keeps the column results below 2920, 23360 with the guard
// bits, inside a 16-bit lane; anything larger only saturates (packssdw) or
// wraps (paddd), which SSE2 defines, so hostile data gives wrong pixels and no
// undefined behaviour.
#pragma once

#if defined(__SSE2__)
#define KWM_JPEG_SSE2 1
#include <emmintrin.h>

#include <cstdint>

namespace kwm::jpeg::detail {

// Factors at scale 2^S, S = 16 or 15: k[n] = 0.5 cos(n pi / 16) 2^S rounded,
// k[4] doubling as 0.5 / sqrt(2) (computed by round(0.5 * cos(n * pi / 16) * 2**S)).
template <int S>
struct IdctFactors;
template <>
struct IdctFactors<16> {
  static constexpr int16_t k1 = 32138, k2 = 30274, k3 = 27246, k4 = 23170, k5 = 18205, k6 = 12540, k7 = 6393;
};
template <>
struct IdctFactors<15> {
  static constexpr int16_t k1 = 16069, k2 = 15137, k3 = 13623, k4 = 11585, k5 = 9102, k6 = 6270, k7 = 3196;
};

// Two factors as the pmaddwd pair (a for the even lane, b for the odd).
inline __m128i factorPair(int16_t a, int16_t b) {
  return _mm_set1_epi32(
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16 | static_cast<uint16_t>(a)));
}

// One 1-D pass over eight lanes: f[v] holds input v of every lane, out[y]
// receives (sum + round) >> kShift, saturated to 16 bits.
template <int S, int kShift>
inline void idctPass(const __m128i f[8], int32_t round, __m128i out[8]) {
  using K = IdctFactors<S>;
  const __m128i r = _mm_set1_epi32(round);
  // Even half.
  const __m128i p04lo = _mm_unpacklo_epi16(f[0], f[4]), p04hi = _mm_unpackhi_epi16(f[0], f[4]);
  const __m128i p26lo = _mm_unpacklo_epi16(f[2], f[6]), p26hi = _mm_unpackhi_epi16(f[2], f[6]);
  const __m128i cPlus = factorPair(K::k4, K::k4), cMinus = factorPair(K::k4, -K::k4);
  const __m128i cB0 = factorPair(K::k2, K::k6), cB1 = factorPair(K::k6, -K::k2);
  const __m128i a0lo = _mm_add_epi32(_mm_madd_epi16(p04lo, cPlus), r);
  const __m128i a0hi = _mm_add_epi32(_mm_madd_epi16(p04hi, cPlus), r);
  const __m128i a1lo = _mm_add_epi32(_mm_madd_epi16(p04lo, cMinus), r);
  const __m128i a1hi = _mm_add_epi32(_mm_madd_epi16(p04hi, cMinus), r);
  const __m128i b0lo = _mm_madd_epi16(p26lo, cB0), b0hi = _mm_madd_epi16(p26hi, cB0);
  const __m128i b1lo = _mm_madd_epi16(p26lo, cB1), b1hi = _mm_madd_epi16(p26hi, cB1);
  const __m128i e0lo = _mm_add_epi32(a0lo, b0lo), e0hi = _mm_add_epi32(a0hi, b0hi);
  const __m128i e3lo = _mm_sub_epi32(a0lo, b0lo), e3hi = _mm_sub_epi32(a0hi, b0hi);
  const __m128i e1lo = _mm_add_epi32(a1lo, b1lo), e1hi = _mm_add_epi32(a1hi, b1hi);
  const __m128i e2lo = _mm_sub_epi32(a1lo, b1lo), e2hi = _mm_sub_epi32(a1hi, b1hi);
  // Odd half: O[y] = sum over v = 1, 3, 5, 7 of 0.5 cos((2y + 1) v pi / 16) f[v].
  const __m128i p13lo = _mm_unpacklo_epi16(f[1], f[3]), p13hi = _mm_unpackhi_epi16(f[1], f[3]);
  const __m128i p57lo = _mm_unpacklo_epi16(f[5], f[7]), p57hi = _mm_unpackhi_epi16(f[5], f[7]);
  auto odd = [&](int16_t c1, int16_t c3, int16_t c5, int16_t c7, __m128i& lo, __m128i& hi) {
    const __m128i m13 = factorPair(c1, c3), m57 = factorPair(c5, c7);
    lo = _mm_add_epi32(_mm_madd_epi16(p13lo, m13), _mm_madd_epi16(p57lo, m57));
    hi = _mm_add_epi32(_mm_madd_epi16(p13hi, m13), _mm_madd_epi16(p57hi, m57));
  };
  __m128i o0lo, o0hi, o1lo, o1hi, o2lo, o2hi, o3lo, o3hi;
  odd(K::k1, K::k3, K::k5, K::k7, o0lo, o0hi);
  odd(K::k3, -K::k7, -K::k1, -K::k5, o1lo, o1hi);
  odd(K::k5, -K::k1, K::k7, K::k3, o2lo, o2hi);
  odd(K::k7, -K::k5, K::k3, -K::k1, o3lo, o3hi);
  auto put = [](__m128i lo, __m128i hi) {
    return _mm_packs_epi32(_mm_srai_epi32(lo, kShift), _mm_srai_epi32(hi, kShift));
  };
  out[0] = put(_mm_add_epi32(e0lo, o0lo), _mm_add_epi32(e0hi, o0hi));
  out[7] = put(_mm_sub_epi32(e0lo, o0lo), _mm_sub_epi32(e0hi, o0hi));
  out[1] = put(_mm_add_epi32(e1lo, o1lo), _mm_add_epi32(e1hi, o1hi));
  out[6] = put(_mm_sub_epi32(e1lo, o1lo), _mm_sub_epi32(e1hi, o1hi));
  out[2] = put(_mm_add_epi32(e2lo, o2lo), _mm_add_epi32(e2hi, o2hi));
  out[5] = put(_mm_sub_epi32(e2lo, o2lo), _mm_sub_epi32(e2hi, o2hi));
  out[3] = put(_mm_add_epi32(e3lo, o3lo), _mm_add_epi32(e3hi, o3hi));
  out[4] = put(_mm_sub_epi32(e3lo, o3lo), _mm_sub_epi32(e3hi, o3hi));
}

// Rows of 16-bit lanes to columns.
inline void transpose16(const __m128i in[8], __m128i out[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(in[0], in[1]), a1 = _mm_unpackhi_epi16(in[0], in[1]);
  const __m128i a2 = _mm_unpacklo_epi16(in[2], in[3]), a3 = _mm_unpackhi_epi16(in[2], in[3]);
  const __m128i a4 = _mm_unpacklo_epi16(in[4], in[5]), a5 = _mm_unpackhi_epi16(in[4], in[5]);
  const __m128i a6 = _mm_unpacklo_epi16(in[6], in[7]), a7 = _mm_unpackhi_epi16(in[6], in[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  out[0] = _mm_unpacklo_epi64(b0, b4);
  out[1] = _mm_unpackhi_epi64(b0, b4);
  out[2] = _mm_unpacklo_epi64(b1, b5);
  out[3] = _mm_unpackhi_epi64(b1, b5);
  out[4] = _mm_unpacklo_epi64(b2, b6);
  out[5] = _mm_unpackhi_epi64(b2, b6);
  out[6] = _mm_unpacklo_epi64(b3, b7);
  out[7] = _mm_unpackhi_epi64(b3, b7);
}

inline constexpr int kSseGuardBits = 3;
inline constexpr int kSsePass1Shift = 16 - kSseGuardBits;
inline constexpr int kSsePass2Shift = 15 + kSseGuardBits;

// Both passes: coefficients (natural order, 16-byte aligned) to output columns,
// out[x] lane y = sample (x, y) plus `bias`, rounded to whole units.
inline void idctSse2Columns(const int16_t* coefficients, int32_t bias, __m128i out[8]) {
  __m128i rows[8];
  for (int v = 0; v < 8; ++v)
    rows[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * v));
  __m128i columns[8];
  idctPass<16, kSsePass1Shift>(rows, 1 << (kSsePass1Shift - 1), columns);
  __m128i t[8];
  transpose16(columns, t);
  idctPass<15, kSsePass2Shift>(t, (1 << (kSsePass2Shift - 1)) + (bias << kSsePass2Shift), out);
}

// Samples level-shifted and clamped to 0..255, as bytes at the given row stride.
inline void idctSse2ToBytes(const int16_t* coefficients, uint8_t* dst, std::ptrdiff_t stride) {
  __m128i c[8];
  idctSse2Columns(coefficients, 128, c);
  // Column x of the picture is in c[x], by rows in its lanes. Packing c[0] with
  // c[2] and c[1] with c[3] and interleaving their bytes gives, for each row,
  // the pairs (x0, x1) and (x2, x3); two more interleaves complete the rows.
  const __m128i p02 = _mm_packus_epi16(c[0], c[2]), p13 = _mm_packus_epi16(c[1], c[3]);
  const __m128i p46 = _mm_packus_epi16(c[4], c[6]), p57 = _mm_packus_epi16(c[5], c[7]);
  const __m128i s0 = _mm_unpacklo_epi8(p02, p13), s1 = _mm_unpackhi_epi8(p02, p13);
  const __m128i s2 = _mm_unpacklo_epi8(p46, p57), s3 = _mm_unpackhi_epi8(p46, p57);
  const __m128i t0 = _mm_unpacklo_epi16(s0, s1), t1 = _mm_unpackhi_epi16(s0, s1);
  const __m128i t2 = _mm_unpacklo_epi16(s2, s3), t3 = _mm_unpackhi_epi16(s2, s3);
  const __m128i rows01 = _mm_unpacklo_epi32(t0, t2), rows23 = _mm_unpackhi_epi32(t0, t2);
  const __m128i rows45 = _mm_unpacklo_epi32(t1, t3), rows67 = _mm_unpackhi_epi32(t1, t3);
  auto store = [&](int y, __m128i two) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * stride), two);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (y + 1) * stride), _mm_srli_si128(two, 8));
  };
  store(0, rows01);
  store(2, rows23);
  store(4, rows45);
  store(6, rows67);
}

// Samples before the level shift, row by row, for tests and benchmarks.
inline void idctSse2ToSamples(const int16_t* coefficients, int32_t* samples) {
  __m128i c[8];
  idctSse2Columns(coefficients, 0, c);
  __m128i rows[8];
  transpose16(c, rows);
  for (int y = 0; y < 8; ++y) {
    const __m128i sign = _mm_srai_epi16(rows[y], 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 8 * y), _mm_unpacklo_epi16(rows[y], sign));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 8 * y + 4), _mm_unpackhi_epi16(rows[y], sign));
  }
}

}  // namespace kwm::jpeg::detail

#endif  // __SSE2__
