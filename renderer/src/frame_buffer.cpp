/*
 * Holds a picture in a 32-bit DIB surface and gets it onto the screen or a printer. configure
 * comes before create, because antialiasing doubles the buffer both ways; then the picture is
 * drawn, and finish averages the samples and dithers for shallow screens in place. paintTo copies
 * the result one to one, with a palette on 8-bit screens, and printTo stretches it, in bands if
 * the driver refuses the whole.
 */
#include "renderer/frame_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/window.h"

namespace kwm::renderer {

// --- Quantisation and dithering --------------------------------------------

QuantisationTable::QuantisationTable(int screenDepth) {
  // An 8-bit screen keeps the top three bits of a channel and a 16-bit one the top five; other
  // depths keep the full value. With three bits 100 becomes 96, but 255 stays 255 so that white is
  // not dulled to 224.
  const int mask = screenDepth == 8 ? 0xE0 : (screenDepth == 16 ? 0xF8 : 0xFF);
  for (int v = -256; v < 512; ++v) {
    int q;
    if (v < 0) {
      q = 0;
    } else if (v >= 255) {
      q = 255;
    } else {
      q = v & mask;
    }
    // The shift by 256 lets sums from -256 to 511 be looked up without a range test.
    entries_[static_cast<std::size_t>(v + 256)] = static_cast<uint8_t>(q);
  }
}

namespace {

// The error carried from one pixel to the next, per channel. It stays within
// 0 .. (dropped bits' range), since a value is only ever rounded down, so
// value + error always stays inside the table.
struct Carry {
  int r = 0, g = 0, b = 0;
};

// What rounding drops is added to the next pixel. With three bits kept, a run of 100s gives seven
// times 96 while the error grows from 4 to 28, then 128 with no error left: the eight average 100
// again.
uint32_t ditherOne(uint32_t p, uint32_t alpha, const QuantisationTable& q, Carry& e) {
  const int r = static_cast<int>((p >> 16) & 0xFF) + e.r;
  const int g = static_cast<int>((p >> 8) & 0xFF) + e.g;
  const int b = static_cast<int>(p & 0xFF) + e.b;
  const int qr = q(r), qg = q(g), qb = q(b);
  e = {r - qr, g - qg, b - qb};
  return alpha | (static_cast<uint32_t>(qr) << 16) | (static_cast<uint32_t>(qg) << 8) |
         static_cast<uint32_t>(qb);
}

}  // namespace

void ditherPixels(uint32_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  const QuantisationTable& table, bool transparent) {
  // The error is not reset at a row's end, so it runs on into the next row.
  Carry e;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      if (transparent && (p >> 24) == 0) {
        // A pixel of zero alpha stays as it is and ends the run, so colour error does not leak
        // across a gap.
        e = {};
        continue;
      }
      // In transparent mode a pixel with some alpha becomes fully opaque; otherwise its alpha byte
      // is kept.
      row[x] = ditherOne(p, transparent ? 0xFF000000u : (p & 0xFF000000u), table, e);
    }
  }
}

// Averages each block of two by two samples in place. Width and height count the reduced pixels
// while the pitch stays that of the full buffer, so the result lies in its top left quarter.
void reducePixels(uint32_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  const QuantisationTable* table, bool transparent) {
  Carry e;
  for (int32_t y = 0; y < height; ++y) {
    // Row y is written after rows 2y and 2y + 1 were read; for y > 0 it lies
    // above them, and in row 0 each pixel is written after its own samples
    // and before samples it could cover are needed.
    const uint32_t* top = pixels + static_cast<std::ptrdiff_t>(2 * y) * pitch;
    const uint32_t* bottom = top + pitch;
    uint32_t* out = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t s[4] = {top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]};
      uint32_t p = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        // Starting at 2 rounds to nearest: 10, 10, 11 and 11 sum to 44 and give 11. Four times 255
        // still gives 255, so no channel spills into the next.
        uint32_t sum = 2;
        for (uint32_t v : s) sum += (v >> shift) & 0xFF;
        p |= (sum >> 2) << shift;
      }
      if (table) {
        if (transparent && (p >> 24) == 0) {
          e = {};
        } else {
          // The averaged pixel is dithered, not the samples, since averaging afterwards would
          // bring back levels that the screen lacks.
          p = ditherOne(p, transparent ? 0xFF000000u : (p & 0xFF000000u), *table, e);
        }
      }
      out[x] = p;
    }
  }
}

