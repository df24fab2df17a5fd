/*
 * Exercises the plat GDI layer through its calls: blits, stretches, DIB layouts, fills, palettes,
 * selection rules, cursors and drawing from two threads. Pixel tests mostly draw through a device
 * context and then read the memory behind it, so a misplaced pixel shows without relying on
 * GetPixel. Canvas supplies that pair of context and memory, and header() builds the descriptions
 * of other DIB layouts. Expected pixels are words with alpha in the top byte, then red, green and
 * blue. Objects that were selected are selected out before they are deleted, because the layer
 * refuses to delete them earlier. The screen depth is shared state, so the test that changes it
 * puts it back.
 */
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/window.h"

namespace {

using namespace plat;

// A memory DC holding a 32-bit top-down DIB section, pixels readable as words.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  // The bitmap the DC held at first. It has to go back in before ours can be deleted.
  HGDIOBJ previous = nullptr;
  // Belongs to the bitmap, so it is valid only until DeleteObject. Rows follow each other without
  // padding, since 32-bit rows already end on a 4-byte boundary.
  uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;

  Canvas(int w, int h, uint32_t fill = 0) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // The negative height makes the DIB top-down, so bits[0] is the top-left pixel and at() needs
    // no flip.
    info.bmiHeader = {40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    previous = SelectObject(dc, bitmap);
    for (int i = 0; i < w * h; ++i) bits[i] = fill;
  }
  // Undoes the constructor in reverse order: a bitmap still selected into a DC cannot be deleted.
  ~Canvas() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  uint32_t& at(int x, int y) { return bits[y * width + x]; }
  // A picture in which every pixel names its place.
  void pattern(uint32_t tag) {
    for (int y = 0; y < height; ++y) {
      // Tag 0xAB at (2, 1) gives 0xFFAB0201. Coordinates must stay below 256, or x would spill
      // into the tag and y into x.
      for (int x = 0; x < width; ++x) at(x, y) = 0xFF000000u | tag << 16 | uint32_t(x) << 8 | uint32_t(y);
    }
  }
};

// A positive h describes a bottom-up DIB and a negative one a top-down DIB. The colour count stays
// 0, so a test that wants a shorter table sets biClrUsed itself.
BITMAPINFOHEADER header(int w, int h, int bpp, DWORD compression = BI_RGB) {
  return {40, w, h, 1, WORD(bpp), compression, 0, 0, 0, 0, 0};
}

// --- Clipping ------------------------------------------------------------------

struct BlitCase {
  // Destination corner and size, then the source corner. The values go to BitBlt unclamped, so
  // either rectangle may lie partly or wholly outside its bitmap.
  int x, y, w, h, sx, sy;
};

// Every edge of destination and source, corners, misses and extreme values.
const BlitCase kBlitCases[] = {
    {0, 0, 4, 4, 0, 0},
    {-2, 0, 4, 4, 0, 0},
    {0, -2, 4, 4, 0, 0},
    {6, 0, 4, 4, 0, 0},
    {0, 4, 4, 4, 0, 0},
    {-2, -2, 4, 4, 0, 0},
    {6, 4, 4, 4, 0, 0},
    {1, 1, 4, 4, -2, 0},
    {1, 1, 4, 4, 0, -3},
    {1, 1, 4, 4, 2, 2},
    {1, 1, 9, 9, 0, 0},
    {8, 0, 4, 4, 0, 0},
    {0, 6, 4, 4, 0, 0},
    {-4, 0, 4, 4, 0, 0},
    {1, 1, 4, 4, 4, 0},
    {1, 1, 0, 4, 0, 0},
    {1, 1, 4, -3, 0, 0},
    {INT_MAX, 0, 4, 4, 0, 0},
    {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
    {0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
    {2, 2, 4, 4, INT_MAX, INT_MAX},
};

// Checks each destination pixel against a per-pixel model of the copy, so both a missing pixel and
// one written outside the clipped area are caught. BitBlt must report success even when nothing is
// left to copy.
TEST(Gdi, BitBltClipsToSourceAndDestination) {
  for (const BlitCase& c : kBlitCases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.sx
                                    << "," << c.sy);
    // Fresh canvases keep one case from leaking into the next. The fill cannot be mistaken for a
    // copied pixel, as those all begin with 0xFFAB.
    Canvas dst(8, 6, 0x12345678u);
    Canvas src(4, 4);
    src.pattern(0xAB);
    EXPECT_TRUE(BitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, SRCCOPY));
    for (int y = 0; y < dst.height; ++y) {
      for (int x = 0; x < dst.width; ++x) {
        // 64-bit arithmetic is needed because x - INT_MIN does not fit an int. For the case at x =
        // -2 with width 4, canvas column 0 has i = 2 and takes source column 2, while column 2 has
        // i = 4 and stays untouched.
        int64_t i = int64_t{x} - c.x, j = int64_t{y} - c.y;
        int64_t u = c.sx + i, v = c.sy + j;
        // A zero or negative size selects nothing: with h = -3 no j >= 0 is below c.h. BitBlt is
        // thus expected not to mirror, unlike StretchBlt.
        bool copied = i >= 0 && j >= 0 && i < c.w && j < c.h && u >= 0 && v >= 0 && u < 4 && v < 4;
        uint32_t expected = copied ? src.at(int(u), int(v)) : 0x12345678u;
        ASSERT_EQ(dst.at(x, y), expected) << "at " << x << "," << y;
      }
    }
  }
}

