/*
 * Packs pointer input into the three values of a window message and decides who gets it. The
 * builders share keyBits and pointAt, so their messages carry the point in page-window
 * coordinates. routeMouse unpacks that point and, when the embed is the target, packs it again
 * relative to the embed's corner. Cursors come back the other way: askEventCursor gets a handle
 * from the embed, and cursorPicture turns a handle into pixels.
 */
#include "mouse_messages.h"

#include <algorithm>

#include "platform/gdi.h"
#include "platform/window.h"

namespace kwm::view {

plat::WPARAM keyBits(uint32_t held) {
  plat::WPARAM bits = 0;
  if (held & kHeldLeft) bits |= plat::MK_LBUTTON;
  if (held & kHeldRight) bits |= plat::MK_RBUTTON;
  if (held & kHeldMiddle) bits |= plat::MK_MBUTTON;
  if (held & kHeldShift) bits |= plat::MK_SHIFT;
  if (held & kHeldControl) bits |= plat::MK_CONTROL;
  return bits;
}

plat::LPARAM pointAt(int x, int y) {
  // Going through int16_t keeps the sign in the word: x = -3 is stored as 0xFFFD, and GET_X_LPARAM
  // reads -3 back.
  return plat::MAKELPARAM(static_cast<plat::WORD>(static_cast<int16_t>(x)),
                          static_cast<plat::WORD>(static_cast<int16_t>(y)));
}

MouseMessage moveMessage(int x, int y, uint32_t held) {
  return {plat::WM_MOUSEMOVE, keyBits(held), pointAt(x, y)};
}

MouseMessage buttonMessage(MouseButton button, bool down, int x, int y, uint32_t held) {
  plat::UINT message = 0;
  switch (button) {
    case MouseButton::left:
      message = down ? plat::WM_LBUTTONDOWN : plat::WM_LBUTTONUP;
      break;
    case MouseButton::right:
      message = down ? plat::WM_RBUTTONDOWN : plat::WM_RBUTTONUP;
      break;
    case MouseButton::middle:
      message = down ? plat::WM_MBUTTONDOWN : plat::WM_MBUTTONUP;
      break;
  }
  return {message, keyBits(held), pointAt(x, y)};
}

MouseMessage wheelMessage(int notches, int x, int y, uint32_t held) {
  // Clamping comes before the narrowing, which would otherwise wrap and reverse the turn: 274
  // notches make 32880, held to 32767 instead of becoming -32656.
  const int delta = std::clamp(notches * static_cast<int>(plat::WHEEL_DELTA), -32768, 32767);
  const auto high = static_cast<plat::WORD>(static_cast<int16_t>(delta));
  return {plat::WM_MOUSEWHEEL, plat::MAKEWPARAM(static_cast<plat::WORD>(keyBits(held)), high), pointAt(x, y)};
}

RoutedMessage routeMouse(const MouseMessage& atPage, const EmbedArea& embed, bool captured) {
  if (captured) return {MouseTarget::capture, atPage};
  const int x = plat::GET_X_LPARAM(atPage.lParam), y = plat::GET_Y_LPARAM(atPage.lParam);
  if (!embed.contains(x, y)) return {MouseTarget::none, atPage};
  return {MouseTarget::embed, {atPage.message, atPage.wParam, pointAt(x - embed.x, y - embed.y)}};
}

plat::HCURSOR askEventCursor(
    const std::function<plat::LRESULT(plat::UINT, plat::WPARAM, plat::LPARAM)>& sendEvent) {
  const plat::LPARAM hit = plat::MAKELPARAM(plat::HTCLIENT, static_cast<plat::WORD>(plat::WM_MOUSEMOVE));
  // The cursor is read after sendEvent returns, since the handler sets it while answering.
  return sendEvent(plat::WM_SETCURSOR, 0, hit) ? plat::GetCursor() : plat::LoadArrowCursor();
}

bool cursorPicture(plat::HCURSOR cursor, CursorPicture* picture) {
  int width = 0, height = 0, xHot = 0, yHot = 0;
  // Without a buffer this call asks for the size alone; zeros left by a failure are caught by the
  // next test.
  plat::getCursorPicture(cursor, nullptr, 0, &width, &height, &xHot, &yHot);
  if (width <= 0 || height <= 0) return false;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  if (!plat::getCursorPicture(cursor, pixels.data(), static_cast<int>(pixels.size()), &width, &height, &xHot,
                              &yHot))
    return false;
  picture->pixels = std::move(pixels);
  picture->width = width;
  picture->height = height;
  picture->xHot = xHot;
  picture->yHot = yHot;
  return true;
}

}  // namespace kwm::view
