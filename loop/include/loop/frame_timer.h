// The world clock and the one-shot frame timer, on the multimedia timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/timer.h"

namespace kwm::loop {

// What an armed timer fires. fire() runs with the timer mutex held, on the
// multimedia timer's thread or, for a delay of 0, on the scheduling thread.
class TimerTarget {
 public:
  virtual void fire() = 0;

 protected:
  ~TimerTarget() = default;
};

class FrameTimer {
 public:
  // Starts the clock at 0 and requests the finest timer resolution for as long
  // as the timer exists.
  FrameTimer();
  // Cancels an armed event (its callback is not running once this returns) and
  // gives the resolution back.
  ~FrameTimer();

  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  // Fires target after the delay, truncated to whole milliseconds. A delay that
  // truncates to 0 fires at once, on this thread, under the timer mutex. When the
  // multimedia timer refuses the event nothing fires.
  void schedule(float seconds, TimerTarget* target);
  // Disarms an armed event.
  void cancel();
  // Sets the clock back to 0.
  void restartClock();
  // Seconds since the clock was last started; takes no lock.
  float elapsed() const;

  plat::UINT period() const;

 private:
  struct Record;
  static void callback(plat::UINT timerId, plat::UINT message, plat::DWORD_PTR user, plat::DWORD_PTR,
                       plat::DWORD_PTR);

  // Shared with the timer callback, which gets its address as the user value.
  std::unique_ptr<Record> record_;
};

}  // namespace kwm::loop