TEST(Gdi, StretchBltClipsWithoutCrashing) {
  Canvas dst(8, 6, 7);
  Canvas src(4, 4);
  src.pattern(1);
  // Each row is destination x, y, width, height, then the same four for the source. Only the
  // return value is checked, including for far edges beyond the int range, negative extents and
  // empty rectangles.
  const int extremes[][8] = {{-100, -100, 200, 200, 0, 0, 4, 4},
                             {0, 0, 8, 6, -4, -4, 8, 8},
                             {INT_MIN, 0, INT_MAX, 6, 0, 0, 4, 4},
                             {0, 0, INT_MIN, INT_MIN, 0, 0, 4, 4},
                             {7, 5, -INT_MAX, -INT_MAX, 0, 0, 4, 4},
                             {0, 0, 8, 6, INT_MAX, 0, INT_MIN, 4},
                             {0, 0, 8, 6, 0, 0, 0, 4},
                             {3, 3, 0, 0, 0, 0, 4, 4}};
  for (const auto& e : extremes) {
    EXPECT_TRUE(StretchBlt(dst.dc, e[0], e[1], e[2], e[3], src.dc, e[4], e[5], e[6], e[7], SRCCOPY));
  }
  // Half of a 200-wide stretch of a 4-wide source lands on the canvas: (-100 +
  // 100) is the start of source column 2.
  Canvas d2(8, 6, 7);
  StretchBlt(d2.dc, -100, -100, 200, 200, src.dc, 0, 0, 4, 4, SRCCOPY);
  // Each source column and row covers 50 destination pixels, so offsets 100 to 107 across and 100
  // to 105 down all fall in column 2 and row 2.
  EXPECT_EQ(d2.at(0, 0), src.at(2, 2));
  EXPECT_EQ(d2.at(7, 5), src.at(2, 2));
}

// --- Stretching --------------------------------------------------------------

TEST(Gdi, StretchBltNearestNeighbourAndMirroring) {
  Canvas src(4, 2);
  src.pattern(3);
  // The columns follow from sampling at pixel centres: halving 4 to 2, pixel 0 looks at 0.5 * 4 /
  // 2 = 1 and pixel 1 at 1.5 * 4 / 2 = 3.
  struct Case {
    // A negative width covers the pixels left of its start, without the start itself: x 4 with w
    // -4 spans columns 3 down to 0. The picture is mirrored when the signs of w and sw differ, and
    // upright when they agree.
    int x, w, sx, sw;
    int columns[8];  // source column of each destination column (-1: untouched)
  } cases[] = {
      {0, 8, 0, 4, {0, 0, 1, 1, 2, 2, 3, 3}},        // doubled
      {0, 2, 0, 4, {1, 3, -1, -1, -1, -1, -1, -1}},  // halved: centres of each pair
      {4, -4, 0, 4, {3, 2, 1, 0, -1, -1, -1, -1}},   // mirrored by the destination
      {0, 4, 4, -4, {3, 2, 1, 0, -1, -1, -1, -1}},   // mirrored by the source
      {4, -4, 4, -4, {0, 1, 2, 3, -1, -1, -1, -1}},  // both: upright again
      {0, 8, 4, -4, {3, 3, 2, 2, 1, 1, 0, 0}},       // doubled and mirrored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.w << " " << c.sx << " " << c.sw);
    Canvas dst(8, 2, 0);
    // Source and destination heights are equal, so rows map one to one and comparing row 0 is
    // enough.
    ASSERT_TRUE(StretchBlt(dst.dc, c.x, 0, c.w, 2, src.dc, c.sx, 0, c.sw, 2, SRCCOPY));
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(dst.at(x, 0), c.columns[x] < 0 ? 0u : src.at(c.columns[x], 0)) << x;
    }
  }
  // Vertical mirroring by a negative source height.
  Canvas dst(4, 2, 0);
  // Starting at 2 with height -2 reads source row 1 first and then row 0.
  StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 2, 4, -2, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), src.at(0, 1));
  EXPECT_EQ(dst.at(0, 1), src.at(0, 0));
}

TEST(Gdi, BlitOntoItselfBehavesLikeMove) {
  Canvas c(6, 6);
  c.pattern(5);
  Canvas before(6, 6);
  // The blit overwrites its own source, so the expected pixels must come from a copy taken
  // beforehand.
  std::memcpy(before.bits, c.bits, 6 * 6 * 4);
  ASSERT_TRUE(BitBlt(c.dc, 1, 1, 5, 5, c.dc, 0, 0, SRCCOPY));  // down and right, overlapping
  // A plain forward copy would fail here: (1,1) would be overwritten before it is read for (2,2),
  // and before(0,0) would be carried down the diagonal to (5,5).
  EXPECT_EQ(c.at(5, 5), before.at(4, 4));
  EXPECT_EQ(c.at(1, 1), before.at(0, 0));
  // The source square lies inside the destination, so this must also read its pixels before
  // overwriting them. Doubling sends source column 2 to destination columns 4 and 5.
  ASSERT_TRUE(StretchBlt(c.dc, 0, 0, 6, 6, c.dc, 0, 0, 3, 3, SRCCOPY));
  EXPECT_EQ(c.at(5, 5), before.at(1, 1));  // (2,2) after the move held before(1,1)
}

// --- DIB layouts ---------------------------------------------------------------

