// A custom mouse cursor cut from a frame of an image (KWMPlugin's
// setCustomMouseCursor).
//
// The image is read as a horizontal strip of square frames whose side s is
// the image's height; frame f spans the columns f*s to f*s + s - 1. The frame
// is scaled by nearest pixel to the system cursor size, so a 16-pixel frame
// fills a 32-pixel cursor with 2 x 2 blocks. Pixels with an alpha other than 0
// are opaque; the others let the screen through. On the NT family the colour
// bitmap keeps each opaque pixel's colour; elsewhere cursors are monochrome,
// and an opaque pixel is white when its luminance (0.29 R + 0.59 G + 0.12 B)
// is above one half.
//
// The hot spot is given in the frame's pixels and moved with the scaling to
// the first cursor pixel that shows that frame pixel, so it stays on the same
// spot of the picture.
#pragma once

#include <cstdint>

#include "core/wide_string.h"
#include "platform/types.h"

namespace kwm::scene {
class Image;
class World;
}  // namespace kwm::scene

namespace kwm::images {

// Result codes; the scripting call turns -1..-5 into messages 600..604 and
// any other non-zero code into message 101.
inline constexpr int kCursorMade = 0;
inline constexpr int kCursorNoImage = -1;          // no image of that name
inline constexpr int kCursorNotAvailable = -2;     // its pixels have not arrived
inline constexpr int kCursorBadFrame = -3;         // frame < 0 or beyond the strip
inline constexpr int kCursorBadHotspotX = -4;      // outside 0..s-1
inline constexpr int kCursorBadHotspotY = -5;      // outside 0..s-1
inline constexpr int kCursorPlatformFailure = -6;  // the platform made no cursor

// Under the world lock. On kCursorMade, `cursor` is a new cursor that the
// caller owns (the host's CursorHolder takes it as owned and shows it);
// otherwise it is null and nothing was made. The colour path follows the
// module's NT flag.
int createImageCursor(const scene::World& world, const WideString& imageName, int32_t frame, int32_t hotspotX,
                      int32_t hotspotY, plat::HCURSOR& cursor);

// The same for an image in hand, with the colour path chosen by `ntFamily`.
int createImageCursor(const scene::Image& image, int32_t frame, int32_t hotspotX, int32_t hotspotY,
                      bool ntFamily, plat::HCURSOR& cursor);

}  // namespace kwm::images
