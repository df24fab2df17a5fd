// The window part of a plug-in instance: the browser window it subclassed
// (windowed) or the hidden child window it made (windowless), and the routing
// of that window's messages into the instance's message map.
#pragma once

#include "platform/window.h"

namespace kwm::host {

// Handles the messages of the attached window and the windowless events that
// NPP_HandleEvent passes on (with no window). Answers whether it handled the
// message, and its result when it did.
class MessageMap {
 public:
  virtual bool processWindowMessage(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) = 0;

 protected:
  ~MessageMap() = default;
};

// Messages reach the map through one window procedure that looks the window
// up in a process-wide table (window -> part, previous procedure). Messages
// the map leaves alone go to the previous procedure. The table outlives the
// part where it must: when the instance lets go of a window that someone else
// has subclassed after it, that other procedure still calls ours, which then
// passes everything to the procedure it replaced until the window ends.
//
// UI thread only, like the windows themselves.
class WindowPart {
 public:
  explicit WindowPart(MessageMap& map) : map_(map) {}
  // Lets go of the window (detach()).
  ~WindowPart();

  WindowPart(const WindowPart&) = delete;
  WindowPart& operator=(const WindowPart&) = delete;

  // Windowed: replaces the window's procedure by the part's, keeping the one it
  // had. False, with nothing attached, when the part already holds a window,
  // when the handle is no window, or when the window is routed already.
  bool subclass(plat::HWND window);
  // Windowless: a hidden child of parent (style WS_CHILD alone, an empty
  // rectangle, title "WindowlessPlugin"), whose messages go to the map. False,
  // with nothing attached, when it cannot be made.
  bool createWindowlessChild(plat::HWND parent);
  // A subclassed window gets its previous procedure back if the part's is still
  // installed; the hidden child is destroyed. The part then holds no window.
  void detach();

  plat::HWND window() const { return window_; }
  bool holdsWindowlessChild() const { return window_ && child_; }
  // The default window procedure while nothing is subclassed.
  plat::WNDPROC previousProcedure() const { return previous_; }

  // The procedure installed in subclassed windows and registered for the
  // hidden child's class.
  static plat::LRESULT procedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                 plat::LPARAM lParam);

 private:
  void forget();

  MessageMap& map_;
  plat::HWND window_ = nullptr;
  plat::WNDPROC previous_ = plat::DefWindowProcA;
  bool child_ = false;
};

}  // namespace kwm::host
