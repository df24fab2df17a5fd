// The set-window step, the window part's subclassing and hidden child window,
// the message map, repaint requests, and NPP_Destroy's teardown.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "../loop/loop_probe.h"
#include "host_test_support.h"
#include "npp_functions.h"
#include "platform/gdi.h"
#include "platform/timer.h"
#include "plugin_instance.h"

namespace kwm::host {
namespace {

using testing::HostTest;
using testing::pumpUntil;

// The browser's window procedure: counts what reaches it.
int gBrowserMessages = 0;
plat::LRESULT browserProcedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                               plat::LPARAM lParam) {
  if (message == plat::WM_KEYDOWN || message == plat::WM_LBUTTONDBLCLK) ++gBrowserMessages;
  return plat::DefWindowProcA(window, message, wParam, lParam);
}

// Someone who subclasses the window after the module, forwarding everything.
plat::WNDPROC gBeforeOther = nullptr;
plat::LRESULT otherProcedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                             plat::LPARAM lParam) {
  return plat::CallWindowProcA(gBeforeOther, window, message, wParam, lParam);
}

constexpr const char* kBrowserClass = "HostTestBrowserWindow";

plat::HWND browserWindow(int width = 100, int height = 80) {
  plat::WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  if (!plat::GetClassInfoExA(nullptr, kBrowserClass, &existing)) {
    plat::WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &browserProcedure;
    wc.lpszClassName = kBrowserClass;
    plat::RegisterClassExA(&wc);
  }
  return plat::CreateWindowExA(0, kBrowserClass, "", plat::WS_OVERLAPPED, 0, 0, width, height, nullptr,
                               nullptr, nullptr, nullptr);
}

// Reads the slot that subclassing writes, so comparing the result with a function's address tells
// who receives the window's messages first.
plat::WNDPROC procedureOf(plat::HWND window) {
  return reinterpret_cast<plat::WNDPROC>(plat::GetWindowLongPtrA(window, plat::GWLP_WNDPROC));
}

// The last argument FALSE keeps the query from erasing the background. The update region is left
// as it is, so a test can poll this repeatedly.
bool isInvalid(plat::HWND window) {
  plat::RECT rect{};
  return plat::GetUpdateRect(window, &rect, plat::FALSE) != plat::FALSE;
}

// The instance keeps the address of the description, as browserWindow() shows, so the returned
// value has to live in a local that outlasts the calls made with it.
NPWindow windowed(plat::HWND window, uint32_t width = 100, uint32_t height = 80) {
  NPWindow description{};
  description.window = window;
  description.width = width;
  description.height = height;
  description.type = NPWindowTypeWindow;
  return description;
}

// Leaves the window handle null, as a windowless embed has none of its own. The origin of 8, 8 is
// deliberately not zero: repaint rectangles are still expected to begin at 0, 0, relative to the
// drawable and not to the page.
NPWindow drawable(uint32_t width, uint32_t height) {
  NPWindow description{};
  description.x = 8;
  description.y = 8;
  description.width = width;
  description.height = height;
  description.type = NPWindowTypeDrawable;
  return description;
}

