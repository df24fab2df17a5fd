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

// Memory DCs. A new memory DC holds a 1 x 1 bitmap until one is selected.
KWM_PLATFORM_API HDC CreateCompatibleDC(HDC reference);
KWM_PLATFORM_API BOOL DeleteDC(HDC dc);
KWM_PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
KWM_PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
KWM_PLATFORM_API int GetObjectA(HGDIOBJ object, int size, void* out);

// Bitmaps. A DIB section's pixels stay at *bits for its lifetime.
KWM_PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                          HANDLE section, DWORD offset);
KWM_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
KWM_PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                      const void* bits);

// Blits (all clipped).
KWM_PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                             DWORD rop);
KWM_PLATFORM_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                                 int sw, int sh, DWORD rop);
// Returns the number of scan lines copied, 0 on failure.
KWM_PLATFORM_API int StretchDIBits(HDC dest, int x, int y, int width, int height, int sx, int sy, int sw,
                                   int sh, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
KWM_PLATFORM_API int SetDIBitsToDevice(HDC dest, int x, int y, DWORD width, DWORD height, int sx, int sy,
                                       UINT startScan, UINT scanLines, const void* bits,
                                       const BITMAPINFO* info, UINT usage);
KWM_PLATFORM_API int SetStretchBltMode(HDC dc, int mode);

// Solid fills.
KWM_PLATFORM_API HBRUSH CreateSolidBrush(COLORREF colour);
KWM_PLATFORM_API HBRUSH GetSysColorBrush(int index);
KWM_PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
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
KWM_PLATFORM_API UINT RealizePalette(HDC dc);
KWM_PLATFORM_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out);

// Surfaces the layer's own hosts make (not part of the original interface).
// A memory DC over a new 32-bit surface of the given size, reporting the given
// screen depth (32, 16 or 8) and technology (DT_RASDISPLAY or DT_RASPRINTER).
KWM_PLATFORM_API HDC createSurfaceDC(int width, int height, int reportedDepth, int technology);
// Direct access to a DC's current surface: top row first, stride in bytes.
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
KWM_PLATFORM_API HCURSOR CreateCursor(HINSTANCE instance, int xHotspot, int yHotspot, int width, int height,
                                      const void* andPlane, const void* xorPlane);
KWM_PLATFORM_API HCURSOR CreateIconIndirect(const ICONINFO* info);
KWM_PLATFORM_API BOOL DestroyCursor(HCURSOR cursor);
KWM_PLATFORM_API BOOL GetIconInfo(HCURSOR cursor, ICONINFO* info);
// The standard arrow the stand-in uses for IDC_ARROW.
KWM_PLATFORM_API HCURSOR LoadArrowCursor();
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
KWM_PLATFORM_API int GetSystemMetrics(int index);
// A cursor's picture as BGRA (top row first, alpha 0 where transparent) and its hot spot, for hosts
// that show it as a real system cursor.
KWM_PLATFORM_API BOOL getCursorPicture(HCURSOR cursor, uint32_t* pixels, int capacity, int* width,
                                       int* height, int* xHot, int* yHot);

}  // namespace plat
