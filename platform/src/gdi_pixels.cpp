// Pixel formats: conversion of rows to and from 0xAARRGGBB, and the reading of
// BITMAPINFO headers.
#include <bit>
#include <cstring>

#include "internal/gdi_state.h"

namespace plat::gdi {

static_assert(std::endian::native == std::endian::little,
              "pixels are handled as 32-bit words laid out as BGRA in memory");

namespace {

// Mask 0x07E0 gives shift 5 and 6 bits. An empty mask gets shift 0, as countr_zero would return
// 32, too far to shift a 32-bit word.
Channel channelOf(uint32_t mask) {
  Channel c;
  c.mask = mask;
  c.shift = mask ? std::countr_zero(mask) : 0;
  c.bits = std::popcount(mask);
  return c;
}

// Fields of any width scale to 0..255 so that their largest value is 255.
uint32_t expand(uint32_t word, const Channel& c) {
  // Adding max / 2 rounds to nearest: 16 in a 5-bit field becomes (16 * 255 + 15) / 31 = 132. The
  // product is 64-bit because a wide field times 255 would overflow 32 bits.
  if (c.bits == 0) return 0;
  uint64_t max = (uint64_t{1} << c.bits) - 1;
  uint64_t v = (word & c.mask) >> c.shift;
  return static_cast<uint32_t>((v * 255 + max / 2) / max);
}

// The reverse of expand, also rounding to nearest: 132 in a 5-bit field becomes (132 * 31 + 127) /
// 255 = 16, the value it was expanded from.
uint32_t pack(uint32_t value8, const Channel& c) {
  if (c.bits == 0) return 0;
  uint64_t max = (uint64_t{1} << c.bits) - 1;
  return static_cast<uint32_t>((value8 * max + 127) / 255) << c.shift;
}

// Bits outside the three masks are ignored, and the result is opaque whatever they hold.
Pixel readMasked(uint32_t word, const PixelFormat& f) {
  return kOpaque | (expand(word, f.red) << 16) | (expand(word, f.green) << 8) | expand(word, f.blue);
}

// Alpha is dropped and bits outside the masks are written as zero. The fields can be joined with
// OR because maskFormat refuses overlapping masks.
uint32_t writeMasked(Pixel p, const PixelFormat& f) {
  return pack((p >> 16) & 0xFF, f.red) | pack((p >> 8) & 0xFF, f.green) | pack(p & 0xFF, f.blue);
}

// The nearest colour table entry (squared distance, first entry on ties). The
// indexed targets are small DIB sections and cursor masks; a linear search with
// a one-entry memo of the previous pixel serves them.
class NearestIndex {
 public:
  // Only a reference is kept, so the colour table must outlive this object and stay unchanged
  // while the memo is in use.
  explicit NearestIndex(const std::vector<Pixel>& colours) : colours_(colours) {}
  uint8_t operator()(Pixel p) {
    // Clearing alpha makes equal colours hit the memo and keeps the initial lastPixel_ from ever
    // matching.
    p &= 0x00FFFFFFu;
    if (p == lastPixel_) return lastIndex_;
    int best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is always
    // taken. With an empty table the answer is index 0.
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < colours_.size(); ++i) {
      int dr = int((colours_[i] >> 16) & 0xFF) - int((p >> 16) & 0xFF);
      int dg = int((colours_[i] >> 8) & 0xFF) - int((p >> 8) & 0xFF);
      int db = int(colours_[i] & 0xFF) - int(p & 0xFF);
      int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
    lastPixel_ = p;
    lastIndex_ = static_cast<uint8_t>(best);
    return lastIndex_;
  }

