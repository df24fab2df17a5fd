// The backing surface of a window: what the window module asks of the GDI module.
#pragma once

#include "platform/types.h"

namespace plat::detail {

// A device context over a new 32-bit surface of the given size (at least 1 x 1
// inside), reporting the stand-in screen depth and display technology. It is
// owned by the window: DeleteDC refuses it, destroyWindowDC frees it.
HDC createWindowDC(int width, int height);
// Resizes the surface; pixels keep their place where old and new overlap, the
// rest is cleared to 0.
void resizeWindowDC(HDC dc, int width, int height);
void destroyWindowDC(HDC dc);

}  // namespace plat::detail
