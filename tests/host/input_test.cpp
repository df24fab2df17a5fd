// Mouse input and cursors: mouse messages of the plug-in window and windowless
// events become listener events and the mouse state; captured coordinates are
// relative to the plug-in; the standard cursors, a cursor cut from a world
// image, and the class names of the module's windows.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "images/image_url.h"
#include "loop/locks.h"
#include "loop/main_thread_caller.h"
#include "npp_functions.h"
#include "platform/gdi.h"
#include "plugin_instance.h"
#include "standard_cursors.h"

namespace kwm::host {
namespace testing {
// The module's standard cursors, embedded into this test by the build.
const plat::ResourceTable& cursorResources();
}  // namespace testing

namespace {

using testing::HostTest;

// One call of the listener's mouse(), compared field by field, so a single EXPECT_EQ checks the
// event, the keys, both coordinates and the wheel.
struct MouseCall {
  MouseEvent event;
  uint32_t keys;
  int32_t x, y, wheel;
  bool operator==(const MouseCall&) const = default;
};

// Lets a failed expectation print the call in words; the cast is needed because a scoped enum has
// no stream output of its own.
std::ostream& operator<<(std::ostream& out, const MouseCall& c) {
  return out << "event " << static_cast<int>(c.event) << " keys " << c.keys << " at " << c.x << "," << c.y
             << " wheel " << c.wheel;
}

// Keeps the mouse calls in order and the latest update, and ignores the other events. The mutex
// guards both records, because the test reads them while the update thread may be writing.
class RecordingEvents final : public ListenerEvents {
 public:
  void enable() override {}
  void worldStart(scene::World&) override {}
  void worldComplete(scene::World&) override {}
  void worldStop(scene::World&) override {}
  void downloadReady(scene::WorldObject&, int32_t) override {}
  void downloadComplete(scene::WorldObject&, int32_t) override {}
  void mouse(MouseEvent event, uint32_t keys, int32_t x, int32_t y, int32_t wheel) override {
    std::lock_guard lock(mutex_);
    mouse_.push_back({event, keys, x, y, wheel});
  }
  // The update thread's as well as the test's.
  void update(float, uint32_t keys, int32_t x, int32_t y) override {
    std::lock_guard lock(mutex_);
    lastUpdate_ = MouseState{keys, x, y};
  }
  // Answers a copy made under the lock, so the caller can measure and index it unlocked. In
  // events_.mouse().back() the copy lives until the end of the full expression.
  std::vector<MouseCall> mouse() {
    std::lock_guard lock(mutex_);
    return mouse_;
  }
  MouseState lastUpdate() {
    std::lock_guard lock(mutex_);
    return lastUpdate_;
  }

