// The 8 x 8 inverse DCT kernel, inline so that the scan loop can use it without a
// call per block.
//
// Separable: the same 8-point butterfly over the columns, then over the rows.
// The even half rotates with cos(pi/4), cos(pi/8) and sin(pi/8) at a scale of
// 2^16; the odd half uses cos(k pi/16), k = 1, 3, 5, 7, at 2^14 (details at
// idct8). The 1-D transform carries a factor 1/2, so each pass rounds with
// (x + 2^16) >> 17 and returns to the scale of its input.
//
// Guard bits: the coefficients enter scaled by 8 and the result is descaled by
// (x + 4) >> 3 at the end. Without them the column pass rounds to whole units and
// the two roundings together miss the exact transform by more than 1 for about
// one sample in a hundred (measured on random blocks of realistic and of uniform
// +-1024 coefficients); with three guard bits the worst seen over 400000 such
// blocks is 0.72.
//
// Inputs must lie in -32768..32767 (the scan clamps dequantised coefficients;
// valid 8-bit data stays within +-1024 or so). A single coefficient times a
// 65536-scale factor already passes 2^31, and the odd half's cross terms
// ((q6 +- q5) x 46341 after the first pass) reach about 2^50 for extreme
// inputs, hence 64-bit arithmetic throughout.
#pragma once

#include <cstdint>
#include <cstring>

namespace kwm::jpeg::detail {

inline constexpr int64_t kC4 = 46341;  // cos(pi/4) * 2^16
inline constexpr int64_t kC2 = 60547;  // cos(pi/8) * 2^16
inline constexpr int64_t kS2 = 25080;  // sin(pi/8) * 2^16
inline constexpr int64_t kC1 = 16069;  // cos(pi/16) * 2^14
inline constexpr int64_t kC3 = 13623;  // cos(3pi/16) * 2^14
inline constexpr int64_t kC5 = 9102;   // cos(5pi/16) * 2^14
inline constexpr int64_t kC7 = 3196;   // cos(7pi/16) * 2^14
inline constexpr int kGuardBits = 3;

// One 8-point pass: in[k * is] -> out[x * os]. With kLowOnly the inputs 4 to 7
// are known to be zero and the compiler drops their terms; the arithmetic on
// the rest is the same, so both forms give identical results.
template <bool kLowOnly = false, typename Out>
inline void idct8(const int64_t* in, int is, Out* out, int os) {
  const int64_t f0 = in[0], f1 = in[is], f2 = in[2 * is], f3 = in[3 * is];
  const int64_t f4 = kLowOnly ? 0 : in[4 * is], f5 = kLowOnly ? 0 : in[5 * is];
  const int64_t f6 = kLowOnly ? 0 : in[6 * is], f7 = kLowOnly ? 0 : in[7 * is];
  constexpr int64_t kRound = int64_t{1} << 16;
  if ((f1 | f2 | f3 | f4 | f5 | f6 | f7) == 0) {
    // Same arithmetic as below with every AC term zero.
    const Out dc = static_cast<Out>((f0 * kC4 + kRound) >> 17);
    for (int x = 0; x < 8; ++x) out[x * os] = dc;
    return;
  }
  // Even half. The rotation of (f2, f6) by pi/8 takes three products instead
  // of four; the folded factors make it exactly f2 c2 + f6 s2 and f2 s2 - f6 c2.
  const int64_t a0 = (f0 + f4) * kC4;
  const int64_t a1 = (f0 - f4) * kC4;
  const int64_t z = (f2 + f6) * kS2;
  const int64_t b0 = z + f2 * (kC2 - kS2);
  const int64_t b1 = z - f6 * (kC2 + kS2);
  const int64_t e0 = a0 + b0, e1 = a1 + b1, e2 = a1 - b1, e3 = a0 - b0;
  // Odd half, after Chen: rotate (f1, f7) and (f3, f5), each in three products
  // (exact, as above), at 2^14; their sum and difference give outputs 0 and 3,
  // and the two cross terms need one more rotation by pi/4, which brings them
  // from 2^30 to 2^16 with rounding (an error of 2^-17 of an input unit).
  const int64_t z17 = (f1 + f7) * kC7;
  const int64_t p4 = z17 - f7 * (kC1 + kC7);  // f1 c7 - f7 c1
  const int64_t p7 = z17 + f1 * (kC1 - kC7);  // f1 c1 + f7 c7
  const int64_t z35 = (f3 + f5) * kC3;
  const int64_t p5 = z35 - f3 * (kC3 + kC5);  // f5 c3 - f3 c5
  const int64_t p6 = z35 - f5 * (kC3 - kC5);  // f3 c3 + f5 c5
  const int64_t q5 = p4 - p5, q6 = p7 - p6;
  constexpr int64_t kCrossRound = int64_t{1} << 13;
  const int64_t o0 = (p7 + p6) * 4;
  const int64_t o1 = ((q6 + q5) * kC4 + kCrossRound) >> 14;
  const int64_t o2 = ((q6 - q5) * kC4 + kCrossRound) >> 14;
  const int64_t o3 = (p4 + p5) * 4;
  out[0 * os] = static_cast<Out>((e0 + o0 + kRound) >> 17);
  out[7 * os] = static_cast<Out>((e0 - o0 + kRound) >> 17);
  out[1 * os] = static_cast<Out>((e1 + o1 + kRound) >> 17);
  out[6 * os] = static_cast<Out>((e1 - o1 + kRound) >> 17);
  out[2 * os] = static_cast<Out>((e2 + o2 + kRound) >> 17);
  out[5 * os] = static_cast<Out>((e2 - o2 + kRound) >> 17);
  out[3 * os] = static_cast<Out>((e3 + o3 + kRound) >> 17);
  out[4 * os] = static_cast<Out>((e3 - o3 + kRound) >> 17);
}

// Coefficients in natural order (each within 16 bits) through both passes into
// `out` at the guard-bit scale (which int32 holds: |out| < 2^22).
inline void idct8x8Passes(const int32_t* coefficients, int32_t* out) {
  int64_t in[64];
  int64_t mid[64];
  for (int i = 0; i < 64; ++i) in[i] = int64_t{coefficients[i]} * (1 << kGuardBits);
  // Columns whose lower half is zero take the short form; when every column's
  // result is zero from column 4 on, so is the upper half of every row.
  bool rightZero = true;
  for (int c = 0; c < 8; ++c) {
    const int64_t* col = in + c;
    if ((col[32] | col[40] | col[48] | col[56]) == 0) {
      idct8<true>(col, 8, mid + c, 8);
    } else {
      idct8(col, 8, mid + c, 8);
    }
    if (c >= 4 && (col[0] | col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56]) != 0) {
      rightZero = false;
    }
  }
  for (int r = 0; r < 8; ++r) {
    if (rightZero) {
      idct8<true>(mid + 8 * r, 1, out + 8 * r, 1);
    } else {
      idct8(mid + 8 * r, 1, out + 8 * r, 1);
    }
  }
}

