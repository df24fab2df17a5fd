// Bitmap creation, blits, fills and single pixels.
//
// Rectangles are carried in 64-bit integers from the moment logical
// coordinates meet the viewport origin, so extreme arguments clip to nothing
// instead of overflowing. Every copy goes through two clips: the destination
// surface and the source surface; a destination pixel whose source lies
// outside the source is left alone.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "internal/gdi_state.h"

namespace plat {
namespace gdi {
namespace {

// Narrows the run [d, d + n) of destination and [s, s + n) of source to both
// limits; false when nothing is left.
bool clipRun(int64_t& d, int64_t& s, int64_t& n, int dLimit, int sLimit) {
  int64_t skip = std::max({int64_t{0}, -d, -s});
  d += skip;
  s += skip;
  n -= skip;
  n = std::min({n, int64_t{dLimit} - d, int64_t{sLimit} - s});
  return n > 0;
}

// The byte range a surface's rows occupy.
void extent(const Surface& s, const uint8_t** lo, const uint8_t** hi) {
  const uint8_t* a = s.top;
  const uint8_t* b = s.top + static_cast<ptrdiff_t>(s.height - 1) * s.stride;
  int64_t rowBytes = rowBytesFor(s.width, s.format->bitsPerPixel, 1);
  *lo = std::min(a, b);
  *hi = std::max(a, b) + rowBytes;
}

bool sharesMemory(const Surface& a, const Surface& b) {
  const uint8_t *alo, *ahi, *blo, *bhi;
  extent(a, &alo, &ahi);
  extent(b, &blo, &bhi);
  return alo < bhi && blo < ahi;
}

// A plain copy of part of a surface, for blits whose source and destination
// share memory (a DC blitting onto itself, a DIB drawn into its own section).
struct Snapshot {
  std::vector<Pixel> pixels;
  Surface surface;

