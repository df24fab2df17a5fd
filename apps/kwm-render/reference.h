// Comparing a picture with a reference image: the figure that decides, and a
// picture of where the two differ.
#pragma once

#include <cstdint>
#include <string>

#include "output.h"

namespace kwm::render {

// Reads a PNG or JPEG (told apart by their first bytes) as RGBA; false, with
// why set, when the file is missing or not an image either library reads.
bool readImage(const std::string& path, Picture& picture, std::string& why);

struct Difference {
  // Root mean square of the channel differences, on the channels' 0 to 255
  // scale, over red, green, blue and alpha of every pixel.
  double rms = 0;
  // The largest difference of one channel of one pixel.
  int largest = 0;
  // Pixels with any channel different.
  uint64_t pixelsDiffering = 0;
  // Where they differ: the picture in grey at a third of its brightness, red
  // in proportion to the largest channel difference at each pixel (4 times
  // it, up to 255), so that a difference of a few levels shows.
  Picture map;
};

// The difference of two pictures of one size.
Difference compare(const Picture& picture, const Picture& reference);

}  // namespace kwm::render
