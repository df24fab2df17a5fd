/*
 * Cuts text into lines, places a block within a canvas and averages an oversampled canvas into
 * 32-bit pixels with coverage as alpha, in three functions that share no state.
 */
#include "images/text_layout.h"

#include <cassert>

namespace kwm::images {

// The returned lines are views into the caller's text, so they must not outlive it.
std::vector<std::u16string_view> splitTextLines(std::u16string_view text) {
  std::size_t count = 1;
  for (char16_t c : text) count += c == u'\n' ? 1 : 0;
  std::vector<std::u16string_view> lines;
  lines.reserve(count);
  std::size_t at = 0;
  auto ends = [](char16_t c) { return c == 0 || c == u'\r' || c == u'\n'; };
  // Only \n adds to the count, yet a whole run of breaks is skipped at once: "a\n\nb" gives "a",
  // "b" and an empty last line. A NUL is not skipped, so the lines after it are empty.
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t end = at;
    while (end < text.size() && !ends(text[end])) ++end;
    lines.push_back(text.substr(at, end - at));
    at = end;
    while (at < text.size() && (text[at] == u'\r' || text[at] == u'\n')) ++at;
  }
  return lines;
}

// A block wider than the canvas gives a negative offset: canvas 10 and block 13 centre to -1.
int64_t alignedOffset(int64_t canvas, int64_t block, int32_t alignment) {
  switch (alignment) {
    case 1:
      return (canvas - block) / 2;
    case 2:
      return canvas - block;
    default:
      return 0;
  }
}

std::vector<uint8_t> downSampleCoverage(std::span<const uint8_t> canvas, int32_t width, int32_t height,
                                        int32_t factor, uint8_t foreground, uint8_t background,
                                        ColorRGB color) {
  assert(factor == 1 || factor == 2 || factor == 4);
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  const std::size_t f = static_cast<std::size_t>(factor);
  const std::size_t stride = w * f;
  assert(canvas.size() == stride * h * f);
  // Shifting divides by factor squared: at factor 2, samples 255, 255, 255 and 0 sum to 765 and
  // store 191.
  const int shift = factor == 1 ? 0 : factor == 2 ? 2 : 4;
  const auto blue = static_cast<uint8_t>(channelToByte(color.b));
  const auto green = static_cast<uint8_t>(channelToByte(color.g));
  const auto red = static_cast<uint8_t>(channelToByte(color.r));
  std::vector<uint8_t> out(w * h * 4);
  for (std::size_t row = 0; row < h; ++row) {
    // The canvas runs from the top, the store from the bottom.
    uint8_t* to = out.data() + (h - 1 - row) * w * 4;
    const uint8_t* band = canvas.data() + row * f * stride;
    for (std::size_t x = 0; x < w; ++x) {
      uint32_t sum = 0;
      for (std::size_t sy = 0; sy < f; ++sy) {
        const uint8_t* s = band + sy * stride + x * f;
        for (std::size_t sx = 0; sx < f; ++sx) {
          const uint8_t c = s[sx];
          // Set bits of c take the foreground's bits, clear ones the background's.
          sum += static_cast<uint8_t>((c & foreground) | (~c & background));
        }
      }
      to[4 * x + 0] = blue;
      to[4 * x + 1] = green;
      to[4 * x + 2] = red;
      to[4 * x + 3] = static_cast<uint8_t>(sum >> shift);
    }
  }
  return out;
}

}  // namespace kwm::images
