/*
 * Owns a memory device context with a 32-bit DIB selected into it, so that GDI calls and direct
 * pixel access reach the same picture. create makes the pair, and release takes it apart and may
 * be called repeatedly.
 */
#include "renderer/gdi_surface.h"

#include <algorithm>

namespace kwm::renderer {

GdiSurface::~GdiSurface() { release(); }

void GdiSurface::release() {
  if (dc_) {
    // GDI does not delete a bitmap that is selected into a context, so the earlier one goes back
    // in first.
    if (previous_) plat::SelectObject(dc_, previous_);
    plat::DeleteDC(dc_);
  }
  if (bitmap_) plat::DeleteObject(bitmap_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  previous_ = nullptr;
  pixels_ = nullptr;
  width_ = height_ = 0;
}

bool GdiSurface::create(int32_t width, int32_t height) {
  release();
  if (width <= 0 || height <= 0) return false;
  info_ = {};
  info_.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
  info_.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down: the first pixel in memory is the top left one.
  info_.bmiHeader.biHeight = -height;
  info_.bmiHeader.biPlanes = 1;
  info_.bmiHeader.biBitCount = 32;
  info_.bmiHeader.biCompression = plat::BI_RGB;
  dc_ = plat::CreateCompatibleDC(nullptr);
  if (!dc_) return false;
  void* bits = nullptr;
  bitmap_ = plat::CreateDIBSection(dc_, &info_, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_ || !bits) {
    // Also frees the context when only the bitmap failed.
    release();
    return false;
  }
  previous_ = plat::SelectObject(dc_, bitmap_);
  pixels_ = static_cast<uint32_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

bool GdiSurface::copyOf(const GdiSurface& other) {
  if (!other.exists() || !create(other.width(), other.height())) return false;
  return plat::StretchBlt(dc_, 0, 0, width_, height_, other.dc(), 0, 0, other.width(), other.height(),
                          plat::SRCCOPY) != 0;
}

bool GdiSurface::capture(plat::HDC source, const PixelRect& rect) {
  if (!exists() || !source) return false;
  const int32_t w = std::min(rect.width, width_);
  const int32_t h = std::min(rect.height, height_);
  // An empty overlap leaves nothing to copy and counts as success.
  if (w <= 0 || h <= 0) return true;
  return plat::BitBlt(dc_, 0, 0, w, h, source, rect.x, rect.y, plat::SRCCOPY) != 0;
}

}  // namespace kwm::renderer
