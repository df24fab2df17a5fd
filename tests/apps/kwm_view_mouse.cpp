// The window messages kwm-view makes of mouse events, as the module decodes them.
#include <gtest/gtest.h>

#include "mouse_messages.h"
#include "platform/window.h"

using namespace kwm::view;

namespace {

TEST(KwmViewMouse, ButtonsAndKeysBecomeTheirMkBits) {
  struct Case {
    uint32_t held;
    plat::WPARAM bits;
  };
  for (Case c : {Case{0, 0}, {kHeldLeft, plat::MK_LBUTTON}, {kHeldRight, plat::MK_RBUTTON},
                 {kHeldMiddle, plat::MK_MBUTTON}, {kHeldShift, plat::MK_SHIFT},
                 {kHeldControl | kHeldLeft, plat::MK_CONTROL | plat::MK_LBUTTON}}) {
    EXPECT_EQ(moveMessage(3, 4, c.held).wParam, c.bits) << c.held;
  }
}

TEST(KwmViewMouse, EachButtonHasItsDownAndUpMessage) {
  struct Case {
    MouseButton button;
    bool down;
    plat::UINT message;
  };
  for (Case c : {Case{MouseButton::left, true, plat::WM_LBUTTONDOWN}, {MouseButton::left, false, plat::WM_LBUTTONUP},
                 {MouseButton::right, true, plat::WM_RBUTTONDOWN}, {MouseButton::right, false, plat::WM_RBUTTONUP},
                 {MouseButton::middle, true, plat::WM_MBUTTONDOWN},
                 {MouseButton::middle, false, plat::WM_MBUTTONUP}}) {
    EXPECT_EQ(buttonMessage(c.button, c.down, 0, 0, 0).message, c.message);
  }
}

TEST(KwmViewMouse, PointsAreSixteenBitWordsAndNegativeOnesKeepTheirSign) {
  const MouseMessage inside = buttonMessage(MouseButton::left, true, 300, 200, kHeldLeft);
  EXPECT_EQ(plat::GET_X_LPARAM(inside.lParam), 300);
  EXPECT_EQ(plat::GET_Y_LPARAM(inside.lParam), 200);
  // Left of and above the page window, while the module holds the capture.
  const MouseMessage outside = moveMessage(-5, -20, kHeldLeft);
  EXPECT_EQ(plat::GET_X_LPARAM(outside.lParam), -5);
  EXPECT_EQ(plat::GET_Y_LPARAM(outside.lParam), -20);
  EXPECT_EQ(plat::LOWORD(static_cast<uintptr_t>(outside.lParam)), 0xFFFB);
}

TEST(KwmViewMouse, TheWheelDeltaIsSignedWithTheKeysBelowIt) {
  struct Case {
    int notches;
    short delta;
  };
  for (Case c : {Case{1, 120}, {-1, -120}, {3, 360}, {-400, -32768}, {400, 32767}}) {
    const MouseMessage wheel = wheelMessage(c.notches, 7, 8, kHeldControl);
    EXPECT_EQ(wheel.message, plat::WM_MOUSEWHEEL);
    EXPECT_EQ(plat::GET_WHEEL_DELTA_WPARAM(wheel.wParam), c.delta) << c.notches;
    EXPECT_EQ(plat::GET_KEYSTATE_WPARAM(wheel.wParam), plat::MK_CONTROL);
    EXPECT_EQ(plat::GET_X_LPARAM(wheel.lParam), 7);
  }
}

}  // namespace
