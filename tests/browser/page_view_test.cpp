// What a host that shows a page needs from it: the page's background, the
// picture of the whole page with its embeds, the count of paints that tells it
// to present again, and a new size.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "browser/browser.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "test_module.h"

using namespace kwm::browser;

namespace {

// The tests compare pixels for exact equality, so the page colours and the marker colours are all
// distinct.
constexpr plat::COLORREF kWhite = plat::RGB(255, 255, 255);
constexpr plat::COLORREF kGrey = plat::RGB(204, 204, 204);
constexpr plat::COLORREF kRed = plat::RGB(255, 0, 0);
constexpr plat::COLORREF kBlue = plat::RGB(0, 0, 255);

// Opens the test module beside the browser to reach its state. dlopen gives the same loaded copy
// for the same path, so state_ shows what the browser's module records and lets a test set how it
// behaves.
class PageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(KWM_TEST_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    auto stateOf = reinterpret_cast<TestModuleState* (*)()>(dlsym(handle_, "kwm_test_module_state"));
    ASSERT_NE(stateOf, nullptr);
    // The state lives in the module and can outlast a test, so it goes back to its defaults before
    // each one.
    state_ = stateOf();
    *state_ = TestModuleState{};
  }
  void TearDown() override {
    // The browser goes first, while the fixture's own handle still keeps the module's code and
    // state_ mapped.
    browser_.reset();
    // TearDown also runs when SetUp stopped at a failed dlopen, and handle_ is null then.
    if (handle_) dlclose(handle_);
  }
  Browser& start() {
    // The new Browser is built before the assignment destroys an old one, so a test that starts
    // more than one resets browser_ in between.
    browser_ = std::make_unique<Browser>();
    EXPECT_TRUE(browser_->loadModule(KWM_TEST_MODULE_PATH)) << browser_->error();
    return *browser_;
  }
  // Squares of 4 pixels on a 64 by 48 page: a pixel is white when x / 4 + y / 4 is even, and grey
  // when it is odd.
  static PageOptions checkered() {
    PageOptions options;
    options.width = 64;
    options.height = 48;
    options.checkerSize = 4;
    options.background = kWhite;
    options.checkerColour = kGrey;
    return options;
  }

  std::unique_ptr<Browser> browser_;
  TestModuleState* state_ = nullptr;
  void* handle_ = nullptr;
};

// Frees the DC at the end of the scope, also when a failed ASSERT leaves the test early.
struct OwnedDc {
  plat::HDC dc;
  explicit OwnedDc(int w, int h) : dc(plat::createSurfaceDC(w, h, 32, plat::DT_RASDISPLAY)) {}
  ~OwnedDc() { plat::DeleteDC(dc); }
};

// A stand-in for a module's window procedure: it paints its window blue, or
// (transparent) leaves what it was given.
bool gPaintBlue = true;
plat::LRESULT paintingProcedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                plat::LPARAM lParam) {
  if (message != plat::WM_PAINT) return plat::DefWindowProcA(window, message, wParam, lParam);
  plat::PAINTSTRUCT paint{};
  // BeginPaint and EndPaint run in the transparent case too: as in Win32, they mark the window as
  // painted, and without them WM_PAINT would stay due.
  plat::HDC dc = plat::BeginPaint(window, &paint);
  if (gPaintBlue) {
    // Larger than the test's 16 by 12 window on purpose; the window's DC clips the fill.
    plat::RECT all{0, 0, 1000, 1000};
    plat::HBRUSH blue = plat::CreateSolidBrush(kBlue);
    plat::FillRect(dc, &all, blue);
    plat::DeleteObject(blue);
  }
  plat::EndPaint(window, &paint);
  return 0;
}

TEST_F(PageViewTest, TheCheckerRunsFromThePageCornerOnTheSurfaceAndInThePicture) {
  Browser& browser = start();
  Page* page = browser.openPage("about:blank", checkered());
  OwnedDc picture(64, 48);
  ASSERT_TRUE(page->drawInto(picture.dc)) << "no surface yet: the background alone";
  // The picture was drawn before this embed existed and the surface is read after setWindow, so
  // the loop compares two separate drawings of the background.
  Embed* embed = page->createEmbed({});
  ASSERT_TRUE(embed->windowless());
  embed->setWindow();
  struct Case {
    int x, y;
    plat::COLORREF colour;
  };
  // Both sides of the square edges and the far corner. For example 59,44 gives 14 + 11 = 25, odd
  // and grey, while 60,44 gives 15 + 11 = 26, even and white.
  for (Case c : {Case{0, 0, kWhite},
                 {3, 3, kWhite},
                 {4, 0, kGrey},
                 {0, 4, kGrey},
                 {4, 4, kWhite},
                 {63, 47, kWhite},
                 {60, 44, kWhite},
                 {59, 44, kGrey}}) {
    EXPECT_EQ(plat::GetPixel(picture.dc, c.x, c.y), c.colour) << c.x << "," << c.y;
    EXPECT_EQ(plat::GetPixel(page->surface(), c.x, c.y), c.colour) << c.x << "," << c.y;
  }
}

