// Device contexts, GDI objects and their handle tables; the window surfaces.
#include <algorithm>
#include <cstring>
#include <new>

#include "internal/gdi_state.h"
#include "internal/window_surface.h"
#include "platform/window.h"

namespace plat {
namespace gdi {

namespace {

// Window surfaces stop growing here: mouse messages carry 16-bit signed
// coordinates, so no pixel beyond 32767 could ever be addressed.
constexpr int kMaxWindowSide = 32767;

// The class-background colours GetSysColorBrush hands out (index 0..30): text is
// black, window and tooltip backgrounds white, everything else a light grey.
COLORREF systemColour(int index) {
  switch (index) {
    case COLOR_WINDOW:
    case 24:  // tooltip background
      return RGB(255, 255, 255);
    case 7:   // menu text
    case 8:   // window text
    case 9:   // caption text
    case 18:  // button text
    case 23:  // tooltip text
      return RGB(0, 0, 0);
    default:
      return RGB(192, 192, 192);
  }
}

// The stock flag makes DeleteObject answer TRUE and leave the object in place, so callers may
// share these brushes and "delete" them freely.
std::unique_ptr<GdiObject> stockBrush(COLORREF colour) {
  auto object = std::make_unique<GdiObject>();
  object->body = Brush{colour};
  object->stock = true;
  return object;
}

// Builds the tables on first use and works on st directly. Calling state() from here would
// re-enter the initialisation of its static. No lock is taken, because no other thread can reach
// this State before state() returns it.
State* buildState() {
  auto* st = new State;
  // A 1 by 1 placeholder that memory DCs hold until a real bitmap is selected. Being stock, it is
  // exempt from the one-DC-per-bitmap rule, so many DCs can hold it at once.
  auto defaultBitmap = newBitmap(1, 1, 32, false, 4, plainFormat());
  defaultBitmap->stock = true;
  st->defaultBitmap = addObject(*st, std::move(defaultBitmap));
  st->defaultBrush = addObject(*st, stockBrush(RGB(255, 255, 255)));
  // The count 31 must agree with the bound in GetSysColorBrush, which indexes this array directly.
  for (int i = 0; i < 31; ++i) st->systemBrushes[i] = addObject(*st, stockBrush(systemColour(i)));
  auto palette = std::make_unique<GdiObject>();
  // Two entries, black and then white; the fourth byte of each is its flags.
  palette->body = Palette{{{0, 0, 0, 0}, {255, 255, 255, 0}}};
  palette->stock = true;
  st->defaultPalette = addObject(*st, std::move(palette));
  return st;
}

// Completes a DC that already has its bitmap: gives it the default brush and palette, then files
// it under a new key. Both a handle and a raw object pointer are kept for each selection. The
// pointers stay valid because each selection is counted and DeleteObject refuses an object whose
// count is above zero.
HDC addDc(State& st, std::unique_ptr<Dc> dc) {
  uintptr_t k = st.nextKey++;
  dc->brush = st.defaultBrush;
  dc->brushObject = st.objects.at(key(st.defaultBrush)).get();
  dc->brushObject->selections++;
  dc->palette = st.defaultPalette;
  dc->paletteObject = st.objects.at(key(st.defaultPalette)).get();
  dc->paletteObject->selections++;
  st.dcs.emplace(k, std::move(dc));
  return makeHandle<HDC>(k);
}

// A DC that owns a plain top-down 32-bit surface (window and surface DCs).
HDC newOwningDc(State& st, DcKind kind, int width, int height, int depth, int technology) {
  // newBitmap answers null for a side of 0 or less, an oversized surface or a failed allocation.
  // Nothing has been entered in the tables yet, so returning here leaves no half-made DC.
  auto surface = newBitmap(width, height, 32, false, 4, plainFormat());
  if (!surface) return nullptr;
  // Ties the bitmap to this DC for life: SelectObject will not move it elsewhere, DeleteObject
  // refuses it, and freeDc erases it together with the DC.
  surface->dcOwned = true;
  // Taken before the unique_ptr moves into the table. The object itself does not move, so this
  // pointer and the bitmap reference below remain good.
  GdiObject* object = surface.get();
  auto& bitmap = std::get<Bitmap>(surface->body);
  // Presented to callers as a top-down DIB section, so a renderer drawing into
  // a DC from outside can find its pixels through GetCurrentObject/GetObjectA.
  bitmap.dibSection = true;
  HGDIOBJ handle = addObject(st, std::move(surface));
  auto dc = std::make_unique<Dc>();
  dc->kind = kind;
  dc->bitmap = handle;
  dc->bitmapObject = object;
  dc->depth = depth;
  dc->technology = technology;
  HDC result = addDc(st, std::move(dc));
  // The back reference can only be set now, since the DC has no handle until addDc has filed it.
  bitmap.selectedInto = result;
  return result;
}

// Gives back the brush and palette counts taken by addDc or by a later selection. Without this, a
// brush or palette once selected into a deleted DC could never be deleted.
void releaseSelections(Dc& dc) {
  dc.brushObject->selections--;
  dc.paletteObject->selections--;
}

// `dc` is the DC the caller found for `handle`: looked up once, so that no
// path can reach here without one.
void freeDc(State& st, HDC handle, Dc& dc) {
  releaseSelections(dc);
  GdiObject* surface = dc.bitmapObject;
  if (surface->dcOwned) {
    st.objects.erase(key(dc.bitmap));
  } else if (!surface->stock) {
    std::get<Bitmap>(surface->body).selectedInto = nullptr;
  }
  st.dcs.erase(key(handle));
}

}  // namespace

// The State is created once, on first use, and never destroyed, so calls made while the process is
// shutting down still find valid tables. Callers lock its mutex before touching the contents.
State& state() {
  static State* st = buildState();
  return *st;
}

uintptr_t key(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

// Keys come from one counter shared with the DCs and are not reused when an object is erased, so a
// stale handle finds nothing rather than a newer object.
HGDIOBJ addObject(State& st, std::unique_ptr<GdiObject> object) {
  uintptr_t k = st.nextKey++;
  st.objects.emplace(k, std::move(object));
  return makeHandle<HGDIOBJ>(k);
}

// Like the other find functions, takes no lock: the caller holds the state mutex, and the pointer
// is good only until the entry is erased. An unknown handle gives null.
Dc* findDc(State& st, HDC dc) {
  auto it = st.dcs.find(key(dc));
  return it == st.dcs.end() ? nullptr : it->second.get();
}

GdiObject* findObject(State& st, HGDIOBJ object) {
  auto it = st.objects.find(key(object));
  return it == st.objects.end() ? nullptr : it->second.get();
}

// Null both for an unknown handle and for one that names another kind of object, so a single test
// covers the two cases.
Bitmap* findBitmap(State& st, HGDIOBJ object) {
  GdiObject* o = findObject(st, object);
  return o ? std::get_if<Bitmap>(&o->body) : nullptr;
}

Palette* findPalette(State& st, HGDIOBJ object) {
  GdiObject* o = findObject(st, object);
  return o ? std::get_if<Palette>(&o->body) : nullptr;
}

// A depth of 0 means "follow the screen", looked up at each query. Window DCs are created that
// way, so setScreenDepth changes what existing ones report, though their pixels stay 32-bit.
int reportedDepth(const State& st, const Dc& dc) { return dc.depth ? dc.depth : st.screenDepth; }

PixelFormat plainFormat() {
  PixelFormat f;
  f.bitsPerPixel = 32;
  f.plainBgra = true;
  // Each channel is given as mask, shift and width in bits: red 0x00FF0000 sits 16 bits up and is
  // 8 bits wide. The top byte belongs to no channel.
  f.red = {0x00FF0000u, 16, 8};
  f.green = {0x0000FF00u, 8, 8};
  f.blue = {0x000000FFu, 0, 8};
  return f;
}

// Rounds a row up to a whole number of alignment units. Five pixels at 24 bits with 4-byte
// alignment are 120 bits; (120 + 31) / 32 gives 4 units, so 16 bytes. The arithmetic is 64-bit so
// that a large width cannot overflow an int.
int64_t rowBytesFor(int64_t width, int bitsPerPixel, int alignBytes) {
  int64_t bits = width * bitsPerPixel;
  int64_t alignBits = int64_t{alignBytes} * 8;
  return (bits + alignBits - 1) / alignBits * alignBytes;
}

std::unique_ptr<GdiObject> newBitmap(int width, int height, int bitsPerPixel, bool bottomUp, int alignBytes,
                                     PixelFormat format) {
  if (width <= 0 || height <= 0) return nullptr;
  int64_t rowBytes = rowBytesFor(width, bitsPerPixel, alignBytes);
  // Strides are ptrdiff_t and row offsets are computed from int rows; half the
  // address space is far beyond any allocation that could succeed anyway.
  if (rowBytes > (int64_t{1} << 40) / height) return nullptr;
  auto object = std::make_unique<GdiObject>();
  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bottomUp = bottomUp;
  bitmap.rowBytes = rowBytes;
  bitmap.format = std::move(format);
  try {
    bitmap.storage.assign(static_cast<size_t>(rowBytes * height), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  object->body = std::move(bitmap);
  return object;
}

}  // namespace gdi

using namespace gdi;

// --- Window surfaces ---------------------------------------------------------

namespace detail {

HDC createWindowDC(int width, int height) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  // A window may have no size, but a bitmap may not, so a 0 by 0 window gets a 1 by 1 surface.
  return newOwningDc(st, DcKind::Window, std::clamp(width, 1, kMaxWindowSide),
                     std::clamp(height, 1, kMaxWindowSide), 0, DT_RASDISPLAY);
}

void resizeWindowDC(HDC dc, int width, int height) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d || d->kind != DcKind::Window) return;
  // Clamped just as in createWindowDC, so the comparison below is between surface sizes. A 0 by 0
  // window resized to 1 by 1 needs no new surface.
  width = std::clamp(width, 1, kMaxWindowSide);
  height = std::clamp(height, 1, kMaxWindowSide);
  Bitmap& old = currentBitmap(*d);
  if (old.width == width && old.height == height) return;
  auto fresh = newBitmap(width, height, 32, false, 4, plainFormat());
  if (!fresh) return;  // out of memory: the window keeps its old surface
  Bitmap& now = std::get<Bitmap>(fresh->body);
  int rows = std::min(old.height, height);
  // Only the overlap is kept. Going from 100 by 80 to 60 by 120 copies 80 rows of 240 bytes; the
  // 40 new rows stay zero.
  size_t bytes = static_cast<size_t>(std::min(old.width, width)) * 4;
  for (int y = 0; y < rows; ++y) {
    // Rows are copied one at a time because the two surfaces have different strides whenever the
    // width changes.
    std::memcpy(now.storage.data() + y * now.rowBytes, old.storage.data() + y * old.rowBytes, bytes);
  }
  // The handle stays: a renderer that looked up the DC's bitmap still names it.
  old.width = now.width;
  old.height = now.height;
  old.rowBytes = now.rowBytes;
  // Replaces the pixel memory, so pixel pointers obtained earlier through GetObjectA or
  // getSurfaceView must be fetched again after a resize.
  old.storage = std::move(now.storage);
}

void destroyWindowDC(HDC dc) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d || d->kind != DcKind::Window) return;
  freeDc(st, dc, *d);
}

}  // namespace detail

