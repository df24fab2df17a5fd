#include "plugin_instance.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "browser_funcs.h"
#include "host_state.h"
#include "loop/locks.h"

namespace kwm::host {
namespace {

// The two Bool variables of NPN_SetValue carry their value in the pointer.
void* boolValue(bool value) { return value ? reinterpret_cast<void*>(1) : nullptr; }

uint16_t rectCoordinate(uint32_t value) { return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF)); }

}  // namespace

PluginInstance::PluginInstance(NPP instance) : windowPart_(*this), browserInstance_(instance) { initialise(); }

PluginInstance::~PluginInstance() { destroy(); }

void PluginInstance::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  shutdown();
  windowPart_.detach();
  attachment_ = Attachment::none;
  browserWindow_ = nullptr;
  releasePendingWorld();
  worldUrl_ = WideString();
  cursor().release();
}

void PluginInstance::setTransparent(bool transparent) {
  const bool old = isTransparent();
  WorldHost::setTransparent(transparent);
  opaqueSwitchPending_ = !transparent;
  if (!transparent || !old) {
    NPN_SetValue(browserInstance_, NPPVpluginWindowBool, boolValue(false));
    NPN_SetValue(browserInstance_, NPPVpluginTransparentBool, boolValue(true));
  }
}

void PluginInstance::requestRepaint() {
  if (!browserWindow_) return;
  switch (attachment_) {
    case Attachment::windowed:
      if (plat::HWND window = windowPart_.window()) plat::InvalidateRect(window, nullptr, plat::FALSE);
      break;
    case Attachment::windowless:
      if (pendingDestroyCount() == 0) {
        NPRect rect{0, 0, rectCoordinate(browserWindow_->height), rectCoordinate(browserWindow_->width)};
        NPN_InvalidateRect(browserInstance_, &rect);
      }
      break;
    case Attachment::none:
      break;
  }
}

void PluginInstance::setWindow(NPWindow* window) {
  if (!window) return;
  // Read as a plain integer: a browser may store any number there, and a value
  // outside the enumeration must not be loaded as one.
  std::underlying_type_t<NPWindowType> type;
  static_assert(sizeof type == sizeof window->type);
  std::memcpy(&type, &window->type, sizeof type);
  if (type == NPWindowTypeWindow) {
    setWindowed(window);
  } else if (type == NPWindowTypeDrawable) {
    setWindowless(window);
  }
}

void PluginInstance::setWindowed(NPWindow* window) {
  const auto handle = static_cast<plat::HWND>(window->window);
  if (attachment_ == Attachment::none) {
    if (!windowPart_.subclass(handle)) return;
    attachment_ = Attachment::windowed;
    browserWindow_ = window;
    startUpdateThread();
    size(window->width, window->height, handle);
  } else if (attachment_ == Attachment::windowed && handle == windowPart_.window()) {
    browserWindow_ = window;
    size(window->width, window->height, handle);
  } else {
    detachWindow();
  }
}

void PluginInstance::setWindowless(NPWindow* window) {
  if (attachment_ == Attachment::none) {
    // Set before anything that may wait: a repaint sent meanwhile reads them.
    attachment_ = Attachment::windowless;
    browserWindow_ = window;
    plat::HWND browserWindow = nullptr;
    // Without the browser's window there is no child, and mouse capture has
    // nothing to capture for; painting and events still work.
    if (NPN_GetValue(browserInstance_, NPNVnetscapeWindow, &browserWindow) == NPERR_NO_ERROR && browserWindow)
      windowPart_.createWindowlessChild(browserWindow);
    startUpdateThread();
    size(window->width, window->height, nullptr);
  } else if (attachment_ == Attachment::windowless) {
    if (window == browserWindow_ && window->width == sizedWidth_ && window->height == sizedHeight_) return;
    browserWindow_ = window;
    size(window->width, window->height, nullptr);
  } else {
    detachWindow();
  }
}

void PluginInstance::detachWindow() {
  if (scene::World* world = currentWorld()) world->updateThread().stop();
  windowPart_.detach();
  attachment_ = Attachment::none;
  browserWindow_ = nullptr;
}

void PluginInstance::size(uint32_t width, uint32_t height, plat::HWND window) {
  // The renderer's output window, its size and the frame rendered at once
  // after a resize belong to the renderer's part of this step.
  static_cast<void>(window);
  scene::World* world = currentWorld();
  if (!world) return;
  loop::WorldLock lock(world->lockHandle(), loop::LockMode::plain);
  sizedWidth_ = width;
  sizedHeight_ = height;
  startUpdateThread();
  world->requestUpdate();
}

void PluginInstance::startUpdateThread() {
  scene::World* world = currentWorld();
  if (world && !world->updateThread().isRunning()) world->updateThread().start();
}

bool PluginInstance::processWindowMessage(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                          plat::LPARAM lParam, plat::LRESULT& result) {
  static_cast<void>(window);
  using Handler = bool (PluginInstance::*)(plat::WPARAM, plat::LPARAM);
  struct Entry {
    plat::UINT message;
    Handler handler;
  };
  static constexpr Entry kMap[] = {
      {plat::WM_SIZE, &PluginInstance::onSize},
      {plat::WM_SETCURSOR, &PluginInstance::onSetCursor},
      {plat::WM_LBUTTONDBLCLK, &PluginInstance::onDoubleClick},
      {plat::WM_RBUTTONDBLCLK, &PluginInstance::onDoubleClick},
      {plat::WM_MBUTTONDBLCLK, &PluginInstance::onDoubleClick},
  };
  for (const Entry& entry : kMap) {
    if (entry.message != message) continue;
    if (!(this->*entry.handler)(wParam, lParam)) return false;
    result = 0;
    return true;
  }
  return false;
}

bool PluginInstance::onSize(plat::WPARAM, plat::LPARAM) {
  if (browserWindow_) {
    size(browserWindow_->width, browserWindow_->height,
         attachment_ == Attachment::windowed ? windowPart_.window() : nullptr);
  }
  return true;
}

bool PluginInstance::onSetCursor(plat::WPARAM, plat::LPARAM) {
  // Without a cursor of its own the window's class cursor takes over.
  if (!cursor().cursor) return false;
  plat::SetCursor(cursor().cursor);
  return true;
}

bool PluginInstance::onDoubleClick(plat::WPARAM, plat::LPARAM) { return true; }

}  // namespace kwm::host
