/*
 * Turns one square frame of a horizontal picture strip into a platform cursor. The overload taking
 * a name finds the image in a world and passes it on with the module's NT flag; the other checks
 * the arguments, samples the frame to the system cursor size without blending, and joins an AND
 * mask with a colour or monochrome plane. Both clear the cursor first, so it is non-null only when
 * kCursorMade is returned.
 */
#include "images/image_cursor.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "loop/module_state.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "scene/image.h"
#include "scene/world.h"

namespace kwm::images {

int createImageCursor(const scene::World& world, const WideString& imageName, int32_t frame, int32_t hotspotX,
                      int32_t hotspotY, plat::HCURSOR& cursor) {
  cursor = nullptr;
  // An object of another class under this name casts to null and is reported like a missing one.
  const auto* image = dynamic_cast<const scene::Image*>(world.findImage(imageName));
  if (!image) return kCursorNoImage;
  return createImageCursor(*image, frame, hotspotX, hotspotY, loop::moduleState().ntFlag(), cursor);
}

int createImageCursor(const scene::Image& image, int32_t frame, int32_t hotspotX, int32_t hotspotY,
                      bool ntFamily, plat::HCURSOR& cursor) {
  cursor = nullptr;
  if (!image.isAvailable()) return kCursorNotAvailable;
  // Frames are as wide as the image is high: frame 2 of a 32-high strip needs a width of at least
  // 96. The 64-bit side keeps the product from overflowing.
  const int64_t side = image.height();
  if (frame < 0 || image.width() < side * (int64_t{frame} + 1)) return kCursorBadFrame;
  // These checks also turn away a zero height, so the divisions by side below are sound.
  if (hotspotX < 0 || hotspotX >= side) return kCursorBadHotspotX;
  if (hotspotY < 0 || hotspotY >= side) return kCursorBadHotspotY;

  const int cw = plat::GetSystemMetrics(plat::SM_CXCURSOR);
  const int ch = plat::GetSystemMetrics(plat::SM_CYCURSOR);
  if (cw <= 0 || ch <= 0) return kCursorPlatformFailure;
  const double sx = static_cast<double>(side) / cw;
  const double sy = static_cast<double>(side) / ch;

  // Monochrome rows are padded to 16 bits. The AND mask starts all set (the
  // screen shows through) and opaque pixels clear their bit.
  const size_t planeStride = static_cast<size_t>((cw + 15) / 16) * 2;
  std::vector<uint8_t> mask(planeStride * ch, 0xFF);
  std::vector<uint8_t> mono(ntFamily ? 0 : planeStride * ch, 0);
  std::vector<uint8_t> colour(ntFamily ? static_cast<size_t>(cw) * ch * 4 : 0, 0);

  const auto pixels = image.pixels();
  const size_t width = static_cast<size_t>(image.width());
  const size_t firstColumn = static_cast<size_t>(frame) * static_cast<size_t>(side);
  // With side 64 and ch 32, sy is 2: r = 0 reads store row 62 and r = 31 reads row 0.
  for (int r = 0; r < ch; ++r) {
    // The store runs from the picture's bottom up; cursor rows from its top.
    const auto sourceRow = static_cast<size_t>(std::floor((ch - 1 - r) * sy));
    for (int i = 0; i < cw; ++i) {
      const size_t sourceColumn = firstColumn + static_cast<size_t>(std::floor(i * sx));
      const uint8_t* p = &pixels[(sourceRow * width + sourceColumn) * 4];
      // Skipped pixels keep their mask bit set and their colour zero; any other alpha counts as
      // opaque in the mask.
      if (p[3] == 0) continue;
      const size_t bit = static_cast<size_t>(r) * planeStride + static_cast<size_t>(i / 8);
      // The leftmost pixel is the high bit: i = 10 gives byte 1, mask 0x20.
      const auto bitMask = static_cast<uint8_t>(0x80u >> (i % 8));
      mask[bit] &= static_cast<uint8_t>(~bitMask);
      // Without ntFamily a pixel turns white when its weighted brightness exceeds one half: pure
      // green (0.59) does, pure red (0.29) stays black.
      if (ntFamily) {
        std::memcpy(&colour[(static_cast<size_t>(r) * cw + i) * 4], p, 4);
      } else if (0.29 * p[2] / 255.0 + 0.59 * p[1] / 255.0 + 0.12 * p[0] / 255.0 > 0.5) {
        mono[bit] |= bitMask;
      }
    }
  }

  plat::HBITMAP colourBitmap = nullptr;
  if (ntFamily) {
    plat::HDC screen = plat::GetDC(nullptr);
    colourBitmap = plat::CreateCompatibleBitmap(screen, cw, ch);
    if (colourBitmap) {
      plat::BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
      info.bmiHeader.biWidth = cw;
      info.bmiHeader.biHeight = -ch;  // top row first
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = plat::BI_RGB;
      if (plat::SetDIBits(screen, colourBitmap, 0, static_cast<plat::UINT>(ch), colour.data(), &info,
                          plat::DIB_RGB_COLORS) == 0) {
        // Nulling the handle makes a failed copy end as kCursorPlatformFailure.
        plat::DeleteObject(colourBitmap);
        colourBitmap = nullptr;
      }
    }
    if (screen) plat::ReleaseDC(nullptr, screen);
  } else {
    colourBitmap = plat::CreateBitmap(cw, ch, 1, 1, mono.data());
  }
  plat::HBITMAP maskBitmap = plat::CreateBitmap(cw, ch, 1, 1, mask.data());

  if (colourBitmap && maskBitmap) {
    plat::ICONINFO info{};
    info.fIcon = plat::FALSE;
    // Scaled like the pixels: 16 of side 64 becomes 8 when cw is 32.
    info.xHotspot = static_cast<plat::DWORD>(int64_t{hotspotX} * cw / side);
    info.yHotspot = static_cast<plat::DWORD>(int64_t{hotspotY} * ch / side);
    info.hbmMask = maskBitmap;
    info.hbmColor = colourBitmap;
    cursor = plat::CreateIconIndirect(&info);
  }
  // CreateIconIndirect copies both bitmaps, so they are deleted on success and failure alike.
  if (colourBitmap) plat::DeleteObject(colourBitmap);
  if (maskBitmap) plat::DeleteObject(maskBitmap);
  return cursor ? kCursorMade : kCursorPlatformFailure;
}

}  // namespace kwm::images
