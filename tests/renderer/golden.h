// Golden images for the rasteriser tests: 32-bit frames (0xAARRGGBB words)
// stored as RGBA PNGs under tests/renderer/goldens.
//
// Run the test binary with --update-goldens (or build the
// update_raster_goldens target) to rewrite them from the current output. A
// failed comparison leaves <name>.actual.png and <name>.diff.png beside the
// golden; the difference image shows each channel's absolute difference,
// stretched so that a difference of 1 is visible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kwm::raster::test {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top-down
};

extern bool gUpdateGoldens;

bool writePng(const std::string& path, const Image& image);
bool readPng(const std::string& path, Image* image);

// Largest per-channel difference, or -1 when the sizes differ.
int maxChannelDifference(const Image& a, const Image& b);

// Compares against goldens/<name>.png with the given tolerance per channel.
// Returns an empty string on success, else what went wrong.
std::string compareWithGolden(const std::string& name, const Image& actual, int tolerance);

}  // namespace kwm::raster::test
