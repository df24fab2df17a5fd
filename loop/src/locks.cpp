#include "loop/locks.h"

#include "core/assert.h"
#include "platform/window.h"

namespace kwm::loop {

namespace {

// An abandoned mutex is owned by the waiter once the wait returns; waiting again
// would take it a second time and one release would leave it locked for good.
bool acquired(plat::DWORD result) {
  return result == plat::WAIT_OBJECT_0 || result == plat::WAIT_ABANDONED_0;
}

}  // namespace

void acquireMutex(plat::HANDLE mutex, LockMode mode) {
  switch (mode) {
    case LockMode::dispatching:
      for (;;) {
        plat::DWORD r =
            plat::MsgWaitForMultipleObjects(1, &mutex, plat::FALSE, plat::INFINITE, plat::QS_SENDMESSAGE);
        if (acquired(r)) return;
        // A dead handle would turn the loop into a spin that never ends.
        KWM_ASSERT(r != plat::WAIT_FAILED);
        plat::MSG message;
        plat::PeekMessageA(&message, nullptr, 0, 0, plat::PM_NOREMOVE);
      }
    case LockMode::plain:
      for (;;) {
        plat::DWORD r = plat::WaitForSingleObject(mutex, plat::INFINITE);
        if (acquired(r)) return;
        KWM_ASSERT(r != plat::WAIT_FAILED);
      }
  }
  KWM_UNREACHABLE();
}

}  // namespace kwm::loop
