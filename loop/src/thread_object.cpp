#include "loop/thread_object.h"

#include "core/assert.h"
#include "platform/window.h"

namespace kwm::loop {

ThreadObject::~ThreadObject() {
  if (thread_) join(15000);
}

bool ThreadObject::start() {
  plat::DWORD id = 0;
  plat::HANDLE thread =
      plat::beginThreadEx(&ThreadObject::entry, this, plat::CREATE_SUSPENDED, &id, stackSize_);
  if (!thread) return false;
  thread_ = thread;
  threadId_.store(id, std::memory_order_release);
  plat::SetThreadPriority(thread, priority_);
  plat::ResumeThread(thread);
  return true;
}

// No COM apartment is entered here: nothing the module runs on its own threads
// uses COM on this platform.
unsigned ThreadObject::entry(void* self) {
  static_cast<ThreadObject*>(self)->run();
  return 0;
}

void ThreadObject::join(plat::DWORD sliceMilliseconds) {
  if (threadId_.load(std::memory_order_acquire) == 0) return;
  for (;;) {
    plat::DWORD r =
        plat::MsgWaitForMultipleObjects(1, &thread_, plat::FALSE, sliceMilliseconds, plat::QS_SENDMESSAGE);
    if (r == plat::WAIT_OBJECT_0) break;
    // A dead handle would turn this into a spin that never ends.
    KWM_ASSERT(r != plat::WAIT_FAILED);
    plat::MSG message;
    plat::PeekMessageA(&message, nullptr, 0, 0, plat::PM_NOREMOVE);
  }
  plat::CloseHandle(thread_);
  thread_ = nullptr;
  threadId_.store(0, std::memory_order_release);
}

}  // namespace kwm::loop
