// Colour conversion of whole rows, the scan's output stage.
//
// Two steps, so that rows which share a chroma row (4:2:0) share its work:
// chromaTerms turns a chroma row into the three 16-bit terms that the colour
// tables give (TB[Cb], (TGr[Cr] + TGb[Cb]) >> 14, TR[Cr]); lumaRowToBgr adds
// them to a luma row, repeating each term chromaStep times across, clamps and
// interleaves blue, green, red. Both run 16 pixels (8 chroma samples) at a time
// and read past the row up to the next multiple of that: callers pad their rows
// by kRowPad and keep the padding readable (its values do not matter).
//
// The tables are linear in the chroma sample apart from their truncating
// divisions: with d = v - 128,
//   TR[v] = trunc((22970 d + 19677) / 16384),   TB[v] = trunc((29032 d + 22708) / 16384),
//   G term = floor((-11700 dCr - 5638 dCb - 477) / 16384),
// (the halvings are exact: every numerator there is even), which pmaddwd takes
// as pairs of 16-bit factors; the truncation is a floor after adding 16383 to
// negative numerators.
#pragma once

#include <cstdint>

#include "jpeg/colour.h"

namespace kwm::jpeg::detail {

inline constexpr int kRowPad = 32;

inline int32_t truncShift14(int32_t x) { return (x + (x < 0 ? 16383 : 0)) >> 14; }
inline int32_t termRed(int32_t cr) { return truncShift14(22970 * (cr - 128) + 19677); }
inline int32_t termBlue(int32_t cb) { return truncShift14(29032 * (cb - 128) + 22708); }
inline int32_t termGreen(int32_t cb, int32_t cr) {
  return (-11700 * (cr - 128) - 5638 * (cb - 128) - 477) >> 14;
}

// Terms of `count` chroma samples (count rounded up to a multiple of 8 are
// read and written).
void chromaTerms(const uint8_t* cb, const uint8_t* cr, int count, int16_t* blue, int16_t* green,
                 int16_t* red);

bool rowKernelRuns(RowKernel kernel);
// The fastest kernel this processor runs, found once.
RowKernel bestRowKernel();

// `width` pixels of one row; chromaStep 1 or 2. Writes exactly 3 * width bytes.
// A kernel the processor lacks falls back to the baseline one.
void lumaRowToBgr(const uint8_t* luma, const int16_t* blue, const int16_t* green, const int16_t* red,
                  int chromaStep, int width, uint8_t* bgr, RowKernel kernel = bestRowKernel());

}  // namespace kwm::jpeg::detail
