// The window messages kwm-view makes of SDL's mouse events, as the module
// decodes them; where they go; the cursor the embed asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "mouse_messages.h"
#include "orbit.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "sdl_mouse.h"

using namespace kwm::view;

namespace {

// The held mask packs buttons and keys together, and each bit must map to its own MK_ flag. The
// last row sets two bits at once, so the flags have to be ORed and not picked one at a time.
TEST(KwmViewMouse, ButtonsAndKeysBecomeTheirMkBits) {
  struct Case {
    uint32_t held;
    plat::WPARAM bits;
  };
  // The first row spells out Case because the list's element type is deduced from it; a bare {0,
  // 0} there would not compile. The later rows convert to that type.
  for (Case c : {Case{0, 0},
                 {kHeldLeft, plat::MK_LBUTTON},
                 {kHeldRight, plat::MK_RBUTTON},
                 {kHeldMiddle, plat::MK_MBUTTON},
                 {kHeldShift, plat::MK_SHIFT},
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
  for (Case c : {Case{MouseButton::left, true, plat::WM_LBUTTONDOWN},
                 {MouseButton::left, false, plat::WM_LBUTTONUP},
                 {MouseButton::right, true, plat::WM_RBUTTONDOWN},
                 {MouseButton::right, false, plat::WM_RBUTTONUP},
                 {MouseButton::middle, true, plat::WM_MBUTTONDOWN},
                 {MouseButton::middle, false, plat::WM_MBUTTONUP}}) {
    EXPECT_EQ(buttonMessage(c.button, c.down, 0, 0, 0).message, c.message);
  }
}

TEST(KwmViewMouse, PointsAreSixteenBitWordsAndNegativeOnesKeepTheirSign) {
  // lParam holds x in its low word and y in its high word, so 300 and 200 have to come back from
  // separate halves.
  const MouseMessage inside = buttonMessage(MouseButton::left, true, 300, 200, kHeldLeft);
  EXPECT_EQ(plat::GET_X_LPARAM(inside.lParam), 300);
  EXPECT_EQ(plat::GET_Y_LPARAM(inside.lParam), 200);
  // Left of and above the page window, while the module holds the capture.
  const MouseMessage outside = moveMessage(-5, -20, kHeldLeft);
  EXPECT_EQ(plat::GET_X_LPARAM(outside.lParam), -5);
  EXPECT_EQ(plat::GET_Y_LPARAM(outside.lParam), -20);
  // -5 as a 16-bit word is 65536 - 5 = 65531, or 0xFFFB. Reading the word unsigned would place the
  // pointer far to the right, hence the signed GET_X_LPARAM above.
  EXPECT_EQ(plat::LOWORD(static_cast<uintptr_t>(outside.lParam)), 0xFFFB);
}

TEST(KwmViewMouse, TheWheelDeltaIsSignedWithTheKeysBelowIt) {
  struct Case {
    int notches;
    short delta;
  };
  // A notch is worth 120, and the product is clamped to a signed 16-bit word. 400 notches make
  // 48000, which must stop at 32767, since a plain cast would wrap to a negative delta and turn
  // the scroll round.
  for (Case c : {Case{1, 120}, {-1, -120}, {3, 360}, {-400, -32768}, {400, 32767}}) {
    const MouseMessage wheel = wheelMessage(c.notches, 7, 8, kHeldControl);
    EXPECT_EQ(wheel.message, plat::WM_MOUSEWHEEL);
    EXPECT_EQ(plat::GET_WHEEL_DELTA_WPARAM(wheel.wParam), c.delta) << c.notches;
    EXPECT_EQ(plat::GET_KEYSTATE_WPARAM(wheel.wParam), plat::MK_CONTROL);
    EXPECT_EQ(plat::GET_X_LPARAM(wheel.lParam), 7);
  }
}

// The state argument is SDL's mask of the buttons down during the move, not the single button that
// changed.
SDL_Event motion(int x, int y, Uint32 state) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  event.motion.state = state;
  return event;
}

SDL_Event button(Uint32 type, Uint8 which, int x, int y) {
  SDL_Event event{};
  event.type = type;
  event.button.button = which;
  event.button.x = x;
  event.button.y = y;
  return event;
}

SDL_Event wheel(int notches, Uint32 direction, int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = notches;
  event.wheel.direction = direction;
  event.wheel.mouseX = x;
  event.wheel.mouseY = y;
  return event;
}

// One held mask runs through the steps in order, so each expected key set depends on the rows
// before it. Modifiers come fresh with each event: Control in the first row is gone by the second,
// while the left button stays.
TEST(KwmViewMouse, SdlEventsBecomeMessagesWithTheButtonsHeldAfterThem) {
  uint32_t held = 0;
  struct Step {
    SDL_Event event;
    SDL_Keymod mods;
    plat::UINT message;
    plat::WPARAM keys;
  };
  const Step steps[] = {
      {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), KMOD_LCTRL, plat::WM_LBUTTONDOWN,
       plat::MK_LBUTTON | plat::MK_CONTROL},
      {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 20), KMOD_RSHIFT, plat::WM_RBUTTONDOWN,
       plat::MK_LBUTTON | plat::MK_RBUTTON | plat::MK_SHIFT},
      {button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20), KMOD_NONE, plat::WM_LBUTTONUP, plat::MK_RBUTTON},
      {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 20), KMOD_NONE, plat::WM_MBUTTONDOWN,
       plat::MK_RBUTTON | plat::MK_MBUTTON},
      // A move carries what SDL says is down, a release outside the window included.
      {motion(11, 21, SDL_BUTTON_LMASK), KMOD_CTRL, plat::WM_MOUSEMOVE, plat::MK_LBUTTON | plat::MK_CONTROL},
      {button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21), KMOD_NONE, plat::WM_LBUTTONUP, 0},
  };
  for (const Step& step : steps) {
    // pointerMessage both reads and updates held: a press adds its bit, a release removes it, and
    // a move replaces the buttons with SDL's state.
    const std::optional<PointerMessage> m = pointerMessage(step.event, step.mods, &held);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->message.message, step.message);
    EXPECT_EQ(m->message.wParam, step.keys) << std::hex << step.message;
    // The position is given twice, as plain x and y and packed in lParam, and the two must agree.
    EXPECT_EQ(plat::GET_X_LPARAM(m->message.lParam), m->x);
    EXPECT_EQ(plat::GET_Y_LPARAM(m->message.lParam), m->y);
  }
  // The right and middle buttons were pressed last without both being released, so zero here shows
  // that the move's left-only state dropped them before the final release cleared the left one.
  EXPECT_EQ(held, 0u);
  EXPECT_FALSE(pointerMessage(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 1), KMOD_NONE, &held))
      << "no message for the side buttons";
  EXPECT_EQ(held, 0u);
}

