// The per-world update thread and the interface of the world it drives.
#pragma once

#include <atomic>
#include <cstdint>

#include "loop/frame_timer.h"
#include "loop/thread_object.h"

namespace kwm::loop {

// What the update thread needs of its world. update() is called only by the
// world's own update thread; the others from any thread, holding no lock.
class UpdateTarget {
 public:
  // One world update.
  virtual void update() = 0;
  // Another update was requested while the last one ran, and updates are enabled.
  virtual bool wantsAnotherUpdate() = 0;
  // What the frame timer fires.
  virtual void requestUpdate() = 0;
  // Minimum seconds between the starts of two updates.
  virtual float timePerFrame() = 0;
  // World time at which the last update began.
  virtual float timeLastUpdate() = 0;

 protected:
  ~UpdateTarget() = default;
};

// Told on the update thread each time the loop is about to wait for a wake-up;
// lets tests and benchmarks see that the loop has finished an iteration.
class LoopObserver {
 public:
  virtual void loopWaiting() = 0;

 protected:
  ~LoopObserver() = default;
};

// The update thread's stack, fixed rather than left to the process's stack
// limit: the frame's walks over the scene tree recurse once per level, and the
// tree depth bound (scene/tree_depth.h) is derived from this size.
inline constexpr std::size_t kUpdateThreadStackSize = std::size_t{8} << 20;

class UpdateThread : public ThreadObject {
 public:
  explicit UpdateThread(UpdateTarget& world);
  // Stops the loop, then the frame timer and the semaphore go.
  ~UpdateThread() override;

  // Sets the stop flag, wakes the loop and waits for it to end, dispatching sent
  // messages meanwhile (a loop blocked sending to this thread can finish); then
  // clears the flag. Nothing when no thread runs.
  void stop();
  // One release of the wake semaphore when the thread runs, else nothing.
  void wake();

  FrameTimer& frameTimer() { return timer_; }
  const FrameTimer& frameTimer() const { return timer_; }

  // Set before start().
  void setObserver(LoopObserver* observer) { observer_.store(observer, std::memory_order_release); }
  // Releases made by wake(), and the times the loop's wait returned, since creation.
  uint64_t wakeCount() const { return wakeCount_.load(std::memory_order_relaxed); }
  uint64_t wakeUps() const { return wakeUps_.load(std::memory_order_relaxed); }

 protected:
  void run() override;

 private:
  class RequestUpdateOnFire final : public TimerTarget {
   public:
    explicit RequestUpdateOnFire(UpdateTarget& world) : world_(world) {}
    void fire() override { world_.requestUpdate(); }

   private:
    UpdateTarget& world_;
  };

  RequestUpdateOnFire timerTarget_;
  FrameTimer timer_;
  plat::HANDLE wakeSemaphore_;
  std::atomic<bool> stopFlag_{false};
  UpdateTarget& world_;
  std::atomic<LoopObserver*> observer_{nullptr};
  std::atomic<uint64_t> wakeCount_{0};
  std::atomic<uint64_t> wakeUps_{0};
};

}  // namespace kwm::loop