// Gives each test an instance made through NPP_New, whose update thread does not run until
// NPP_SetWindow accepts a window.
class Window : public HostTest {
 protected:
  // The counter is a global shared by the tests, so it is reset here. A failed NPP_New ends the
  // setup before plugin_ is filled, and the test body is then skipped.
  void SetUp() override {
    HostTest::SetUp();
    gBrowserMessages = 0;
    ASSERT_EQ(NPP_New(nullptr, &npp_, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
    plugin_ = pluginInstanceOf(&npp_);
  }
  // The instance goes first, so that it can detach from windows that still exist. The result of
  // NPP_Destroy is ignored because several tests have already destroyed the instance and left
  // pdata null.
  void TearDown() override {
    NPP_Destroy(&npp_, nullptr);
    for (plat::HWND window : windows_) plat::DestroyWindow(window);
    HostTest::TearDown();
  }
  // Records the window for TearDown. A test that destroys such a window itself has to take it out
  // of windows_ as well.
  plat::HWND makeWindow() {
    windows_.push_back(browserWindow());
    return windows_.back();
  }
  // Goes through plugin_, so it may be asked only while the instance exists, not after
  // NPP_Destroy.
  bool threadRuns() { return plugin_->currentWorld()->updateThread().isRunning(); }

  NPP_t npp_{};
  // Looked up once in SetUp and not cleared by NPP_Destroy, unlike npp_.pdata.
  PluginInstance* plugin_ = nullptr;
  std::vector<plat::HWND> windows_;
};

TEST_F(Window, AWindowedEmbedIsSubclassedAndGetsItsProcedureBack) {
  plat::HWND window = makeWindow();
  NPWindow description = windowed(window);
  EXPECT_EQ(NPP_SetWindow(&npp_, &description), NPERR_NO_ERROR);
  EXPECT_EQ(procedureOf(window), &WindowPart::procedure);
  EXPECT_EQ(plugin_->windowPart().previousProcedure(), &browserProcedure);
  EXPECT_EQ(plugin_->browserWindow(), &description);
  EXPECT_TRUE(threadRuns());

  // What the map does not handle reaches the browser's procedure.
  plat::SendMessageA(window, plat::WM_KEYDOWN, 0, 0);
  // The map answers the double-click itself, so the counter stands at 1 from the key message
  // alone; 2 would mean that both had reached the browser.
  EXPECT_EQ(plat::SendMessageA(window, plat::WM_LBUTTONDBLCLK, 0, 0), 0);
  EXPECT_EQ(gBrowserMessages, 1);

  // The first update asks for the whole window to be painted.
  ASSERT_TRUE(pumpUntil([&] { return isInvalid(window); }));

  // Destroying here, while the window still exists, lets the restored procedure be read back.
  NPP_Destroy(&npp_, nullptr);
  EXPECT_EQ(procedureOf(window), &browserProcedure);
  EXPECT_EQ(npp_.pdata, nullptr);
}

// The old procedure may be put back only while the module's own is still the window's current one;
// otherwise the later subclasser would be cut out. Messages then run from otherProcedure through
// WindowPart::procedure to browserProcedure, so the middle one must keep forwarding after its
// instance has gone.
TEST_F(Window, AWindowSubclassedAgainIsLeftAlone) {
  plat::HWND window = makeWindow();
  NPWindow description = windowed(window);
  NPP_SetWindow(&npp_, &description);
  gBeforeOther = procedureOf(window);
  plat::SetWindowLongPtrA(window, plat::GWLP_WNDPROC, reinterpret_cast<plat::LONG_PTR>(&otherProcedure));
  NPP_Destroy(&npp_, nullptr);
  EXPECT_EQ(procedureOf(window), &otherProcedure);
  // The chain still ends at the browser's procedure.
  plat::SendMessageA(window, plat::WM_KEYDOWN, 0, 0);
  plat::SendMessageA(window, plat::WM_LBUTTONDBLCLK, 0, 0);
  // Both messages count now, where a live instance would have kept the double-click and left the
  // total at 1.
  EXPECT_EQ(gBrowserMessages, 2) << "the instance is gone, so nothing is handled on the way";
}

TEST_F(Window, AnotherWindowDetachesAndTheNextCallAttaches) {
  plat::HWND first = makeWindow();
  plat::HWND second = makeWindow();
  NPWindow one = windowed(first);
  NPWindow two = windowed(second);
  NPP_SetWindow(&npp_, &one);
  // The repeated call must not subclass the window again. Had it saved the module's own procedure
  // as the previous one, the later check that the first window gets browserProcedure back would
  // fail.
  NPP_SetWindow(&npp_, &one);
  EXPECT_EQ(plugin_->windowPart().window(), first);

  // A different window only undoes the old attachment: the thread stops, the procedure is restored
  // and both stored windows become null. Attaching takes another call with the same description.
  NPP_SetWindow(&npp_, &two);
  EXPECT_FALSE(threadRuns());
  EXPECT_EQ(procedureOf(first), &browserProcedure);
  EXPECT_EQ(plugin_->browserWindow(), nullptr);
  EXPECT_EQ(plugin_->windowPart().window(), nullptr);
  EXPECT_EQ(procedureOf(second), &browserProcedure) << "nothing attached until the next call";

  NPP_SetWindow(&npp_, &two);
  EXPECT_EQ(plugin_->windowPart().window(), second);
  EXPECT_EQ(procedureOf(second), &WindowPart::procedure);
  EXPECT_TRUE(threadRuns());
}

TEST_F(Window, AWindowThatEndsIsForgotten) {
  plat::HWND window = makeWindow();
  NPWindow description = windowed(window);
  NPP_SetWindow(&npp_, &description);
  // The window part learns of the end from the messages DestroyWindow sends through the subclassed
  // procedure. The list is then cleared so that TearDown does not destroy the same handle again.
  plat::DestroyWindow(window);
  windows_.clear();
  EXPECT_EQ(plugin_->windowPart().window(), nullptr);
  plugin_->requestRepaint();  // no window left to invalidate
}

TEST_F(Window, AWindowlessEmbedGetsAHiddenChildOfTheBrowsersWindow) {
  plat::HWND page = makeWindow();
  // Has to be set before NPP_SetWindow, which takes the parent of the hidden child from the
  // browser's answer.
  browser().netscapeWindow = page;
  NPWindow description = drawable(64, 48);
  NPP_SetWindow(&npp_, &description);
  plat::HWND child = plugin_->windowPart().window();
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(plugin_->windowPart().holdsWindowlessChild());
  EXPECT_EQ(plat::GetParent(child), page);
  EXPECT_FALSE(plat::IsWindowVisible(child));
  plat::RECT rect{1, 1, 1, 1};
  plat::GetClientRect(child, &rect);
  EXPECT_EQ(rect.right - rect.left, 0);
  EXPECT_EQ(rect.bottom - rect.top, 0);
  EXPECT_TRUE(threadRuns());
  // The child's messages go through the map.
  EXPECT_EQ(plat::SendMessageA(child, plat::WM_LBUTTONDBLCLK, 0, 0), 0);

  // The child belongs to the instance and ends with it, while the page's window stays for TearDown
  // to destroy.
  NPP_Destroy(&npp_, nullptr);
  EXPECT_FALSE(plat::IsWindow(child));
}

// The hidden child is optional: without a parent window there is none, yet the thread starts, and
// repaints go through the browser instead of a window handle.
TEST_F(Window, AWindowlessEmbedWithoutTheBrowsersWindowStillRuns) {
  NPWindow description = drawable(64, 48);
  NPP_SetWindow(&npp_, &description);
  EXPECT_EQ(plugin_->windowPart().window(), nullptr);
  EXPECT_TRUE(threadRuns());
  // frameRendered -> requestRepaint -> NPN_InvalidateRect, top 0, left 0,
  // bottom the height, right the width.
  ASSERT_TRUE(pumpUntil([&] { return !browser().invalidations.empty(); }));
  const NPRect rect = browser().invalidations.front();
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.bottom, 48);
  EXPECT_EQ(rect.right, 64);
}

TEST_F(Window, AWindowlessCallWithTheSameWindowAndSizeDoesNothing) {
  plat::useVirtualClock(true);
  scene::World* world = plugin_->currentWorld();
  loop::testing::LoopProbe probe;
  // The observer is installed before NPP_SetWindow starts the thread, so that no wait is missed.
  // Holding the loop at its waits keeps it from changing the flags while this thread compares
  // them.
  world->updateThread().setObserver(&probe);
  probe.setHold(true);
  NPWindow description = drawable(64, 48);
  NPP_SetWindow(&npp_, &description);
  // The thread's own first wake-up and the step's request: two updates, each
  // ending in a repaint sent to this thread, after which the loop goes to its
  // next wait without sending anything more.
  probe.awaitWaiting(1);
  probe.release();
  ASSERT_TRUE(pumpUntil([&] { return browser().invalidations.size() >= 1; }));
  probe.awaitWaiting(2);
  probe.release();
  ASSERT_TRUE(pumpUntil([&] { return browser().invalidations.size() >= 2; }));
  probe.awaitWaiting(3);
  // A snapshot of the idle loop. Comparing the whole set means that a change to any flag by the
  // repeated call makes the test fail.
  const scene::UpdateFlags ready{false, false, true, false, false};
  ASSERT_EQ(world->updateFlags(), ready);

  NPP_SetWindow(&npp_, &description);
  EXPECT_EQ(world->updateFlags(), ready) << "no update requested";
  // The same object is changed in place, from 48 to 50, so the instance can notice only by
  // comparing with a size it remembered itself, not with the description it was given before.
  description.height = 50;
  NPP_SetWindow(&npp_, &description);
  EXPECT_TRUE(world->updateFlags().updatePending);

  // The hold is lifted first so that the loop can run to its end. Destroying the instance here,
  // not in TearDown, stops the thread while the probe it reports to is still in scope.
  probe.setHold(false);
  NPP_Destroy(&npp_, nullptr);
  plat::useVirtualClock(false);
}

TEST_F(Window, RepaintRequestsWaitWhileADestroyIsInProgress) {
  // The height does not fit the 16-bit fields of NPRect: wrapped, it would become 70000 - 65536 =
  // 4464, so it has to be limited to 65535.
  NPWindow description = drawable(640, 70000);
  NPP_SetWindow(&npp_, &description);
  ASSERT_TRUE(pumpUntil([&] { return !browser().invalidations.empty(); }));
  browser().invalidations.clear();
  // Stands in for an NPP_Destroy that has begun and not yet returned.
  enterDestroy();
  plugin_->requestRepaint();
  EXPECT_TRUE(browser().invalidations.empty());
  leaveDestroy();
  plugin_->requestRepaint();
  // The request made during the destruction is not replayed afterwards: the single entry comes
  // from the second request.
  ASSERT_EQ(browser().invalidations.size(), 1u);
  EXPECT_EQ(browser().invalidations[0].bottom, 0xFFFF) << "clamped, not wrapped";
  EXPECT_EQ(browser().invalidations[0].right, 640);
}

TEST_F(Window, OtherWindowTypesAreIgnored) {
  NPWindow description = drawable(10, 10);
  for (int type : {0, 3, 7, -1}) {
    // Copies the bytes because these numbers are not enumerators, and casting one outside the
    // enumeration's range would be undefined.
    std::memcpy(&description.type, &type, sizeof type);
    EXPECT_EQ(NPP_SetWindow(&npp_, &description), NPERR_NO_ERROR);
  }
  EXPECT_EQ(NPP_SetWindow(&npp_, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(plugin_->browserWindow(), nullptr);
  EXPECT_FALSE(threadRuns());
  plugin_->requestRepaint();
  EXPECT_TRUE(browser().invalidations.empty());
}

// A result of 1 means that the map handled the event, 0 that it is left to the browser.
// WM_SETCURSOR depends on state: it is 0 in the table and 1 once the instance has a cursor.
TEST_F(Window, HandleEventRoutesIntoTheMessageMap) {
  struct Case {
    plat::UINT message;
    int16_t handled;
  };
  const Case cases[] = {
      {plat::WM_LBUTTONDBLCLK, 1}, {plat::WM_RBUTTONDBLCLK, 1}, {plat::WM_MBUTTONDBLCLK, 1},
      {plat::WM_SIZE, 1},          {plat::WM_SETCURSOR, 0},     {plat::WM_KEYDOWN, 0},
      {plat::WM_USER, 0},
  };
  for (const Case& c : cases) {
    NPEvent event{static_cast<uint16_t>(c.message), 0, 0};
    EXPECT_EQ(NPP_HandleEvent(&npp_, &event), c.handled) << c.message;
  }
  EXPECT_EQ(NPP_HandleEvent(&npp_, nullptr), 0);
  NPP_t empty{};
  NPEvent event{static_cast<uint16_t>(plat::WM_SIZE), 0, 0};
  // WM_SIZE gave 1 above, so the 0 here comes from the missing instance and not from the message.
  EXPECT_EQ(NPP_HandleEvent(&empty, &event), 0);

  // With a cursor of its own, the instance sets it and handles WM_SETCURSOR.
  uint8_t andMask[4 * 32] = {};
  // The masks hold one bit a pixel: 32 pixels make 4 bytes a row, and 32 rows make 128 bytes.
  uint8_t xorMask[4 * 32] = {};
  plat::HCURSOR cursor = plat::CreateCursor(nullptr, 0, 0, 32, 32, andMask, xorMask);
  ASSERT_NE(cursor, nullptr);
  plugin_->cursor().cursor = cursor;
  plugin_->cursor().owned = true;
  NPEvent setCursor{static_cast<uint16_t>(plat::WM_SETCURSOR), 0, 0};
  EXPECT_EQ(NPP_HandleEvent(&npp_, &setCursor), 1);
  EXPECT_EQ(plat::GetCursor(), cursor);
  // Another cursor is selected first, because a cursor must not be destroyed while it is in use.
  plat::SetCursor(plat::LoadArrowCursor());
  // Owned, so the instance destroys it.
  NPP_Destroy(&npp_, nullptr);
  // Destroying a handle that is already gone fails, which shows that the instance did it.
  EXPECT_FALSE(plat::DestroyCursor(cursor));
}

// An instance whose shutdown destroys another instance first, as a sent
// message arriving during a destruction can.
class NestingInstance final : public PluginInstance {
 public:
  using PluginInstance::PluginInstance;
  // The hook runs before the base class's shutdown, so the outer instance is still whole when the
  // nested destruction takes place.
  void shutdown() override {
    if (during) during();
    PluginInstance::shutdown();
  }
  std::function<void()> during;
};

TEST_F(Window, NestedDestroysInvalidateTheDesktopOnceWhenTheOuterEnds) {
  plat::HWND window = makeWindow();
  // Clears what creating the window left to paint, so that a later invalid state can come only
  // from the desktop being repainted.
  plat::ValidateRect(window, nullptr);
  ASSERT_FALSE(isInvalid(window));

  NPP_t outer{};
  auto* nesting = new NestingInstance(&outer);
  // Hands the instance over: NPP_Destroy reaches it through pdata, and the test does not delete
  // it.
  outer.pdata = nesting;
  bool checked = false;
  nesting->during = [&] {
    // The outer call counts as 1. The inner one adds its own and takes it away again, so the count
    // reads 1 on both sides, and the desktop waits for it to reach 0.
    EXPECT_EQ(pendingDestroyCount(), 1);
    EXPECT_EQ(NPP_Destroy(&npp_, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(npp_.pdata, nullptr);
    EXPECT_EQ(pendingDestroyCount(), 1);
    EXPECT_FALSE(isInvalid(window)) << "the inner destruction does not repaint the desktop";
    checked = true;
  };
  EXPECT_EQ(NPP_Destroy(&outer, nullptr), NPERR_NO_ERROR);
  // Without this the test would pass even if the hook, and the expectations in it, had never run.
  EXPECT_TRUE(checked);
  EXPECT_EQ(pendingDestroyCount(), 0);
  EXPECT_TRUE(isInvalid(window));

  // A refused call leaves the count as it was and repaints nothing.
  plat::ValidateRect(window, nullptr);
  EXPECT_EQ(NPP_Destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(pendingDestroyCount(), 0);
  EXPECT_FALSE(isInvalid(window));
}

}  // namespace
}  // namespace kwm::host
