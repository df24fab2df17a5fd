// The JPEG decoder on arbitrary bytes, the way the image code drives it:
// readHeader, the frame checks, createDib, decode, the copy into 4-byte pixels.
//
// The input is copied to a heap block of exactly its size so that any read
// past the end is caught. Pictures above 2^22 pixels are not given a bitmap
// (the fuzzer's memory limit, not the decoder's); their header and checks still
// run. Checked: decode's marker pass agrees with readHeader's, a decoded picture
// fills exactly width x height opaque pixels, and no source slot stays open.
// Seed: bin/jpeg_seed_corpus DIR (from tests/images), then bin/jpeg_fuzz DIR.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "jpeg/dib_pixels.h"
#include "jpeg/jpeg_decoder.h"
#include "jpeg/memory_source.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kwm::jpeg;
  const std::vector<uint8_t> bytes(data, data + size);
  JpegHeader header;
  const int headerCode = readHeader(bytes, header);
  check(MemorySource::slotsInUse() == 0);
  if (headerCode != kOk) {
    DibTarget dib;
    check(createDib(8, 8, 24, dib) == kOk);
    check(decode(bytes, dib) == headerCode);
    freeDib(dib);
    return 0;
  }
  if (checkFrame(header) != kOk) return 0;
  if (uint64_t{header.width} * header.height > (uint64_t{1} << 22)) return 0;
  DibTarget dib;
  if (createDib(header.width, header.height, header.bitDepth, dib) != kOk) return 0;
  const int code = decode(bytes, dib);
  check(code == kOk || code == kScanFailed || code == kUnsupported);
  if (code == kOk) {
    BgraPixels pixels;
    check(copyDibToBgra(dib, pixels));
    check(pixels.bytes.size() == std::size_t{header.width} * header.height * 4);
    for (std::size_t i = 3; i < pixels.bytes.size(); i += 4) check(pixels.bytes[i] == 255);
  }
  freeDib(dib);
  check(MemorySource::slotsInUse() == 0);
  return 0;
}
