// Cursors: monochrome AND/XOR planes or a colour bitmap with a mask, kept as
// one mask byte and one colour word per pixel so that both kinds answer
// GetIconInfo and getCursorPicture the same way.
#include <cstring>

#include "internal/gdi_state.h"

namespace plat {
namespace gdi {
namespace {

// The largest cursor any host we serve can show as a system cursor.
constexpr int kMaxCursorSide = 256;
constexpr int kCursorMetric = 32;

// Our own arrow, tip at (1, 1): 'X' black, 'o' white, anything else lets the
// screen through.
const char* const kArrow[] = {
    "",         " X",        " XX",       " XoX",       " XooX",       " XoooX",
    " XooooX",  " XoooooX",  " XooooooX", " XoooooooX", " XooooooooX", " XoooooXXXXX",
    " XooXooX", " XoX XooX", " XX  XooX", " X    XooX", "      XooX",  "       XX",
};

// Bits are packed with the leftmost pixel in the highest bit. For x = 10 this reads byte 1 of the
// row and shifts it right by 5, leaving bit 0x20 as 0 or 1.
int planeBit(const uint8_t* plane, int rowBytes, int x, int y) {
  return (plane[static_cast<size_t>(y) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// The caller holds st.mutex, because the key counter and the table are shared. The key itself
// becomes the handle value, and the table owns the cursor from here on.
HCURSOR addCursor(State& st, std::unique_ptr<Cursor> cursor) {
  uintptr_t k = st.nextKey++;
  st.cursors.emplace(k, std::move(cursor));
  return makeHandle<HCURSOR>(k);
}

// The pointer is good only while the caller holds st.mutex: DestroyCursor on another thread could
// otherwise free the entry.
Cursor* findCursor(State& st, HCURSOR cursor) {
  auto it = st.cursors.find(key(cursor));
  return it == st.cursors.end() ? nullptr : it->second.get();
}

// Every pixel starts as screen showing through (mask 1, colour 0), so a caller need only fill in
// what it draws. Both arrays are row-major with no padding.
std::unique_ptr<Cursor> blankCursor(int width, int height, int xHot, int yHot) {
  auto c = std::make_unique<Cursor>();
  c->width = width;
  c->height = height;
  c->xHot = xHot;
  c->yHot = yHot;
  c->andMask.assign(static_cast<size_t>(width) * height, 1);
  c->colour.assign(static_cast<size_t>(width) * height, 0);
  return c;
}

std::unique_ptr<Cursor> arrowCursor() {
  auto c = blankCursor(kCursorMetric, kCursorMetric, 1, 1);
  // The stock flag makes DestroyCursor refuse this cursor, which keeps the shared handle in
  // State::arrow valid.
  c->stock = true;
  int y = 0;
  for (const char* row : kArrow) {
    // Each row ends at its terminator, so columns past the text, like the rows below the 18 drawn
    // ones, keep the transparent fill.
    for (int x = 0; row[x]; ++x) {
      size_t i = static_cast<size_t>(y) * kCursorMetric + x;
      if (row[x] == 'X' || row[x] == 'o') {
        c->andMask[i] = 0;
        c->colour[i] = row[x] == 'o' ? 0x00FFFFFFu : 0;
      }
    }
    ++y;
  }
  return c;
}

// The rows [y0, y0 + height) of a bitmap's left `width` columns.
void readRegion(Bitmap& b, int y0, int width, int height, std::vector<Pixel>* out) {
  Surface s = b.surface();
  out->resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) readRow(s, 0, y0 + y, width, out->data() + static_cast<size_t>(y) * width);
}

// Takes one byte per pixel, top row first, and turns nonzero into white and zero into black, the
// two entries of the colour table. Returns null when no storage can be had; otherwise the new
// object is in the table. The caller holds st.mutex.
HGDIOBJ monochromeBitmap(State& st, int width, int height, const std::vector<uint8_t>& bits) {
  PixelFormat f;
  f.bitsPerPixel = 1;
  f.plainBgra = false;
  f.colours = {kOpaque, 0xFFFFFFFFu};
  auto object = newBitmap(width, height, 1, false, 2, std::move(f));
  if (!object) return nullptr;
  Surface s = std::get<Bitmap>(object->body).surface();
  std::vector<Pixel> line(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      line[size_t(x)] = bits[static_cast<size_t>(y) * width + x] ? 0xFFFFFFFFu : kOpaque;
    writeRow(s, 0, y, width, line.data());
  }
  return addObject(st, std::move(object));
}

}  // namespace
}  // namespace gdi

using namespace gdi;

HCURSOR CreateCursor(HINSTANCE instance, int xHotspot, int yHotspot, int width, int height,
                     const void* andPlane, const void* xorPlane) {
  (void)instance;
  if (!andPlane || !xorPlane) return nullptr;
  // Checked before anything is allocated or read, which limits a cursor to 65536 pixels.
  if (width < 1 || height < 1 || width > kMaxCursorSide || height > kMaxCursorSide) return nullptr;
  if (xHotspot < 0 || yHotspot < 0 || xHotspot >= width || yHotspot >= height) return nullptr;
  // Rows of each plane are padded to 16 bits, as monochrome bitmaps are.
  const int rowBytes = (width + 15) / 16 * 2;
  auto c = blankCursor(width, height, xHotspot, yHotspot);
  const auto* a = static_cast<const uint8_t*>(andPlane);
  const auto* x = static_cast<const uint8_t*>(xorPlane);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      size_t i = static_cast<size_t>(row) * width + col;
      c->andMask[i] = static_cast<uint8_t>(planeBit(a, rowBytes, col, row));
      // Together with the mask this gives four cases: 0/0 is black, 0/1 white, 1/0 leaves the
      // screen alone and 1/1 inverts it.
      c->colour[i] = planeBit(x, rowBytes, col, row) ? 0x00FFFFFFu : 0;
    }
  }
  // The lock is needed only now, since the decoding above touches just the caller's planes and a
  // cursor nobody else can see.
  State& st = state();
  std::lock_guard lock(st.mutex);
  return addCursor(st, std::move(c));
}

// The lock is held from the bitmap lookups until their pixels are copied, so neither bitmap can be
// deleted in between. The cursor keeps no reference to them, and the caller still owns both.
HCURSOR CreateIconIndirect(const ICONINFO* info) {
  if (!info) return nullptr;
  State& st = state();
  std::lock_guard lock(st.mutex);
  Bitmap* mask = findBitmap(st, info->hbmMask);
  if (!mask) return nullptr;
  Bitmap* colour = nullptr;
  if (info->hbmColor) {
    colour = findBitmap(st, info->hbmColor);
    if (!colour) return nullptr;
  }
  // Without a colour bitmap the mask holds the AND plane above the XOR plane.
  const int width = colour ? colour->width : mask->width;
  // A lone 32 x 64 mask makes a 32 x 32 cursor; with an odd height the last row is ignored.
  const int height = colour ? colour->height : mask->height / 2;
  if (height < 1 || width > kMaxCursorSide || height > kMaxCursorSide) return nullptr;
  // readRegion does not clip, so the mask must cover all that is read from it. A larger mask is
  // accepted and its top left part used.
  if (mask->width < width || mask->height < (colour ? height : 2 * height)) return nullptr;
  // An icon's hot spot is its centre, (16, 16) for 32 x 32. The 64-bit type keeps a huge DWORD
  // such as 0xFFFFFFFF positive, so the range check below rejects it instead of seeing -1.
  const int64_t xHot = info->fIcon ? width / 2 : int64_t{info->xHotspot};
  const int64_t yHot = info->fIcon ? height / 2 : int64_t{info->yHotspot};
  if (xHot >= width || yHot >= height) return nullptr;

  auto c = blankCursor(width, height, int(xHot), int(yHot));
  // Remembered so that GetIconInfo can hand back the same arrangement of bitmaps.
  c->monochrome = colour == nullptr;
  std::vector<Pixel> andPixels, xorPixels;
  readRegion(*mask, 0, width, height, &andPixels);
  if (colour) {
    readRegion(*colour, 0, width, height, &xorPixels);
  } else {
    readRegion(*mask, height, width, height, &xorPixels);
  }
  for (size_t i = 0; i < andPixels.size(); ++i) {
    // Alpha is left out of the test because opaque black, 0xFF000000, is nonzero as a whole word
    // yet must count as 0.
    c->andMask[i] = (andPixels[i] & 0x00FFFFFFu) ? 1 : 0;
    c->colour[i] = xorPixels[i] & 0x00FFFFFFu;
  }
  return addCursor(st, std::move(c));
}

BOOL DestroyCursor(HCURSOR cursor) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Cursor* c = findCursor(st, cursor);
  if (!c || c->stock) return FALSE;
  st.cursors.erase(key(cursor));
  return TRUE;
}

