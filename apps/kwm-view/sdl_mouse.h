// SDL's mouse events as the window messages of mouse_messages.h.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "mouse_messages.h"

namespace kwm::view {

// A message and the point of the page window it was made at.
struct PointerMessage {
  MouseMessage message;
  int x = 0;
  int y = 0;
};

// The message a motion, button or wheel event becomes, with Shift and Control
// from mods; *held keeps the buttons held from one event to the next. Nothing
// for the buttons the module has no message for and for a wheel turn of less
// than a notch.
std::optional<PointerMessage> pointerMessage(const SDL_Event& event, SDL_Keymod mods, uint32_t* held);

}  // namespace kwm::view