TEST(Gdi, BottomUpDibSectionRoundTrip) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = header(3, 2, 24);  // rows of 9 bytes padded to 12, bottom row first
  void* p = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  auto* bytes = static_cast<uint8_t*>(p);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // With the bottom row first, the top row starts at byte 12, and column 2 lies 2 * 3 = 6 bytes
  // further on.
  SetPixel(dc, 2, 0, RGB(10, 20, 30));  // top row, last column
  EXPECT_EQ(bytes[12 + 6], 30);         // second row in memory, blue first
  EXPECT_EQ(bytes[12 + 7], 20);
  EXPECT_EQ(bytes[12 + 8], 10);
  bytes[0] = 1, bytes[1] = 2, bytes[2] = 3;  // bottom-left in memory order
  // Row 1 is the bottom row, at the start of memory. Bytes 1, 2, 3 are blue, green, red, hence
  // RGB(3, 2, 1).
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(3, 2, 1));

  BITMAP described{};
  // The result is the number of bytes written. The description reports the padded row size, a
  // positive height and the section's own memory.
  ASSERT_EQ(GetObjectA(bitmap, sizeof described, &described), int(sizeof described));
  EXPECT_EQ(described.bmWidthBytes, 12);
  EXPECT_EQ(described.bmHeight, 2);
  EXPECT_EQ(described.bmBitsPixel, 24);
  EXPECT_EQ(described.bmBits, p);
  SurfaceView view;
  EXPECT_FALSE(getSurfaceView(dc, &view));  // not 32-bit BGRA

  // A 32-bit bottom-up section is viewed top row first with a negative stride.
  info.bmiHeader = header(2, 3, 32);
  HBITMAP b32 = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
  // This also pushes the 24-bit bitmap out of the DC. Selecting old at the end then frees b32, so
  // both bitmaps can be deleted.
  SelectObject(dc, b32);
  ASSERT_TRUE(getSurfaceView(dc, &view));
  // A row is 2 * 4 = 8 bytes. The top row is the third in memory, so the view begins 16 bytes in
  // and steps back 8 for each row down.
  EXPECT_EQ(view.stride, -8);
  EXPECT_EQ(view.pixels, static_cast<uint8_t*>(p) + 16);

  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteObject(b32);
  DeleteDC(dc);
}

TEST(Gdi, StretchDibitsReadsTheDibsOwnLayout) {
  // A bottom-up 24-bit DIB, 2 x 2: memory holds the bottom row first.
  const uint8_t rgb24[] = {1, 1, 1, 2, 2, 2, 0, 0,   // bottom row: (1,1,1) (2,2,2), padding
                           3, 3, 3, 4, 4, 4, 0, 0};  // top row
  BITMAPINFO info{};
  info.bmiHeader = header(2, 2, 24);
  Canvas dst(2, 2);
  // The result counts scan lines and is not a flag, so success is 2 here and 1 for the one-row DIB
  // below.
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 2, 0, 0, 2, 2, rgb24, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(dst.at(0, 0), 0xFF030303u);  // 24-bit sources are opaque
  EXPECT_EQ(dst.at(1, 1), 0xFF020202u);
  // Source y of a bottom-up DIB counts from the bottom: row 0 is the bottom row.
  Canvas one(1, 1);
  StretchDIBits(one.dc, 0, 0, 1, 1, 1, 0, 1, 1, rgb24, &info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(one.at(0, 0), 0xFF020202u);

  // A top-down 32-bit DIB keeps its alpha.
  const uint32_t argb[] = {0x10203040u, 0x80FFFFFFu};
  info.bmiHeader = header(2, -1, 32);
  Canvas d32(2, 1);
  EXPECT_EQ(StretchDIBits(d32.dc, 0, 0, 2, 1, 0, 0, 2, 1, argb, &info, DIB_RGB_COLORS, SRCCOPY), 1);
  // The top byte arrives unchanged, whereas 24-bit pixels carry no alpha and get 0xFF.
  EXPECT_EQ(d32.at(0, 0), 0x10203040u);
  EXPECT_EQ(d32.at(1, 0), 0x80FFFFFFu);
}

TEST(Gdi, EightBitDibWithColourTable) {
  // BITMAPINFO declares room for just one colour, so this struct places a full table directly
  // behind the header and is cast where a BITMAPINFO is expected.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[256];
  } info{};
  info.h = header(4, -2, 8);
  info.h.biClrUsed = 3;
  info.colours[0] = {0, 0, 255, 0};  // red
  info.colours[1] = {0, 255, 0, 0};  // green
  info.colours[2] = {255, 0, 0, 0};  // blue
  // Two rows of four indices, top row first; 4 bytes per row need no padding. Stretched to 8
  // columns, destination column 3 reads index 1, column 5 reads index 2 and column 6 reads index
  // 7, which the three-entry table does not hold.
  const uint8_t indices[] = {0, 1, 2, 7, 2, 1, 0, 0};
  Canvas dst(8, 2);
  auto* bi = reinterpret_cast<const BITMAPINFO*>(&info);
  ASSERT_EQ(StretchDIBits(dst.dc, 0, 0, 8, 2, 0, 0, 4, 2, indices, bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(dst.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(dst.at(3, 0), 0xFF00FF00u);
  EXPECT_EQ(dst.at(5, 0), 0xFF0000FFu);
  EXPECT_EQ(dst.at(6, 0), 0xFF000000u);  // index beyond biClrUsed: black
  EXPECT_EQ(dst.at(0, 1), 0xFF0000FFu);

  // With DIB_PAL_COLORS the table indexes the DC's selected palette.
  struct {
    WORD version, count;
    PALETTEENTRY entries[2];
  } logical{0x300, 2, {{9, 8, 7, 0}, {200, 100, 50, 0}}};
  HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
  HPALETTE oldPalette = SelectPalette(dst.dc, palette, TRUE);
  auto* table = reinterpret_cast<WORD*>(info.colours);
  // The table is now read as WORDs. Index 0 leads to palette entry 1, (200, 100, 50) or 0xC86432,
  // and index 1 to entry 0, (9, 8, 7). Swapping them shows that the lookup really goes through the
  // table.
  table[0] = 1;
  table[1] = 0;
  ASSERT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, indices, bi, DIB_PAL_COLORS, SRCCOPY), 1);
  EXPECT_EQ(dst.at(0, 0), 0xFFC86432u);
  EXPECT_EQ(dst.at(1, 0), 0xFF090807u);
  // A palette still selected cannot be deleted, so the former one goes back first.
  SelectPalette(dst.dc, oldPalette, FALSE);
  DeleteObject(palette);

  // Drawing into an 8-bit section stores the nearest table entry.
  HDC dc = CreateCompatibleDC(nullptr);
  // The two WORDs written above overlay this entry, so the RGB colour is restored before the table
  // is used as colours again.
  info.colours[0] = {0, 0, 255, 0};
  info.colours[1] = {0, 255, 0, 0};
  void* p = nullptr;
  HBITMAP section = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &p, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, section);
  // The result is the colour actually stored, not the one asked for: (20, 230, 10) is closest to
  // green, entry 1, and so the byte for column 1 becomes 1.
  EXPECT_EQ(SetPixel(dc, 1, 0, RGB(20, 230, 10)), RGB(0, 255, 0));
  EXPECT_EQ(static_cast<uint8_t*>(p)[1], 1);
  SelectObject(dc, old);
  DeleteObject(section);
  DeleteDC(dc);
}