// --- Device contexts ---------------------------------------------------------

HDC CreateCompatibleDC(HDC reference) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto dc = std::make_unique<Dc>();
  if (reference) {
    Dc* ref = findDc(st, reference);
    if (!ref) return nullptr;
    // Copies the raw depth, not the reported one, so a DC compatible with a window goes on
    // following the screen depth.
    dc->depth = ref->depth;
    dc->technology = ref->technology;
  }
  dc->bitmap = st.defaultBitmap;
  dc->bitmapObject = st.objects.at(key(st.defaultBitmap)).get();
  return addDc(st, std::move(dc));
}

HDC createSurfaceDC(int width, int height, int reportedDepth, int technology) {
  // These checks touch no shared state, so they run before the lock. Unlike window surfaces, the
  // size is not clamped: a side of 0 or less makes the call fail in newBitmap.
  if (reportedDepth != 8 && reportedDepth != 16 && reportedDepth != 32) return nullptr;
  if (technology != DT_RASDISPLAY && technology != DT_RASPRINTER) return nullptr;
  State& st = state();
  std::lock_guard lock(st.mutex);
  return newOwningDc(st, DcKind::Surface, width, height, reportedDepth, technology);
}

BOOL DeleteDC(HDC dc) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d || d->kind == DcKind::Window) return FALSE;
  freeDc(st, dc, *d);
  return TRUE;
}

