// Device contexts and bitmaps.
//
// A device context (DC) is a 32-bit blue-green-red-alpha surface: a memory DC
// with a selected bitmap, a window's backing surface, or a printer page. It has
// a viewport origin, a reported screen depth (32 unless a test asks for 8 or 16,
// to exercise dithering and the palette path) and raster capability flags.
// Every blit clips against source and destination.
#pragma once

#include "platform/types.h"

namespace plat {

using COLORREF = DWORD;  // 0x00BBGGRR
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020u;
constexpr DWORD BLACKNESS = 0x00000042u;
constexpr DWORD WHITENESS = 0x00FF0062u;
constexpr DWORD PATCOPY = 0x00F00021u;

// GetDeviceCaps indices and RASTERCAPS bits.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int RASTERCAPS = 38;
constexpr int SIZEPALETTE = 104;
constexpr int TECHNOLOGY = 2;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

// GetCurrentObject types.
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_PAL = 5;
constexpr UINT OBJ_BITMAP = 7;

constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: bottom row first; negative: top row first
  WORD biPlanes;
  WORD biBitCount;  // 8, 16, 24 or 32
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];  // followed by the rest of the colour table for 8-bit DIBs
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// Memory DCs. A new memory DC holds a 1 x 1 bitmap until one is selected. A
// memory DC made from a reference DC reports the reference's depth and
// technology; one made from null follows the screen depth.
KWM_PLATFORM_API HDC CreateCompatibleDC(HDC reference);
// Fails for a window's DC (the window frees it). A bitmap selected into the DC
// is left alive and free to be selected elsewhere.
KWM_PLATFORM_API BOOL DeleteDC(HDC dc);
// Selects a bitmap (memory DCs only; a bitmap can be in one DC at a time) or a
// brush (used by PATCOPY) and returns the previous one; null on failure.
KWM_PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
KWM_PLATFORM_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// Fails while the object is selected into a DC. Stock objects (the default
// bitmap, brush and palette, system colour brushes) survive it and answer TRUE.
KWM_PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
// Bitmaps fill a BITMAP (bmBits is set for DIB sections and for the surfaces of
// window and host DCs); palettes a WORD with their entry count.
KWM_PLATFORM_API int GetObjectA(HGDIOBJ object, int size, void* out);
KWM_PLATFORM_API BOOL GdiFlush();

// Bitmaps. A DIB section's pixels stay at *bits for its lifetime, in the DIB's
// own layout: rows padded to 4 bytes, bottom row first for a positive height.
// Sections backed by a file mapping (section not null) are not supported.
KWM_PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                          HANDLE section, DWORD offset);
// Always a 32-bit colour bitmap, whatever the DC holds.
KWM_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 1 bit per pixel (rows padded to 16 bits, most significant bit leftmost, 1 =
// white) or 32 bits per pixel, top row first; bits may be null (all zero).
KWM_PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                      const void* bits);
// Converts scanLines rows of a DIB, starting at scan line startScan (counted
// from the bottom of a bottom-up DIB), into the bitmap. dc is only needed for
// DIB_PAL_COLORS. Returns the number of rows set, 0 on failure.
KWM_PLATFORM_API int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits,
                               const BITMAPINFO* info, UINT usage);

// Blits (all clipped). Coordinates are logical: each DC's viewport origin is
// added to its own coordinates, source and destination alike. Pixels written
// get alpha 255 unless they come from a plain 32-bit BGRA source (BI_RGB, or
// BI_BITFIELDS with the same masks), whose alpha is copied.
// Zero or out-of-range extents copy nothing and still succeed.
KWM_PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                             DWORD rop);
KWM_PLATFORM_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                                 int sw, int sh, DWORD rop);
// From a caller's DIB (1, 4, 8, 16, 24 or 32 bits; BI_BITFIELDS for 16 and 32).
// For a bottom-up DIB the source rectangle's y counts from the bottom row, as
// the DIB's own rows do. Returns the number of source scan lines of the request
// (also when clipping left nothing to copy), 0 on failure.
KWM_PLATFORM_API int StretchDIBits(HDC dest, int x, int y, int width, int height, int sx, int sy, int sw,
                                   int sh, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
KWM_PLATFORM_API int SetDIBitsToDevice(HDC dest, int x, int y, DWORD width, DWORD height, int sx, int sy,
                                       UINT startScan, UINT scanLines, const void* bits,
                                       const BITMAPINFO* info, UINT usage);
// Every mode stretches by nearest neighbour; the mode is recorded. Returns the
// previous mode, 0 on failure.
KWM_PLATFORM_API int SetStretchBltMode(HDC dc, int mode);
KWM_PLATFORM_API int GetStretchBltMode(HDC dc);

// Solid fills.
KWM_PLATFORM_API HBRUSH CreateSolidBrush(COLORREF colour);
KWM_PLATFORM_API HBRUSH GetSysColorBrush(int index);
// brush may also be a system colour index + 1 (COLOR_WINDOW + 1), as a class
// background is.
KWM_PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// CLR_INVALID outside the surface or for a bad DC.
KWM_PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);
KWM_PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);