TEST(Gdi, SixteenAndThirtyTwoBitMasks) {
  // The three masks sit directly behind the header, in the place a colour table would otherwise
  // take.
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } info{};
  info.h = header(2, -1, 16);
  const uint16_t rgb555[] = {0x7C00, 0x001F};  // BI_RGB 16 bits: 5-5-5
  Canvas dst(2, 1);
  auto* bi = reinterpret_cast<const BITMAPINFO*>(&info);
  StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, rgb555, bi, DIB_RGB_COLORS, SRCCOPY);
  // The five red bits of 0x7C00 are all set, and a full 5-bit channel must widen to 255, not to 31
  // * 8 = 248.
  EXPECT_EQ(dst.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(dst.at(1, 0), 0xFF0000FFu);

  info.h.biCompression = BI_BITFIELDS;
  info.masks[0] = 0xF800, info.masks[1] = 0x07E0, info.masks[2] = 0x001F;  // 5-6-5
  const uint16_t rgb565[] = {0x07E0, 0x8410};
  StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, rgb565, bi, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), 0xFF00FF00u);
  // 0x8410 holds red 16, green 32 and blue 16. Repeating the top bits gives 16 * 8 + 4 = 132
  // (0x84) for the 5-bit channels and 32 * 4 + 2 = 130 (0x82) for the 6-bit green.
  EXPECT_EQ(dst.at(1, 0), 0xFF848284u);

  info.h.biBitCount = 32;
  info.masks[0] = 0x000000FF, info.masks[1] = 0x0000FF00, info.masks[2] = 0x00FF0000;  // RGBA order
  const uint32_t rgba[] = {0x00000011u, 0xAA330000u};
  StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, rgba, bi, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), 0xFF110000u);
  // No mask covers the top byte, so 0xAA is dropped and the pixel is opaque. A 32-bit DIB without
  // masks keeps that byte as alpha.
  EXPECT_EQ(dst.at(1, 0), 0xFF000033u);

  // Broken masks are refused.
  info.masks[0] = 0x0000F0F0;
  // The red mask has a gap between its two runs of bits and also overlaps the green one. A refusal
  // shows as 0 scan lines.
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, rgba, bi, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(Gdi, BadDibHeadersAreRefused) {
  const uint32_t pixels[4] = {};
  BITMAPINFO info{};
  Canvas dst(2, 2);
  // Each header departs from a usable one in the respect noted beside it, and both StretchDIBits
  // and CreateDIBSection must turn it down.
  const BITMAPINFOHEADER bad[] = {
      {12, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0},        // old core header
      {40, 0, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0},        // no width
      {40, 2, 0, 1, 32, BI_RGB, 0, 0, 0, 0, 0},        // no height
      {40, 2, 2, 2, 32, BI_RGB, 0, 0, 0, 0, 0},        // two planes
      {40, 2, 2, 1, 12, BI_RGB, 0, 0, 0, 0, 0},        // no such depth
      {40, 2, 2, 1, 8, 1, 0, 0, 0, 0, 0},              // run-length encoded
      {40, 2, 2, 1, 8, BI_RGB, 0, 0, 0, 257, 0},       // table larger than the depth allows
      {40, 2, 2, 1, 24, BI_BITFIELDS, 0, 0, 0, 0, 0},  // masks on 24 bits
  };
  HDC dc = CreateCompatibleDC(nullptr);
  for (const auto& h : bad) {
    info.bmiHeader = h;
    EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 2, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY), 0);
    // Starting from a non-null value shows that a refused call clears the pointer instead of
    // leaving it alone.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0), nullptr);
    EXPECT_EQ(p, nullptr);
  }
  // With a usable header again, the refusals below are due to the null pixels, the null header and
  // the unknown colour usage alone.
  info.bmiHeader = header(2, 2, 32);
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 2, 0, 0, 2, 2, nullptr, &info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 2, 0, 0, 2, 2, pixels, nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 2, 0, 0, 2, 2, pixels, &info, 7, SRCCOPY), 0);
  // Extreme rectangles are valid requests that copy nothing.
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 2, 0, INT_MAX, 2, INT_MIN, pixels, &info, DIB_RGB_COLORS, SRCCOPY),
            INT_MAX);
  // Here and above, the result is the size of the source height and not the rows drawn: 2 here,
  // and INT_MAX above because the magnitude of INT_MIN does not fit an int.
  EXPECT_EQ(StretchDIBits(dst.dc, INT_MIN, 0, INT_MIN, 2, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY),
            2);
  DeleteDC(dc);
}