// Answers the object previously selected, which the caller can select again to restore it; null
// means nothing changed.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  GdiObject* o = findObject(st, object);
  if (!d || !o) return nullptr;
  if (auto* bitmap = std::get_if<Bitmap>(&o->body)) {
    // Window and surface DCs keep their own surface for life.
    if (d->kind != DcKind::Memory || o->dcOwned) return nullptr;
    HGDIOBJ previous = d->bitmap;
    // Must precede the selectedInto test, which would otherwise refuse a bitmap because this very
    // DC holds it.
    if (previous == object) return previous;
    if (!o->stock) {
      // A bitmap can be in one DC at a time; the caller has to select it out of the other DC
      // first.
      if (bitmap->selectedInto) return nullptr;
      bitmap->selectedInto = dc;
    }
    // Frees the outgoing bitmap for other DCs. It runs before d->bitmapObject changes, since
    // currentBitmap still has to mean the old one.
    if (!d->bitmapObject->stock) currentBitmap(*d).selectedInto = nullptr;
    d->bitmap = object;
    d->bitmapObject = o;
    return previous;
  }
  if (std::holds_alternative<Brush>(o->body)) {
    HGDIOBJ previous = d->brush;
    // Brushes are counted rather than tied to one DC, so several DCs can share one. Reselecting
    // the current brush takes one off and puts one back.
    d->brushObject->selections--;
    o->selections++;
    d->brush = object;
    d->brushObject = o;
    return previous;
  }
  return nullptr;  // palettes go through SelectPalette
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_BITMAP:
      return d->bitmap;
    case OBJ_BRUSH:
      return d->brush;
    case OBJ_PAL:
      return d->palette;
    default:
      return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ object) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  GdiObject* o = findObject(st, object);
  if (!o) return FALSE;
  if (o->stock) return TRUE;  // stock objects outlive every attempt to delete them
  if (o->dcOwned || o->selections > 0) return FALSE;
  // Bitmaps do not use the selection count; their back reference shows whether a DC still holds
  // them.
  if (auto* bitmap = std::get_if<Bitmap>(&o->body); bitmap && bitmap->selectedInto) return FALSE;
  st.objects.erase(key(object));
  return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  GdiObject* o = findObject(st, object);
  if (!o) return 0;
  if (auto* bitmap = std::get_if<Bitmap>(&o->body)) {
    // A null buffer asks for the size needed.
    if (!out) return static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP info{};
    info.bmType = 0;
    info.bmWidth = bitmap->width;
    info.bmHeight = bitmap->height;
    info.bmWidthBytes = static_cast<LONG>(bitmap->rowBytes);
    info.bmPlanes = 1;
    info.bmBitsPixel = static_cast<WORD>(bitmap->format.bitsPerPixel);
    // Pixels are exposed only for DIB sections; other bitmaps report null. The pointer is used
    // after the lock is gone, so the caller must keep the bitmap alive meanwhile.
    info.bmBits = bitmap->dibSection ? bitmap->storage.data() : nullptr;
    std::memcpy(out, &info, sizeof info);
    return static_cast<int>(sizeof(BITMAP));
  }
  if (auto* palette = std::get_if<Palette>(&o->body)) {
    if (!out) return static_cast<int>(sizeof(WORD));
    if (size < static_cast<int>(sizeof(WORD))) return 0;
    // For a palette the answer is just its entry count, which CreatePalette limits to 256 and so
    // fits a WORD.
    WORD count = static_cast<WORD>(palette->entries.size());
    std::memcpy(out, &count, sizeof count);
    return static_cast<int>(sizeof(WORD));
  }
  return 0;  // brushes have no description here
}

