#include "window_part.h"

#include <mutex>
#include <unordered_map>

#include "loop/window_class.h"

namespace kwm::host {
namespace {

struct Route {
  WindowPart* part;  // null once the part has let go of a window it could not restore
  plat::WNDPROC previous;
};

// Process-wide, and each window's procedure runs on that window's own thread,
// which need not be the same for all windows: the table has its own lock, never
// held while a procedure runs.
std::mutex gRoutesMutex;
std::unordered_map<plat::HWND, Route> gRoutes;

bool findRoute(plat::HWND window, Route* route) {
  std::lock_guard lock(gRoutesMutex);
  auto it = gRoutes.find(window);
  if (it == gRoutes.end()) return false;
  *route = it->second;
  return true;
}

bool addRoute(plat::HWND window, const Route& route) {
  std::lock_guard lock(gRoutesMutex);
  return gRoutes.emplace(window, route).second;
}

void eraseRoute(plat::HWND window) {
  std::lock_guard lock(gRoutesMutex);
  gRoutes.erase(window);
}

void orphanRoute(plat::HWND window) {
  std::lock_guard lock(gRoutesMutex);
  auto it = gRoutes.find(window);
  if (it != gRoutes.end()) it->second.part = nullptr;
}

plat::LONG_PTR procedureValue() { return reinterpret_cast<plat::LONG_PTR>(&WindowPart::procedure); }

bool procedureInstalled(plat::HWND window) {
  return plat::GetWindowLongPtrA(window, plat::GWLP_WNDPROC) == procedureValue();
}

}  // namespace

WindowPart::~WindowPart() { detach(); }

bool WindowPart::subclass(plat::HWND window) {
  if (window_ || !window || !plat::IsWindow(window)) return false;
  const auto previous = reinterpret_cast<plat::WNDPROC>(plat::GetWindowLongPtrA(window, plat::GWLP_WNDPROC));
  if (!previous || !addRoute(window, Route{this, previous})) return false;
  plat::SetWindowLongPtrA(window, plat::GWLP_WNDPROC, procedureValue());
  window_ = window;
  previous_ = previous;
  child_ = false;
  return true;
}

bool WindowPart::createWindowlessChild(plat::HWND parent) {
  if (window_ || !parent) return false;
  if (!loop::ensureWindowClass(loop::WindowKind::windowlessChild, &WindowPart::procedure)) return false;
  const loop::WindowClassName className = loop::windowClassName(loop::WindowKind::windowlessChild);
  plat::HWND child = plat::CreateWindowExA(0, className.text, "WindowlessPlugin", plat::WS_CHILD, 0, 0, 0, 0,
                                           parent, nullptr, nullptr, nullptr);
  if (!child) return false;
  // Routed only now, so the messages of its creation take the default path.
  if (!addRoute(child, Route{this, plat::DefWindowProcA})) {
    plat::DestroyWindow(child);
    return false;
  }
  window_ = child;
  previous_ = plat::DefWindowProcA;
  child_ = true;
  return true;
}

void WindowPart::detach() {
  if (!window_) return;
  const plat::HWND window = window_;
  if (child_) {
    // Its WM_NCDESTROY erases the route and makes the part forget the window.
    if (!plat::DestroyWindow(window)) eraseRoute(window);
  } else if (procedureInstalled(window)) {
    plat::SetWindowLongPtrA(window, plat::GWLP_WNDPROC, reinterpret_cast<plat::LONG_PTR>(previous_));
    eraseRoute(window);
  } else {
    // Subclassed again by someone else, whose procedure still calls ours.
    orphanRoute(window);
  }
  forget();
}

void WindowPart::forget() {
  window_ = nullptr;
  previous_ = plat::DefWindowProcA;
  child_ = false;
}

plat::LRESULT WindowPart::procedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam) {
  Route route{};
  if (!findRoute(window, &route)) return plat::DefWindowProcA(window, message, wParam, lParam);
  if (message == plat::WM_NCDESTROY) {
    const plat::LRESULT result = plat::CallWindowProcA(route.previous, window, message, wParam, lParam);
    if (procedureInstalled(window))
      plat::SetWindowLongPtrA(window, plat::GWLP_WNDPROC, reinterpret_cast<plat::LONG_PTR>(route.previous));
    eraseRoute(window);
    if (route.part && route.part->window_ == window) route.part->forget();
    return result;
  }
  if (route.part) {
    plat::LRESULT result = 0;
    if (route.part->map_.processWindowMessage(window, message, wParam, lParam, result)) return result;
  }
  return plat::CallWindowProcA(route.previous, window, message, wParam, lParam);
}

}  // namespace kwm::host
