#include "platform/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace plat {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

struct Event {
  uint64_t due = 0;  // process milliseconds, 64 bits wide so that due times never wrap
  UINT period = 0;   // 0 for a one-shot event
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;
  uint64_t order = 0;  // creation order, the tie-break between equal due times
};

// Queue key: due time, then creation order. The id is carried along to find
// the event; it never decides the order, so a reused id after wrap-around
// cannot jump ahead of older events.
using QueueKey = std::tuple<uint64_t, uint64_t, UINT>;

// Everything the timer thread and its callers share, guarded by one mutex.
// Callbacks run with the mutex released, so they may set and kill events and
// read the clock.
class TimerService {
 public:
  DWORD now32() {
    std::lock_guard lock(mutex_);
    return static_cast<DWORD>(nowLocked());
  }

  MMRESULT beginPeriod(UINT period) {
    if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
    std::lock_guard lock(mutex_);
    ++periods_[period];
    return TIMERR_NOERROR;
  }

  MMRESULT endPeriod(UINT period) {
    if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
    std::lock_guard lock(mutex_);
    auto it = periods_.find(period);
    if (it == periods_.end()) return TIMERR_NOCANDO;
    if (--it->second == 0) periods_.erase(it);
    return TIMERR_NOERROR;
  }

  UINT setEvent(UINT delay, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
    if (delay == 0 || delay > kPeriodMax || callback == nullptr) return 0;
    // Other flag bits select ways of signalling (setting a kernel event
    // instead of calling) that this timer does not offer; reading the
    // callback pointer as something else would be worse than refusing.
    if ((flags & ~TIME_PERIODIC) != 0) return 0;
    std::lock_guard lock(mutex_);
    if (!ensureThreadLocked()) return 0;
    const UINT id = allocateIdLocked();
    Event e;
    e.due = nowLocked() + delay;
    e.period = (flags & TIME_PERIODIC) ? delay : 0;
    e.callback = callback;
    e.user = user;
    e.order = nextOrder_++;
    events_.emplace(id, e);
    queue_.emplace(e.due, e.order, id);
    wake_.notify_all();
    return id;
  }

  MMRESULT killEvent(UINT id) {
    std::unique_lock lock(mutex_);
    auto it = events_.find(id);
    if (it == events_.end()) return TIMERR_NOCANDO;
    queue_.erase(QueueKey{it->second.due, it->second.order, id});
    events_.erase(it);
    // From inside the event's own callback waiting would never end; the
    // callback finishes and, the event being gone, is not called again.
    // From inside another event's callback this event cannot be running,
    // since there is only one timer thread.
    if (std::this_thread::get_id() != threadId_) {
      done_.wait(lock, [&] { return running_ != id; });
    }
    return TIMERR_NOERROR;
  }

  void useVirtual(bool enabled) {
    std::lock_guard lock(mutex_);
    if (enabled == virtual_) return;
    const uint64_t now = nowLocked();
    if (enabled) {
      virtualNow_ = now;
    } else {
      realBase_ = now;
      realAnchor_ = SteadyClock::now();
    }
    virtual_ = enabled;
    wake_.notify_all();
  }

  bool isVirtual() {
    std::lock_guard lock(mutex_);
    return virtual_;
  }

  // jump: the clock reads the new time before any event fires.
  void advance(DWORD milliseconds, bool jump) {
    std::unique_lock lock(mutex_);
    if (!virtual_) return;
    // Only the timer thread can run the events, so it cannot wait for itself.
    if (std::this_thread::get_id() == threadId_) return;
    // Without a timer thread no event exists, so there is nothing to fire.
    if (!thread_.joinable()) {
      virtualNow_ += milliseconds;
      return;
    }
    // One advance at a time: each one starts where the previous one ended.
    done_.wait(lock, [&] { return !advancing_ || !virtual_ || stopping_; });
    if (!virtual_ || stopping_) return;
    advancing_ = true;
    advanceTarget_ = virtualNow_ + milliseconds;
    if (jump) virtualNow_ = advanceTarget_;
    wake_.notify_all();
    done_.wait(lock, [&] { return !advancing_; });
  }

