// The steps of a text image's rendering that need no font (image_text.h has
// the whole recipe): splitting the text into lines, placing a block in its
// canvas, and down-sampling the canvas into pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/color.h"

namespace kwm::images {

// One more line than the text has line feeds. Each line runs from the current
// position to the next NUL, carriage return or line feed; then every carriage
// return and line feed that follows is passed over. The lines left when the
// text runs out are empty, so "a\n\nb" gives "a", "b", "" and "a\rb" gives
// just "a". A NUL is never passed over: it ends the text.
std::vector<std::u16string_view> splitTextLines(std::u16string_view text);

// Where a block of `block` samples starts in a canvas of `canvas` samples for
// an alignment along one axis: 0 at the start, 1 centred, 2 at the end. The
// offset is negative when the block is the larger.
int64_t alignedOffset(int64_t canvas, int64_t block, int32_t alignment);

// Turns a canvas of (width x factor) by (height x factor) samples, each 0 or
// 255 (any byte works: the formula is bitwise), rows from the top, into
// width x height pixels of 4 bytes (blue, green, red, alpha), bottom row
// first. Each pixel's alpha is the sum over its factor x factor samples c of
// (c AND foreground) OR (NOT c AND background), shifted right by 0, 2 or 4
// for a factor of 1, 2 or 4; its colour is `color`. `factor` must be 1, 2
// or 4 and `canvas` hold exactly the samples named.
std::vector<uint8_t> downSampleCoverage(std::span<const uint8_t> canvas, int32_t width, int32_t height,
                                        int32_t factor, uint8_t foreground, uint8_t background,
                                        ColorRGB color);

}  // namespace kwm::images