// --- Palette ------------------------------------------------------------------

PaletteObject::PaletteObject() {
  // The levels per channel are the cube root of the entry count, rounded:
  // 6, which puts them 256 / 5 = 51 apart.
  const int levels = static_cast<int>(std::cbrt(static_cast<double>(kEntries)) + 0.5);
  const int step = 256 / (levels - 1);
  entries_.reserve(kEntries);
  for (int r = 0; r < levels; ++r) {
    for (int g = 0; g < levels; ++g) {
      for (int b = 0; b < levels; ++b) {
        const auto level = [&](int i) { return static_cast<plat::BYTE>(std::min(255, i * step)); };
        entries_.push_back({level(r), level(g), level(b), kNoCollapse});
      }
    }
  }
  // LOGPALETTE ends in a one-entry array that the entries run on from.
  std::vector<uint8_t> record(sizeof(plat::LOGPALETTE) + (kEntries - 1) * sizeof(plat::PALETTEENTRY));
  auto* log = reinterpret_cast<plat::LOGPALETTE*>(record.data());
  log->palVersion = 0x300;
  log->palNumEntries = kEntries;
  std::memcpy(log->palPalEntry, entries_.data(), entries_.size() * sizeof(plat::PALETTEENTRY));
  handle_ = plat::CreatePalette(log);
}

PaletteObject::~PaletteObject() {
  if (handle_) plat::DeleteObject(handle_);
}

// --- Printing -------------------------------------------------------------------

bool stretchInBands(plat::HDC dc, const PixelRect& dest, const PixelRect& source, const void* bits,
                    const plat::BITMAPINFO& info) {
  // Printing 800 by 600 onto 1600 by 1200 takes 16 source rows for each 32 destination rows. The
  // 38th and last band has 16 rows left to fill from the last 8 source rows.
  constexpr int32_t kBand = 32;
  if (dest.empty() || source.empty()) return false;
  // The bands keep the picture's proportions: as many source rows per band
  // as 32 destination rows cover at the horizontal scale.
  const auto bandSource = static_cast<int32_t>(static_cast<double>(kBand) * source.width / dest.width + 0.5);
  // Reached when the destination is more than 64 times as wide as the source: a band would then
  // cover less than half a source row.
  if (bandSource <= 0) return false;
  for (int32_t done = 0, k = 0; done < dest.height; done += kBand, ++k) {
    const int32_t rows = std::min(kBand, dest.height - done);
    // The product is taken in 64 bits so that a late band's start cannot overflow.
    const int64_t sy = int64_t{source.y} + int64_t{k} * bandSource;
    const int64_t sh = std::min<int64_t>(bandSource, int64_t{source.y} + source.height - sy);
    if (sh <= 0) break;
    if (plat::StretchDIBits(dc, dest.x, dest.y + done, dest.width, rows, source.x, static_cast<int>(sy),
                            source.width, static_cast<int>(sh), bits, &info, plat::DIB_RGB_COLORS,
                            plat::SRCCOPY) == 0) {
      return false;
    }
    // GDI may batch its calls; flushing sends each band on before the next one is made.
    plat::GdiFlush();
  }
  return true;
}

// --- The frame buffer -------------------------------------------------------------

SoftwareFrameBuffer::~SoftwareFrameBuffer() { release(); }

void SoftwareFrameBuffer::release() {
  surface_.release();
  width_ = height_ = bufferWidth_ = bufferHeight_ = 0;
}

// The old buffer is released first, so a refused size leaves an empty frame buffer with all sizes
// zero, not the previous picture.
bool SoftwareFrameBuffer::create(int32_t width, int32_t height) {
  release();
  // A buffer of one pixel either way has nothing to antialias or dither, and
  // the renderer never asks for one.
  if (width <= 1 || height <= 1) return false;
  // With antialiasing an 800 by 600 picture gets 1600 by 1200 samples, four to a pixel.
  const int32_t f = antialiased_ ? 2 : 1;
  // The DIB's byte size must fit its 32-bit header fields.
  if (int64_t{width} * f * int64_t{height} * f * 4 > int64_t{INT32_MAX}) return false;
  if (!surface_.create(width * f, height * f)) return false;
  width_ = width;
  height_ = height;
  bufferWidth_ = width * f;
  bufferHeight_ = height * f;
  return true;
}