  Snapshot(const Surface& src, int x, int y, int width, int height) {
    static const PixelFormat plain = plainFormat();
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
      readRow(src, x, y + r, width, pixels.data() + static_cast<size_t>(r) * width);
    surface.top = reinterpret_cast<uint8_t*>(pixels.data());
    surface.width = width;
    surface.height = height;
    surface.stride = static_cast<ptrdiff_t>(width) * 4;
    surface.format = &plain;
  }
};

// A row copy in fixed 256-byte pieces, which compile to vector moves. A frame
// row is long enough for the C library to choose a string-move instruction,
// and that instruction slows down about tenfold when the destination sits just
// above the source modulo 4 KiB, as two heap blocks often do (measured with
// bench/gdi_bench); the fixed pieces keep their speed at every offset.
void copyBytes(uint8_t* dst, const uint8_t* src, size_t n) {
  constexpr size_t kPiece = 256;
  size_t k = 0;
  for (; k + kPiece <= n; k += kPiece) std::memcpy(dst + k, src + k, kPiece);
  if (k < n) std::memcpy(dst + k, src + k, n - k);
}

void copyRows(const Surface& dst, int dx, int dy, const Surface& src, int sx, int sy, int w, int h) {
  if (dst.format->plainBgra && src.format->plainBgra) {
    for (int r = 0; r < h; ++r) {
      copyBytes(dst.row(dy + r) + static_cast<ptrdiff_t>(dx) * 4,
                src.row(sy + r) + static_cast<ptrdiff_t>(sx) * 4, static_cast<size_t>(w) * 4);
    }
    return;
  }
  std::vector<Pixel> line(static_cast<size_t>(w));
  for (int r = 0; r < h; ++r) {
    readRow(src, sx, sy + r, w, line.data());
    writeRow(dst, dx, dy + r, w, line.data());
  }
}

void copyBlock(const Surface& dst, int64_t dx, int64_t dy, const Surface& src, int64_t sx, int64_t sy,
               int64_t w, int64_t h) {
  if (!clipRun(dx, sx, w, dst.width, src.width) || !clipRun(dy, sy, h, dst.height, src.height)) return;
  if (sharesMemory(dst, src)) {
    Snapshot copy(src, int(sx), int(sy), int(w), int(h));
    copyRows(dst, int(dx), int(dy), copy.surface, 0, 0, int(w), int(h));
    return;
  }
  copyRows(dst, int(dx), int(dy), src, int(sx), int(sy), int(w), int(h));
}

// Nearest-neighbour sampling along one axis: destination pixel i of a run of n
// samples source pixel floor((i + 1/2) * m / n) of a run of m, counted from the
// far end when mirrored. Only destination pixels inside the destination and
// sampling inside the source are kept; they form one contiguous run because
// the mapping is monotonic.
struct AxisMap {
  int first = 0;            // first destination pixel kept
  std::vector<int> source;  // its source pixel, and the next ones'
};

AxisMap mapAxis(int64_t d, int64_t n, int dLimit, int64_t s, int64_t m, bool mirror, int sLimit) {
  AxisMap map;
  int64_t begin = std::max<int64_t>(0, -d);
  int64_t end = std::min<int64_t>(n, int64_t{dLimit} - d);
  for (int64_t i = begin; i < end; ++i) {
    // (2i + 1) * m < 2^32 * 2^31 fits in 64 unsigned bits.
    int64_t j = static_cast<int64_t>((uint64_t(2 * i + 1) * uint64_t(m)) / uint64_t(2 * n));
    if (mirror) j = m - 1 - j;
    int64_t p = s + j;
    if (p < 0 || p >= sLimit) {
      if (!map.source.empty()) break;
      continue;
    }
    if (map.source.empty()) map.first = static_cast<int>(d + i);
    map.source.push_back(static_cast<int>(p));
  }
  return map;
}

// Stretches the source rectangle (sx, sy, sw, sh) onto (dx, dy, dw, dh); either
// extent may be negative, and a sign that differs between the two mirrors.
void stretchBlock(const Surface& dst, int64_t dx, int64_t dy, int64_t dw, int64_t dh, const Surface& src,
                  int64_t sx, int64_t sy, int64_t sw, int64_t sh) {
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
  if (dw == sw && dh == sh && dw > 0 && dh > 0) {
    copyBlock(dst, dx, dy, src, sx, sy, dw, dh);
    return;
  }
  bool mirrorX = false, mirrorY = false;
  auto normalise = [](int64_t& origin, int64_t& size, bool& mirror) {
    if (size < 0) {
      origin += size;
      size = -size;
      mirror = !mirror;
    }
  };
  normalise(dx, dw, mirrorX);
  normalise(sx, sw, mirrorX);
  normalise(dy, dh, mirrorY);
  normalise(sy, sh, mirrorY);
  AxisMap cols = mapAxis(dx, dw, dst.width, sx, sw, mirrorX, src.width);
  AxisMap rows = mapAxis(dy, dh, dst.height, sy, sh, mirrorY, src.height);
  if (cols.source.empty() || rows.source.empty()) return;

  auto [colLo, colHi] = std::minmax_element(cols.source.begin(), cols.source.end());
  auto [rowLo, rowHi] = std::minmax_element(rows.source.begin(), rows.source.end());
  const int x0 = *colLo, span = *colHi - *colLo + 1;
  const int y0 = *rowLo, rowSpan = *rowHi - *rowLo + 1;
  const Surface* from = &src;
  int baseX = 0, baseY = 0;  // source coordinates of `from`'s origin
  std::unique_ptr<Snapshot> copy;
  if (sharesMemory(dst, src)) {
    copy = std::make_unique<Snapshot>(src, x0, y0, span, rowSpan);
    from = &copy->surface;
    baseX = x0;
    baseY = y0;
  }

  const int count = static_cast<int>(cols.source.size());
  std::vector<Pixel> out(static_cast<size_t>(count));
  std::vector<Pixel> line(static_cast<size_t>(span));
  int previous = -1;
  for (size_t r = 0; r < rows.source.size(); ++r) {
    const int sourceRow = rows.source[r] - baseY;
    const int destRow = rows.first + static_cast<int>(r);
    if (sourceRow != previous) {
      if (from->format->plainBgra) {
        const uint8_t* p = from->row(sourceRow);
        for (int i = 0; i < count; ++i) {
          std::memcpy(&out[size_t(i)], p + static_cast<ptrdiff_t>(cols.source[size_t(i)] - baseX) * 4, 4);
        }
      } else {
        readRow(*from, x0 - baseX, sourceRow, span, line.data());
        for (int i = 0; i < count; ++i) out[size_t(i)] = line[size_t(cols.source[size_t(i)] - x0)];
      }
      previous = sourceRow;
    }
    writeRow(dst, cols.first, destRow, count, out.data());
  }
}

void fillBlock(const Surface& dst, int64_t x, int64_t y, int64_t w, int64_t h, Pixel p) {
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  int64_t x1 = std::min<int64_t>(x + w, dst.width), y1 = std::min<int64_t>(y + h, dst.height);
  if (x0 >= x1 || y0 >= y1) return;
  std::vector<Pixel> line(static_cast<size_t>(x1 - x0), p);
  for (int64_t r = y0; r < y1; ++r) writeRow(dst, int(x0), int(r), int(x1 - x0), line.data());
}

// The fill colour of a raster operation that needs no source, or false.
bool fillPixel(Dc& dc, DWORD rop, Pixel* p) {
  switch (rop) {
    case BLACKNESS:
      *p = kOpaque;
      return true;
    case WHITENESS:
      *p = 0xFFFFFFFFu;
      return true;
    case PATCOPY:
      *p = pixelFromColour(currentBrushColour(dc));
      return true;
    default:
      return false;
  }
}

Surface surfaceOf(Dc& dc) { return currentBitmap(dc).surface(); }

HGDIOBJ addBitmap(State& st, std::unique_ptr<GdiObject> object, bool dibSection) {
  if (!object) return nullptr;
  std::get<Bitmap>(object->body).dibSection = dibSection;
  return addObject(st, std::move(object));
}

PixelFormat monochromeFormat() {
  PixelFormat f;
  f.bitsPerPixel = 1;
  f.plainBgra = false;
  f.colours = {kOpaque, 0xFFFFFFFFu};
  return f;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

// --- Bitmaps -----------------------------------------------------------------

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  (void)offset;  // only meaningful with a section
  if (bits) *bits = nullptr;
  if (section) return nullptr;
  State& st = state();
  std::lock_guard lock(st.mutex);
  const Palette* palette = findPalette(st, st.defaultPalette);
  if (usage == DIB_PAL_COLORS) {
    Dc* d = findDc(st, dc);
    if (!d) return nullptr;
    palette = &currentPalette(*d);
  }
  DibLayout dib;
  if (!parseDib(info, usage, *palette, &dib)) return nullptr;
  auto object =
      newBitmap(dib.width, dib.height, dib.format.bitsPerPixel, dib.bottomUp, 4, std::move(dib.format));
  if (!object) return nullptr;
  void* pixels = std::get<Bitmap>(object->body).storage.data();
  HGDIOBJ handle = addBitmap(st, std::move(object), true);
  if (bits) *bits = pixels;
  return handle;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  if (!findDc(st, dc)) return nullptr;
  return addBitmap(st, newBitmap(width, height, 32, false, 4, plainFormat()), false);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto object = bitsPerPixel == 1 ? newBitmap(width, height, 1, false, 2, monochromeFormat())
                                  : newBitmap(width, height, 32, false, 2, plainFormat());
  if (!object) return nullptr;
  if (bits) {
    auto& storage = std::get<Bitmap>(object->body).storage;
    std::memcpy(storage.data(), bits, storage.size());
  }
  return addBitmap(st, std::move(object), false);
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  if (!bits) return 0;
  State& st = state();
  std::lock_guard lock(st.mutex);
  Bitmap* target = findBitmap(st, bitmap);
  if (!target) return 0;
  const Palette* palette = findPalette(st, st.defaultPalette);
  if (usage == DIB_PAL_COLORS) {
    Dc* d = findDc(st, dc);
    if (!d) return 0;
    palette = &currentPalette(*d);
  }
  DibLayout dib;
  if (!parseDib(info, usage, *palette, &dib) || startScan >= UINT(dib.height)) return 0;
  const int count = static_cast<int>(std::min<int64_t>(scanLines, int64_t{dib.height} - startScan));
  if (count <= 0) return 0;
  // Bottom-up scan lines count from the bitmap's bottom row.
  const int64_t top = dib.bottomUp ? int64_t{target->height} - startScan - count : int64_t{startScan};
  copyBlock(target->surface(), 0, top, dibSurface(bits, dib, count), 0, 0, dib.width, count);
  return count;
}

// --- Blits -------------------------------------------------------------------

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dest);
  if (!d) return FALSE;
  const int64_t dx = int64_t{x} + d->origin.x, dy = int64_t{y} + d->origin.y;
  if (rop == SRCCOPY) {
    Dc* s = findDc(st, source);
    if (!s) return FALSE;
    if (width <= 0 || height <= 0) return TRUE;
    copyBlock(surfaceOf(*d), dx, dy, surfaceOf(*s), int64_t{sx} + s->origin.x, int64_t{sy} + s->origin.y,
              width, height);
    return TRUE;
  }
  Pixel p;
  if (!fillPixel(*d, rop, &p)) return FALSE;
  if (width > 0 && height > 0) fillBlock(surfaceOf(*d), dx, dy, width, height, p);
  return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dest);
  if (!d) return FALSE;
  const int64_t dx = int64_t{x} + d->origin.x, dy = int64_t{y} + d->origin.y;
  if (rop == SRCCOPY) {
    Dc* s = findDc(st, source);
    if (!s) return FALSE;
    stretchBlock(surfaceOf(*d), dx, dy, width, height, surfaceOf(*s), int64_t{sx} + s->origin.x,
                 int64_t{sy} + s->origin.y, sw, sh);
    return TRUE;
  }
  Pixel p;
  if (!fillPixel(*d, rop, &p)) return FALSE;
  fillBlock(surfaceOf(*d), dx, dy, width, height, p);
  return TRUE;
}

