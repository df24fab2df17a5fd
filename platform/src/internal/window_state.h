// The window system's tables: classes, windows, capture and the current cursor,
// all under one lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/window.h"
#include "thread_state.h"

namespace plat::detail {

struct WindowClass {
  std::string name;  // as registered; looked up without case
  ATOM atom = 0;
  WNDCLASSEXA info{};  // lpszClassName points at name, lpszMenuName is null
  int windows = 0;     // live windows of the class; it cannot be unregistered before 0
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<ThreadState> owner;
  // The class as it was when the window was made: unregistering the class
  // later does not change the window.
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC procedure = nullptr;
  LONG_PTR userData = 0;
  DWORD style = 0;
  HWND parent = nullptr;
  std::vector<HWND> children;
  // Position in the parent's client area (on the screen for top-level windows)
  // and size; the whole window is client area.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool visible = false;
  bool minimized = false;
  // The update region, kept as its bounding rectangle in client coordinates.
  bool invalid = false;
  bool erase = false;
  RECT update{};
  RECT painting{};  // what the running BeginPaint validated; WM_ERASEBKGND fills it
  bool destroying = false;
  HDC dc = nullptr;  // the backing surface
};

struct WindowSystem {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  std::unordered_map<std::string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
  ATOM nextAtom = 0xC000;  // where string atoms start, so a class atom never looks like a name pointer
  HWND capture = nullptr;
  HCURSOR cursor = nullptr;
  HDC desktopDc = nullptr;
};

// Built on first use and never destroyed, so calls made while statics are torn
// down (a thread ending late) still find valid tables.
WindowSystem& windowSystem();

// Callers hold ws.lock. Null for an unknown or destroyed window.
Window* findWindowLocked(WindowSystem& ws, HWND window);

// Calls the window's current procedure on the calling thread; 0 when the
// window is gone.
LRESULT callWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace plat::detail
