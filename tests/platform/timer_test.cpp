/*
 * Drives timer events through plat calls and checks when, in what order and on which thread their
 * callbacks run. A test hands timeSetEvent a callback and a pointer to its own state as the user
 * value; the callback casts that back and records into it, usually through a Probe into a Log. The
 * VirtualTimer tests move time by hand and read the results straight after the advance or jump
 * returns, so they rely on due callbacks being done by then. The RealTimer tests have no such step
 * and block on condition variables until a callback reports. State passed to an event must outlive
 * it, so periodic events are killed before their test ends.
 */
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using plat::DWORD;
using plat::DWORD_PTR;
using plat::UINT;

// What one callback saw.
struct Firing {
  std::string tag;
  DWORD time;
  std::thread::id thread;
};

// Collects firings; callbacks get a Probe as their user value.
struct Log {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Firing> firings;

  // Runs on whichever thread calls it, so the time and thread id stored are the callback's own.
  // Both are taken under the mutex, which keeps the order of the vector the order in which the
  // entries were made.
  void add(const std::string& tag) {
    std::lock_guard lock(mutex);
    firings.push_back({tag, plat::timeGetTime(), std::this_thread::get_id()});
    changed.notify_all();
  }
  // Copies the tags out under the lock, so the caller compares a snapshot that later firings
  // cannot change.
  std::vector<std::string> tags() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const Firing& f : firings) out.push_back(f.tag);
    return out;
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return firings.size();
  }
  // Returns at once if n firings are already there, and accepts more than n because a periodic
  // event may run ahead of the waiter. There is no time-out: an event that never fires hangs the
  // test instead of failing it.
  void waitForCount(size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return firings.size() >= n; });
  }
};

// The user value of an event is the address of one of these, so a Probe must stay in place until
// its event has fired or been killed.
struct Probe {
  Log* log;
  std::string tag;
};

void record(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* p = reinterpret_cast<Probe*>(user);
  p->log->add(p->tag);
}

// Returns the event's id, or 0 if it was refused. The probe is passed on by address, not copied.
UINT setEvent(UINT delay, Probe& probe, UINT flags = plat::TIME_ONESHOT) {
  return plat::timeSetEvent(delay, 1, &record, reinterpret_cast<DWORD_PTR>(&probe), flags);
}

class VirtualTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::useVirtualClock(true);
    // Read after the switch, when the clock already stands still, so that expected times can be
    // written as exact offsets from it.
    t0_ = plat::timeGetTime();
  }
  // The clock mode outlasts a fixture object. Left virtual, it would break the Clock tests, which
  // expect real mode at their start, and the RealTimer tests, which wait for events without
  // advancing anything.
  void TearDown() override { plat::useVirtualClock(false); }

  DWORD t0_ = 0;
  Log log_;
};

TEST_F(VirtualTimer, FiresOnTheTimerThreadByDueTimeThenCreationOrder) {
  Probe a{&log_, "a"}, b{&log_, "b"}, c{&log_, "c"}, d{&log_, "d"};
  // The longest delay is set first, so creation order alone would give a, b, c, d. Only b and c
  // share a due time, and there the earlier created one goes first.
  const UINT ids[] = {setEvent(30, a), setEvent(10, b), setEvent(10, c), setEvent(20, d)};
  for (UINT id : ids) ASSERT_NE(id, 0u);
  plat::advanceVirtualClock(30);

  EXPECT_EQ(log_.tags(), (std::vector<std::string>{"b", "c", "d", "a"}));
  // Each callback reads its own due time from the clock.
  const DWORD expected[] = {t0_ + 10, t0_ + 10, t0_ + 20, t0_ + 30};
  // The firings are read without the lock, which is sound only because all four events are
  // one-shot and have already fired.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(log_.firings[i].time, expected[i]) << i;
    EXPECT_NE(log_.firings[i].thread, std::this_thread::get_id());
  }
  EXPECT_EQ(plat::timeGetTime(), t0_ + 30);
  // A one-shot event is gone once it has fired.
  for (UINT id : ids) EXPECT_EQ(plat::timeKillEvent(id), plat::TIMERR_NOCANDO);
}

