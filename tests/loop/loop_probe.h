// Test helpers for the update loop: see each loop iteration, and park the loop
// just before it waits so that a test can act while it is known to be idle.
#pragma once

#include <condition_variable>
#include <mutex>

#include "loop/update_thread.h"

namespace kwm::loop::testing {

class LoopProbe final : public LoopObserver {
 public:
  // Called on the update thread before every wait on the wake semaphore.
  void loopWaiting() override {
    std::unique_lock lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !hold_ || waits_ <= released_; });
  }

  // Blocks until the loop has come to its n-th wait (counting from 1, the wait
  // before the first update).
  void awaitWaiting(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waits_ >= n; });
  }

  // With hold on, the loop stops at each wait until release() lets it pass.
  void setHold(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    released_ = waits_;
    changed_.notify_all();
  }
  // Lets the parked loop go on to its wait; it parks again at the next one.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = waits_;
    changed_.notify_all();
  }

  int waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waits_ = 0;
  int released_ = 0;
  bool hold_ = false;
};

}  // namespace kwm::loop::testing
