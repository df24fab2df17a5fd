/*
 * Translates one SDL event at a time into a window message. Button state lives with the caller in
 * *held: motion overwrites it from SDL's own mask, a button event changes one bit, and the wheel
 * just reads it. Shift and Control are added to each message from mods and never stored there.
 */
#include "sdl_mouse.h"

namespace kwm::view {

namespace {

constexpr uint32_t kButtons = kHeldLeft | kHeldRight | kHeldMiddle;

uint32_t heldOf(Uint32 state) {
  return ((state & SDL_BUTTON_LMASK) ? kHeldLeft : 0) | ((state & SDL_BUTTON_RMASK) ? kHeldRight : 0) |
         ((state & SDL_BUTTON_MMASK) ? kHeldMiddle : 0);
}

}  // namespace

std::optional<PointerMessage> pointerMessage(const SDL_Event& event, SDL_Keymod mods, uint32_t* held) {
  const uint32_t keys = ((mods & KMOD_SHIFT) ? kHeldShift : 0) | ((mods & KMOD_CTRL) ? kHeldControl : 0);
  switch (event.type) {
    case SDL_MOUSEMOTION: {
      // The buttons SDL says are down, also those pressed outside the window.
      *held = heldOf(event.motion.state);
      return PointerMessage{moveMessage(event.motion.x, event.motion.y, *held | keys), event.motion.x,
                            event.motion.y};
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MouseButton button;
      uint32_t bit;
      switch (event.button.button) {
        case SDL_BUTTON_LEFT:
          button = MouseButton::left;
          bit = kHeldLeft;
          break;
        case SDL_BUTTON_RIGHT:
          button = MouseButton::right;
          bit = kHeldRight;
          break;
        case SDL_BUTTON_MIDDLE:
          button = MouseButton::middle;
          bit = kHeldMiddle;
          break;
        default:
          // Leaving here keeps *held as it was.
          return std::nullopt;
      }
      // Clearing the bit before setting it serves press and release alike: with left held (1), a
      // right press gives 1 | 2 = 3, and a left release then gives 2.
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      *held = (*held & kButtons & ~bit) | (down ? bit : 0);
      return PointerMessage{buttonMessage(button, down, event.button.x, event.button.y, *held | keys),
                            event.button.x, event.button.y};
    }
    case SDL_MOUSEWHEEL: {
      // SDL negates the values of a flipped wheel, so negating again restores the sign
      // wheelMessage expects.
      const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      if (notches == 0) return std::nullopt;
      const int x = event.wheel.mouseX, y = event.wheel.mouseY;
      return PointerMessage{wheelMessage(notches, x, y, *held | keys), x, y};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace kwm::view
