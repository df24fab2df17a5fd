// The custom cursor cut from an image: a picture (PNG or JPEG, decoded as a
// URL image decodes it) and a frame and hot spot from the input, on both
// colour paths.
//
// Input: byte 0 the frame, bytes 1 and 2 the hot spot's x and y (each less 8,
// so that negative ones come too), byte 3 bit 0 the colour path (NT family or
// monochrome); the rest is the picture. Checked: the result is the rule's
// (unavailable, bad frame, bad x, bad y, in that order, or a cursor), and a
// cursor made has the system cursor's size with its hot spot inside and goes
// again without fault. Seed: the examples' pictures (fuzz/seed.sh).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_check.h"
#include "images/image_cursor.h"
#include "images/image_url.h"
#include "picture_limit.h"
#include "platform/gdi.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kwm::images;
  if (size < 4) return 0;
  const int32_t frame = static_cast<int32_t>(data[0]) - 8;
  const int32_t hotX = static_cast<int32_t>(data[1]) - 8;
  const int32_t hotY = static_cast<int32_t>(data[2]) - 8;
  const bool nt = data[3] & 1;
  const std::vector<uint8_t> file(data + 4, data + size);
  if (kwm::fuzzing::pictureTooBig(file)) return 0;

  ImageURL image;
  image.decodeBytes(file);
  plat::HCURSOR cursor = nullptr;
  const int code = createImageCursor(image, frame, hotX, hotY, nt, cursor);
  const int64_t side = image.height();
  int expected = kCursorMade;
  if (!image.isAvailable())
    expected = kCursorNotAvailable;
  else if (frame < 0 || image.width() < side * (frame + 1))
    expected = kCursorBadFrame;
  else if (hotX < 0 || hotX >= side)
    expected = kCursorBadHotspotX;
  else if (hotY < 0 || hotY >= side)
    expected = kCursorBadHotspotY;
  check(code == expected || (expected == kCursorMade && code == kCursorPlatformFailure));
  check((code == kCursorMade) == (cursor != nullptr));
  if (!cursor) return 0;
  int width = 0, height = 0, xHot = -1, yHot = -1;
  std::vector<uint32_t> pixels(256 * 256);
  check(plat::getCursorPicture(cursor, pixels.data(), static_cast<int>(pixels.size()), &width, &height, &xHot,
                               &yHot) != plat::FALSE);
  check(width == plat::GetSystemMetrics(plat::SM_CXCURSOR) &&
        height == plat::GetSystemMetrics(plat::SM_CYCURSOR));
  check(xHot >= 0 && xHot < width && yHot >= 0 && yHot < height);
  check(plat::DestroyCursor(cursor) != plat::FALSE);
  return 0;
}
