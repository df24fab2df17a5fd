// Cursors made from cursor resources, and the cursor a window asks for when the
// pointer moves over it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/resource.h"
#include "platform/window.h"

namespace plat {
namespace {

// Writes the low byte first, as resources store numbers: 0x0102 becomes 02 01.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A cursor resource from rows written top row first: 'X' black, 'o' white, '.'
// the screen, '~' the screen inverted.
std::vector<uint8_t> cursorResource(const std::vector<std::string>& rows, int xHot, int yHot) {
  // The first row sets the width, so there must be at least one row and none may be shorter than
  // the first.
  const int width = static_cast<int>(rows[0].size());
  const int height = static_cast<int>(rows.size());
  // Rows of one bit per pixel are padded to whole 32-bit words: 4 pixels take 4 bytes, 33 pixels
  // take 8.
  const size_t stride = static_cast<size_t>(width + 31) / 32 * 4;
  std::vector<uint8_t> xorPlane(stride * height, 0), andPlane(stride * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      // Bitmap rows are stored bottom row first. With three rows of 4 bytes, the top row starts at
      // byte 8 and the bottom row at byte 0.
      const size_t at = stride * static_cast<size_t>(height - 1 - y) + static_cast<size_t>(x / 8);
      const auto bit = static_cast<uint8_t>(0x80u >> (x % 8));
      // The two planes together give four results: neither bit is black, XOR alone white, AND
      // alone the screen, and both the screen inverted.
      if (c == 'o' || c == '~') xorPlane[at] |= bit;
      if (c == '.' || c == '~') andPlane[at] |= bit;
    }
  }
  std::vector<uint8_t> out;
  put16(out, static_cast<uint32_t>(xHot));
  put16(out, static_cast<uint32_t>(yHot));
  // The header gives twice the real height because it counts the XOR and the AND plane together,
  // so 3 rows are stored as 6.
  for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(2 * height)}) put32(out, v);
  put16(out, 1);
  put16(out, 1);
  for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u}) put32(out, v);  // compression .. colours important
  // The two palette entries, black and then white, sit at offset 44, after the 4 bytes of hot spot
  // and the 40-byte header. The planes follow at offset 52.
  put32(out, 0x000000u);
  put32(out, 0xFFFFFFu);
  out.insert(out.end(), xorPlane.begin(), xorPlane.end());
  out.insert(out.end(), andPlane.begin(), andPlane.end());
  return out;
}

const std::vector<std::string> kRows = {"Xo.~", "oX..", "...X"};

TEST(CursorResource, PixelsMaskAndHotSpotComeThrough) {
  const std::vector<uint8_t> bytes = cursorResource(kRows, 3, 2);
  HCURSOR cursor = createCursorFromResource(bytes.data(), bytes.size());
  ASSERT_NE(cursor, nullptr);
  uint32_t pixels[12] = {};
  int width = 0, height = 0, xHot = -1, yHot = -1;
  // The hot spot variables start at -1, a value no cursor here has, so the checks below show that
  // they were really filled in.
  ASSERT_TRUE(getCursorPicture(cursor, pixels, 12, &width, &height, &xHot, &yHot));
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 3);
  EXPECT_EQ(xHot, 3);
  EXPECT_EQ(yHot, 2);
  constexpr uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, screen = 0;
  // An inverting pixel comes out opaque black (a host cannot invert).
  const uint32_t expected[12] = {black,  white,  screen, black,  white,  black,
                                 screen, screen, screen, screen, screen, black};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(pixels[i], expected[i]) << "pixel " << i;
  EXPECT_TRUE(DestroyCursor(cursor));
}

