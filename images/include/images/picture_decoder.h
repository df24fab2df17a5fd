// The decoders of downloaded pictures: PNG through libpng, everything else
// through our own JPEG decoder. Both read a whole file from memory and give
// the image pixel store's layout: 4 bytes per pixel in the order blue, green,
// red, alpha, the picture's bottom row first.
//
// Input is hostile. Nothing here throws, prints or allocates more than the
// file can describe: a PNG whose rows could not fit in its bytes even at
// deflate's best ratio is refused before its pixels are allocated.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kwm::images {

struct DecodedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;  // width * height * 4 bytes, bottom row first
  // The source's bits per pixel as decoded (scene::Image::sourceFormat).
  int32_t sourceFormat = 0;
};

// The 8-byte PNG signature starts the bytes.
bool hasPngSignature(std::span<const uint8_t> bytes);

// Every PNG colour type, bit depth and interlace method: palette and grey
// pictures become colour, a transparency chunk becomes alpha, 16-bit samples
// are scaled to 8 bits, and pictures without alpha get alpha 255. Gamma is
// not applied: samples are taken as the file stores them. False, with `out`
// empty, for anything libpng refuses (bad signature, CRC or structure,
// truncated data) and for pictures whose store would exceed 2^31 - 1 bytes.
bool decodePng(std::span<const uint8_t> bytes, DecodedPicture& out);

// Through jpeg::decodeToBgra: alpha 255 everywhere. False, with `out` empty,
// for any code but 0.
bool decodeJpeg(std::span<const uint8_t> bytes, DecodedPicture& out);

// PNG when the signature is there, JPEG otherwise.
bool decodePicture(std::span<const uint8_t> bytes, DecodedPicture& out);

}  // namespace kwm::images