TEST(KwmViewMouse, EachWheelNotchIs120AwayFromTheUserWhateverTheDevicesDirection) {
  struct Case {
    int notches;
    Uint32 direction;
    std::optional<short> delta;
  };
  // A flipped device reports the opposite sign, so 2 flipped notches become -2 * 120 = -240. Zero
  // vertical notches yield no message at all.
  for (Case c : {Case{1, SDL_MOUSEWHEEL_NORMAL, 120},
                 {-1, SDL_MOUSEWHEEL_NORMAL, -120},
                 {2, SDL_MOUSEWHEEL_FLIPPED, -240},
                 {-1, SDL_MOUSEWHEEL_FLIPPED, 120},
                 {0, SDL_MOUSEWHEEL_NORMAL, std::nullopt}}) {
    uint32_t held = kHeldLeft;
    const std::optional<PointerMessage> m =
        pointerMessage(wheel(c.notches, c.direction, 30, 40), KMOD_SHIFT, &held);
    ASSERT_EQ(m.has_value(), c.delta.has_value()) << c.notches;
    // The zero-notch row has nothing to dereference below.
    if (!m) continue;
    EXPECT_EQ(m->message.message, plat::WM_MOUSEWHEEL);
    EXPECT_EQ(plat::GET_WHEEL_DELTA_WPARAM(m->message.wParam), *c.delta);
    EXPECT_EQ(plat::GET_KEYSTATE_WPARAM(m->message.wParam), plat::MK_LBUTTON | plat::MK_SHIFT);
    EXPECT_EQ(m->x, 30);
    EXPECT_EQ(m->y, 40);
  }
}

