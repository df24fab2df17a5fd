// The decoder's colour conversion over whole rows, exposed so that tests can
// hold it against the colour tables' definition and benchmarks can time it.
//
// R = Y + TR[Cr], B = Y + TB[Cb], G = Y + ((TGr[Cr] + TGb[Cb]) >> 14), each
// clamped to 0..255, with the tables
//   TR[v]  = ((45940 v - 5857350) / 2 + 8192) / 16384
//   TB[v]  = ((58064 v - 7403160) / 2 + 8192) / 16384
//   TGr[v] = 8192 - (23400 v - 2983500) / 2,  TGb[v] = (1437690 - 11276 v) / 2
// (divisions truncating toward zero, >> arithmetic; chroma centred on 127.5).
#pragma once

#include <cstdint>

namespace kwm::jpeg {

// The row kernels; each gives the same bytes. The decoder runs the fastest
// one the processor has: byte shuffles where the processor offers them, else
// the SSE2 form, and the portable form where SSE2 is not built.
enum class RowKernel { kPortable, kSse2, kShuffle };
bool rowKernelAvailable(RowKernel kernel);

// One row of `width` pixels as blue, green, red bytes: luma at full resolution,
// Cb and Cr sampled alike, each chroma sample serving `chromaStep` (1 or 2)
// pixels across. Reads width luma samples and (width + chromaStep - 1) /
// chromaStep chroma samples; writes exactly 3 * width bytes. Any other step
// does nothing.
void convertRowToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int chromaStep, int width,
                     uint8_t* bgr);
// The same with a given kernel (one the processor lacks falls back as above).
void convertRowToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int chromaStep, int width,
                     uint8_t* bgr, RowKernel kernel);

}  // namespace kwm::jpeg