 private:
  std::mutex mutex_;
  std::vector<MouseCall> mouse_;
  MouseState lastUpdate_;
};

constexpr const char* kBrowserClass = "InputTestBrowserWindow";

// The browser's own window, whose class shows the stand-in's arrow.
plat::HWND browserWindow() {
  plat::WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  // The class outlives the window it was registered for, and registering the same name twice
  // fails, so it is registered only when the lookup finds nothing.
  if (!plat::GetClassInfoExA(nullptr, kBrowserClass, &existing)) {
    plat::WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &plat::DefWindowProcA;
    wc.hCursor = plat::LoadArrowCursor();
    wc.lpszClassName = kBrowserClass;
    plat::RegisterClassExA(&wc);
  }
  // The caller owns the window. It is created without the visible style, so nothing appears on a
  // screen.
  return plat::CreateWindowExA(0, kBrowserClass, "", plat::WS_OVERLAPPED, 0, 0, 320, 240, nullptr, nullptr,
                               nullptr, nullptr);
}

// "ATL:" and 8 upper-case hexadecimal digits.
bool isAtlClassName(const std::string& name) {
  // The length is checked first: 4 characters of prefix and 8 digits make 12. "ATL:0012ABCD"
  // passes, while "ATL:0012abcd" fails on its lower-case digits.
  return name.size() == 12 && name.compare(0, 4, "ATL:") == 0 &&
         name.find_first_not_of("0123456789ABCDEF", 4) == std::string::npos;
}

// Packs a point as mouse messages carry it, x in the low word and y in the high one. Going through
// int16_t keeps a negative coordinate's two's complement bits: -5 travels as 0xFFFB, and the
// receiver has to read the word as signed to get -5 back.
plat::LPARAM at(int x, int y) {
  return plat::MAKELPARAM(static_cast<plat::WORD>(static_cast<int16_t>(x)),
                          static_cast<plat::WORD>(static_cast<int16_t>(y)));
}

// The hot spot starts at -1, -1, so one that was not filled in cannot pass for a real hot spot at
// 0, 0. pixel() checks no bounds and needs the width that pictureOf() fills in.
struct CursorPicture {
  int width = 0, height = 0, xHot = -1, yHot = -1;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
  uint32_t pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads a cursor's picture into a buffer of 32 x 32 pixels, whose capacity is passed in pixels,
// not bytes. The buffer is cleared first, so nothing from an earlier call shows through. The tests
// also use the answer as a sign of life: false for a cursor that should have been destroyed, true
// for one that should remain.
bool pictureOf(plat::HCURSOR cursor, CursorPicture* p) {
  p->pixels.assign(32 * 32, 0);
  return plat::getCursorPicture(cursor, p->pixels.data(), static_cast<int>(p->pixels.size()), &p->width,
                                &p->height, &p->xHot, &p->yHot) != plat::FALSE;
}

// One plug-in instance with a recording listener, not yet given a window: a test picks the mode by
// calling attachWindowed() or attachWindowless(), or sends events with neither.
class Input : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The base class attaches the module without resources; this second call hands over the cursor
    // table, before the instance that will use the cursors exists.
    attachModule(&testing::cursorResources());
    ASSERT_EQ(NPP_New(nullptr, &npp_, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
    plugin_ = pluginInstanceOf(&npp_);
    plugin_->setListenerEvents(&events_);
  }
  // Undoes the set-up in reverse: the listener goes before the instance, and the instance before
  // the windows it was attached to. Tests that destroy the instance themselves set plugin_ to
  // null, so the stale pointer is not used here.
  void TearDown() override {
    if (plugin_) plugin_->setListenerEvents(nullptr);
    NPP_Destroy(&npp_, nullptr);
    for (plat::HWND window : windows_) plat::DestroyWindow(window);
    windows_.clear();
    // The shown cursor belongs to no instance, so it is cleared here to keep one test's cursor
    // from satisfying the next test's GetCursor check.
    plat::SetCursor(nullptr);
    HostTest::TearDown();
    detachModule();
  }
  plat::HWND makeWindow() {
    windows_.push_back(browserWindow());
    return windows_.back();
  }
  // A windowed embed at (x, y) in the page: the browser's child window,
  // subclassed by the instance.
  plat::HWND attachWindowed(int32_t x, int32_t y) {
    plat::HWND window = makeWindow();
    // A member rather than a local, because it must outlive this call: the captured-coordinates
    // test later changes x and y in place, without another NPP_SetWindow, and expects the new
    // origin to count.
    description_ = NPWindow{};
    description_.window = window;
    description_.x = x;
    description_.y = y;
    description_.width = 100;
    description_.height = 80;
    description_.type = NPWindowTypeWindow;
    NPP_SetWindow(&npp_, &description_);
    EXPECT_EQ(plugin_->windowPart().window(), window);
    return window;
  }
  // A windowless embed at (x, y); with `page`, the browser names its window
  // and the instance makes its hidden child there. Answers the child.
  plat::HWND attachWindowless(int32_t x, int32_t y, plat::HWND page) {
    // Set before NPP_SetWindow, since the recording browser answers NPNVnetscapeWindow from this
    // field. With a null page it refuses the question, no child is made and the answer below is
    // null.
    browser().netscapeWindow = page;
    description_ = NPWindow{};
    description_.x = x;
    description_.y = y;
    description_.width = 64;
    description_.height = 48;
    description_.type = NPWindowTypeDrawable;
    NPP_SetWindow(&npp_, &description_);
    return plugin_->windowPart().window();
  }
  int16_t handleEvent(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    // NPEvent is filled from the same three values a window message has, so both modes can be
    // tested with one table. It lives on the stack and is valid only during the call.
    NPEvent event{static_cast<uint16_t>(message), wParam, static_cast<uintptr_t>(lParam)};
    return NPP_HandleEvent(&npp_, &event);
  }
  // Adds an image of square frames laid side by side to the world: 2 frames of 16 pixels make a
  // picture 32 wide and 16 high. When not available it gets a name but no pixels, as an image
  // still on its way.
  scene::Image* addStrip(const char* name, int32_t side, int32_t frames, const std::vector<uint8_t>& bgra,
                         bool available) {
    auto image = std::make_unique<images::ImageURL>();
    image->setName(WideString::fromUtf8(name));
    if (available) {
      EXPECT_TRUE(image->setPixels(side * frames, side, bgra, 32));
      image->setAvailable(true);
    }
    // Taken before the move below empties the unique_ptr. The world then owns the image, and the
    // pointer stays good as long as the world keeps it.
    scene::Image* kept = image.get();
    scene::World* world = plugin_->currentWorld();
    // The world is shared with other threads, so its image list is changed only under its lock.
    loop::WorldLock lock(world->lockHandle());
    world->images().push_back(std::move(image));
    return kept;
  }
  // Answers 0 on success and a negative code for a refusal. Frames count from 0, and the hot spot
  // is in the frame's own pixels, before any scaling to the cursor's size.
  int32_t customCursor(const char* name, int32_t frame, int32_t hx, int32_t hy) {
    return plugin_->setCustomMouseCursor(WideString::fromUtf8(name), frame, hx, hy);
  }

  NPP_t npp_{};
  PluginInstance* plugin_ = nullptr;
  RecordingEvents events_;
  NPWindow description_{};
  std::vector<plat::HWND> windows_;
};

TEST_F(Input, MouseMessagesBecomeListenerEventsInBothModes) {
  const plat::WPARAM all =
      plat::MK_CONTROL | plat::MK_SHIFT | plat::MK_LBUTTON | plat::MK_RBUTTON | plat::MK_MBUTTON;
  // The listener's key bits are not those of the message: control is 1, shift 2, left 4, right 8
  // and middle 16. Control with the left button is 9 in wParam but 5 here, and all five together
  // give 31.
  const struct {
    plat::UINT message;
    plat::WPARAM wParam;
    MouseCall expected;
  } cases[] = {
      {plat::WM_MOUSEMOVE, plat::MK_CONTROL | plat::MK_LBUTTON, {MouseEvent::move, 5, 10, 20, 0}},
      {plat::WM_LBUTTONDOWN, plat::MK_LBUTTON | plat::MK_SHIFT, {MouseEvent::lButtonDown, 6, 10, 20, 0}},
      {plat::WM_LBUTTONUP, 0, {MouseEvent::lButtonUp, 0, 10, 20, 0}},
      {plat::WM_RBUTTONDOWN, plat::MK_RBUTTON, {MouseEvent::rButtonDown, 8, 10, 20, 0}},
      {plat::WM_RBUTTONUP, plat::MK_CONTROL, {MouseEvent::rButtonUp, 1, 10, 20, 0}},
      {plat::WM_MBUTTONDOWN, plat::MK_MBUTTON, {MouseEvent::mButtonDown, 16, 10, 20, 0}},
      {plat::WM_MBUTTONUP, all, {MouseEvent::mButtonUp, 31, 10, 20, 0}},
      // The wheel delta is the high word taken as signed, not 65416.
      {plat::WM_MOUSEWHEEL,
       plat::MAKEWPARAM(plat::MK_CONTROL, static_cast<plat::WORD>(-120)),
       {MouseEvent::wheel, 1, 10, 20, -120}},
      {plat::WM_MOUSEWHEEL, plat::MAKEWPARAM(0, 240), {MouseEvent::wheel, 0, 10, 20, 240}},
  };
  for (bool windowless : {false, true}) {
    SCOPED_TRACE(windowless ? "windowless" : "windowed");
    if (windowless) {
      // A fresh instance for the second mode, so no window or mouse state is left from the first.
      // events_ is not emptied by this, which is why the calls below are counted from a remembered
      // size.
      TearDown();
      SetUp();
    }
    const plat::HWND window = windowless ? attachWindowless(8, 8, nullptr) : attachWindowed(8, 8);
    EXPECT_EQ(plugin_->mouse(), (MouseState{0, -1, -1})) << "before the first message";
    for (const auto& c : cases) {
      const size_t before = events_.mouse().size();
      if (windowless) {
        // The two ways of delivery answer differently for a handled message: 1 from
        // NPP_HandleEvent, 0 from a window procedure.
        EXPECT_EQ(handleEvent(c.message, c.wParam, at(10, 20)), 1);
      } else {
        EXPECT_EQ(plat::SendMessageA(window, c.message, c.wParam, at(10, 20)), 0);
      }
      const std::vector<MouseCall> calls = events_.mouse();
      ASSERT_EQ(calls.size(), before + 1) << c.expected;
      EXPECT_EQ(calls.back(), c.expected);
      EXPECT_EQ(plugin_->mouse(), (MouseState{c.expected.keys, 10, 20})) << c.expected;
    }
    // Double clicks are answered and raise nothing.
    const size_t before = events_.mouse().size();
    // Sent at 1, 1 with the left button down, unlike the state before them, so the checks below
    // would show a double click that changed the mouse state.
    for (plat::UINT message : {plat::WM_LBUTTONDBLCLK, plat::WM_RBUTTONDBLCLK, plat::WM_MBUTTONDBLCLK}) {
      if (windowless) {
        EXPECT_EQ(handleEvent(message, plat::MK_LBUTTON, at(1, 1)), 1);
      } else {
        EXPECT_EQ(plat::SendMessageA(window, message, plat::MK_LBUTTON, at(1, 1)), 0);
      }
    }
    EXPECT_EQ(events_.mouse().size(), before);
    EXPECT_EQ(plugin_->mouse(), (MouseState{0, 10, 20})) << "the state of the last wheel turn";
  }
}

TEST_F(Input, TheUpdateEventReportsTheLastMouseState) {
  plugin_->deliverUpdate(0.5f);
  // An update reports zeros here, although mouse() itself starts at -1, -1 as the test above
  // expects.
  EXPECT_EQ(events_.lastUpdate(), (MouseState{0, 0, 0})) << "all 0 before the first mouse message";
  handleEvent(plat::WM_MOUSEMOVE, plat::MK_SHIFT | plat::MK_RBUTTON, at(33, 44));
  plugin_->deliverUpdate(0.75f);
  // Shift is 2 and the right button 8, hence 10.
  EXPECT_EQ(events_.lastUpdate(), (MouseState{10, 33, 44}));
}

TEST_F(Input, CapturedCoordinatesAreRelativeToThePlugIn) {
  const plat::HWND window = attachWindowed(100, 50);
  plugin_->setMouseCapture();
  EXPECT_EQ(plat::GetCapture(), window);
  EXPECT_TRUE(plugin_->mouseCaptured());
  // The expected point is the pointer less the embed's origin: 130 - 100 = 30 and 70 - 50 = 20.
  // Negative pointers show that the words are read as signed; -5 taken as 65531 would give 65431
  // instead of -105.
  const struct {
    int32_t embedX, embedY;  // NPWindow.x, .y
    int pointerX, pointerY;  // in the browser window, as 16-bit words
    int32_t x, y;            // what the listener hears
  } cases[] = {
      {100, 50, 130, 70, 30, 20},
      {100, 50, 40, 10, -60, -40},   // left of and above the plug-in
      {100, 50, -5, -2, -105, -52},  // outside the browser window too
      {-20, -10, 5, 5, 25, 15},      // a plug-in scrolled partly out of view
  };
  for (const auto& c : cases) {
    // Only the structure changes, with no NPP_SetWindow, so the origin must be read when the
    // message arrives and not remembered from the time of capture.
    description_.x = c.embedX;
    description_.y = c.embedY;
    plat::SendMessageA(window, plat::WM_MOUSEMOVE, 0, at(c.pointerX, c.pointerY));
    EXPECT_EQ(events_.mouse().back(), (MouseCall{MouseEvent::move, 0, c.x, c.y, 0}))
        << c.pointerX << "," << c.pointerY << " less " << c.embedX << "," << c.embedY;
    EXPECT_EQ(plugin_->mouse(), (MouseState{0, c.x, c.y}));
  }

  plugin_->releaseMouseCapture();
  EXPECT_EQ(plat::GetCapture(), nullptr);
  EXPECT_FALSE(plugin_->mouseCaptured());
  // The embed's origin is still -20, -10 from the last case, so a subtraction that went on after
  // the release would give 50, 30 instead of 30, 20.
  plat::SendMessageA(window, plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, at(30, 20));
  EXPECT_EQ(events_.mouse().back(), (MouseCall{MouseEvent::lButtonDown, 4, 30, 20, 0})) << "as they come";
}

TEST_F(Input, AWindowlessEmbedCapturesForItsHiddenChild) {
  const plat::HWND page = makeWindow();
  const plat::HWND child = attachWindowless(8, 8, page);
  ASSERT_NE(child, nullptr);
  plugin_->setMouseCapture();
  EXPECT_EQ(plat::GetCapture(), child);
  EXPECT_TRUE(plugin_->mouseCaptured());
  // The host sends captured messages to the capture window, in the page's
  // coordinates.
  plat::SendMessageA(child, plat::WM_MOUSEMOVE, 0, at(10, 4));
  // The page's point 10, 4 less the embed's origin 8, 8.
  EXPECT_EQ(events_.mouse().back(), (MouseCall{MouseEvent::move, 0, 2, -4, 0}));
  plugin_->releaseMouseCapture();
  EXPECT_EQ(plat::GetCapture(), nullptr);
}

TEST_F(Input, WithoutTheBrowsersWindowNothingIsCaptured) {
  ASSERT_EQ(attachWindowless(8, 8, nullptr), nullptr);
  plugin_->setMouseCapture();
  EXPECT_EQ(plat::GetCapture(), nullptr);
  EXPECT_FALSE(plugin_->mouseCaptured()) << "events keep the plug-in's own coordinates";
  // The same point as in the test above, but with no capture it must arrive as 10, 4 and not as 2,
  // -4.
  handleEvent(plat::WM_MOUSEMOVE, 0, at(10, 4));
  EXPECT_EQ(events_.mouse().back(), (MouseCall{MouseEvent::move, 0, 10, 4, 0}));
}

TEST_F(Input, TheStandardCursorsAreShownWithTheirHotSpots) {
  const struct {
    int32_t type;
    int xHot, yHot;
  } cases[] = {{0, 1, 1}, {1, 16, 16}, {2, 12, 5}, {3, 12, 11}};
  std::vector<std::vector<uint32_t>> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    plugin_->setMouseCursor(c.type);
    const plat::HCURSOR cursor = plugin_->cursor().cursor;
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor, standardCursor(c.type));
    EXPECT_FALSE(plugin_->cursor().owned);
    EXPECT_EQ(plat::GetCursor(), cursor) << "shown at once";
    CursorPicture p;
    ASSERT_TRUE(pictureOf(cursor, &p));
    EXPECT_EQ(p.width, 32);
    EXPECT_EQ(p.height, 32);
    EXPECT_EQ(p.xHot, c.xHot);
    EXPECT_EQ(p.yHot, c.yHot);
    // The top byte is alpha; a hot spot on a clear pixel would point with a part of the cursor
    // nobody sees.
    EXPECT_NE(p.pixel(p.xHot, p.yHot) >> 24, 0u) << "the hot spot lies on the picture";
    // Only clear, opaque black and opaque white may occur.
    for (uint32_t pixel : p.pixels)
      ASSERT_TRUE(pixel == 0 || pixel == 0xFF000000u || pixel == 0xFFFFFFFFu) << std::hex << pixel;
    for (const auto& other : seen) EXPECT_NE(other, p.pixels) << "four different pictures";
    seen.push_back(p.pixels);
  }
  // Standard cursors are the module's: the instance never destroys them.
  NPP_Destroy(&npp_, nullptr);
  // The instance is gone, so TearDown must not reach it through this pointer.
  plugin_ = nullptr;
  CursorPicture p;
  EXPECT_TRUE(pictureOf(standardCursor(3), &p));
}

TEST_F(Input, AnyOtherTypeRemovesTheCursorAndTheWindowsOwnShows) {
  const plat::HWND window = attachWindowed(0, 0);
  // The types in use are 0 to 3: 4 and -1 are the nearest values outside, and INT_MIN is the
  // extreme an index check has to survive.
  for (int32_t type : {7, 4, -1, INT_MIN}) {
    SCOPED_TRACE(type);
    // Set again in each round, so that every type is seen removing a cursor that was really there.
    plugin_->setMouseCursor(2);
    EXPECT_EQ(plat::refreshCursor(window), standardCursor(2));
    plugin_->setMouseCursor(type);
    EXPECT_EQ(plugin_->cursor().cursor, nullptr);
    EXPECT_EQ(plat::GetCursor(), standardCursor(2)) << "nothing shown until the next WM_SETCURSOR";
    EXPECT_EQ(plat::refreshCursor(window), plat::LoadArrowCursor()) << "the browser window's class cursor";
  }
}

TEST_F(Input, AWindowlessEmbedAnswersSetCursorOnlyWithACursor) {
  attachWindowless(8, 8, nullptr);
  // WM_SETCURSOR carries the hit-test code in the low word and the mouse message that caused it in
  // the high word.
  const plat::LPARAM client = plat::MAKELPARAM(plat::HTCLIENT, static_cast<plat::WORD>(plat::WM_MOUSEMOVE));
  plugin_->setMouseCursor(1);
  // Setting a cursor shows it at once, so it is cleared here; otherwise the GetCursor check below
  // would hold even if the event did nothing.
  plat::SetCursor(nullptr);
  EXPECT_EQ(handleEvent(plat::WM_SETCURSOR, 0, client), 1);
  EXPECT_EQ(plat::GetCursor(), standardCursor(1));
  plugin_->setMouseCursor(7);
  EXPECT_EQ(handleEvent(plat::WM_SETCURSOR, 0, client), 0) << "the browser shows its own";
}

TEST_F(Input, ACustomCursorReplacesTheOneBeforeAndIsDestroyedWithTheInstance) {
  // Two 16-pixel frames: the first opaque white, the second clear but for its
  // pixel (3, 4) counted from the picture's top.
  constexpr int32_t kSide = 16;
  std::vector<uint8_t> bgra(2 * kSide * kSide * 4, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < 2 * kSide; ++x) {
      if (x >= kSide && !(x == kSide + 3 && y == 4)) continue;
      // The rows are stored bottom first. The second frame's pixel 3, 4 is column 19 of stored row
      // 16 - 1 - 4 = 11, so its four bytes begin at (11 * 32 + 19) * 4 = 1484. All four are 0xFF,
      // alpha included, which makes it opaque white.
      std::memset(&bgra[(static_cast<size_t>(kSide - 1 - y) * 2 * kSide + x) * 4], 0xFF, 4);
    }
  }
  addStrip("strip", kSide, 2, bgra, true);
  addStrip("pending", kSide, 1, {}, false);

