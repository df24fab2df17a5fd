/*
 * Names and registers one window class per kind, on first request. A single mutex covers both
 * lookup and registration, so two threads calling here cannot both find the class missing.
 */
#include "loop/window_class.h"

#include <cstdio>

#include "platform/gdi.h"

namespace kwm::loop {

namespace {

std::mutex& moduleMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

ModuleLock::ModuleLock() : lock_(moduleMutex()) {}
ModuleLock::~ModuleLock() = default;

WindowClassName windowClassName(WindowKind kind) {
  WindowClassName name{};
  // The precision pads with zeros: kind 0x1A gives "ATL:0000001A".
  std::snprintf(name.text, sizeof name.text, "ATL:%8.8X", static_cast<unsigned>(kind));
  return name;
}

bool ensureWindowClass(WindowKind kind, plat::WNDPROC procedure) {
  const WindowClassName name = windowClassName(kind);
  ModuleLock lock;
  plat::WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  // A class that already exists keeps the procedure it has; the one passed here is then ignored.
  if (plat::GetClassInfoExA(nullptr, name.text, &existing)) return true;

  plat::WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = plat::CS_HREDRAW | plat::CS_VREDRAW | plat::CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.hCursor = plat::LoadArrowCursor();
  // A system colour index plus one stands for that colour's brush.
  wc.hbrBackground = reinterpret_cast<plat::HBRUSH>(static_cast<uintptr_t>(plat::COLOR_WINDOW + 1));
  wc.lpszClassName = name.text;
  return plat::RegisterClassExA(&wc) != 0;
}

}  // namespace kwm::loop
