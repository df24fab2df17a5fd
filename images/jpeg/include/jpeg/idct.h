// The decoder's 8 x 8 inverse DCT on its own, exposed so that tests can hold it
// against an exact reference and benchmarks can time it alone.
#pragma once

#include <cstdint>

namespace kwm::jpeg {

// Dequantised coefficients in natural (row-major) order in, samples before the
// level shift out. For coefficients a valid 8-bit file can carry (|F| <= 1024)
// every output is within 1 of the exact transform. Any int32 input is safe: the
// coefficients are clamped to 16 bits first, which valid data never reaches.
//
// inverseDct is the portable 64-bit kernel; scanInverseDct is the transform the
// scan runs (the 16-bit SSE2 kernel where the compiler targets SSE2, which every
// x86-64 does, else the portable one). Both keep the accuracy above; the
// vector one's outputs saturate at 16 bits, which that range never reaches.
void inverseDct(const int32_t coefficients[64], int32_t samples[64]);
void scanInverseDct(const int32_t coefficients[64], int32_t samples[64]);

}  // namespace kwm::jpeg