TEST(CursorResource, MalformedResourcesMakeNoCursor) {
  const std::vector<uint8_t> good = cursorResource(kRows, 0, 0);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // Offsets count from the hot spot at 0: header size 4, width 8, height 12, planes 16, bits per
  // pixel 18, compression 20, colours used 36. The picture is 4 by 3, so a hot spot of x 4 or y 3
  // lies just outside.
  const Case cases[] = {
      {"truncated planes", [](auto& b) { b.pop_back(); }},
      {"header only", [](auto& b) { b.resize(44); }},
      {"shorter than a header", [](auto& b) { b.resize(43); }},
      {"header size below 40", [&](auto& b) { set32(b, 4, 39); }},
      {"header larger than the data", [&](auto& b) { set32(b, 4, 0xFFFFFFF0u); }},
      {"width 0", [&](auto& b) { set32(b, 8, 0); }},
      {"width 257", [&](auto& b) { set32(b, 8, 257); }},
      {"odd height", [&](auto& b) { set32(b, 12, 5); }},
      {"top-down (negative) height", [&](auto& b) { set32(b, 12, static_cast<uint32_t>(-6)); }},
      {"4 bits per pixel", [](auto& b) { b[18] = 4; }},
      {"two planes", [](auto& b) { b[16] = 2; }},
      {"compressed", [&](auto& b) { set32(b, 20, 1); }},
      {"three colours", [&](auto& b) { set32(b, 36, 3); }},
      {"hot spot x outside", [](auto& b) { b[0] = 4; }},
      {"hot spot y outside", [](auto& b) { b[2] = 3; }},
  };
  for (const Case& c : cases) {
    // Each case spoils a new copy, so it differs from a valid resource in that one respect only.
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    EXPECT_EQ(createCursorFromResource(bytes.data(), bytes.size()), nullptr) << c.what;
  }
  EXPECT_EQ(createCursorFromResource(nullptr, 100), nullptr);
}

TEST(CursorResource, LoadingFindsTheCursorTypeAndIdInATable) {
  const std::vector<uint8_t> bytes = cursorResource(kRows, 1, 1);
  // Type and id must both match: 400 exists only under another type, 402 has the right type but
  // too few bytes, and 403 is not in the table.
  const ResourceEntry entries[] = {
      {300, 400, bytes.data(), bytes.size()},        // another type under the same id
      {RT_CURSOR, 401, bytes.data(), bytes.size()},  //
      {RT_CURSOR, 402, bytes.data(), 10},            // not a cursor
  };
  const ResourceTable table{entries, 3};
  EXPECT_EQ(loadCursorResource(table, 400), nullptr);
  EXPECT_EQ(loadCursorResource(table, 402), nullptr);
  EXPECT_EQ(loadCursorResource(table, 403), nullptr);
  HCURSOR first = loadCursorResource(table, 401);
  HCURSOR second = loadCursorResource(table, 401);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second) << "each load makes a cursor of its own";
  EXPECT_TRUE(DestroyCursor(first));
  EXPECT_TRUE(DestroyCursor(second));
}

// Kept at file level because a window procedure is a plain function and has no other way to reach
// the test's cursor.
HCURSOR gOwnCursor = nullptr;
LRESULT ownCursorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The low half of lParam is the hit-test code and the high half the mouse message that caused
  // the request. Returning TRUE says the cursor has been set; everything else goes to the default
  // procedure, which falls back on the class cursor.
  if (message == WM_SETCURSOR && LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT &&
      HIWORD(static_cast<uintptr_t>(lParam)) == WM_MOUSEMOVE && reinterpret_cast<HWND>(wParam) == window) {
    SetCursor(gOwnCursor);
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(CursorResource, RefreshingAWindowsCursorAsksTheWindow) {
  const std::vector<uint8_t> bytes = cursorResource(kRows, 0, 0);
  gOwnCursor = createCursorFromResource(bytes.data(), bytes.size());
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &DefWindowProcA;
  wc.hCursor = LoadArrowCursor();
  wc.lpszClassName = "kwm.test.refresh";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND plain = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
  HWND own = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
  // Both windows share one class and so its arrow cursor; only this one gets a procedure that
  // answers for itself.
  SetWindowLongPtrA(own, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ownCursorProcedure));

  // Starting from no cursor means that a cursor found afterwards was set by the refresh.
  SetCursor(nullptr);
  EXPECT_EQ(refreshCursor(own), gOwnCursor);
  EXPECT_EQ(refreshCursor(plain), LoadArrowCursor()) << "the class cursor";
  DestroyWindow(plain);
  // The window is gone, so there is nobody to ask and the result is null. The arrow set by the
  // previous refresh stays current.
  EXPECT_EQ(refreshCursor(plain), nullptr);
  EXPECT_EQ(GetCursor(), LoadArrowCursor()) << "a dead window changes nothing";

  // The order of the clean-up matters: the class can be unregistered only once its windows are
  // destroyed, and the cursor goes last because the window's procedure still uses it.
  SetCursor(nullptr);
  DestroyWindow(own);
  UnregisterClassA(wc.lpszClassName, nullptr);
  DestroyCursor(gOwnCursor);
}

}  // namespace
}  // namespace plat