  ASSERT_EQ(customCursor("strip", 1, 3, 4), 0);
  const plat::HCURSOR first = plugin_->cursor().cursor;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(plugin_->cursor().owned);
  EXPECT_EQ(plat::GetCursor(), first) << "shown at once";
  // The frame's pixel (3, 4) is the cursor's 2 x 2 block at (6, 8), and the
  // hot spot stays on it.
  CursorPicture p;
  ASSERT_TRUE(pictureOf(first, &p));
  ASSERT_EQ(p.width, 32);
  ASSERT_EQ(p.height, 32);
  EXPECT_EQ(p.xHot, 6);
  EXPECT_EQ(p.yHot, 8);
  // Checking all 1024 pixels pins down the frame, the row order and the scaling together: frame 0
  // would be white everywhere, and an unflipped picture would put the block at rows 22 and 23.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool block = (x == 6 || x == 7) && (y == 8 || y == 9);
      ASSERT_EQ(p.pixel(x, y), block ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
  }

  ASSERT_EQ(customCursor("strip", 0, 0, 0), 0);
  const plat::HCURSOR second = plugin_->cursor().cursor;
  EXPECT_NE(second, first);
  EXPECT_FALSE(pictureOf(first, &p)) << "the replaced cursor is destroyed";
  // Destroying it again fails, so the handle is really gone and not merely unreadable.
  EXPECT_FALSE(plat::DestroyCursor(first));

