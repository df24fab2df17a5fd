// JPEG fixtures made at test time with the system libjpeg (libjpeg-turbo), and
// two references to hold our decoder against:
//  - referenceDecode: libjpeg's own decode, box upsampling, accurate integer IDCT;
//  - exactDecode: libjpeg's entropy decoding only (the quantised coefficients),
//    then an exact floating-point IDCT, repetition upsampling and our colour
//    tables. This is the slow oracle: it differs from our decoder only by the
//    IDCT's rounding.
// libjpeg never reaches the module; only tests, the seed-corpus tool and
// benchmarks link it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kwm::jpegtest {

using Bytes = std::vector<uint8_t>;

// Samples top row first, components interleaved (1: grey, 3: RGB or YCbCr).
struct Picture {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<uint8_t> samples;
  uint8_t& at(int x, int y, int c) {
    return samples[(static_cast<std::size_t>(y) * width + x) * components + c];
  }
};

// Smooth gradients with ripples and `noise` (0..255) of pseudo-random
// amplitude; the same arguments always give the same picture.
Picture makePicture(int width, int height, int components, int noise = 8, uint32_t seed = 1);
Picture flatPicture(int width, int height, int components, uint8_t value);

struct Marker {
  int code;  // 0xE0 + n for APPn
  Bytes payload;
};

struct EncodeOptions {
  int quality = 90;
  int lumaH = 1;  // sampling factors of Y, Cb and Cr
  int lumaV = 1;
  int cbH = 1, cbV = 1, crH = 1, crV = 1;
  unsigned restartInterval = 0;  // minimum coded units
  bool progressive = false;
  bool optimize = false;        // optimised Huffman tables (longer codes)
  bool forceBaseline = true;    // false lets quality < 25 use 16-bit tables (SOF1)
  bool jfif = true;             // libjpeg's own JFIF APP0
  bool ycbcrInput = false;      // 3-component samples are Y, Cb, Cr already
  std::vector<Marker> markers;  // written right after SOI (and after JFIF APP0 if any)
};

Bytes encode(const Picture& picture, const EncodeOptions& options = {});

// Top row first, 1 (grey) or 3 (B, G, R) bytes per pixel. Empty on failure.
struct Decoded {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<uint8_t> samples;
};
Decoded referenceDecode(const Bytes& jpeg);
Decoded exactDecode(const Bytes& jpeg);

// The JFIF APP0 payload libjpeg would write.
Bytes jfifPayload();

// File offset of the first segment with this marker code before the scan's
// data (the 0xFF byte), or -1.
long findMarker(const Bytes& jpeg, int code);
// File offset of the first byte of entropy-coded data, or -1.
long entropyStart(const Bytes& jpeg);

// The fixtures the tests use, by name, for seeding the fuzzer.
std::vector<std::pair<std::string, Bytes>> fixtureSet();

}  // namespace kwm::jpegtest
