// The fuzz targets' own memory limit for pictures: a few bytes can announce a
// picture of gigabytes, which the decoders allocate once the header passes
// their checks. Pictures above 2^22 pixels are left out (the fuzzer's limit,
// not the decoders').
#pragma once

#include <cstdint>
#include <span>

#include "images/picture_decoder.h"
#include "jpeg/jpeg_decoder.h"

namespace kwm::fuzzing {

inline bool pictureTooBig(std::span<const uint8_t> bytes) {
  constexpr uint64_t kMaxPixels = uint64_t{1} << 22;
  if (images::hasPngSignature(bytes)) {
    if (bytes.size() < 24) return false;
    auto word = [&](size_t at) {
      return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
             bytes[at + 3];
    };
    // The IHDR's width and height follow the signature and the chunk's length and type.
    return uint64_t{word(16)} * word(20) > kMaxPixels;
  }
  jpeg::JpegHeader header;
  if (jpeg::readHeader(bytes, header) != jpeg::kOk) return false;
  return uint64_t{header.width} * header.height > kMaxPixels;
}

}  // namespace kwm::fuzzing