  bool nextDue(DWORD* due) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    if (due) *due = static_cast<DWORD>(std::get<0>(*queue_.begin()));
    return true;
  }

  uint64_t callbacksRun() const { return callbacksRun_.load(std::memory_order_relaxed); }

  // Stops the timer thread for good. Later events cannot be set; the clock
  // still reads.
  void shutdown() {
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      advancing_ = false;
      thread = std::move(thread_);
      wake_.notify_all();
      done_.notify_all();
    }
    if (!thread.joinable()) return;
    // A callback that ends the process runs this on the timer thread itself.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }

 private:
  uint64_t nowLocked() const {
    if (virtual_) return virtualNow_;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - realAnchor_);
    return realBase_ + static_cast<uint64_t>(elapsed.count());
  }

  bool ensureThreadLocked() {
    if (stopping_) return false;
    if (thread_.joinable()) return true;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
    threadId_ = thread_.get_id();
    return true;
  }

  UINT allocateIdLocked() {
    // Ids count up from 1 and skip 0 and ids still in use after wrapping.
    // Fewer than 2^32 - 1 events can exist at once, so this ends.
    for (;;) {
      const UINT id = nextId_++;
      if (id != 0 && events_.find(id) == events_.end()) return id;
    }
  }

  // Runs the earliest event, which the caller has found due. Returns with the
  // mutex held again; the queue may have changed meanwhile.
  void fireFirstLocked(std::unique_lock<std::mutex>& lock) {
    const auto [due, order, id] = *queue_.begin();
    queue_.erase(queue_.begin());
    const Event e = events_.at(id);
    if (virtual_) virtualNow_ = std::max(virtualNow_, due);
    running_ = id;
    lock.unlock();
    e.callback(id, 0, e.user, 0, 0);
    lock.lock();
    running_ = 0;
    callbacksRun_.fetch_add(1, std::memory_order_relaxed);
    auto it = events_.find(id);
    if (it != events_.end()) {
      if (it->second.period != 0) {
        // Next due time from the previous one, not from now, so a periodic
        // event keeps its rate when a callback runs late.
        it->second.due = due + it->second.period;
        queue_.emplace(it->second.due, order, id);
      } else {
        events_.erase(it);
      }
    }
    done_.notify_all();
  }

  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (virtual_) {
        if (!advancing_) {
          wake_.wait(lock);
          continue;
        }
        if (!queue_.empty() && std::get<0>(*queue_.begin()) <= advanceTarget_) {
          fireFirstLocked(lock);
          continue;
        }
        virtualNow_ = std::max(virtualNow_, advanceTarget_);
        advancing_ = false;
        done_.notify_all();
        continue;
      }
      if (advancing_) {
        // The clock went real during an advance: that advance is over.
        advancing_ = false;
        done_.notify_all();
      }
      if (queue_.empty()) {
        wake_.wait(lock);
        continue;
      }
      const uint64_t due = std::get<0>(*queue_.begin());
      if (due <= nowLocked()) {
        fireFirstLocked(lock);
        continue;
      }
      wake_.wait_until(lock, realAnchor_ + std::chrono::milliseconds(due - realBase_));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // the timer thread: queue, mode, advance or stop changed
  std::condition_variable done_;  // callers: a callback or an advance ended

  std::unordered_map<UINT, Event> events_;
  std::set<QueueKey> queue_;
  UINT nextId_ = 1;
  uint64_t nextOrder_ = 0;
  UINT running_ = 0;  // id of the event whose callback runs now, 0 when none

  // The clock in real mode reads realBase_ plus the steady time since
  // realAnchor_; in virtual mode it reads virtualNow_. A mode switch sets the
  // other mode's fields from the current reading.
  bool virtual_ = false;
  uint64_t virtualNow_ = 0;
  uint64_t realBase_ = 0;
  SteadyClock::time_point realAnchor_ = SteadyClock::now();

  bool advancing_ = false;
  uint64_t advanceTarget_ = 0;

  std::unordered_map<UINT, uint32_t> periods_;  // timeBeginPeriod counts by period

  std::thread thread_;
  std::thread::id threadId_;
  bool stopping_ = false;
  std::atomic<uint64_t> callbacksRun_{0};
};

// Never destroyed: code in other libraries may read the clock or kill events
// from their own static destructors, after this library's would have run.
TimerService& service() {
  static TimerService* const s = new TimerService;
  return *s;
}

// The timer thread, though, ends with the library, so that no callback runs
// while the process tears down its static objects. This object is created when
// the library loads, before any executable static, so it goes after them.
struct TimerThreadStopper {
  TimerThreadStopper() { service(); }
  ~TimerThreadStopper() { service().shutdown(); }
};
const TimerThreadStopper stopper;

}  // namespace

DWORD timeGetTime() { return service().now32(); }

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size) {
  if (caps == nullptr || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) { return service().beginPeriod(period); }

MMRESULT timeEndPeriod(UINT period) { return service().endPeriod(period); }

UINT timeSetEvent(UINT delay, UINT /*resolution: always 1 ms*/, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags) {
  return service().setEvent(delay, callback, user, flags);
}

MMRESULT timeKillEvent(UINT timerId) { return service().killEvent(timerId); }

void useVirtualClock(bool enabled) { service().useVirtual(enabled); }

bool isVirtualClock() { return service().isVirtual(); }

void advanceVirtualClock(DWORD milliseconds) { service().advance(milliseconds, false); }

void jumpVirtualClock(DWORD milliseconds) { service().advance(milliseconds, true); }

bool nextTimerDue(DWORD* due) { return service().nextDue(due); }

uint64_t timerCallbacksRun() { return service().callbacksRun(); }

}  // namespace plat
