// GdiSurface: a 32-bit top-down device-independent bitmap with its own memory
// device context. Every renderer has one as its presentation surface: the
// page background that a windowless plug-in captured once, which the frame is
// then composed over.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "renderer/pixel_rect.h"

namespace kwm::renderer {

class GdiSurface {
 public:
  GdiSurface() = default;
  ~GdiSurface();
  GdiSurface(const GdiSurface&) = delete;
  GdiSurface& operator=(const GdiSurface&) = delete;

  // Replaces the bitmap by a new one of the size (black); false, with nothing
  // left, for a size that is not positive or when the platform refuses.
  bool create(int32_t width, int32_t height);
  // A new bitmap of the other surface's size with its whole image stretched in.
  bool copyOf(const GdiSurface& other);
  void release();

  bool exists() const { return dc_ != nullptr; }
  plat::HDC dc() const { return dc_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Top row first, width pixels per row (0xAARRGGBB words).
  const uint32_t* pixels() const { return pixels_; }
  uint32_t* pixels() { return pixels_; }
  // The header the DIB was made with (top-down, 32 bits), for StretchDIBits.
  const plat::BITMAPINFO& info() const { return info_; }

  // Copies the device context's pixels in `rect` to the surface's top-left
  // corner, clipped to the surface.
  bool capture(plat::HDC source, const PixelRect& rect);

 private:
  plat::HDC dc_ = nullptr;
  plat::HBITMAP bitmap_ = nullptr;
  plat::HGDIOBJ previous_ = nullptr;
  plat::BITMAPINFO info_{};
  uint32_t* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace kwm::renderer