// Origin and capabilities.
KWM_PLATFORM_API BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
KWM_PLATFORM_API BOOL GetViewportOrgEx(HDC dc, POINT* origin);
KWM_PLATFORM_API int GetDeviceCaps(HDC dc, int index);

// Palettes: selected and realised palettes are recorded on the DC so the
// 8-bit presentation path can be checked.
KWM_PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE* palette);
KWM_PLATFORM_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Returns the entries mapped: the palette's size on an 8-bit DC, 0 on others;
// GDI_ERROR for a bad DC.
KWM_PLATFORM_API UINT RealizePalette(HDC dc);
KWM_PLATFORM_API BOOL UnrealizeObject(HGDIOBJ object);
// With out null, the palette's number of entries.
KWM_PLATFORM_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out);
// What the DC recorded: its selected palette (and whether as background), the
// palette of its last RealizePalette and how many RealizePalette calls it saw.
struct RealizedPalette {
  HPALETTE selected;
  BOOL background;
  HPALETTE realized;
  UINT realizeCount;
};
KWM_PLATFORM_API BOOL getRealizedPalette(HDC dc, RealizedPalette* out);

// Surfaces the layer's own hosts make (not part of the Win32-style interface).
// A memory DC over a new 32-bit surface of the given size, reporting the given
// screen depth (32, 16 or 8) and technology (DT_RASDISPLAY or DT_RASPRINTER).
KWM_PLATFORM_API HDC createSurfaceDC(int width, int height, int reportedDepth, int technology);
// Direct access to a DC's current surface: top row first, stride in bytes
// (negative for a bottom-up DIB section). Fails when the surface is not 32-bit
// BGRA (a selected 8-, 16- or 24-bit DIB section). The view is valid until the
// surface changes (a bitmap selected, the window resized, the DC deleted).
struct SurfaceView {
  uint8_t* pixels;  // BGRA
  int width;
  int height;
  int stride;
};
KWM_PLATFORM_API BOOL getSurfaceView(HDC dc, SurfaceView* view);
// Sets the depth a window's DC reports (the stand-in's "screen" depth, 32 by default).
KWM_PLATFORM_API void setScreenDepth(int bitsPerPixel);
KWM_PLATFORM_API int getScreenDepth();

// Cursors: a colour bitmap plus a mask, or a monochrome AND/XOR pair.
struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
// Monochrome planes, 1 bit per pixel, most significant bit leftmost, each row
// padded to a multiple of 16 bits. AND 1 lets the screen through, XOR 1 makes
// the pixel white (or inverts the screen where AND is also 1). Sizes 1..256,
// hot spot inside the picture.
KWM_PLATFORM_API HCURSOR CreateCursor(HINSTANCE instance, int xHotspot, int yHotspot, int width, int height,
                                      const void* andPlane, const void* xorPlane);
// The cursor copies the bitmaps; the caller still owns (and deletes) them. With
// hbmColor null the mask is the AND plane over the XOR plane (twice as high).
// An icon (fIcon TRUE) has its hot spot at its centre.
KWM_PLATFORM_API HCURSOR CreateIconIndirect(const ICONINFO* info);
// Fails for the shared arrow.
KWM_PLATFORM_API BOOL DestroyCursor(HCURSOR cursor);
// Hands out new bitmaps (the caller deletes them): a monochrome cursor gets its
// AND/XOR planes as one 1-bit mask of twice the height and no colour bitmap.
KWM_PLATFORM_API BOOL GetIconInfo(HCURSOR cursor, ICONINFO* info);
// The standard arrow the stand-in uses for IDC_ARROW: one shared cursor.
KWM_PLATFORM_API HCURSOR LoadArrowCursor();
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
KWM_PLATFORM_API int GetSystemMetrics(int index);
// A cursor's picture as 0xAARRGGBB words (BGRA in memory, top row first, alpha
// 0 where the screen shows through) and its hot spot, for hosts that show it as
// a real system cursor. Pixels that would invert the screen come out opaque
// black. Size and hot spot are written for any valid cursor; the pixels, and
// TRUE, only when capacity (in pixels) holds them all.
KWM_PLATFORM_API BOOL getCursorPicture(HCURSOR cursor, uint32_t* pixels, int capacity, int* width,
                                       int* height, int* xHot, int* yHot);

}  // namespace plat
