// PNG fixtures made at test time with the system libpng's writer, and
// libpng's simplified reading API as the reference our decoder is held
// against. The fixtures carry no gamma chunks, so the reference applies no
// gamma either and both must agree byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kwm::pngtest {

using Bytes = std::vector<uint8_t>;

struct PngSpec {
  int width = 4;
  int height = 3;
  int colourType = 2;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bitDepth = 8;
  bool interlaced = false;
  // A tRNS chunk: per-entry alpha for a palette, else the key colour of the
  // top-left pixel (which becomes transparent).
  bool transparency = false;
  uint32_t seed = 1;
  // Every alpha sample (and palette alpha) 255, so the picture is opaque.
  bool opaqueAlpha = false;
};

// Pseudo-random samples; the same spec always gives the same file.
Bytes encodePng(const PngSpec& spec);

// Given samples, top row first, 8-bit RGBA (every alpha as given).
Bytes encodeRgba(int width, int height, const std::vector<uint8_t>& rgba);

// libpng's simplified API, format BGRA, top row first. Empty on failure.
struct Reference {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
};
Reference referenceDecode(const Bytes& png);

// The fixtures the tests use, by name, for seeding the fuzzer.
std::vector<std::pair<std::string, Bytes>> fixtureSet();

}  // namespace kwm::pngtest
