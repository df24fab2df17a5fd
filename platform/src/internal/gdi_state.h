// Internal object model of the GDI stand-in: surfaces, pixel formats, the
// handle tables and the one lock that guards them.
//
// Every GDI call takes the process-wide lock for its whole length, blits
// included. The update thread and the UI thread both draw, but they draw into
// different DCs and only briefly; one lock keeps a DC from losing its bitmap (or
// a window DC its surface) in the middle of another thread's blit, which finer
// per-object locks would have to re-establish with reference counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/gdi.h"

namespace plat::gdi {

// Pixels travel between formats as 0xAARRGGBB words, which is BGRA in memory
// on the little-endian machines this layer runs on.
using Pixel = uint32_t;
constexpr Pixel kOpaque = 0xFF000000u;

// One channel of a 16- or 32-bit format: a contiguous bit field.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

// How a surface's pixels are laid out.
struct PixelFormat {
  int bitsPerPixel = 32;  // 1, 4, 8, 16, 24 or 32
  // 32 bits with red, green and blue in bytes 2, 1, 0: rows are plain BGRA and
  // byte 3 is alpha, copied as it is.
  bool plainBgra = true;
  Channel red, green, blue;    // 16 and 32 bits
  std::vector<Pixel> colours;  // 1, 4 and 8 bits: 2^bpp entries, alpha 255
};

PixelFormat plainFormat();
// The masks as a format, false unless each is one contiguous, non-empty field
// inside bitsPerPixel bits and they do not overlap.
bool maskFormat(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue, PixelFormat* out);
int64_t rowBytesFor(int64_t width, int bitsPerPixel, int alignBytes);

// A rectangle of pixels in some format. top points at the top row; stride is
// negative for bottom-up storage, so every reader walks rows top to bottom.
struct Surface {
  uint8_t* top = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;
  const PixelFormat* format = nullptr;

  uint8_t* row(int y) const { return top + static_cast<ptrdiff_t>(y) * stride; }
};

// Converts count pixels starting at (x, y); the caller has clipped.
void readRow(const Surface& s, int x, int y, int count, Pixel* out);
void writeRow(const Surface& s, int x, int y, int count, const Pixel* in);

inline Pixel pixelFromColour(COLORREF c) {
  return kOpaque | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF colourFromPixel(Pixel p) { return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)); }

struct Palette;

// A caller's DIB as its BITMAPINFO describes it.
struct DibLayout {
  int width = 0;
  int height = 0;  // rows, always positive
  bool bottomUp = false;
  int64_t rowBytes = 0;  // padded to 4 bytes
  PixelFormat format;
};
// False for a header this layer does not read. With DIB_PAL_COLORS the colour
// table holds indices into palette.
bool parseDib(const BITMAPINFO* info, UINT usage, const Palette& palette, DibLayout* out);
// A surface over `rows` consecutive rows of a DIB's memory, in the DIB's own
// order: memory starts with the band's top row for a top-down DIB and with its
// bottom row for a bottom-up one. Only ever read through.
Surface dibSurface(const void* bits, const DibLayout& dib, int rows);

struct Bitmap {
  int width = 0;
  int height = 0;
  bool bottomUp = false;
  bool dibSection = false;  // GetObjectA reports its bits
  int64_t rowBytes = 0;
  PixelFormat format;
  std::vector<uint8_t> storage;
  HDC selectedInto = nullptr;  // at most one DC (stock bitmaps: any number, not tracked)

  Surface surface() {
    Surface s;
    s.width = width;
    s.height = height;
    s.format = &format;
    s.stride = static_cast<ptrdiff_t>(bottomUp ? -rowBytes : rowBytes);
    s.top = storage.data() + (bottomUp ? static_cast<ptrdiff_t>(height - 1) * rowBytes : 0);
    return s;
  }
};

struct Brush {
  COLORREF colour = 0;
};