// Each success creates new bitmaps that belong to the caller, who has to delete them. The result
// is built in a local, so *info is untouched on failure.
BOOL GetIconInfo(HCURSOR cursor, ICONINFO* info) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Cursor* c = findCursor(st, cursor);
  if (!c || !info) return FALSE;
  ICONINFO out{};
  out.fIcon = FALSE;
  out.xHotspot = static_cast<DWORD>(c->xHot);
  out.yHotspot = static_cast<DWORD>(c->yHot);
  const size_t n = c->andMask.size();
  if (c->monochrome) {
    std::vector<uint8_t> planes(c->andMask);
    // The AND plane fills the first n entries and the XOR plane the next n; a 32 x 32 cursor
    // becomes a 32 x 64 mask.
    planes.resize(2 * n);
    for (size_t i = 0; i < n; ++i) planes[n + i] = c->colour[i] ? 1 : 0;
    out.hbmMask = monochromeBitmap(st, c->width, 2 * c->height, planes);
    if (!out.hbmMask) return FALSE;
  } else {
    out.hbmMask = monochromeBitmap(st, c->width, c->height, c->andMask);
    auto colour = newBitmap(c->width, c->height, 32, false, 4, plainFormat());
    if (!out.hbmMask || !colour) {
      // The mask may already be in the object table when the colour bitmap fails; the caller never
      // learns its handle, so it is removed here.
      if (out.hbmMask) st.objects.erase(key(out.hbmMask));
      return FALSE;
    }
    // One copy is enough because 32-bit rows aligned to 4 bytes have no padding and the bitmap is
    // top-down, like the cursor's array.
    std::memcpy(std::get<Bitmap>(colour->body).storage.data(), c->colour.data(), n * sizeof(Pixel));
    out.hbmColor = addObject(st, std::move(colour));
  }
  *info = out;
  return TRUE;
}