TEST(Gdi, SetDibitsToDeviceTakesABandOfScanLines) {
  // A bottom-up 1 x 4 DIB; the caller holds only scan lines 1 and 2 (counted
  // from the bottom), which are rows 2 and 1 from the top.
  const uint32_t band[] = {0xFF000001u, 0xFF000002u};
  BITMAPINFO info{};
  // The header describes the whole four-row DIB although the buffer holds two rows. The start line
  // and line count passed below say which ones.
  info.bmiHeader = header(1, 4, 32);
  Canvas dst(1, 4, 0);
  EXPECT_EQ(SetDIBitsToDevice(dst.dc, 0, 0, 1, 4, 0, 0, 1, 2, band, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(dst.at(0, 0), 0u);
  EXPECT_EQ(dst.at(0, 1), 0xFF000002u);
  EXPECT_EQ(dst.at(0, 2), 0xFF000001u);
  EXPECT_EQ(dst.at(0, 3), 0u);
  EXPECT_EQ(SetDIBitsToDevice(dst.dc, 0, 0, 1, 4, 0, 0, 4, 2, band, &info, DIB_RGB_COLORS), 0);
}

TEST(Gdi, SetDibitsFillsABitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  const uint32_t rows[] = {0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu, 0xFF0000DDu};  // bottom row first
  BITMAPINFO info{};
  info.bmiHeader = header(2, 2, 32);
  // No DC is needed, since the colours are given directly and not through a palette. The bitmap is
  // selected only afterwards, to read it back.
  EXPECT_EQ(SetDIBits(nullptr, bitmap, 0, 2, rows, &info, DIB_RGB_COLORS), 2);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // rows[2] starts the second row in memory, which is the top one. GetPixel returns a COLORREF, so
  // the alpha byte does not appear.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0xCC));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0xBB));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// --- Origins, fills, capabilities ------------------------------------------------

TEST(Gdi, ViewportOriginOffsetsEveryCoordinate) {
  Canvas dst(6, 6, 0);
  Canvas src(4, 4);
  src.pattern(9);
  // Starting at -1 shows that the call really wrote the former origin of (0, 0).
  POINT previous{-1, -1};
  ASSERT_TRUE(SetViewportOrgEx(dst.dc, 2, 3, &previous));
  EXPECT_EQ(previous.x, 0);
  EXPECT_EQ(previous.y, 0);
  RECT r{0, 0, 1, 1};
  FillRect(dst.dc, &r, GetSysColorBrush(COLOR_WINDOW));
  EXPECT_EQ(dst.at(2, 3), 0xFFFFFFFFu);
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(255, 255, 255));
  // (-3, -3) plus the origin (2, 3) is device (-1, 0), just outside the bitmap, so there is no
  // colour to return.
  EXPECT_EQ(GetPixel(dst.dc, -3, -3), CLR_INVALID);

  BitBlt(dst.dc, -2, -3, 1, 1, src.dc, 3, 3, SRCCOPY);  // lands at device (0, 0)
  EXPECT_EQ(dst.at(0, 0), src.at(3, 3));
  SetViewportOrgEx(src.dc, -1, -1, nullptr);  // the source's origin moves its pixels the same way
  // Both origins apply: the source point (1, 1) moves to (0, 0), and the destination point (0, 0)
  // to (2, 3).
  BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 1, 1, SRCCOPY);
  EXPECT_EQ(dst.at(2, 3), src.at(0, 0));
  POINT now;
  ASSERT_TRUE(GetViewportOrgEx(dst.dc, &now));
  EXPECT_EQ(now.x, 2);
  EXPECT_EQ(now.y, 3);
}

TEST(Gdi, FillsAndRasterOperations) {
  Canvas c(4, 4, 0);
  RECT all{0, 0, 4, 4};
  // A small integer in place of a brush handle means a system colour, stored plus one so that
  // colour 0 differs from a null handle.
  EXPECT_EQ(FillRect(c.dc, &all, reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1})), 1);
  EXPECT_EQ(c.at(3, 3), 0xFFFFFFFFu);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  // The right and bottom edges are excluded, so this fills columns 1 and 2 of row 1 and leaves (3,
  // 1) white.
  RECT some{1, 1, 3, 2};
  EXPECT_EQ(FillRect(c.dc, &some, brush), 1);
  EXPECT_EQ(c.at(1, 1), 0xFF010203u);
  EXPECT_EQ(c.at(3, 1), 0xFFFFFFFFu);
  RECT inverted{3, 3, 1, 1}, outside{-50, -50, -10, -10};
  // Inverted and wholly outside rectangles still count as success, while the unknown brush below
  // yields 0.
  EXPECT_EQ(FillRect(c.dc, &inverted, brush), 1);
  EXPECT_EQ(FillRect(c.dc, &outside, brush), 1);
  EXPECT_EQ(FillRect(c.dc, &all, reinterpret_cast<HBRUSH>(uintptr_t{0x7777777})), 0);

  // Filling with black, white or the brush reads no source, so a null source DC is accepted. Black
  // is written as opaque 0xFF000000, not as zero.
  EXPECT_TRUE(BitBlt(c.dc, 0, 0, 2, 2, nullptr, 0, 0, BLACKNESS));
  EXPECT_EQ(c.at(1, 1), 0xFF000000u);
  // The negative size covers columns and rows 2 and 3. The zero source size has no effect, as no
  // source is read.
  EXPECT_TRUE(StretchBlt(c.dc, 4, 4, -2, -2, nullptr, 0, 0, 0, 0, WHITENESS));
  EXPECT_EQ(c.at(2, 2), 0xFFFFFFFFu);
  HGDIOBJ oldBrush = SelectObject(c.dc, brush);
  // PATCOPY paints with the brush selected into the DC, which is why it was selected just before.
  EXPECT_TRUE(BitBlt(c.dc, 0, 3, 1, 1, nullptr, 0, 0, PATCOPY));
  EXPECT_EQ(c.at(0, 3), 0xFF010203u);
  EXPECT_FALSE(DeleteObject(brush));  // still selected
  SelectObject(c.dc, oldBrush);
  EXPECT_TRUE(DeleteObject(brush));
  // Both DCs are usable here, so the failure comes from the operation code alone.
  EXPECT_FALSE(BitBlt(c.dc, 0, 0, 1, 1, c.dc, 0, 0, 0x00660046u));  // an operation we do not draw
}