// Returns whether antialiasing changed, the one setting here that alters the buffer's size. The
// surface itself is not touched, so a change takes effect on it only with the next create.
bool SoftwareFrameBuffer::configure(bool antialiased, bool transparent, bool dithered) {
  transparent_ = transparent;
  dithered_ = dithered;
  const bool changed = antialiased != antialiased_;
  antialiased_ = antialiased;
  plat::HDC screen = plat::GetDC(nullptr);
  screenDepth_ = screen ? plat::GetDeviceCaps(screen, plat::BITSPIXEL) : 32;
  if (screen) plat::ReleaseDC(nullptr, screen);
  table_ = QuantisationTable(screenDepth_);
  return changed;
}

void SoftwareFrameBuffer::clear(const ColorRGB& color) {
  if (!surface_.pixels()) return;
  const auto byte = [](float c) { return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); };
  // The alpha byte is left zero, which finish takes in transparent mode for a pixel that nothing
  // was drawn on.
  const uint32_t word = (byte(color.r) << 16) | (byte(color.g) << 8) | byte(color.b);
  std::fill(surface_.pixels(), surface_.pixels() + static_cast<std::size_t>(bufferWidth_) * bufferHeight_,
            word);
}

bool SoftwareFrameBuffer::copyFrom(plat::HDC source, int32_t sx, int32_t sy, int32_t width, int32_t height,
                                   int32_t dx, int32_t dy) {
  if (!surface_.dc() || !source) return false;
  if (!antialiased_ && width == width_ && height == height_) {
    return plat::BitBlt(surface_.dc(), dx, dy, width, height, source, sx, sy, plat::SRCCOPY) != 0;
  }
  const int32_t f = antialiased_ ? 2 : 1;
  // The stretch spreads the source over the whole buffer extent, and the offset is scaled from
  // pixels to samples.
  return plat::StretchBlt(surface_.dc(), dx * f, dy * f, bufferWidth_, bufferHeight_, source, sx, sy, width,
                          height, plat::SRCCOPY) != 0;
}

// The copy does not scale, so an antialiased buffer has to go through finish first; source
// coordinates then count reduced pixels.
bool SoftwareFrameBuffer::paintTo(plat::HDC dc, const PixelRect& dest, int32_t sx, int32_t sy) {
  if (!surface_.dc() || !dc) return false;
  plat::HPALETTE previous = nullptr;
  const bool usePalette = screenDepth_ == 8 && !transparent_;
  if (usePalette) {
    if (!palette_) palette_ = std::make_unique<PaletteObject>();
    previous = plat::SelectPalette(dc, palette_->handle(), plat::TRUE);
    plat::RealizePalette(dc);
  }
  const bool ok =
      plat::BitBlt(dc, dest.x, dest.y, dest.width, dest.height, surface_.dc(), sx, sy, plat::SRCCOPY) != 0;
  if (usePalette) {
    // Unrealizing makes the system map the palette afresh the next time it is realized.
    plat::UnrealizeObject(palette_->handle());
    if (previous) plat::SelectPalette(dc, previous, plat::TRUE);
  }
  return ok;
}

bool SoftwareFrameBuffer::printTo(plat::HDC dc, const PixelRect& dest, const PixelRect& source) {
  if (!surface_.pixels() || !dc) return false;
  if (!(plat::GetDeviceCaps(dc, plat::RASTERCAPS) & plat::RC_STRETCHDIB)) return false;
  // The whole picture is tried in one call, and the bands are the fallback for drivers that refuse
  // it.
  if (plat::StretchDIBits(dc, dest.x, dest.y, dest.width, dest.height, source.x, source.y, source.width,
                          source.height, surface_.pixels(), &surface_.info(), plat::DIB_RGB_COLORS,
                          plat::SRCCOPY) != 0) {
    return true;
  }
  return stretchInBands(dc, dest, source, surface_.pixels(), surface_.info());
}

// Works on the pixels in place, so it must run once for each drawn picture: a second run would
// shrink an antialiased picture again.
void SoftwareFrameBuffer::finish() {
  if (!surface_.pixels()) return;
  if (antialiased_) {
    reducePixels(surface_.pixels(), bufferWidth_, width_, height_, isDithered() ? &table_ : nullptr,
                 transparent_);
  } else if (isDithered()) {
    ditherPixels(surface_.pixels(), bufferWidth_, width_, height_, table_, transparent_);
  }
}

}  // namespace kwm::renderer