struct Palette {
  std::vector<PALETTEENTRY> entries;
};

struct GdiObject {
  std::variant<Bitmap, Brush, Palette> body;
  bool stock = false;    // shared, never deleted
  bool dcOwned = false;  // a window or surface DC's own bitmap
  int selections = 0;    // DCs that hold this brush or palette
};

enum class DcKind {
  Memory,   // CreateCompatibleDC: bitmaps can be selected into it
  Window,   // a window's backing surface, freed by the window module
  Surface,  // createSurfaceDC: owns its surface, freed by DeleteDC
};

// The objects a DC holds, as handles for the caller and as pointers (stable:
// the tables own their entries through unique_ptr) for the DC's own use; a held
// object cannot be deleted, so the pointers never dangle.
struct Dc {
  DcKind kind = DcKind::Memory;
  HGDIOBJ bitmap = nullptr;  // the current surface
  GdiObject* bitmapObject = nullptr;
  int depth = 0;  // reported BITSPIXEL; 0 follows the screen depth
  int technology = DT_RASDISPLAY;
  POINT origin{0, 0};
  int stretchMode = BLACKONWHITE;
  HGDIOBJ brush = nullptr;
  GdiObject* brushObject = nullptr;
  HGDIOBJ palette = nullptr;
  GdiObject* paletteObject = nullptr;
  BOOL paletteBackground = FALSE;
  HGDIOBJ realizedPalette = nullptr;
  UINT realizeCount = 0;
};

struct Cursor {
  int width = 0;
  int height = 0;
  int xHot = 0;
  int yHot = 0;
  bool monochrome = true;
  bool stock = false;
  std::vector<uint8_t> andMask;  // one byte per pixel, 1 = screen shows through
  std::vector<Pixel> colour;     // XOR colour per pixel, 0x00RRGGBB
};

struct State {
  std::mutex mutex;
  uintptr_t nextKey = 0x1000;  // above the 1..31 "system colour + 1" brush values
  std::unordered_map<uintptr_t, std::unique_ptr<Dc>> dcs;
  std::unordered_map<uintptr_t, std::unique_ptr<GdiObject>> objects;
  std::unordered_map<uintptr_t, std::unique_ptr<Cursor>> cursors;
  HGDIOBJ defaultBitmap = nullptr;
  HGDIOBJ defaultBrush = nullptr;
  HGDIOBJ defaultPalette = nullptr;
  HGDIOBJ systemBrushes[31] = {};
  HCURSOR arrow = nullptr;
  int screenDepth = 32;
};

// The process-wide state, built on first use and never destroyed, so calls made
// while other statics are torn down still find valid tables.
State& state();

uintptr_t key(const void* handle);
template <typename H>
H makeHandle(uintptr_t k) {
  return reinterpret_cast<H>(k);
}
HGDIOBJ addObject(State& st, std::unique_ptr<GdiObject> object);

// Lookups for callers that hold the lock; null when the handle is unknown or
// names another kind of object.
Dc* findDc(State& st, HDC dc);
GdiObject* findObject(State& st, HGDIOBJ object);
Bitmap* findBitmap(State& st, HGDIOBJ object);
Palette* findPalette(State& st, HGDIOBJ object);

// The DC's current surface.
inline Bitmap& currentBitmap(Dc& dc) { return std::get<Bitmap>(dc.bitmapObject->body); }
inline Palette& currentPalette(Dc& dc) { return std::get<Palette>(dc.paletteObject->body); }
inline COLORREF currentBrushColour(Dc& dc) { return std::get<Brush>(dc.brushObject->body).colour; }
int reportedDepth(const State& st, const Dc& dc);

// A new bitmap object, or null when its storage cannot be had.
std::unique_ptr<GdiObject> newBitmap(int width, int height, int bitsPerPixel, bool bottomUp, int alignBytes,
                                     PixelFormat format);

}  // namespace plat::gdi