HCURSOR LoadArrowCursor() {
  State& st = state();
  std::lock_guard lock(st.mutex);
  // Made on the first call under the lock, so all callers share one handle.
  if (!st.arrow) st.arrow = addCursor(st, arrowCursor());
  return st.arrow;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return kCursorMetric;
    default:
      return 0;
  }
}

// The size and hot spot are written before the buffer is checked. A call with null pixels
// therefore returns FALSE for a known cursor but still tells the caller how large a buffer to
// bring; capacity counts pixels, not bytes.
BOOL getCursorPicture(HCURSOR cursor, uint32_t* pixels, int capacity, int* width, int* height, int* xHot,
                      int* yHot) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Cursor* c = findCursor(st, cursor);
  if (!c) return FALSE;
  if (width) *width = c->width;
  if (height) *height = c->height;
  if (xHot) *xHot = c->xHot;
  if (yHot) *yHot = c->yHot;
  const size_t n = c->andMask.size();
  // The sign is tested before the cast, which would turn -1 into a huge capacity.
  if (!pixels || capacity < 0 || static_cast<size_t>(capacity) < n) return FALSE;
  for (size_t i = 0; i < n; ++i) {
    if (!c->andMask[i]) {
      pixels[i] = kOpaque | c->colour[i];
    } else {
      // The screen shows through, or would be inverted: a host cannot invert,
      // so those pixels are drawn black.
      pixels[i] = c->colour[i] ? kOpaque : 0;
    }
  }
  return TRUE;
}

}  // namespace plat
