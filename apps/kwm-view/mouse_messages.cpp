#include "mouse_messages.h"

#include <algorithm>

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
  return plat::MAKELPARAM(static_cast<plat::WORD>(static_cast<int16_t>(x)),
                          static_cast<plat::WORD>(static_cast<int16_t>(y)));
}

MouseMessage moveMessage(int x, int y, uint32_t held) {
  return {plat::WM_MOUSEMOVE, keyBits(held), pointAt(x, y)};
}

MouseMessage buttonMessage(MouseButton button, bool down, int x, int y, uint32_t held) {
  plat::UINT message = 0;
  switch (button) {
    case MouseButton::left: message = down ? plat::WM_LBUTTONDOWN : plat::WM_LBUTTONUP; break;
    case MouseButton::right: message = down ? plat::WM_RBUTTONDOWN : plat::WM_RBUTTONUP; break;
    case MouseButton::middle: message = down ? plat::WM_MBUTTONDOWN : plat::WM_MBUTTONUP; break;
  }
  return {message, keyBits(held), pointAt(x, y)};
}

MouseMessage wheelMessage(int notches, int x, int y, uint32_t held) {
  const int delta = std::clamp(notches * static_cast<int>(plat::WHEEL_DELTA), -32768, 32767);
  const auto high = static_cast<plat::WORD>(static_cast<int16_t>(delta));
  return {plat::WM_MOUSEWHEEL, plat::MAKEWPARAM(static_cast<plat::WORD>(keyBits(held)), high), pointAt(x, y)};
}

}  // namespace kwm::view