BOOL GdiFlush() { return TRUE; }  // every call draws before it returns

BOOL getSurfaceView(HDC dc, SurfaceView* view) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d || !view) return FALSE;
  Bitmap& bitmap = currentBitmap(*d);
  // The view describes pixels as plain 32-bit BGRA, so a bitmap of another format is refused
  // rather than converted.
  if (!bitmap.format.plainBgra) return FALSE;
  Surface s = bitmap.surface();
  view->pixels = s.top;
  view->width = s.width;
  view->height = s.height;
  view->stride = static_cast<int>(s.stride);
  return TRUE;
}

void setScreenDepth(int bitsPerPixel) {
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return;
  State& st = state();
  std::lock_guard lock(st.mutex);
  st.screenDepth = bitsPerPixel;
}

int getScreenDepth() {
  State& st = state();
  std::lock_guard lock(st.mutex);
  return st.screenDepth;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d) return FALSE;
  // The old origin is written only once the DC is known to exist; on failure the caller's POINT is
  // untouched.
  if (previous) *previous = d->origin;
  d->origin = {x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d || !origin) return FALSE;
  *origin = d->origin;
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d) return 0;
  int depth = reportedDepth(st, *d);
  switch (index) {
    case HORZRES:
      // The size is that of the selected bitmap, so a new memory DC reports 1 by 1 until something
      // is selected into it.
      return currentBitmap(*d).width;
    case VERTRES:
      return currentBitmap(*d).height;
    case BITSPIXEL:
      return depth;
    case PLANES:
      return 1;
    case TECHNOLOGY:
      return d->technology;
    case RASTERCAPS:
      // Palette support depends on the reported depth, not on the pixel format of the surface, and
      // agrees with SIZEPALETTE below.
      return RC_BITBLT | RC_STRETCHBLT | RC_DIBTODEV | RC_STRETCHDIB | (depth == 8 ? RC_PALETTE : 0);
    case SIZEPALETTE:
      return depth == 8 ? 256 : 0;
    default:
      return 0;
  }
}

