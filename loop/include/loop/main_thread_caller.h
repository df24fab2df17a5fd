// Runs call objects on the UI thread through a hidden window.
#pragma once

#include <mutex>
#include <unordered_set>

#include "platform/window.h"

namespace kwm::loop {

// A call to run on the UI thread. The main-thread caller deletes it after it has
// run, or without running it when it can no longer be delivered.
class CallObject {
 public:
  virtual ~CallObject() = default;
  virtual void run() = 0;
};

// Owns a hidden top-level popup window (never shown) on the thread that
// constructs it, which must be the UI thread; destroy it on that thread too.
class MainThreadCaller {
 public:
  MainThreadCaller();
  // Destroys the window. Calls still posted are lost: they are deleted, not run.
  ~MainThreadCaller();

  MainThreadCaller(const MainThreadCaller&) = delete;
  MainThreadCaller& operator=(const MainThreadCaller&) = delete;

  // Runs the call on the UI thread and returns when it has run (at once when
  // called on the UI thread). While it waits, the calling thread still answers
  // messages sent to it. False, with the call deleted unrun, when it could not be
  // delivered (no window, or the window or its thread ended first).
  bool send(CallObject* call);
  // Queues the call; it runs when the UI thread next dispatches messages. False,
  // with the call deleted unrun, when it cannot be queued.
  bool post(CallObject* call);

  plat::HWND window() const { return window_; }

 private:
  static plat::LRESULT windowProcedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                       plat::LPARAM lParam);
  void forgetPosted(CallObject* call);

  plat::HWND window_ = nullptr;
  // Posted calls not yet run, so that the destructor can delete the ones that
  // the window will never see.
  std::mutex postedMutex_;
  std::unordered_set<CallObject*> posted_;
};

}  // namespace kwm::loop