int StretchDIBits(HDC dest, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dest);
  if (!d) return 0;
  DibLayout dib;
  if (!parseDib(info, usage, currentPalette(*d), &dib)) return 0;
  const int64_t dx = int64_t{x} + d->origin.x, dy = int64_t{y} + d->origin.y;
  const int lines = static_cast<int>(std::min<int64_t>(sh < 0 ? -int64_t{sh} : sh, INT32_MAX));
  if (rop == SRCCOPY) {
    if (!bits) return 0;
    // A bottom-up DIB's source y counts from its bottom row; turn the rectangle
    // into top-down rows with the same orientation.
    const int64_t top = dib.bottomUp ? int64_t{dib.height} - sy - sh : int64_t{sy};
    stretchBlock(surfaceOf(*d), dx, dy, width, height, dibSurface(bits, dib, dib.height), sx, top, sw, sh);
    return lines;
  }
  Pixel p;
  if (!fillPixel(*d, rop, &p)) return 0;
  fillBlock(surfaceOf(*d), dx, dy, width, height, p);
  return lines;
}

int SetDIBitsToDevice(HDC dest, int x, int y, DWORD width, DWORD height, int sx, int sy, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!bits) return 0;
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dest);
  if (!d) return 0;
  DibLayout dib;
  if (!parseDib(info, usage, currentPalette(*d), &dib) || startScan >= UINT(dib.height)) return 0;
  // bits holds only the band of scan lines [startScan, startScan + scanLines).
  const int count = static_cast<int>(std::min<int64_t>(scanLines, int64_t{dib.height} - startScan));
  if (count <= 0) return 0;
  const int64_t bandTop = dib.bottomUp ? int64_t{dib.height} - startScan - count : int64_t{startScan};
  const int64_t top = dib.bottomUp ? int64_t{dib.height} - sy - int64_t{height} : int64_t{sy};
  copyBlock(surfaceOf(*d), int64_t{x} + d->origin.x, int64_t{y} + d->origin.y, dibSurface(bits, dib, count),
            sx, top - bandTop, width, height);
  return count;
}

