// From a decoded bitmap to the image pixel store's layout: 4 bytes per pixel in
// the order blue, green, red, alpha, rows bottom row first, alpha 255.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jpeg/jpeg_decoder.h"

namespace kwm::jpeg {

struct BgraPixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;  // width * height * 4
};

// Each bitmap row in memory order (the picture's bottom row first), each row
// read at the bitmap's stride: 24 bits give blue, green, red from their three
// bytes, 8 bits give grey in all three. False, with `out` emptied, for other
// depths or when the pixels cannot be allocated.
bool copyDibToBgra(const DibTarget& dib, BgraPixels& out);

// The image code's whole sequence: readHeader, the frame checks (so that a
// refused file allocates no bitmap), createDib, decode, copyDibToBgra, freeDib.
// 0 with `out` filled, or the first failing step's code with `out` empty.
int decodeToBgra(std::span<const uint8_t> bytes, BgraPixels& out);

}  // namespace kwm::jpeg
