#include "bridge/ui_calls.h"

#include <atomic>
#include <memory>

#include "loop/locks.h"
#include "loop/main_thread_caller.h"
#include "platform/sync.h"

namespace kwm::bridge {
namespace {

// Guards the caller's pointer. A script thread holds it while it sends; the UI
// thread takes it to close the caller with a dispatching wait, so a send in
// flight is answered first instead of deadlocking. Re-entrant: work on the UI
// thread may call a native again. Made once, never closed.
plat::HANDLE callerMutex() {
  static plat::HANDLE mutex = plat::CreateMutexA(nullptr, 0, nullptr);
  return mutex;
}

std::unique_ptr<loop::MainThreadCaller> gCaller;
// The thread that opened the caller, 0 while none is open. The UI thread
// itself runs its work at once, without the mutex: a script thread may hold
// that while it waits for the very work (a listener's catch-up inside
// addListener, say) that calls a native again.
std::atomic<plat::DWORD> gUiThread{0};

class Work final : public loop::CallObject {
 public:
  explicit Work(const std::function<void()>& work) : work_(work) {}
  void run() override { work_(); }

 private:
  const std::function<void()>& work_;
};

}  // namespace

void openUiCaller() {
  loop::ScopedMutexLock lock(callerMutex());
  if (!gCaller) gCaller = std::make_unique<loop::MainThreadCaller>();
  gUiThread.store(plat::GetCurrentThreadId(), std::memory_order_release);
}

void closeUiCaller() {
  loop::ScopedMutexLock lock(callerMutex());
  gCaller.reset();
  gUiThread.store(0, std::memory_order_release);
}

bool runOnUiThread(const std::function<void()>& work) {
  // Only the UI thread opens and closes the caller, so on it the caller
  // cannot go while the work runs.
  if (gUiThread.load(std::memory_order_acquire) == plat::GetCurrentThreadId()) {
    work();
    return true;
  }
  loop::ScopedMutexLock lock(callerMutex());
  if (!gCaller) return false;
  return gCaller->send(new Work(work));
}

}  // namespace kwm::bridge