TEST_F(VirtualTimer, AdvanceIsExactToTheMillisecond) {
  Probe p{&log_, "p"};
  ASSERT_NE(setEvent(40, p), 0u);
  plat::advanceVirtualClock(39);
  EXPECT_EQ(log_.count(), 0u);
  DWORD due = 0;
  // One millisecond short of the delay the event is still pending, and its due time is the
  // absolute reading t0_ + 40, not the time left.
  ASSERT_TRUE(plat::nextTimerDue(&due));
  EXPECT_EQ(due, t0_ + 40);
  EXPECT_EQ(plat::timeGetTime(), t0_ + 39);

  plat::advanceVirtualClock(1);
  EXPECT_EQ(log_.count(), 1u);
  EXPECT_FALSE(plat::nextTimerDue(&due));
}

TEST_F(VirtualTimer, TimeStandsStillBetweenAdvances) {
  EXPECT_EQ(plat::timeGetTime(), t0_);
  EXPECT_EQ(plat::timeGetTime(), t0_);
  plat::advanceVirtualClock(0);
  EXPECT_EQ(plat::timeGetTime(), t0_);
}

TEST_F(VirtualTimer, KilledEventNeverFires) {
  Probe early{&log_, "early"}, late{&log_, "late"};
  const UINT earlyId = setEvent(10, early);
  ASSERT_NE(setEvent(20, late), 0u);
  EXPECT_EQ(plat::timeKillEvent(earlyId), plat::TIMERR_NOERROR);
  EXPECT_EQ(plat::timeKillEvent(earlyId), plat::TIMERR_NOCANDO);
  plat::advanceVirtualClock(30);
  EXPECT_EQ(log_.tags(), (std::vector<std::string>{"late"}));
}

