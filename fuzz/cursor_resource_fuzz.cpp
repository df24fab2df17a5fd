// The cursor resource reader on arbitrary bytes: either no cursor, or a cursor
// whose picture fits the size the bytes announce, with the hot spot inside.
//
// The input is copied to a heap block of exactly its size so that any read
// past the end is caught. Seed: the standard cursors the build compiles,
// <build>/resources/cursors/*.cur.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdi.h"
#include "platform/resource.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  plat::HCURSOR cursor = plat::createCursorFromResource(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  if (!cursor) return 0;
  int width = 0, height = 0, xHot = -1, yHot = -1;
  check(plat::getCursorPicture(cursor, nullptr, 0, &width, &height, &xHot, &yHot) == plat::FALSE);
  check(width >= 1 && width <= 256 && height >= 1 && height <= 256);
  check(xHot >= 0 && xHot < width && yHot >= 0 && yHot < height);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  check(plat::getCursorPicture(cursor, pixels.data(), static_cast<int>(pixels.size()), &width, &height, &xHot,
                               &yHot) != plat::FALSE);
  check(plat::DestroyCursor(cursor) != plat::FALSE);
  return 0;
}
