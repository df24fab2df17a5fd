// The help the F1 key shows over the window: the mouse's and the keys' uses,
// white text on a dark, half-transparent panel in the embed's top-left
// corner, drawn with the system's sans-serif font (fontconfig, FreeType).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

namespace kwm::view {

class HelpOverlay {
 public:
  HelpOverlay();
  ~HelpOverlay();
  HelpOverlay(const HelpOverlay&) = delete;
  HelpOverlay& operator=(const HelpOverlay&) = delete;

  // The lines of the help, one use each.
  static const std::vector<std::string>& lines();

  // False, with why set, when there is no font to draw with.
  bool ready(std::string* why) const;
  // Draws the panel at (x, y) of the surface, clipped to it.
  void draw(SDL_Surface* target, int x, int y) const;

 private:
  struct Font;
  std::unique_ptr<Font> font_;
  std::string problem_;
};

}  // namespace kwm::view
