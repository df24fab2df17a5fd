/*
 * Runs world updates on a worker thread that sleeps on a counting semaphore. Each release lets one
 * pass through, so wakes during an update are kept. A pass cancels the timer, updates, and
 * schedules another if wanted.
 */
#include "loop/update_thread.h"

namespace kwm::loop {

namespace {
constexpr plat::LONG kWakeSemaphoreMaximum = 32767;
constexpr plat::DWORD kStopJoinSlice = 15000;
}  // namespace

UpdateThread::UpdateThread(UpdateTarget& world)
    : timerTarget_(world),
      wakeSemaphore_(plat::CreateSemaphoreA(nullptr, 0, kWakeSemaphoreMaximum, nullptr)),
      world_(world) {
  setPriority(plat::THREAD_PRIORITY_LOWEST);
  setStackSize(kUpdateThreadStackSize);
}

UpdateThread::~UpdateThread() {
  stop();
  plat::CloseHandle(wakeSemaphore_);
}

void UpdateThread::stop() {
  if (!isRunning()) return;
  // Set before the release, so the woken pass sees it and returns without updating.
  stopFlag_.store(true, std::memory_order_release);
  plat::ReleaseSemaphore(wakeSemaphore_, 1, nullptr);
  join(kStopJoinSlice);
  // Cleared only after the join, or the loop could miss it.
  stopFlag_.store(false, std::memory_order_release);
}

void UpdateThread::wake() {
  if (!isRunning()) return;
  if (plat::ReleaseSemaphore(wakeSemaphore_, 1, nullptr)) wakeCount_.fetch_add(1, std::memory_order_relaxed);
}

void UpdateThread::run() {
  // The first update runs at once.
  plat::ReleaseSemaphore(wakeSemaphore_, 1, nullptr);
  for (;;) {
    if (LoopObserver* observer = observer_.load(std::memory_order_acquire)) observer->loopWaiting();
    plat::WaitForSingleObject(wakeSemaphore_, plat::INFINITE);
    wakeUps_.fetch_add(1, std::memory_order_relaxed);
    timer_.cancel();
    if (stopFlag_.load(std::memory_order_acquire)) return;
    world_.update();
    if (world_.wantsAnotherUpdate()) {
      // Measured from the start of the update that just ran, not from its end.
      float delay = world_.timePerFrame() - (timer_.elapsed() - world_.timeLastUpdate());
      // With frame time 40, update start 100 and clock 150, the delay is -10, so the next update
      // is due at once.
      if (delay < 0) delay = 0;
      timer_.schedule(delay, &timerTarget_);
    }
  }
}

}  // namespace kwm::loop