TEST(Gdi, DeviceCapsByDepthAndTechnology) {
  const int base = RC_BITBLT | RC_STRETCHBLT | RC_DIBTODEV | RC_STRETCHDIB;
  // Only the 8-bit surface reports palette support and a palette size; the technology does not
  // change the raster capabilities.
  struct {
    int depth, technology, rasterCaps, paletteSize;
  } cases[] = {
      {32, DT_RASDISPLAY, base, 0},
      {16, DT_RASDISPLAY, base, 0},
      {8, DT_RASDISPLAY, base | RC_PALETTE, 256},
      {32, DT_RASPRINTER, base, 0},
  };
  for (const auto& c : cases) {
    HDC dc = createSurfaceDC(5, 7, c.depth, c.technology);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.depth);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), c.technology);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS), c.rasterCaps);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.paletteSize);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 7);
    HDC compatible = CreateCompatibleDC(dc);  // inherits what its reference reports
    EXPECT_EQ(GetDeviceCaps(compatible, BITSPIXEL), c.depth);
    EXPECT_EQ(GetDeviceCaps(compatible, TECHNOLOGY), c.technology);
    EXPECT_EQ(GetDeviceCaps(compatible, HORZRES), 1);  // its 1 x 1 default bitmap
    DeleteDC(compatible);
    EXPECT_TRUE(DeleteDC(dc));
  }
  // Depth 24, technology 9 and a zero width are each refused with a null DC.
  EXPECT_EQ(createSurfaceDC(5, 7, 24, DT_RASDISPLAY), nullptr);
  EXPECT_EQ(createSurfaceDC(5, 7, 32, 9), nullptr);
  EXPECT_EQ(createSurfaceDC(0, 7, 32, DT_RASDISPLAY), nullptr);

  // A DC made from the screen follows the screen depth as it changes.
  HDC screen = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  setScreenDepth(8);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
  EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, RC_PALETTE);
  setScreenDepth(13);  // refused
  EXPECT_EQ(getScreenDepth(), 8);
  // Later tests create DCs from the screen and expect 32 bits, so the depth must be restored.
  setScreenDepth(32);
  DeleteDC(screen);
}

TEST(Gdi, PalettesAreRecordedOnTheDc) {
  struct {
    WORD version, count;
    PALETTEENTRY entries[3];
  } logical{0x300, 3, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}};
  HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY out[3];
  // With no output buffer the call returns the total number of entries.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
  // Five entries are asked for from index 1, but only 1 and 2 exist. out[1] is therefore entry 2,
  // whose blue is 9.
  EXPECT_EQ(GetPaletteEntries(palette, 1, 5, out), 2u);
  EXPECT_EQ(out[1].peBlue, 9);
  WORD count = 0;
  EXPECT_EQ(GetObjectA(palette, sizeof count, &count), 2);
  EXPECT_EQ(count, 3);

  HDC dc = createSurfaceDC(2, 2, 8, DT_RASDISPLAY);
  // TRUE selects the palette as a background palette, which getRealizedPalette reports below.
  HPALETTE previous = SelectPalette(dc, palette, TRUE);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(SelectObject(dc, palette), nullptr);  // palettes only go through SelectPalette
  EXPECT_EQ(RealizePalette(dc), 3u);
  RealizedPalette state{};
  ASSERT_TRUE(getRealizedPalette(dc, &state));
  EXPECT_EQ(state.selected, palette);
  EXPECT_TRUE(state.background);
  EXPECT_EQ(state.realized, palette);
  EXPECT_EQ(state.realizeCount, 1u);
  EXPECT_TRUE(UnrealizeObject(palette));
  EXPECT_FALSE(DeleteObject(palette));  // selected
  EXPECT_EQ(SelectPalette(dc, previous, FALSE), palette);
  // The DC's first palette is realized again, and the count of 2 is its own, not the 3 of the
  // palette just removed.
  EXPECT_EQ(RealizePalette(dc), 2u);
  EXPECT_TRUE(DeleteObject(palette));
  DeleteDC(dc);

  HDC trueColour = createSurfaceDC(2, 2, 32, DT_RASDISPLAY);
  // 0 means there was nothing to map on a surface without a palette. It differs from GDI_ERROR,
  // which a dead DC gives.
  EXPECT_EQ(RealizePalette(trueColour), 0u);
  DeleteDC(trueColour);
  logical.version = 0x200;
  EXPECT_EQ(CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical)), nullptr);
}

// --- Selection and handles -------------------------------------------------------

TEST(Gdi, SelectionRules) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(a, 3, 2);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ defaultA = SelectObject(a, bitmap);
  ASSERT_NE(defaultA, nullptr);
  EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), bitmap);
  EXPECT_EQ(GetDeviceCaps(a, HORZRES), 3);
  // A bitmap can be in one DC at a time, and a refused selection returns null and leaves b as it
  // was.
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);  // already in a
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(SelectObject(a, bitmap), bitmap);  // selecting it again changes nothing
  EXPECT_EQ(SelectObject(a, defaultA), bitmap);
  HGDIOBJ defaultB = SelectObject(b, bitmap);
  // The default bitmap is exempt from that rule: a and b both hold it before this selection.
  EXPECT_EQ(defaultB, defaultA);  // the shared default bitmap
  EXPECT_TRUE(DeleteDC(b));       // leaves the bitmap alive and free
  // Selecting the bitmap again proves that deleting b released it without destroying it.
  EXPECT_NE(SelectObject(a, bitmap), nullptr);
  SelectObject(a, defaultA);
  EXPECT_TRUE(DeleteObject(bitmap));
  // The call reports success but must not destroy the object; the next line still finds it
  // selected and usable.
  EXPECT_TRUE(DeleteObject(defaultA));  // a stock object: refused quietly
  EXPECT_EQ(SelectObject(a, defaultA), defaultA);

  HDC surface = createSurfaceDC(4, 4, 32, DT_RASDISPLAY);
  HBITMAP other = CreateCompatibleBitmap(surface, 2, 2);
  EXPECT_EQ(SelectObject(surface, other), nullptr);  // owns its surface for life
  HGDIOBJ own = GetCurrentObject(surface, OBJ_BITMAP);
  BITMAP described{};
  ASSERT_EQ(GetObjectA(own, sizeof described, &described), int(sizeof described));
  SurfaceView view;
  ASSERT_TRUE(getSurfaceView(surface, &view));
  EXPECT_EQ(described.bmBits, view.pixels);
  EXPECT_EQ(view.stride, 16);
  // The surface's own bitmap can be described but neither deleted nor selected elsewhere. It
  // belongs to its DC.
  EXPECT_FALSE(DeleteObject(own));
  EXPECT_EQ(SelectObject(a, own), nullptr);
  EXPECT_TRUE(DeleteObject(other));
  EXPECT_TRUE(DeleteDC(surface));
  EXPECT_TRUE(DeleteDC(a));
}

