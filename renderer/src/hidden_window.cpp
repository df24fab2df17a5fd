#include "internal/hidden_window.h"

#include "loop/window_class.h"
#include "renderer/renderer.h"

namespace kwm::renderer {

HiddenWindow::HiddenWindow(Renderer* owner) {
  if (!loop::ensureWindowClass(loop::WindowKind::rendererWindow, &HiddenWindow::procedure)) return;
  const loop::WindowClassName name = loop::windowClassName(loop::WindowKind::rendererWindow);
  window_ =
      plat::CreateWindowExA(0, name.text, "", plat::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (window_) plat::SetWindowLongPtrA(window_, plat::GWLP_USERDATA, reinterpret_cast<plat::LONG_PTR>(owner));
}

HiddenWindow::~HiddenWindow() {
  if (!window_) return;
  // Nothing may reach the renderer once it is going, even if the window
  // outlives this call (destroyed from another thread, it goes with its own).
  plat::SetWindowLongPtrA(window_, plat::GWLP_USERDATA, 0);
  plat::DestroyWindow(window_);
}

plat::LRESULT HiddenWindow::procedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                      plat::LPARAM lParam) {
  if (message == kDisplayChangeMessage || message == kPaletteChangedMessage) {
    if (auto* r = reinterpret_cast<Renderer*>(plat::GetWindowLongPtrA(window, plat::GWLP_USERDATA))) {
      if (message == kDisplayChangeMessage) {
        r->displayChanged();
      } else {
        r->paletteChanged();
      }
    }
    return 0;
  }
  return plat::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace kwm::renderer