TEST_F(PageViewTest, ATransparentWindowlessEmbedIsPaintedOverTheCheckerAndCounted) {
  state_->askTransparent = true;
  Browser& browser = start();
  Page* page = browser.openPage("about:blank", checkered());
  Embed* embed = page->createEmbed({});
  embed->setWindow();
  browser.pump();
  EXPECT_EQ(embed->paints(), 1u);
  // What the last frame left is covered by the page before the next paint.
  plat::SetPixel(page->surface(), 12, 8, kRed);
  // Both marks lie in the square from 12,8, where 3 + 2 is odd, so grey must come back.
  plat::SetPixel(page->surface(), 13, 9, kRed);
  // The repaint is requested through the browser's function table, as a module would do it, and is
  // carried out by the pump.
  state_->browser->invalidaterect(embed->npp(), nullptr);
  browser.pump();
  EXPECT_EQ(embed->paints(), 2u);
  EXPECT_EQ(plat::GetPixel(page->surface(), 12, 8), kGrey);
  EXPECT_EQ(plat::GetPixel(page->surface(), 13, 9), kGrey);
}

TEST_F(PageViewTest, AWindowedEmbedsPaintsAreCountedAndItsWindowIsInThePicture) {
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    *state_ = TestModuleState{};
    state_->askWindowless = false;
    state_->askTransparent = transparent;
    Browser& browser = start();
    Page* page = browser.openPage("about:blank", checkered());
    EmbedSpec spec;
    spec.x = 8;
    spec.y = 4;
    spec.width = 16;
    spec.height = 12;
    Embed* embed = page->createEmbed(spec);
    ASSERT_FALSE(embed->windowless());
    embed->setWindow();
    gPaintBlue = !transparent;
    // The procedure is replaced before the first pump, so the window's first paint already goes
    // through it.
    plat::SetWindowLongPtrA(embed->childWindow(), plat::GWLP_WNDPROC,
                            reinterpret_cast<plat::LONG_PTR>(&paintingProcedure));
    plat::HDC child = plat::GetDC(embed->childWindow());
    // Pixel 1,1 of the child is 9,5 on the page, since the embed starts at 8,4. The picture is
    // read there below.
    plat::SetPixel(child, 1, 1, kRed);
    plat::ReleaseDC(embed->childWindow(), child);
    browser.pump();
    EXPECT_EQ(embed->paints(), 1u) << "a new visible window paints once";

    OwnedDc picture(64, 48);
    ASSERT_TRUE(page->drawInto(picture.dc));
    EXPECT_EQ(plat::GetPixel(picture.dc, 7, 3), kGrey) << "the page beside the embed";
    // Opaque: the window's own blue. Transparent: the page under it (the
    // square from 8,4 is grey, the one from 12,4 white), not the red that was
    // in the window before.
    EXPECT_EQ(plat::GetPixel(picture.dc, 9, 5), transparent ? kGrey : kBlue);
    EXPECT_EQ(plat::GetPixel(picture.dc, 12, 4), transparent ? kWhite : kBlue);
    plat::InvalidateRect(embed->childWindow(), nullptr, plat::FALSE);
    browser.pump();
    EXPECT_EQ(embed->paints(), 2u);
    // Ends this pass's browser before the next one resets the module's state and starts another.
    browser_.reset();
  }
}

TEST_F(PageViewTest, AResizedPageHandsWindowlessEmbedsItsNewSurface) {
  Browser& browser = start();
  Page* page = browser.openPage("about:blank", checkered());
  Embed* embed = page->createEmbed({});
  embed->setWindow();
  browser.pump();
  const size_t paints = embed->paints();
  // A width of zero is refused, and the sizes checked below show just the valid resize.
  EXPECT_FALSE(page->resize(0, 10));
  ASSERT_TRUE(page->resize(400, 300));
  plat::SurfaceView view{};
  ASSERT_TRUE(plat::getSurfaceView(page->surface(), &view));
  EXPECT_EQ(view.width, 400);
  EXPECT_EQ(view.height, 300);
  // One record comes from setWindow above and one from resize, which tells the embed about the new
  // surface by itself.
  ASSERT_EQ(state_->windows.size(), 2u);
  EXPECT_EQ(state_->windows.back().window, page->surface());
  // The embed's right edge, 328, now fits in the page's 400 pixels.
  EXPECT_EQ(state_->windows.back().clipRect.right, 8 + 320) << "no longer clipped by the 64-pixel page";
  // This pixel lies outside the old 64 by 48 area and right of the embed: 98 + 74 is even, so the
  // checker was drawn there in white.
  EXPECT_EQ(plat::GetPixel(page->surface(), 392, 296), kWhite);
  browser.pump();
  EXPECT_EQ(embed->paints(), paints + 1) << "the new surface is painted";
}

TEST(WorldPageTest, AUrlIsBothPageAndSrcAndAPathBecomesItsOwnFile) {
  WorldPage remote = worldPage("https://example.org/w/a.kwm");
  EXPECT_EQ(remote.pageUrl, "https://example.org/w/a.kwm");
  EXPECT_EQ(remote.src, "https://example.org/w/a.kwm");
  // The ".." is folded away in both results, but the space is escaped just in src, which is a URL,
  // while pageUrl stays a plain path.
  WorldPage local = worldPage("/tmp/x/../my world.kwm");
  EXPECT_EQ(local.pageUrl, "/tmp/my world.kwm");
  EXPECT_EQ(local.src, "file:///tmp/my%20world.kwm");
}

}  // namespace
