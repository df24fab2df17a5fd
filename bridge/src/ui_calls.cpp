#include "bridge/ui_calls.h"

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
}

void closeUiCaller() {
  loop::ScopedMutexLock lock(callerMutex());
  gCaller.reset();
}

bool runOnUiThread(const std::function<void()>& work) {
  loop::ScopedMutexLock lock(callerMutex());
  if (!gCaller) return false;
  return gCaller->send(new Work(work));
}

}  // namespace kwm::bridge