  // A refused cursor changes nothing.
  const struct {
    const char* image;
    int32_t frame, hx, hy, code;
  } refusals[] = {
      {"missing", 0, 0, 0, -1}, {"pending", 0, 0, 0, -2}, {"strip", 2, 0, 0, -3},
      {"strip", 0, 16, 0, -4},  {"strip", 0, 0, 16, -5},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(customCursor(r.image, r.frame, r.hx, r.hy), r.code) << r.image;
    EXPECT_EQ(plugin_->cursor().cursor, second);
    EXPECT_TRUE(plugin_->cursor().owned);
    EXPECT_EQ(plat::GetCursor(), second);
  }

  // A standard cursor replaces it too, and is not owned.
  plugin_->setMouseCursor(0);
  EXPECT_FALSE(pictureOf(second, &p));
  EXPECT_FALSE(plugin_->cursor().owned);

  // 15, 15 is the last pixel of the frame and is accepted, the other side of the limit that
  // refused 16 above.
  ASSERT_EQ(customCursor("strip", 0, 15, 15), 0);
  // The handle is copied out first, because the instance that holds it cannot be asked once it is
  // destroyed.
  const plat::HCURSOR third = plugin_->cursor().cursor;
  NPP_Destroy(&npp_, nullptr);
  plugin_ = nullptr;
  EXPECT_FALSE(pictureOf(third, &p)) << "an owned cursor goes with the instance";
  EXPECT_TRUE(pictureOf(standardCursor(0), &p));
}

