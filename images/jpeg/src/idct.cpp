#include "jpeg/idct.h"

#include <algorithm>

#include "internal/idct_kernel.h"

namespace kwm::jpeg {

void inverseDct(const int32_t coefficients[64], int32_t samples[64]) {
  int32_t in[64];
  for (int i = 0; i < 64; ++i) in[i] = std::clamp<int32_t>(coefficients[i], -32768, 32767);
  detail::idct8x8(in, samples);
}

}  // namespace kwm::jpeg
