/*
 * Decodes a JPEG into tightly packed four-byte pixels by way of a temporary bitmap, whose size and
 * depth come from a header pass that must succeed before decode fills it.
 */
#include "jpeg/dib_pixels.h"

#include <new>

namespace kwm::jpeg {

bool copyDibToBgra(const DibTarget& dib, BgraPixels& out) {
  out = BgraPixels{};
  if (dib.pixels == nullptr || (dib.depth != 8 && dib.depth != 24)) return false;
  const std::size_t width = dib.width;
  const std::size_t height = dib.height;
  try {
    out.bytes.resize(width * height * 4);
  } catch (const std::bad_alloc&) {
    out = BgraPixels{};
    return false;
  }
  out.width = static_cast<int32_t>(width);
  out.height = static_cast<int32_t>(height);
  uint8_t* dst = out.bytes.data();
  for (std::size_t y = 0; y < height; ++y) {
    // Rows keep the bitmap's order, in which decode stores the picture's bottom row first.
    // Stepping by stride skips padding: three 24-bit pixels use 9 of 12 bytes.
    const uint8_t* src = dib.pixels + y * dib.stride;
    if (dib.depth == 24) {
      for (std::size_t x = 0; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
      }
    } else {
      for (std::size_t x = 0; x < width; ++x, dst += 4) {
        dst[0] = dst[1] = dst[2] = src[x];
        dst[3] = 255;
      }
    }
  }
  return true;
}

int decodeToBgra(std::span<const uint8_t> bytes, BgraPixels& out) {
  out = BgraPixels{};
  JpegHeader header;
  if (const int code = readHeader(bytes, header); code != kOk) return code;
  if (const int code = checkFrame(header); code != kOk) return code;
  DibTarget dib;
  if (const int code = createDib(header.width, header.height, header.bitDepth, dib); code != kOk) {
    return code;
  }
  int code = decode(bytes, dib);
  // After kOk the pixels exist at depth 8 or 24, so false here can only mean a failed allocation.
  if (code == kOk && !copyDibToBgra(dib, out)) code = kOutOfMemory;
  freeDib(dib);
  return code;
}

}  // namespace kwm::jpeg
