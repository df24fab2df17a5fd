// The renderer's hidden window: a popup of no size without a parent, made on
// the constructing thread, that hears the platform's display and palette
// notices and passes them to its renderer. It must be destroyed on the same
// thread (windows belong to their thread).
#pragma once

#include "platform/window.h"

namespace kwm::renderer {

class Renderer;

// WM_DISPLAYCHANGE and WM_PALETTECHANGED.
inline constexpr plat::UINT kDisplayChangeMessage = 0x007E;
inline constexpr plat::UINT kPaletteChangedMessage = 0x0311;

class HiddenWindow {
 public:
  explicit HiddenWindow(Renderer* owner);
  ~HiddenWindow();
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  // Null when the platform refused the window; the renderer then simply
  // hears no notices.
  plat::HWND handle() const { return window_; }

 private:
  static plat::LRESULT procedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                 plat::LPARAM lParam);

  plat::HWND window_ = nullptr;
};

}  // namespace kwm::renderer
