/*
 * Clamps a block's coefficients to 16 bits and hands them to an inverse DCT kernel, portable or
 * SSE2 as the build allows.
 */
#include "jpeg/idct.h"

#include <algorithm>

#include "internal/idct_kernel.h"
#include "internal/idct_sse2.h"

namespace kwm::jpeg {

void inverseDct(const int32_t coefficients[64], int32_t samples[64]) {
  int32_t in[64];
  for (int i = 0; i < 64; ++i) in[i] = std::clamp<int32_t>(coefficients[i], -32768, 32767);
  detail::idct8x8(in, samples);
}

void scanInverseDct(const int32_t coefficients[64], int32_t samples[64]) {
#if defined(KWM_JPEG_SSE2)
  alignas(16) int16_t in[64];
  // Clamping must precede the narrowing cast, which would otherwise wrap 40000 to -25536.
  for (int i = 0; i < 64; ++i)
    in[i] = static_cast<int16_t>(std::clamp<int32_t>(coefficients[i], -32768, 32767));
  detail::idctSse2ToSamples(in, samples);
#else
  inverseDct(coefficients, samples);
#endif
}

}  // namespace kwm::jpeg