TEST_F(VirtualTimer, PeriodicEventFiresAsOftenAsDue) {
  Probe p{&log_, "p"};
  const UINT id = setEvent(10, p, plat::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // The counter is compared as a difference because callbacks run by earlier tests may already be
  // in it.
  const uint64_t before = plat::timerCallbacksRun();
  // 35 ms cover the due times 10, 20 and 30. The 5 ms left over are not lost: the next advance of
  // 5 reaches 40 and gives the fourth firing.
  plat::advanceVirtualClock(35);
  ASSERT_EQ(log_.count(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(log_.firings[i].time, t0_ + 10 * (i + 1));
  plat::advanceVirtualClock(5);
  EXPECT_EQ(log_.count(), 4u);
  EXPECT_EQ(plat::timerCallbacksRun() - before, 4u);

  EXPECT_EQ(plat::timeKillEvent(id), plat::TIMERR_NOERROR);
  plat::advanceVirtualClock(100);
  EXPECT_EQ(log_.count(), 4u);
}

// A periodic event that kills itself on its third call, and another event.
struct SelfKiller {
  UINT id = 0;
  UINT victim = 0;
  int calls = 0;
  // Starts at a value other than TIMERR_NOERROR, so a kill that is never reached shows up as a
  // failure.
  plat::MMRESULT killResult = 0xFFFF;
  plat::MMRESULT victimResult = 0xFFFF;
  bool finishedAfterKill = false;
};

void killSelfOnThirdCall(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<SelfKiller*>(user);
  if (++s->calls < 3) return;
  // Uses the id handed to the callback. The event being killed is the one now running, so the call
  // must not wait for that callback to end, or it would wait for itself.
  s->killResult = plat::timeKillEvent(id);
  s->victimResult = plat::timeKillEvent(s->victim);
  s->finishedAfterKill = true;
}

TEST_F(VirtualTimer, KillFromInsideCallbacks) {
  SelfKiller s;
  Probe victim{&log_, "victim"};
  // Due at 20, while the periodic event makes its third call at 3 * 5 = 15. The victim is
  // therefore still pending when it is killed, and the log stays empty although the advance goes
  // on to 100.
  s.victim = setEvent(20, victim);
  s.id = plat::timeSetEvent(5, 1, &killSelfOnThirdCall, reinterpret_cast<DWORD_PTR>(&s), plat::TIME_PERIODIC);
  ASSERT_NE(s.id, 0u);
  plat::advanceVirtualClock(100);
  EXPECT_EQ(s.calls, 3);
  EXPECT_EQ(s.killResult, plat::TIMERR_NOERROR);
  EXPECT_EQ(s.victimResult, plat::TIMERR_NOERROR);
  EXPECT_TRUE(s.finishedAfterKill);
  EXPECT_EQ(log_.count(), 0u);
  EXPECT_EQ(plat::timeKillEvent(s.id), plat::TIMERR_NOCANDO);
}

// Sets two more events from inside a callback: one due within the running
// advance, one after it. Also tries to advance from the timer thread.
struct Chain {
  Log* log;
  Probe inRange;
  Probe beyond;
  UINT beyondId = 0;
};

void startChain(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* c = reinterpret_cast<Chain*>(user);
  c->log->add("first");
  // Delays count from the time the callback reads, not from the end of the advance. With this
  // callback running at t0_ + 10, the two events fall due at t0_ + 15 and t0_ + 25, on either side
  // of the advance's end at t0_ + 20.
  plat::timeSetEvent(5, 1, &record, reinterpret_cast<DWORD_PTR>(&c->inRange), plat::TIME_ONESHOT);
  c->beyondId =
      plat::timeSetEvent(15, 1, &record, reinterpret_cast<DWORD_PTR>(&c->beyond), plat::TIME_ONESHOT);
  // Only a host thread can drive the clock; from here the call does nothing.
  plat::advanceVirtualClock(1000);
}

TEST_F(VirtualTimer, EventsSetByACallbackFireInTheSameAdvanceWhenDue) {
  Chain c{&log_, {&log_, "inRange"}, {&log_, "beyond"}};
  ASSERT_NE(plat::timeSetEvent(10, 1, &startChain, reinterpret_cast<DWORD_PTR>(&c), plat::TIME_ONESHOT), 0u);
  plat::advanceVirtualClock(20);
  EXPECT_EQ(log_.tags(), (std::vector<std::string>{"first", "inRange"}));
  EXPECT_EQ(log_.firings[1].time, t0_ + 15);
  EXPECT_EQ(plat::timeGetTime(), t0_ + 20);
  DWORD due = 0;
  ASSERT_TRUE(plat::nextTimerDue(&due));
  EXPECT_EQ(due, t0_ + 25);

  plat::advanceVirtualClock(5);
  EXPECT_EQ(log_.tags(), (std::vector<std::string>{"first", "inRange", "beyond"}));
}

TEST_F(VirtualTimer, ReadingWrapsAt32BitsAndOrderSurvivesTheWrap) {
  // Unsigned subtraction makes this land on 0xFFFFFFF0 whatever t0_ is, 16 ms before the wrap. The
  // delay of 32 then falls due at 0x10 and the delay of 8 at 0xFFFFFFF8, so comparing the raw
  // 32-bit values would fire them in the wrong order.
  plat::advanceVirtualClock(0xFFFFFFF0u - t0_);
  ASSERT_EQ(plat::timeGetTime(), 0xFFFFFFF0u);
  Probe after{&log_, "after"}, before{&log_, "before"};
  ASSERT_NE(setEvent(32, after), 0u);
  ASSERT_NE(setEvent(8, before), 0u);
  plat::advanceVirtualClock(31);
  EXPECT_EQ(plat::timeGetTime(), 0x0Fu);
  EXPECT_EQ(log_.tags(), (std::vector<std::string>{"before"}));
  DWORD due = 0;
  ASSERT_TRUE(plat::nextTimerDue(&due));
  EXPECT_EQ(due, 0x10u);
  plat::advanceVirtualClock(1);
  EXPECT_EQ(log_.tags(), (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(log_.firings[1].time, 0x10u);
}

TEST_F(VirtualTimer, ConcurrentAdvancesAddUp) {
  Probe p{&log_, "tick"};
  const UINT id = setEvent(1, p, plat::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // Two threads make 50 steps of 1 ms each. A lost or merged step would leave the clock short of
  // t0_ + 100, and the 1 ms period turns each step into one firing that can be counted.
  auto steps = [] {
    for (int i = 0; i < 50; ++i) plat::advanceVirtualClock(1);
  };
  std::thread other(steps);
  steps();
  other.join();
  EXPECT_EQ(plat::timeGetTime(), t0_ + 100);
  EXPECT_EQ(log_.count(), 100u);
  EXPECT_EQ(plat::timeKillEvent(id), plat::TIMERR_NOERROR);
}

TEST(Clock, ModeSwitchesKeepTheReadingContinuous) {
  ASSERT_FALSE(plat::isVirtualClock());
  const DWORD real = plat::timeGetTime();
  plat::useVirtualClock(true);
  EXPECT_TRUE(plat::isVirtualClock());
  const DWORD frozen = plat::timeGetTime();
  // Bounds far wider than any scheduling delay: they only say the reading
  // neither went back nor jumped.
  EXPECT_LT(frozen - real, 60000u);
  plat::advanceVirtualClock(250);
  EXPECT_EQ(plat::timeGetTime(), frozen + 250);
  plat::useVirtualClock(false);
  EXPECT_FALSE(plat::isVirtualClock());
  // The difference is unsigned, so a reading that went back would wrap to a huge number; one upper
  // bound catches both directions.
  EXPECT_LT(plat::timeGetTime() - (frozen + 250), 60000u);
}

TEST(Clock, AdvanceDoesNothingInRealMode) {
  const DWORD before = plat::timeGetTime();
  // Far more than the 60000 allowed below, so an advance that did take effect could not pass for
  // elapsed time.
  plat::advanceVirtualClock(10000000);
  EXPECT_LT(plat::timeGetTime() - before, 60000u);
}

TEST(Timer, DeviceCapabilities) {
  plat::TIMECAPS caps{0, 0};
  ASSERT_EQ(plat::timeGetDevCaps(&caps, sizeof caps), plat::TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(caps.wPeriodMax, 1000000u);
  EXPECT_EQ(plat::timeGetDevCaps(nullptr, sizeof caps), plat::TIMERR_NOCANDO);
  EXPECT_EQ(plat::timeGetDevCaps(&caps, sizeof caps - 1), plat::TIMERR_NOCANDO);
}

TEST(Timer, PeriodsAreCountedAndBounded) {
  struct Case {
    UINT period;
    plat::MMRESULT begin;
  };
  const Case cases[] = {{0, plat::TIMERR_NOCANDO},
                        {1, plat::TIMERR_NOERROR},
                        {1000000, plat::TIMERR_NOERROR},
                        {1000001, plat::TIMERR_NOCANDO}};
  for (const Case& c : cases) {
    // An end gives the same result as its begin: a period out of range is refused by both, and an
    // accepted one is balanced at once, leaving no count behind for the checks on 7.
    EXPECT_EQ(plat::timeBeginPeriod(c.period), c.begin) << c.period;
    EXPECT_EQ(plat::timeEndPeriod(c.period), c.begin) << c.period;
  }
  // Each begin allows one end.
  EXPECT_EQ(plat::timeEndPeriod(7), plat::TIMERR_NOCANDO);
  EXPECT_EQ(plat::timeBeginPeriod(7), plat::TIMERR_NOERROR);
  EXPECT_EQ(plat::timeBeginPeriod(7), plat::TIMERR_NOERROR);
  EXPECT_EQ(plat::timeEndPeriod(7), plat::TIMERR_NOERROR);
  EXPECT_EQ(plat::timeEndPeriod(7), plat::TIMERR_NOERROR);
  EXPECT_EQ(plat::timeEndPeriod(7), plat::TIMERR_NOCANDO);
}

TEST(Timer, RejectsEventsItCannotSet) {
  struct Case {
    const char* what;
    UINT delay;
    plat::LPTIMECALLBACK callback;
    UINT flags;
  };
  const Case cases[] = {{"zero delay", 0, &record, plat::TIME_ONESHOT},
                        {"no callback", 10, nullptr, plat::TIME_ONESHOT},
                        {"delay above the maximum", 1000001, &record, plat::TIME_ONESHOT},
                        {"event-signalling flag", 10, &record, 0x0010},
                        {"unknown flag", 10, &record, 0x0100 | plat::TIME_PERIODIC}};
  for (const Case& c : cases) EXPECT_EQ(plat::timeSetEvent(c.delay, 1, c.callback, 0, c.flags), 0u) << c.what;
  // 0 is what timeSetEvent returns on refusal, so it must never name an event.
  EXPECT_EQ(plat::timeKillEvent(0), plat::TIMERR_NOCANDO);
  EXPECT_EQ(plat::timeKillEvent(0xFFFFFFF0u), plat::TIMERR_NOCANDO);
}

TEST(RealTimer, OneShotFiresNoEarlierThanItsDelay) {
  Log log;
  Probe p{&log, "p"};
  // Taken before the event is set, so the measured span includes the whole delay and can only come
  // out longer, never shorter.
  const DWORD set = plat::timeGetTime();
  ASSERT_NE(setEvent(5, p), 0u);
  log.waitForCount(1);
  EXPECT_GE(log.firings[0].time - set, 5u);
}

TEST(RealTimer, PeriodicFiresUntilKilled) {
  Log log;
  Probe p{&log, "tick"};
  const UINT id = setEvent(2, p, plat::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  log.waitForCount(3);
  ASSERT_EQ(plat::timeKillEvent(id), plat::TIMERR_NOERROR);
  // Counted only after the kill has returned. A callback still running at that point could add one
  // more entry and upset the comparison at the end.
  const size_t afterKill = log.count();
  // A later event has fired, and the killed one has not run meanwhile.
  Log marker;
  Probe m{&marker, "marker"};
  // Its 10 ms span several 2 ms periods, so a tick event that was still alive would have had time
  // to show itself.
  ASSERT_NE(setEvent(10, m), 0u);
  marker.waitForCount(1);
  EXPECT_EQ(log.count(), afterKill);
}

// The callback blocks on its first call until the test lets it go; later
// calls only count.
struct Blocking {
  // Guards all the fields below; changed is signalled for both entered and release.
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool release = false;
  bool finished = false;
  int calls = 0;
};

void blockOnce(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* b = reinterpret_cast<Blocking*>(user);
  std::unique_lock lock(b->mutex);
  if (++b->calls > 1) return;
  b->entered = true;
  b->changed.notify_all();
  // The wait gives up the mutex while it blocks, which lets the test see entered and set release
  // while the callback is still running.
  b->changed.wait(lock, [&] { return b->release; });
  b->finished = true;
}

TEST(RealTimer, KillWaitsForTheRunningCallback) {
  Blocking b;
  const UINT id = plat::timeSetEvent(1, 1, &blockOnce, reinterpret_cast<DWORD_PTR>(&b), plat::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  {
    std::unique_lock lock(b.mutex);
    b.changed.wait(lock, [&] { return b.entered; });
  }
  bool finishedWhenKillReturned = false;
  int callsWhenKillReturned = 0;
  std::mutex startMutex;
  std::condition_variable startChanged;
  bool killStarting = false;
  // The kill is expected to block until the callback ends, and the callback ends only when this
  // test releases it. Calling it on the test's own thread would therefore deadlock.
  std::thread killer([&] {
    {
      std::lock_guard lock(startMutex);
      // Says only that the kill is about to be called, not that it is already waiting.
      killStarting = true;
      startChanged.notify_all();
    }
    EXPECT_EQ(plat::timeKillEvent(id), plat::TIMERR_NOERROR);
    // Copies the state right after the kill returns, so it shows whether the callback had finished
    // by then. The join below makes both copies readable without a lock.
    std::lock_guard lock(b.mutex);
    finishedWhenKillReturned = b.finished;
    callsWhenKillReturned = b.calls;
  });
  {
    std::unique_lock lock(startMutex);
    startChanged.wait(lock, [&] { return killStarting; });
  }
  {
    std::lock_guard lock(b.mutex);
    b.release = true;
    b.changed.notify_all();
  }
  killer.join();
  EXPECT_TRUE(finishedWhenKillReturned);
  // Released before the kill took effect, the event may have run again (and
  // returned at once); after the kill it never does.
  Log marker;
  Probe m{&marker, "marker"};
  ASSERT_NE(setEvent(10, m), 0u);
  marker.waitForCount(1);
  std::lock_guard lock(b.mutex);
  EXPECT_EQ(b.calls, callsWhenKillReturned);
}

}  // namespace

namespace {

// A jump puts the clock at its end before anything fires: every overdue event
// reads the new time, in order of due time, and a periodic one fires as often
// as its period fits.
TEST_F(VirtualTimer, AJumpFiresOverdueEventsAtItsEnd) {
  Log log;
  Probe a{&log, "a"}, b{&log, "b"}, p{&log, "p"};
  ASSERT_NE(setEvent(30, b), 0u);
  ASSERT_NE(setEvent(10, a), 0u);
  // Falls due at 40 and 80 within the jump, and next at 120, hence two firings after a at 10 and b
  // at 30.
  const UINT periodic = setEvent(40, p, plat::TIME_PERIODIC);
  ASSERT_NE(periodic, 0u);
  plat::jumpVirtualClock(100);
  EXPECT_EQ(log.tags(), (std::vector<std::string>{"a", "b", "p", "p"}));
  for (const Firing& f : log.firings) EXPECT_EQ(f.time - t0_, 100u) << f.tag;
  EXPECT_EQ(plat::timeGetTime() - t0_, 100u);
  // Still alive after the jump, so it is killed here before its probe and the local log go out of
  // scope.
  plat::timeKillEvent(periodic);
}

}  // namespace