TEST_F(Input, TheModulesWindowsHaveAtlClassNames) {
  // The page is needed for the hidden child to be made at all.
  const plat::HWND page = makeWindow();
  const plat::HWND child = attachWindowless(8, 8, page);
  ASSERT_NE(child, nullptr);
  char childClass[32] = {};
  char callerClass[32] = {};
  ASSERT_GT(plat::GetClassNameA(child, childClass, sizeof childClass), 0);
  ASSERT_GT(plat::GetClassNameA(plugin_->mainThreadCaller()->window(), callerClass, sizeof callerClass), 0);
  EXPECT_TRUE(isAtlClassName(childClass)) << childClass;
  EXPECT_TRUE(isAtlClassName(callerClass)) << callerClass;
  EXPECT_STRNE(childClass, callerClass) << "one class per kind of window";

  plat::WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  ASSERT_TRUE(plat::GetClassInfoExA(nullptr, childClass, &wc));
  // Windows sends double-click messages only to windows whose class has CS_DBLCLKS; without it a
  // second press arrives as an ordinary button-down, which the listener would hear.
  EXPECT_EQ(wc.style, plat::CS_HREDRAW | plat::CS_VREDRAW | plat::CS_DBLCLKS);
  // A class background may be a system colour's index plus one in place of a brush handle; the one
  // added keeps colour 0 from looking like no brush.
  EXPECT_EQ(wc.hbrBackground, reinterpret_cast<plat::HBRUSH>(static_cast<uintptr_t>(plat::COLOR_WINDOW + 1)));
  EXPECT_EQ(wc.hCursor, plat::LoadArrowCursor());
  EXPECT_EQ(wc.lpfnWndProc, &WindowPart::procedure);
}

TEST_F(Input, TheStandardCursorsComeWithAttachingAndGoWithDetaching) {
  const plat::HCURSOR arrow = standardCursor(0);
  ASSERT_NE(arrow, nullptr);
  attachModule(&testing::cursorResources());
  EXPECT_EQ(standardCursor(0), arrow) << "attaching again changes nothing";
  // 4 is the first type past the end; it and -1 must answer null rather than index outside the
  // table.
  EXPECT_EQ(standardCursor(4), nullptr);
  EXPECT_EQ(standardCursor(-1), nullptr);
  // The instance goes before the module it belongs to, the same order TearDown keeps.
  NPP_Destroy(&npp_, nullptr);
  plugin_ = nullptr;
  detachModule();
  for (int32_t type = 0; type < kStandardCursorCount; ++type) EXPECT_EQ(standardCursor(type), nullptr);
  // The handle was saved before detaching, since standardCursor() no longer gives it. That it
  // cannot be destroyed now shows that detaching freed the cursor and did not just forget it.
  EXPECT_FALSE(plat::DestroyCursor(arrow)) << "destroyed";
}

}  // namespace
}  // namespace kwm::host