// Samples before the level shift.
inline void idct8x8(const int32_t* coefficients, int32_t* samples) {
  constexpr int32_t kHalf = 1 << (kGuardBits - 1);
  idct8x8Passes(coefficients, samples);
  for (int i = 0; i < 64; ++i) samples[i] = (samples[i] + kHalf) >> kGuardBits;
}

// Samples level-shifted and clamped, as bytes at the given row stride. The
// shift by 128 rides on the descaling: 128 << kGuardBits added before the
// shift adds exactly 128 after it.
inline void idct8x8ToBytes(const int32_t* coefficients, uint8_t* out, int stride) {
  constexpr int32_t kBias = (1 << (kGuardBits - 1)) + (128 << kGuardBits);
  int32_t samples[64];
  idct8x8Passes(coefficients, samples);
  // Through a local block, which nothing else can alias, so the clamping loop
  // vectorises; then row by row into place.
  uint8_t bytes[64];
  for (int i = 0; i < 64; ++i) {
    const int32_t v = (samples[i] + kBias) >> kGuardBits;
    bytes[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  for (int y = 0; y < 8; ++y) std::memcpy(out + y * stride, bytes + y * 8, 8);
}

// The value every sample of a block with only a DC coefficient gets; equal to
// what idct8x8 computes for such a block.
inline int32_t idctDcOnly(int32_t dc) {
  constexpr int64_t kRound = int64_t{1} << 16;
  const int64_t column = (int64_t{dc} * (1 << kGuardBits) * kC4 + kRound) >> 17;
  const int64_t value = (column * kC4 + kRound) >> 17;
  return static_cast<int32_t>((value + (int64_t{1} << (kGuardBits - 1))) >> kGuardBits);
}

}  // namespace kwm::jpeg::detail
