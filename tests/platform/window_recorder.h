// Helpers for the platform tests: threads started through the layer, events to
// hand off between them, and windows whose procedure records what they get.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/sync.h"
#include "platform/window.h"

namespace testing_platform {

using namespace plat;

// A thread started by beginThreadEx running a callable; joined when it goes.
class Worker {
 public:
  // The callable is stored before the thread starts, because the thread may use it through this
  // pointer at once. A worker created suspended must be resumed before it is destroyed, or the
  // join in the destructor never returns.
  explicit Worker(std::function<unsigned()> body, DWORD flags = 0) : body_(std::move(body)) {
    handle_ = beginThreadEx(&Worker::entry, this, flags, &id_);
  }
  ~Worker() {
    // Joining comes first because the running thread still uses the callable held in this object.
    join();
    CloseHandle(handle_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Can be repeated, since the handle of an ended thread stays signalled; the destructor relies on
  // that after an explicit join.
  void join() { WaitForSingleObject(handle_, INFINITE); }
  HANDLE handle() const { return handle_; }
  DWORD id() const { return id_; }

 private:
  static unsigned entry(void* self) { return static_cast<Worker*>(self)->body_(); }
  std::function<unsigned()> body_;
  HANDLE handle_ = nullptr;
  DWORD id_ = 0;
};

class Event {
 public:
  // Manual reset is the default, so a set that comes before the wait is not lost and later waits
  // pass as well.
  explicit Event(bool manualReset = true) : handle_(CreateEventA(nullptr, manualReset, FALSE, nullptr)) {}
  ~Event() { CloseHandle(handle_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set() { SetEvent(handle_); }
  void wait() { WaitForSingleObject(handle_, INFINITE); }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
  // The answer of InSendMessage, taken while the procedure was handling the message.
  BOOL inSend;
};

// The procedure of the test class: every message is recorded with the thread
// it ran on, then answered by `handler` or, when that declines, DefWindowProcA.
class Recorder {
 public:
  using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

  Recorder() = default;
  // Windows that outlive the recorder fall back to the default procedure; the
  // ones this thread owns are destroyed.
  ~Recorder() {
    // Works on a copy taken under the lock. Destroying a parent can bring messages to a child that
    // still points here, and recording them needs the same mutex.
    std::vector<HWND> windows;
    {
      std::lock_guard lock(mutex_);
      windows = windows_;
    }
    for (HWND w : windows) {
      // Leaves alone a window whose user data no longer points to this recorder.
      if (GetWindowLongPtrA(w, GWLP_USERDATA) != reinterpret_cast<LONG_PTR>(this)) continue;
      // Cleared before the window is destroyed, so its last messages go to the default procedure
      // and not to a recorder that is going away.
      SetWindowLongPtrA(w, GWLP_USERDATA, 0);
      // Under the Win32 rules a window can be destroyed only by the thread that owns it.
      if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) DestroyWindow(w);
    }
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void setHandler(Handler h) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(h);
  }
  // Returns a copy, so a test can look through it while other threads go on recording.
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<UINT> messages() const {
    std::lock_guard lock(mutex_);
    std::vector<UINT> out;
    for (const Seen& s : seen_) out.push_back(s.message);
    return out;
  }
  size_t count(UINT message) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.message == message; }));
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

  static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Recorder*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
      // The recorder arrives as the creation parameter and is kept in the window's user data for
      // later messages. A message that comes before this one finds no recorder and gets the
      // default answer.
      self = static_cast<Recorder*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      if (self) {
        std::lock_guard lock(self->mutex_);
        self->windows_.push_back(window);
      }
    }
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    Handler handler;
    {
      std::lock_guard lock(self->mutex_);
      // Recorded before the handler runs, so messages that the handler causes on the same thread
      // appear after this one.
      self->seen_.push_back({window, message, wParam, lParam, GetCurrentThreadId(), InSendMessage()});
      // The handler is copied and called without the lock. It may then query the recorder or send
      // messages that enter this procedure again, which would deadlock on a held mutex.
      handler = self->handler_;
    }
    if (handler) {
      if (auto answer = handler(window, message, wParam, lParam)) return *answer;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
  std::vector<HWND> windows_;
  Handler handler_;
};

inline const char* recordedClass() {
  // The static initialiser registers the class once, on first use, even if several threads arrive
  // together.
  static const char* name = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = &Recorder::procedure;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = "kwm.test.recorded";
    RegisterClassExA(&wc);
    return wc.lpszClassName;
  }();
  return name;
}

inline HWND createRecorded(Recorder& recorder, HWND parent = nullptr, DWORD style = 0, int width = 64,
                           int height = 48) {
  // A given parent makes the window a child, so callers need not pass the style themselves.
  if (parent) style |= WS_CHILD;
  // The window keeps the recorder's address, which is why a recorder cannot be copied.
  return CreateWindowExA(0, recordedClass(), "", style, 0, 0, width, height, parent, nullptr, nullptr,
                         &recorder);
}

// Dispatches everything the calling thread's queue holds; the count dispatched.
inline int pump() {
  int n = 0;
  MSG msg;
  // Messages posted during dispatch are taken in the same run, so a handler that posts a new
  // message every time would keep this loop going.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&msg);
    ++n;
  }
  return n;
}

}  // namespace testing_platform