TEST(Gdi, StaleAndForgedHandlesFail) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
  ASSERT_TRUE(DeleteObject(bitmap));
  ASSERT_TRUE(DeleteObject(brush));
  ASSERT_TRUE(DeleteDC(dc));
  HDC forged = reinterpret_cast<HDC>(uintptr_t{0xDEADBEEF});
  // Covers a handle that was once valid, one that never was, and null. Each call must answer with
  // its own failure value: FALSE, null, 0, CLR_INVALID or GDI_ERROR.
  for (HDC bad : {dc, forged, static_cast<HDC>(nullptr)}) {
    RECT r{0, 0, 1, 1};
    EXPECT_FALSE(DeleteDC(bad));
    EXPECT_FALSE(BitBlt(bad, 0, 0, 1, 1, bad, 0, 0, SRCCOPY));
    EXPECT_FALSE(StretchBlt(bad, 0, 0, 1, 1, bad, 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(FillRect(bad, &r, GetSysColorBrush(COLOR_WINDOW)), 0);
    EXPECT_EQ(GetPixel(bad, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetDeviceCaps(bad, BITSPIXEL), 0);
    EXPECT_FALSE(SetViewportOrgEx(bad, 1, 1, nullptr));
    EXPECT_EQ(SelectObject(bad, GetSysColorBrush(COLOR_WINDOW)), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(bad, 1, 1), nullptr);
    EXPECT_EQ(RealizePalette(bad), GDI_ERROR);
    SurfaceView view;
    EXPECT_FALSE(getSurfaceView(bad, &view));
  }
  Canvas live(2, 2);
  // The destination is alive, so this shows that the source handle is checked separately.
  EXPECT_FALSE(BitBlt(live.dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));  // a dead source
  for (HGDIOBJ bad : {bitmap, brush, reinterpret_cast<HGDIOBJ>(uintptr_t{0xDEADBEEF})}) {
    EXPECT_FALSE(DeleteObject(bad));
    EXPECT_EQ(SelectObject(live.dc, bad), nullptr);
    EXPECT_EQ(GetObjectA(bad, 0, nullptr), 0);
  }
  // The handle of a deleted object is never handed out again.
  HBRUSH fresh = CreateSolidBrush(0);
  EXPECT_NE(fresh, brush);
  DeleteObject(fresh);
}

// --- Cursors -------------------------------------------------------------------

TEST(Gdi, MonochromeCursorPicture) {
  // 20 pixels wide: each plane row is 32 bits (padded to a multiple of 16).
  const int w = 20, h = 2;
  // For each pixel, AND 0 with XOR 0 is black, 0 with 1 is white, 1 with 0 is transparent and 1
  // with 1 inverts the screen. The high bit is the leftmost pixel, so bit 0x40 of byte 2 is column
  // 16 + 1 = 17.
  uint8_t andPlane[h][4] = {}, xorPlane[h][4] = {};
  andPlane[0][0] = 0x80;  // (0,0): the screen shows through
  xorPlane[0][0] = 0x40;  // (1,0): white
  andPlane[0][2] = 0x40;  // (17,0): the screen inverted
  xorPlane[0][2] = 0x40;
  andPlane[1][2] = 0x18;  // (19,1) shows the screen; the next bit is padding
  HCURSOR cursor = CreateCursor(nullptr, 3, 1, w, h, andPlane, xorPlane);
  ASSERT_NE(cursor, nullptr);
  std::vector<uint32_t> picture(w * h);
  int width, height, xHot, yHot;
  ASSERT_TRUE(getCursorPicture(cursor, picture.data(), int(picture.size()), &width, &height, &xHot, &yHot));
  EXPECT_EQ(width, w);
  EXPECT_EQ(height, h);
  EXPECT_EQ(xHot, 3);
  EXPECT_EQ(yHot, 1);
  EXPECT_EQ(picture[0], 0u);
  EXPECT_EQ(picture[1], 0xFFFFFFFFu);
  EXPECT_EQ(picture[2], 0xFF000000u);   // both planes clear: black
  EXPECT_EQ(picture[17], 0xFF000000u);  // inverting is shown as black
  EXPECT_EQ(picture[w + 18], 0xFF000000u);
  EXPECT_EQ(picture[w + 19], 0u);  // found only with rows of 32 bits
  // A buffer for 5 pixels cannot hold 40. The call fails but still reports the width, so a caller
  // can learn the size it needs.
  EXPECT_FALSE(getCursorPicture(cursor, picture.data(), 5, &width, nullptr, nullptr, nullptr));
  EXPECT_EQ(width, w);

  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.hbmColor, nullptr);
  BITMAP mask{};
  GetObjectA(info.hbmMask, sizeof mask, &mask);
  // Without a colour bitmap the mask stacks the AND plane over the XOR plane, which doubles its
  // height to 4.
  EXPECT_EQ(mask.bmHeight, 2 * h);
  EXPECT_EQ(mask.bmWidthBytes, 4);
  EXPECT_EQ(mask.bmBitsPixel, 1);
  HCURSOR copy = CreateIconIndirect(&info);  // the AND/XOR stack makes the same cursor
  std::vector<uint32_t> again(w * h);
  ASSERT_TRUE(getCursorPicture(copy, again.data(), int(again.size()), nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(again, picture);
  // GetIconInfo hands the caller its own bitmap, which is deleted here separately from the two
  // cursors.
  DeleteObject(info.hbmMask);
  EXPECT_TRUE(DestroyCursor(copy));
  EXPECT_TRUE(DestroyCursor(cursor));
  EXPECT_FALSE(DestroyCursor(cursor));
  EXPECT_FALSE(
      getCursorPicture(cursor, picture.data(), int(picture.size()), nullptr, nullptr, nullptr, nullptr));

  // Columns run from 0 to 19, so a hot spot at 20 is just outside.
  EXPECT_EQ(CreateCursor(nullptr, 20, 0, w, h, andPlane, xorPlane), nullptr);  // hot spot outside
  EXPECT_EQ(CreateCursor(nullptr, 0, 0, 0, h, andPlane, xorPlane), nullptr);
  EXPECT_EQ(CreateCursor(nullptr, 0, 0, w, h, nullptr, xorPlane), nullptr);
}

TEST(Gdi, ColourCursorFromBitmapAndMask) {
  // What a cursor cut from an image looks like: a 32-bit colour bitmap set
  // through SetDIBits and a 1-bit mask, rows padded to 16 bits.
  const int side = GetSystemMetrics(SM_CXCURSOR);
  // The mask row size and the 32-pixel rows used below depend on these dimensions.
  ASSERT_EQ(side, 32);
  ASSERT_EQ(GetSystemMetrics(SM_CYCURSOR), 32);
  std::vector<uint8_t> maskBits(side / 8 * side, 0xFF);
  // 0x3F clears the two leftmost bits, and a clear mask bit makes its pixel opaque.
  maskBits[0] = 0x3F;  // (0,0) and (1,0) opaque
  HBITMAP mask = CreateBitmap(side, side, 1, 1, maskBits.data());
  HDC screen = CreateCompatibleDC(nullptr);
  HBITMAP colour = CreateCompatibleBitmap(screen, side, side);
  std::vector<uint32_t> pixels(side * side, 0);
  // The top byte is zero on purpose: opacity must come from the mask, so the picture below shows
  // this pixel as 0xFF102030.
  pixels[0] = 0x00102030u;
  pixels[1] = 0x00FFFFFFu;
  BITMAPINFO info{};
  info.bmiHeader = header(side, -side, 32);
  ASSERT_EQ(SetDIBits(screen, colour, 0, side, pixels.data(), &info, DIB_RGB_COLORS), side);
  ICONINFO icon{FALSE, 5, 6, mask, colour};
  HCURSOR cursor = CreateIconIndirect(&icon);
  ASSERT_NE(cursor, nullptr);
  DeleteObject(mask);  // the cursor keeps its own copy
  DeleteObject(colour);
  std::vector<uint32_t> picture(side * side);
  int xHot, yHot;
  ASSERT_TRUE(getCursorPicture(cursor, picture.data(), int(picture.size()), nullptr, nullptr, &xHot, &yHot));
  EXPECT_EQ(picture[0], 0xFF102030u);
  EXPECT_EQ(picture[1], 0xFFFFFFFFu);
  EXPECT_EQ(picture[2], 0u);
  EXPECT_EQ(xHot, 5);
  EXPECT_EQ(yHot, 6);

  ICONINFO back{};
  ASSERT_TRUE(GetIconInfo(cursor, &back));
  ASSERT_NE(back.hbmColor, nullptr);
  BITMAP described{};
  GetObjectA(back.hbmMask, sizeof described, &described);
  // With a separate colour bitmap the mask holds the AND plane alone, so it has single height.
  EXPECT_EQ(described.bmHeight, side);
  DeleteObject(back.hbmMask);
  DeleteObject(back.hbmColor);
  DestroyCursor(cursor);
  DeleteDC(screen);

  // The mask was deleted above, so its handle is stale and no cursor can be built from it.
  ICONINFO dead{FALSE, 0, 0, mask, nullptr};
  EXPECT_EQ(CreateIconIndirect(&dead), nullptr);
}

TEST(Gdi, BuiltInArrow) {
  HCURSOR arrow = LoadArrowCursor();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadArrowCursor(), arrow);
  std::vector<uint32_t> picture(32 * 32);
  int width, height, xHot, yHot;
  ASSERT_TRUE(getCursorPicture(arrow, picture.data(), int(picture.size()), &width, &height, &xHot, &yHot));
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  // The hot spot is looked up as row * 32 + column, and an alpha of 0xFF means that pixel is
  // opaque.
  EXPECT_EQ(picture[yHot * 32 + xHot] >> 24, 0xFFu);  // the tip is drawn
  EXPECT_EQ(picture[0], 0u);
  EXPECT_EQ(picture[31 * 32 + 31], 0u);
  // The arrow is shared, as every load returns the same handle. Destroying it is refused and its
  // picture stays readable.
  EXPECT_FALSE(DestroyCursor(arrow));
  EXPECT_TRUE(
      getCursorPicture(arrow, picture.data(), int(picture.size()), nullptr, nullptr, nullptr, nullptr));
}

// --- Threads -------------------------------------------------------------------

TEST(Gdi, TwoThreadsDrawAtOnce) {
  // Each thread makes and frees its own objects 200 times, so what the two share is the layer
  // itself. The result is returned and checked after the threads have joined.
  auto draw = [](uint32_t tag) {
    for (int i = 0; i < 200; ++i) {
      Canvas src(16, 16, tag);
      Canvas dst(16, 16);
      HBRUSH brush = CreateSolidBrush(tag & 0xFFFFFF);
      RECT r{0, 0, 8, 8};
      FillRect(dst.dc, &r, brush);
      // The source is one solid colour and the stretch covers the whole canvas, including the area
      // just filled. The far corner must therefore hold the tag.
      StretchBlt(dst.dc, 0, 0, 16, 16, src.dc, 0, 0, 8, 8, SRCCOPY);
      DeleteObject(brush);
      if (dst.at(15, 15) != tag) return false;
    }
    return true;
  };
  bool first = false, second = false;
  std::thread a([&] { first = draw(0xFF112233u); });
  std::thread b([&] { second = draw(0xFF445566u); });
  a.join();
  b.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}

}  // namespace
