/*
 * Registers the window classes for the message, page and embed windows, all with one simple window
 * procedure. It has to run before a window of these classes is created, and may be called
 * repeatedly and from several threads.
 */
#include "internal/window_classes.h"

#include <mutex>

#include "platform/gdi.h"
#include "platform/window.h"

namespace kwm::browser {
namespace {

// The stand-in's windows only need their paints validated; a windowed embed's
// module replaces this procedure with its own.
plat::LRESULT standInProcedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                               plat::LPARAM lParam) {
  if (message == plat::WM_PAINT) {
    plat::PAINTSTRUCT paint{};
    // Beginning and ending the paint validates the window; otherwise Windows would keep sending
    // WM_PAINT.
    plat::BeginPaint(window, &paint);
    plat::EndPaint(window, &paint);
    return 0;
  }
  return plat::DefWindowProcA(window, message, wParam, lParam);
}

void registerClass(const char* name) {
  plat::WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  // A class that already exists is left as it is, since registering its name again would fail.
  if (plat::GetClassInfoExA(nullptr, name, &existing)) return;
  plat::WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // Without CS_DBLCLKS the windows would get no double-click messages.
  windowClass.style = plat::CS_HREDRAW | plat::CS_VREDRAW | plat::CS_DBLCLKS;
  windowClass.lpfnWndProc = &standInProcedure;
  windowClass.hCursor = plat::LoadArrowCursor();
  windowClass.lpszClassName = name;
  plat::RegisterClassExA(&windowClass);
}

}  // namespace

void registerWindowClasses() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    registerClass(kMessageWindowClass);
    registerClass(kPageWindowClass);
    registerClass(kEmbedWindowClass);
  });
}

}  // namespace kwm::browser