// --- Fills and pixels ----------------------------------------------------------

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d) return 0;
  HGDIOBJ actual = brush;
  const uintptr_t k = key(brush);
  if (k >= 1 && k <= 31) actual = st.systemBrushes[k - 1];  // a system colour index + 1
  GdiObject* o = findObject(st, actual);
  const Brush* b = o ? std::get_if<Brush>(&o->body) : nullptr;
  if (!b) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  fillBlock(surfaceOf(*d), int64_t{rect->left} + d->origin.x, int64_t{rect->top} + d->origin.y,
            int64_t{rect->right} - rect->left, int64_t{rect->bottom} - rect->top, pixelFromColour(b->colour));
  return 1;
}

namespace {

// The surface and device position of a logical pixel, or false outside.
bool locate(Dc& dc, int x, int y, Surface* s, int* px, int* py) {
  *s = surfaceOf(dc);
  int64_t dx = int64_t{x} + dc.origin.x, dy = int64_t{y} + dc.origin.y;
  if (dx < 0 || dy < 0 || dx >= s->width || dy >= s->height) return false;
  *px = int(dx);
  *py = int(dy);
  return true;
}

}  // namespace

COLORREF GetPixel(HDC dc, int x, int y) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  Surface s;
  int px, py;
  if (!d || !locate(*d, x, y, &s, &px, &py)) return CLR_INVALID;
  Pixel p;
  readRow(s, px, py, 1, &p);
  return colourFromPixel(p);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  Surface s;
  int px, py;
  if (!d || !locate(*d, x, y, &s, &px, &py)) return CLR_INVALID;
  Pixel p = pixelFromColour(colour);
  writeRow(s, px, py, 1, &p);
  readRow(s, px, py, 1, &p);  // an indexed surface stores the nearest entry
  return colourFromPixel(p);
}

}  // namespace plat