// The embed covers x from 16 to 175 and y from 16 to 135, the far edges excluded. Point (175, 135)
// becomes (159, 119) after subtracting the origin, and x = 176 is already outside. Under capture
// the point stays in page coordinates, even at (100, 50), which lies within the embed.
TEST(KwmViewMouse, MessagesReachTheEmbedInItsPixelsOrTheCaptureInThePages) {
  const EmbedArea embed{16, 16, 160, 120};
  struct Case {
    int x, y;
    bool captured;
    MouseTarget target;
    int toX, toY;
  };
  for (Case c : {Case{16, 16, false, MouseTarget::embed, 0, 0},
                 {175, 135, false, MouseTarget::embed, 159, 119},
                 {176, 100, false, MouseTarget::none, 176, 100},
                 {15, 20, false, MouseTarget::none, 15, 20},
                 {100, 50, true, MouseTarget::capture, 100, 50},
                 {-8, 300, true, MouseTarget::capture, -8, 300}}) {
    const RoutedMessage routed = routeMouse(moveMessage(c.x, c.y, kHeldLeft), embed, c.captured);
    EXPECT_EQ(routed.target, c.target) << c.x << "," << c.y;
    EXPECT_EQ(routed.message.message, plat::WM_MOUSEMOVE);
    EXPECT_EQ(routed.message.wParam, plat::MK_LBUTTON);
    EXPECT_EQ(plat::GET_X_LPARAM(routed.message.lParam), c.toX);
    EXPECT_EQ(plat::GET_Y_LPARAM(routed.message.lParam), c.toY);
  }
}

// A 16 x 16 cursor: white above, black below, the screen through a hole at
// its hot spot.
plat::HCURSOR makeCursor() {
  // Each row is two bytes, one bit per pixel with the leftmost highest. AND 0 with XOR 1 draws
  // white, 0 with 0 black, and 1 with 0 leaves the screen as it is.
  uint8_t andPlane[16][2] = {}, xorPlane[16][2] = {};
  for (int y = 0; y < 8; ++y) xorPlane[y][0] = xorPlane[y][1] = 0xFF;
  andPlane[5][0] = 0x10;  // (3, 5)
  // Row 5 is in the white half, so its XOR bit is set; left so, with the AND bit also set, the
  // pixel would invert the screen instead of showing it.
  xorPlane[5][0] &= static_cast<uint8_t>(~0x10);
  return plat::CreateCursor(nullptr, 3, 5, 16, 16, andPlane, xorPlane);
}

TEST(KwmViewMouse, AWindowlessEmbedShowsTheCursorItSetsOrTheArrow) {
  plat::HCURSOR own = makeCursor();
  ASSERT_NE(own, nullptr);
  struct Case {
    bool answers;
    plat::HCURSOR expected;
  };
  for (Case c : {Case{true, own}, {false, plat::LoadArrowCursor()}}) {
    // Clears what the previous case set, so that the arrow expected in the second case can't be
    // confused with a leftover own cursor.
    plat::SetCursor(nullptr);
    plat::UINT asked = 0;
    plat::LPARAM hit = 0;
    // The lambda plays the embed: it either sets its cursor and returns 1, or returns 0 without
    // touching it, which must lead to the arrow.
    const plat::HCURSOR shown = askEventCursor([&](plat::UINT message, plat::WPARAM, plat::LPARAM lParam) {
      asked = message;
      hit = lParam;
      if (!c.answers) return plat::LRESULT{0};
      plat::SetCursor(own);
      return plat::LRESULT{1};
    });
    EXPECT_EQ(asked, plat::WM_SETCURSOR);
    EXPECT_EQ(plat::LOWORD(static_cast<uintptr_t>(hit)), plat::HTCLIENT);
    EXPECT_EQ(plat::HIWORD(static_cast<uintptr_t>(hit)), plat::WM_MOUSEMOVE);
    EXPECT_EQ(shown, c.expected) << c.answers;
  }
  // A cursor must not be destroyed while it is in use, so the current one is cleared first.
  plat::SetCursor(nullptr);
  plat::DestroyCursor(own);
}

