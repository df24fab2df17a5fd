// The window messages a mouse event becomes, packed as the module decodes
// them: wParam holds the MK_* bits of what is held after the event (and, for
// the wheel, the signed delta in its high word), lParam the pointer's x and y
// as 16-bit two's complement words. Then where each goes, and the cursor the
// embed asks for in return.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace kwm::view {

// Held buttons and keys, as bits of their own so that this stays free of SDL.
inline constexpr uint32_t kHeldLeft = 1;
inline constexpr uint32_t kHeldRight = 2;
inline constexpr uint32_t kHeldMiddle = 4;
inline constexpr uint32_t kHeldShift = 8;
inline constexpr uint32_t kHeldControl = 16;

enum class MouseButton { left, right, middle };

struct MouseMessage {
  plat::UINT message;
  plat::WPARAM wParam;
  plat::LPARAM lParam;
};

plat::WPARAM keyBits(uint32_t held);
plat::LPARAM pointAt(int x, int y);
MouseMessage moveMessage(int x, int y, uint32_t held);
// held is the state after the event: with the button for a press, without it
// for a release. Every press is a button-down, never a double click: the
// module answers those without raising an event.
MouseMessage buttonMessage(MouseButton button, bool down, int x, int y, uint32_t held);
// notches > 0 when the wheel turns away from the user; 120 a notch, clamped
// to what 16 bits hold.
MouseMessage wheelMessage(int notches, int x, int y, uint32_t held);

// The embed's rectangle in the page window.
struct EmbedArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int pageX, int pageY) const {
    return pageX >= x && pageY >= y && pageX < x + width && pageY < y + height;
  }
};

enum class MouseTarget {
  none,     // the page's own: the embed does not hear it
  embed,    // the embed: its child window, or NPP_HandleEvent when windowless
  capture,  // the window the module captured the mouse for
};

struct RoutedMessage {
  MouseTarget target;
  MouseMessage message;
};

// Where a message made at a point of the page window goes. While the module
// holds the capture every message goes to the captured window, wherever the
// pointer is, in the page window's coordinates (the module takes the embed's
// position off those itself); otherwise only what happens over the embed
// reaches it, in the embed's own coordinates.
RoutedMessage routeMouse(const MouseMessage& atPage, const EmbedArea& embed, bool captured);

// The cursor a windowless embed shows for the pointer over it, asked as a
// window would be (WM_SETCURSOR for the client area on a move) through its
// events: the cursor it set when it answered the message, the arrow otherwise.
plat::HCURSOR askEventCursor(
    const std::function<plat::LRESULT(plat::UINT, plat::WPARAM, plat::LPARAM)>& sendEvent);

// A cursor's picture as 0xAARRGGBB words, top row first, and its hot spot.
struct CursorPicture {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0, xHot = 0, yHot = 0;
};
// False (picture untouched) for a handle that names no cursor, such as one
// the module has destroyed meanwhile.
bool cursorPicture(plat::HCURSOR cursor, CursorPicture* picture);

}  // namespace kwm::view
