// The decoder's 8 x 8 inverse DCT, exposed so that tests can hold it against an
// exact reference and benchmarks can time it alone.
#pragma once

#include <cstdint>

namespace kwm::jpeg {

// Dequantised coefficients in natural (row-major) order in, samples before the
// level shift out. For coefficients a valid 8-bit file can carry (|F| <= 1024)
// every output is within 1 of the exact transform. Any int32 input is safe: the
// coefficients are clamped to 16 bits first, which valid data never reaches.
void inverseDct(const int32_t coefficients[64], int32_t samples[64]);

}  // namespace kwm::jpeg
