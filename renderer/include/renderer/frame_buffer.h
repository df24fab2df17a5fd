// SoftwareFrameBuffer: the software renderer's 32-bit frame and its way into
// the page.
//
// The frame is a top-down DIB section (0xAARRGGBB words) in a memory device
// context, so that presenting it is one blit. With 2 x 2 antialiasing it holds
// twice the renderer's width and height in samples; after the flush the
// reduction writes the finished picture into its top-left quarter, which is
// what the page, the printer and captures then read. On 8- and 16-bit screens
// the picture is error-diffusion dithered to the screen's channel precision,
// and on 8-bit screens presented through a 216-colour palette.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/color.h"
#include "platform/gdi.h"
#include "renderer/gdi_surface.h"
#include "renderer/pixel_rect.h"

namespace kwm::renderer {

// Entry v + 256 holds the value a channel v (-256..511) is shown as: 0 below
// 0, 255 above 255, and in between v with the bits the screen drops cleared
// (255 itself stays 255, so white stays white).
class QuantisationTable {
 public:
  static constexpr int kEntries = 768;

  // Top 3 bits per channel on 8-bit screens, top 5 on 16-bit ones, all 8
  // otherwise.
  explicit QuantisationTable(int screenDepth = 32);
  uint8_t operator()(int v) const { return entries_[static_cast<std::size_t>(v + 256)]; }

 private:
  std::array<uint8_t, kEntries> entries_{};
};

// Dithers w x h pixels (rows `pitch` pixels apart) in place: each channel is
// quantised and its error carried to the same channel of the next pixel,
// rows following each other without reset. In a transparent buffer only
// pixels with a non-zero top byte are processed (and made opaque); the others
// are left as they are and break the chain of carried errors.
void ditherPixels(uint32_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  const QuantisationTable& table, bool transparent);

// The 2 x 2 reduction: output pixel (x, y) of the w x h picture is the
// rounded average of samples (2x, 2y), (2x+1, 2y), (2x, 2y+1), (2x+1, 2y+1)
// of the 2w x 2h buffer, written into its top-left w x h region with the
// buffer's pitch. With `table`, the averages are dithered in the same pass,
// as ditherPixels would.
void reducePixels(uint32_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  const QuantisationTable* table, bool transparent);

// The 216-colour palette of 8-bit screens: a 6 x 6 x 6 cube (0, 51, ..., 255
// per channel), red outermost and blue innermost, every entry PC_NOCOLLAPSE.
class PaletteObject {
 public:
  static constexpr int kEntries = 216;
  static constexpr plat::BYTE kNoCollapse = 0x04;  // PC_NOCOLLAPSE

  PaletteObject();
  ~PaletteObject();
  PaletteObject(const PaletteObject&) = delete;
  PaletteObject& operator=(const PaletteObject&) = delete;

  plat::HPALETTE handle() const { return handle_; }
  const plat::PALETTEENTRY& entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }

 private:
  std::vector<plat::PALETTEENTRY> entries_;
  plat::HPALETTE handle_ = nullptr;
};

// Stretches rows of a top-down 32-bit DIB onto a device in bands of 32
// destination rows (the fallback for printers that refuse one large
// stretch), each band from the matching source rows, with GdiFlush after
// each band. False when a band fails.
bool stretchInBands(plat::HDC dc, const PixelRect& dest, const PixelRect& source, const void* bits,
                    const plat::BITMAPINFO& info);

class SoftwareFrameBuffer {
 public:
  SoftwareFrameBuffer() = default;
  ~SoftwareFrameBuffer();
  SoftwareFrameBuffer(const SoftwareFrameBuffer&) = delete;
  SoftwareFrameBuffer& operator=(const SoftwareFrameBuffer&) = delete;

  // The buffer for a renderer of width x height (both above 1), twice each
  // when antialiased; false, with no buffer, otherwise.
  bool create(int32_t width, int32_t height);
  bool exists() const { return surface_.exists(); }

  // Stores the settings, reads the screen depth and rebuilds the
  // quantisation table. Returns whether antialiasing changed; the buffer is
  // then the wrong size until the next create().
  bool configure(bool antialiased, bool transparent, bool dithered);

  // Every pixel (the whole buffer) becomes the colour as 0x00RRGGBB: alpha 0
  // marks pixels that nothing was drawn on.
  void clear(const ColorRGB& color);
  // Places the page's pixels under the scene: a plain copy when the source
  // has the buffer's size and there are no samples to fill, else a stretch
  // over the whole buffer (destination coordinates in renderer pixels).
  bool copyFrom(plat::HDC source, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx,
                int32_t dy);
  // Copies the picture to the page; on an 8-bit screen an opaque buffer is
  // shown through the palette, realised as a background palette.
  bool paintTo(plat::HDC dc, const PixelRect& dest, int32_t sx, int32_t sy);
  // Stretches the picture's `source` rectangle onto a printer's `dest`:
  // false when the device cannot stretch DIBs or the print failed.
  bool printTo(plat::HDC dc, const PixelRect& dest, const PixelRect& source);

  // The reduction (when antialiased) or the dither (when dithered on an 8- or
  // 16-bit screen), after the flush.
  void finish();

  bool antialiased() const { return antialiased_; }
  bool transparent() const { return transparent_; }
  // Dithering was asked for and the screen has 8 or 16 bits.
  bool isDithered() const { return dithered_ && (screenDepth_ == 8 || screenDepth_ == 16); }
  int32_t screenDepth() const { return screenDepth_; }
  const QuantisationTable& quantisation() const { return table_; }
  // Null until the buffer was first painted on an 8-bit screen.
  const PaletteObject* palette() const { return palette_.get(); }

  // The renderer's size, and the buffer's (twice as large when antialiased).
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t bufferWidth() const { return bufferWidth_; }
  int32_t bufferHeight() const { return bufferHeight_; }
  uint32_t* pixels() { return surface_.pixels(); }
  const uint32_t* pixels() const { return surface_.pixels(); }
  int32_t pitchBytes() const { return bufferWidth_ * 4; }
  plat::HDC dc() const { return surface_.dc(); }

 private:
  void release();

  // The samples: bufferWidth x bufferHeight words, top row first.
  GdiSurface surface_;
  QuantisationTable table_;
  int32_t screenDepth_ = 32;
  std::unique_ptr<PaletteObject> palette_;
  bool transparent_ = false;
  bool antialiased_ = false;
  bool dithered_ = true;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bufferWidth_ = 0;
  int32_t bufferHeight_ = 0;
};

}  // namespace kwm::renderer
