// The module lock and the registration of the module's window classes.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/window.h"

namespace kwm::loop {

// The module-wide lock for short set-up steps shared by all instances (window
// class registration). Held only briefly and never while waiting for another
// thread, so a plain lock serves every thread.
class ModuleLock {
 public:
  ModuleLock();
  ~ModuleLock();

  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
};

// One value per kind of window the module creates; the class name is formed from
// it by "ATL:%8.8X". Kept in one place so that the values stay distinct.
enum class WindowKind : uint32_t {
  mainThreadCaller = 0x4B570001u,
  windowlessChild = 0x4B570002u,
  rendererWindow = 0x4B570003u,
};

// "ATL:" and 8 upper-case hexadecimal digits, with the terminating 0.
struct WindowClassName {
  char text[13];
};

WindowClassName windowClassName(WindowKind kind);

// Registers the class of a window kind unless it exists already (asked with
// GetClassInfoExA first), under the module lock: styles CS_HREDRAW, CS_VREDRAW
// and CS_DBLCLKS, background COLOR_WINDOW + 1, the standard arrow cursor. A
// class already registered keeps its procedure. False when registration fails.
bool ensureWindowClass(WindowKind kind, plat::WNDPROC procedure);

}  // namespace kwm::loop
