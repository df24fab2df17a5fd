// The URL image's decode on arbitrary bytes: PNG through libpng into the
// 4-byte pixel store, then the image's own step (pixels, opaque flag,
// availability) without a world.
//
// The input is copied to a heap block of exactly its size so that any read
// past the end is caught. Files whose header announces more than 2^22 pixels
// are skipped (the fuzzer's memory limit, not the decoder's). Checked: a
// decoded picture fills exactly width x height pixels, the image agrees with
// the decoder on success and size, and a failure leaves the image empty.
// Seed: bin/png_seed_corpus DIR (from tests/images), then bin/png_image_fuzz DIR.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "images/image_url.h"
#include "images/picture_decoder.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

uint32_t bigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kwm::images;
  const std::vector<uint8_t> bytes(data, data + size);
  // The IHDR's width and height follow the signature and the chunk's length and type.
  if (bytes.size() >= 24 && uint64_t{bigEndian(&bytes[16])} * bigEndian(&bytes[20]) > (uint64_t{1} << 22))
    return 0;

  DecodedPicture picture;
  const bool decoded = decodePng(bytes, picture);
  if (decoded) {
    check(picture.width >= 0 && picture.height >= 0);
    check(picture.bgra.size() == std::size_t(picture.width) * std::size_t(picture.height) * 4);
  } else {
    check(picture.bgra.empty() && picture.width == 0 && picture.height == 0);
  }
  if (!hasPngSignature(bytes)) return 0;

  ImageURL image;
  check(image.decodeBytes(bytes) == decoded);
  check(image.isAvailable() == decoded);
  check(image.width() == picture.width && image.height() == picture.height);
  check(image.pixels().size() == picture.bgra.size());
  if (!decoded) check(image.opaque());
  return 0;
}