 private:
  const std::vector<Pixel>& colours_;
  Pixel lastPixel_ = 0xFFFFFFFFu;  // matches no masked pixel
  uint8_t lastIndex_ = 0;
};

}  // namespace

// Writes to out only after all three masks pass, so a refused format leaves it as it was. The
// 32-bit limit is a separate case because shifting a 32-bit value by 32 is undefined.
bool maskFormat(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue, PixelFormat* out) {
  uint32_t limit = bitsPerPixel == 32 ? 0xFFFFFFFFu : (uint32_t{1} << bitsPerPixel) - 1;
  for (uint32_t m : {red, green, blue}) {
    if (m == 0 || (m & ~limit) != 0) return false;
    // With its trailing zeros removed, a contiguous field is all ones and shares no bit with its
    // successor: 0x03E0 gives 0x1F & 0x20 = 0, while a field of 0x05 gives 5 & 6 = 4 and is
    // refused.
    uint32_t run = m >> std::countr_zero(m);
    if ((run & (run + 1)) != 0) return false;  // not one contiguous field
  }
  if ((red & green) || (red & blue) || (green & blue)) return false;
  out->bitsPerPixel = bitsPerPixel;
  out->red = channelOf(red);
  out->green = channelOf(green);
  out->blue = channelOf(blue);
  out->plainBgra = bitsPerPixel == 32 && red == 0x00FF0000u && green == 0x0000FF00u && blue == 0x000000FFu;
  out->colours.clear();
  return true;
}

// Nothing is checked against the surface, so callers must clip x, y and count first. Every format
// yields opaque pixels except plain BGRA, whose rows are copied with their alpha byte as stored.
void readRow(const Surface& s, int x, int y, int count, Pixel* out) {
  const uint8_t* row = s.row(y);
  const PixelFormat& f = *s.format;
  switch (f.bitsPerPixel) {
    case 32:
      if (f.plainBgra) {
        std::memcpy(out, row + static_cast<ptrdiff_t>(x) * 4, static_cast<size_t>(count) * 4);
      } else {
        for (int i = 0; i < count; ++i) {
          uint32_t w;
          std::memcpy(&w, row + static_cast<ptrdiff_t>(x + i) * 4, 4);
          out[i] = readMasked(w, f);
        }
      }
      return;
    case 24:
      for (int i = 0; i < count; ++i) {
        const uint8_t* p = row + static_cast<ptrdiff_t>(x + i) * 3;
        // Bytes lie in the order blue, green, red.
        out[i] = kOpaque | (Pixel{p[2]} << 16) | (Pixel{p[1]} << 8) | p[0];
      }
      return;
    case 16:
      for (int i = 0; i < count; ++i) {
        const uint8_t* p = row + static_cast<ptrdiff_t>(x + i) * 2;
        out[i] = readMasked(uint32_t{p[0]} | (uint32_t{p[1]} << 8), f);
      }
      return;
    case 8:
      // The index is not checked, so the table needs an entry for every value a pixel can hold;
      // parseDib builds its tables at full size for this reason.
      for (int i = 0; i < count; ++i) out[i] = f.colours[row[x + i]];
      return;
    case 4:
      for (int i = 0; i < count; ++i) {
        int c = x + i;
        uint8_t b = row[c >> 1];
        // The left pixel of each pair is the high half: column 5 is the low half of byte 2.
        out[i] = f.colours[(c & 1) ? (b & 0x0F) : (b >> 4)];
      }
      return;
    case 1:
      for (int i = 0; i < count; ++i) {
        int c = x + i;
        out[i] = f.colours[(row[c >> 3] >> (7 - (c & 7))) & 1];
      }
      return;
    default:
      return;
  }
}

// Needs the same clipping by the caller as readRow. Except in plain BGRA, alpha is lost and
// colours are reduced to what the format can hold, so reading a pixel back may give a different
// value.
void writeRow(const Surface& s, int x, int y, int count, const Pixel* in) {
  uint8_t* row = s.row(y);
  const PixelFormat& f = *s.format;
  switch (f.bitsPerPixel) {
    case 32:
      if (f.plainBgra) {
        std::memcpy(row + static_cast<ptrdiff_t>(x) * 4, in, static_cast<size_t>(count) * 4);
      } else {
        for (int i = 0; i < count; ++i) {
          uint32_t w = writeMasked(in[i], f);
          std::memcpy(row + static_cast<ptrdiff_t>(x + i) * 4, &w, 4);
        }
      }
      return;
    case 24:
      for (int i = 0; i < count; ++i) {
        uint8_t* p = row + static_cast<ptrdiff_t>(x + i) * 3;
        p[0] = static_cast<uint8_t>(in[i]);
        p[1] = static_cast<uint8_t>(in[i] >> 8);
        p[2] = static_cast<uint8_t>(in[i] >> 16);
      }
      return;
    case 16:
      for (int i = 0; i < count; ++i) {
        uint32_t w = writeMasked(in[i], f);
        uint8_t* p = row + static_cast<ptrdiff_t>(x + i) * 2;
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
      }
      return;
    case 8: {
      // Built anew for each row, so the memo saves searches only within a run of equal pixels in
      // that row.
      NearestIndex nearest(f.colours);
      for (int i = 0; i < count; ++i) row[x + i] = nearest(in[i]);
      return;
    }
    case 4: {
      NearestIndex nearest(f.colours);
      for (int i = 0; i < count; ++i) {
        int c = x + i;
        uint8_t v = nearest(in[i]);
        uint8_t& b = row[c >> 1];
        // Only one half of the byte may change, as the other belongs to a neighbour that may lie
        // outside the run. The index must be below 16 or it would spill into that half.
        b = (c & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
      }
      return;
    }
    case 1: {
      NearestIndex nearest(f.colours);
      for (int i = 0; i < count; ++i) {
        int c = x + i;
        uint8_t bit = static_cast<uint8_t>(0x80 >> (c & 7));
        uint8_t& b = row[c >> 3];
        // Any nonzero index sets the bit; the other seven pixels of the byte are kept.
        b = nearest(in[i]) ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
      }
      return;
    }
    default:
      return;
  }
}

// On failure out is left untouched. The palette is consulted only for DIB_PAL_COLORS, where the
// colour table holds 16-bit palette indices instead of colours. The memory behind info must extend
// over the header and any masks or table that follow.
bool parseDib(const BITMAPINFO* info, UINT usage, const Palette& palette, DibLayout* out) {
  if (!info || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // 40 is the basic header; 124 the largest later revision, whose extra fields
  // (masks, colour space) precede the colour table.
  if (h.biSize < 40 || h.biSize > 124) return false;
  // INT32_MIN has no positive counterpart, so negating it for the height below would overflow.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) return false;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  const uint8_t* afterHeader = reinterpret_cast<const uint8_t*>(info) + h.biSize;

  PixelFormat f;
  f.bitsPerPixel = bpp;
  f.plainBgra = false;
  if (h.biCompression == BI_BITFIELDS) {
    if (bpp != 16 && bpp != 32) return false;
    // Revised headers carry the masks at offset 40; the basic one is followed by them.
    const uint8_t* masks = h.biSize >= 52 ? reinterpret_cast<const uint8_t*>(info) + 40 : afterHeader;
    uint32_t m[3];
    // Copied rather than read through a pointer cast, because nothing guarantees the alignment of
    // the caller's header; the colour table is read the same way.
    std::memcpy(m, masks, sizeof m);
    if (!maskFormat(bpp, m[0], m[1], m[2], &f)) return false;
  } else if (h.biCompression == BI_RGB) {
    if (bpp == 32) {
      f = plainFormat();
    } else if (bpp == 16) {
      maskFormat(16, 0x7C00u, 0x03E0u, 0x001Fu, &f);  // 5-5-5
    } else if (bpp <= 8) {
      const uint32_t tableSize = uint32_t{1} << bpp;
      // A larger count would write past the end of the table: 4 bits per pixel allow at most 16
      // entries.
      if (h.biClrUsed > tableSize) return false;
      const uint32_t used = h.biClrUsed ? h.biClrUsed : tableSize;
      f.colours.assign(tableSize, kOpaque);  // entries beyond biClrUsed read as black
      for (uint32_t i = 0; i < used; ++i) {
        if (usage == DIB_RGB_COLORS) {
          RGBQUAD q;
          std::memcpy(&q, afterHeader + i * sizeof(RGBQUAD), sizeof q);
          f.colours[i] = kOpaque | (Pixel{q.rgbRed} << 16) | (Pixel{q.rgbGreen} << 8) | q.rgbBlue;
        } else {
          WORD index;
          std::memcpy(&index, afterHeader + i * sizeof(WORD), sizeof index);
          // An index beyond the palette leaves the entry at the opaque black it was filled with.
          if (index < palette.entries.size()) {
            const PALETTEENTRY& e = palette.entries[index];
            f.colours[i] = kOpaque | (Pixel{e.peRed} << 16) | (Pixel{e.peGreen} << 8) | e.peBlue;
          }
        }
      }
    }
  } else {
    return false;  // run-length and other compressions are not read here
  }
  out->width = h.biWidth;
  // The sign gives only the row order: -480 means 480 rows stored top-down, 480 the same number
  // stored bottom-up.
  out->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  out->bottomUp = h.biHeight > 0;
  // DIB rows are padded to 4 bytes: 5 pixels of 24 bits fill 15 bytes and occupy 16.
  out->rowBytes = rowBytesFor(h.biWidth, bpp, 4);
  out->format = std::move(f);
  return true;
}

// The surface borrows both the pixels and dib.format, so bits and dib must outlive it. Rows may be
// fewer than dib.height when bits holds only a band of scan lines.
Surface dibSurface(const void* bits, const DibLayout& dib, int rows) {
  Surface s;
  s.width = dib.width;
  s.height = rows;
  s.format = &dib.format;
  s.stride = static_cast<ptrdiff_t>(dib.bottomUp ? -dib.rowBytes : dib.rowBytes);
  // The cast only fits the pointer to Surface; the blits use the result solely as a source, so the
  // caller's const pixels are not written.
  auto* base = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
  // Bottom-up pixels start at the last row in memory and step backwards: 3 rows of 16 bytes put
  // top at base + 32 with stride -16, so row 2 is at base.
  s.top = base + (dib.bottomUp ? static_cast<ptrdiff_t>(rows - 1) * dib.rowBytes : 0);
  return s;
}

}  // namespace plat::gdi