TEST(KwmViewMouse, TheCursorsPictureKeepsItsHotSpotAndItsHoles) {
  plat::HCURSOR own = makeCursor();
  ASSERT_NE(own, nullptr);
  CursorPicture picture;
  ASSERT_TRUE(cursorPicture(own, &picture));
  EXPECT_EQ(picture.width, 16);
  EXPECT_EQ(picture.height, 16);
  EXPECT_EQ(picture.xHot, 3);
  EXPECT_EQ(picture.yHot, 5);
  // Pixels run row by row as y * 16 + x, with alpha in the top byte: opaque white is 0xFFFFFFFF,
  // opaque black 0xFF000000, and the hole at index 83 is fully transparent.
  ASSERT_EQ(picture.pixels.size(), 256u);
  EXPECT_EQ(picture.pixels[0], 0xFFFFFFFFu);
  EXPECT_EQ(picture.pixels[5 * 16 + 3], 0u) << "the screen shows through";
  EXPECT_EQ(picture.pixels[15 * 16 + 15], 0xFF000000u);
  plat::DestroyCursor(own);
  CursorPicture untouched;
  // The handle is stale by now, and the call must fail without filling the picture.
  EXPECT_FALSE(cursorPicture(own, &untouched)) << "a destroyed cursor";
  EXPECT_TRUE(untouched.pixels.empty());
}

// The orbit's drags and wheel as view numbers, and the messages that carry them.
TEST(Orbit, DragsAndTheWheelMoveTheView) {
  constexpr float kPi = 3.14159265f;
  struct Case {
    const char* name;
    Orbit::Drag drag;
    int dx, dy, notches;
    float yaw, pitch, dolly, panX, panY;
  };
  // Drags scale by the height of 100 given to begin: 25 pixels turn by 25/100 of pi, and a pan of
  // 50 gives 0.5. 400 pixels would be 4 pi, so pitch is clamped. Each notch multiplies the
  // distance by 0.9, so two give 0.81 and -1 gives 1/0.9.
  const Case cases[] = {
      {"a drag across the height turns half round", Orbit::Drag::turn, 100, 0, 0, -kPi, 0, 1, 0, 0},
      {"a drag down raises the eye", Orbit::Drag::turn, 0, 25, 0, 0, kPi / 4, 1, 0, 0},
      {"pitch stops short of straight down", Orbit::Drag::turn, 0, 400, 0, 0, kPi / 2 - 0.01f, 1, 0, 0},
      {"a pan follows the pointer", Orbit::Drag::pan, 50, -20, 0, 0, 0, 1, -0.5f, -0.2f},
      {"wheel notches come nearer", Orbit::Drag::none, 0, 0, 2, 0, 0, 0.81f, 0, 0},
      {"and go away again", Orbit::Drag::none, 0, 0, -1, 0, 0, 1 / 0.9f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Orbit orbit;
    if (c.drag != Orbit::Drag::none) {
      orbit.begin(c.drag, 10, 10, 100);
      EXPECT_TRUE(orbit.move(10 + c.dx, 10 + c.dy));
      orbit.end();
      EXPECT_FALSE(orbit.move(50, 50)) << "no drag after the button went up";
    }
    orbit.wheel(c.notches);
    // Half a turn either way ends at the same view, so the sign of yaw is left out of the
    // comparison.
    EXPECT_NEAR(std::abs(orbit.yaw()), std::abs(c.yaw), 1e-5f);
    EXPECT_NEAR(orbit.pitch(), c.pitch, 1e-5f);
    EXPECT_NEAR(orbit.dolly(), c.dolly, 1e-5f);
    EXPECT_NEAR(orbit.panX(), c.panX, 1e-5f);
    EXPECT_NEAR(orbit.panY(), c.panY, 1e-5f);
    EXPECT_TRUE(orbit.moved());
    const auto messages = orbit.messages();
    ASSERT_FALSE(messages.empty());
    // The apply field closes the list, after the numbers it puts into effect; its value is 1 for
    // the orbit's view and 0 for the camera's own.
    EXPECT_EQ(messages.back().first, static_cast<plat::WPARAM>(plat::ViewField::apply));
    EXPECT_EQ(plat::viewValueOf(messages.back().second), 1.0f);
    orbit.setEnabled(false);
    ASSERT_EQ(orbit.messages().size(), 1u) << "off: the camera's own view";
    EXPECT_EQ(plat::viewValueOf(orbit.messages()[0].second), 0.0f);
    // Enabled again before the reset, so the single message counted below comes from an unmoved
    // view and not from the orbit being off.
    orbit.setEnabled(true);
    orbit.reset();
    EXPECT_FALSE(orbit.moved());
    EXPECT_EQ(orbit.messages().size(), 1u);
  }
}

}  // namespace