int SetStretchBltMode(HDC dc, int mode) {
  // A mode of 0 is rejected here, so the 0 returned on failure cannot be a mode set through this
  // function.
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d) return 0;
  int previous = d->stretchMode;
  d->stretchMode = mode;
  return previous;
}

int GetStretchBltMode(HDC dc) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  return d ? d->stretchMode : 0;
}

// --- Brushes -------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF colour) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto object = std::make_unique<GdiObject>();
  // Drops the high byte, leaving only the three colour channels: 0x02FF0000 is stored as
  // 0x00FF0000.
  object->body = Brush{colour & 0x00FFFFFFu};
  return addObject(st, std::move(object));
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= 31) return nullptr;
  State& st = state();
  std::lock_guard lock(st.mutex);
  return st.systemBrushes[index];
}

// --- Palettes ------------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0 ||
      palette->palNumEntries > 256) {
    return nullptr;
  }
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto object = std::make_unique<GdiObject>();
  object->body =
      Palette{std::vector<PALETTEENTRY>(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries)};
  return addObject(st, std::move(object));
}

// Selecting only records the palette and the background flag; the realized palette stays as it was
// until RealizePalette is called.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  GdiObject* o = findObject(st, palette);
  if (!d || !o || !std::holds_alternative<Palette>(o->body)) return nullptr;
  HGDIOBJ previous = d->palette;
  d->paletteObject->selections--;
  o->selections++;
  d->palette = palette;
  d->paletteObject = o;
  d->paletteBackground = forceBackground ? TRUE : FALSE;
  return previous;
}

UINT RealizePalette(HDC dc) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d) return GDI_ERROR;
  // The realization is recorded at any depth, so getRealizedPalette shows it even where the call
  // answers 0. Failure is GDI_ERROR, which keeps it distinct from that 0.
  d->realizedPalette = d->palette;
  d->realizeCount++;
  // Only a palette device maps entries; a true-colour surface has nothing to map.
  if (reportedDepth(st, *d) != 8) return 0;
  return static_cast<UINT>(currentPalette(*d).entries.size());
}

BOOL UnrealizeObject(HGDIOBJ object) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  GdiObject* o = findObject(st, object);
  // Only checks the kind of object: brushes and palettes answer TRUE, bitmaps and unknown handles
  // FALSE. No state changes.
  return o && !std::holds_alternative<Bitmap>(o->body) ? TRUE : FALSE;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Palette* p = findPalette(st, palette);
  if (!p) return 0;
  UINT size = static_cast<UINT>(p->entries.size());
  if (!out) return size;
  if (start >= size) return 0;
  // The check above guarantees start < size, so the unsigned subtraction cannot wrap. Asking a
  // 256-entry palette for 20 entries from 250 gives 6.
  UINT n = std::min(count, size - start);
  std::copy_n(p->entries.begin() + start, n, out);
  return n;
}

BOOL getRealizedPalette(HDC dc, RealizedPalette* out) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  Dc* d = findDc(st, dc);
  if (!d || !out) return FALSE;
  out->selected = d->palette;
  out->background = d->paletteBackground;
  // May differ from the selected palette when another was selected since the last realization. It
  // is a bare handle that holds no selection count, so the palette it names may already have been
  // deleted.
  out->realized = d->realizedPalette;
  out->realizeCount = d->realizeCount;
  return TRUE;
}

}  // namespace plat
