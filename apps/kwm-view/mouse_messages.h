// The window messages a mouse event becomes, packed as the module decodes
// them: wParam holds the MK_* bits of what is held after the event (and, for
// the wheel, the signed delta in its high word), lParam the pointer's x and y
// as 16-bit two's complement words.
#pragma once

#include <cstdint>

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

}  // namespace kwm::view
