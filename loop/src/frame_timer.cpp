#include "loop/frame_timer.h"

#include <algorithm>

#include "loop/locks.h"

namespace kwm::loop {

struct FrameTimer::Record {
  plat::UINT period = 1;
  TimerTarget* target = nullptr;  // guarded by mutex
  plat::UINT event = 0;           // guarded by mutex
  // One 32-bit value, written under the mutex and read without it by elapsed().
  std::atomic<plat::DWORD> start{0};
  plat::HANDLE mutex = nullptr;
};

FrameTimer::FrameTimer() : record_(std::make_unique<Record>()) {
  Record& r = *record_;
  r.start.store(plat::timeGetTime(), std::memory_order_relaxed);
  r.mutex = plat::CreateMutexA(nullptr, plat::FALSE, nullptr);
  // Without device capabilities the 1 ms floor stands.
  plat::TIMECAPS caps{1, 0xFFFFFFFFu};
  plat::timeGetDevCaps(&caps, sizeof caps);
  r.period = std::min(std::max<plat::UINT>(caps.wPeriodMin, 1), caps.wPeriodMax);
  plat::timeBeginPeriod(r.period);
}

FrameTimer::~FrameTimer() {
  cancel();
  plat::timeEndPeriod(record_->period);
  plat::CloseHandle(record_->mutex);
}

plat::UINT FrameTimer::period() const { return record_->period; }

namespace {

// Whole milliseconds, truncated toward zero, computed in single precision as the
// world's times are: 1/25 s is then 40 ms, not 39. Values that have no
// millisecond count (negative, not a number) give 0 and fire at once.
plat::UINT toMilliseconds(float seconds) {
  const float ms = seconds * 1000.0f;
  if (!(ms >= 1.0f)) return 0;
  if (ms >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<plat::UINT>(ms);
}

}  // namespace

void FrameTimer::schedule(float seconds, TimerTarget* target) {
  Record& r = *record_;
  TimerLock lock(r.mutex);
  const plat::UINT ms = toMilliseconds(seconds);
  if (ms == 0) {
    if (target) target->fire();
    return;
  }
  r.target = target;
  r.event = plat::timeSetEvent(ms, r.period, &FrameTimer::callback, reinterpret_cast<plat::DWORD_PTR>(&r),
                               plat::TIME_ONESHOT);
  if (r.event == 0) r.target = nullptr;
}

void FrameTimer::callback(plat::UINT timerId, plat::UINT, plat::DWORD_PTR user, plat::DWORD_PTR,
                          plat::DWORD_PTR) {
  Record& r = *reinterpret_cast<Record*>(user);
  TimerLock lock(r.mutex);
  // An event that cancel() has already disarmed (it kills the event after
  // letting the mutex go) finds another id here, or none, and fires nothing.
  if (r.event != timerId) return;
  if (r.target) r.target->fire();
  r.event = 0;
  r.target = nullptr;
}

void FrameTimer::cancel() {
  Record& r = *record_;
  plat::UINT event = 0;
  {
    TimerLock lock(r.mutex);
    event = r.event;
    r.event = 0;
    r.target = nullptr;
  }
  // Killed outside the mutex: timeKillEvent waits for a callback that is running,
  // and that callback may be waiting for this very mutex.
  if (event != 0) plat::timeKillEvent(event);
}

void FrameTimer::restartClock() {
  Record& r = *record_;
  TimerLock lock(r.mutex);
  r.start.store(plat::timeGetTime(), std::memory_order_relaxed);
}

float FrameTimer::elapsed() const {
  const plat::DWORD ticks = plat::timeGetTime() - record_->start.load(std::memory_order_relaxed);
  // In double, then rounded once: 40 ticks read as 0.04f, the same value as 1/25.
  return static_cast<float>(ticks * 0.001);
}

}  // namespace kwm::loop
