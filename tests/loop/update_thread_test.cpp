/*
 * Drives an UpdateThread against a fake world on a virtual clock, so delays can be compared
 * exactly. The loop asks FakeWorld whether and when to update again, and the test steers those
 * answers through the setters and reads the counters back. LoopProbe lets the test block until the
 * loop has reached a given number of waits, a point where the update before that wait is finished.
 * A world must be attached before its thread starts, because update() reads the frame timer
 * through that pointer.
 */
#include "loop/update_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "loop_probe.h"
#include "platform/timer.h"

namespace kwm::loop {
namespace {

using testing::LoopProbe;

// A world reduced to what the loop asks of it. The test decides, per update,
// whether another is wanted and how much clock time the update takes.
class FakeWorld final : public UpdateTarget {
 public:
  explicit FakeWorld(float perFrame) : perFrame_(perFrame) {}

  void attach(UpdateThread& thread) { thread_ = &thread; }

  // Takes the elapsed time before calling duringUpdate_, so last_ marks the start of the update
  // even when the callback moves the clock. The callback runs with mutex_ held and must not call
  // the locking members, since std::mutex is not recursive.
  void update() override {
    std::lock_guard lock(mutex_);
    ++updates_;
    last_ = thread_->frameTimer().elapsed();
    if (duringUpdate_) duringUpdate_();
  }
  bool wantsAnotherUpdate() override {
    std::lock_guard lock(mutex_);
    return again_;
  }
  // Only counts the request and does not wake the thread, so the loop stays asleep and the test
  // can tell a request from an update.
  void requestUpdate() override { ++requests_; }
  float timePerFrame() override { return perFrame_; }
  float timeLastUpdate() override {
    std::lock_guard lock(mutex_);
    return last_;
  }

  void setAgain(bool again) {
    std::lock_guard lock(mutex_);
    again_ = again;
  }
  void setDuringUpdate(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    duringUpdate_ = std::move(f);
  }
  int updates() {
    std::lock_guard lock(mutex_);
    return updates_;
  }
  int requests() const { return requests_.load(); }

 private:
  const float perFrame_;
  // Not owned, and null until attach(); update() dereferences it without a check.
  UpdateThread* thread_ = nullptr;
  std::mutex mutex_;
  int updates_ = 0;
  float last_ = 0;
  bool again_ = false;
  std::function<void()> duringUpdate_;
  std::atomic<int> requests_{0};
};

class UpdateThreadTest : public ::testing::Test {
 protected:
  // The clock is switched before the test body creates a thread and switched back after the body's
  // locals, the thread among them, are gone.
  void SetUp() override { plat::useVirtualClock(true); }
  void TearDown() override { plat::useVirtualClock(false); }
};

TEST_F(UpdateThreadTest, FirstUpdateRunsAtOnceAndAnIdleLoopSleeps) {
  FakeWorld world(0.1f);
  UpdateThread thread(world);
  world.attach(thread);
  LoopProbe probe;
  thread.setObserver(&probe);
  EXPECT_EQ(thread.priority(), plat::THREAD_PRIORITY_LOWEST);
  ASSERT_TRUE(thread.start());
  // The first wait ends at once in the first update, so arriving at the second one means that this
  // update is complete.
  probe.awaitWaiting(2);
  EXPECT_EQ(world.updates(), 1);
  EXPECT_EQ(thread.wakeUps(), 1u);
  plat::DWORD due = 0;
  // Nobody wanted another update, so no timer may be pending.
  EXPECT_FALSE(plat::nextTimerDue(&due));
  thread.stop();
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(world.updates(), 1);
}

TEST_F(UpdateThreadTest, WakeAndStopDoNothingWithoutAThread) {
  FakeWorld world(0.1f);
  UpdateThread thread(world);
  world.attach(thread);
  thread.wake();
  thread.stop();
  EXPECT_EQ(thread.wakeCount(), 0u);
  // Wake-ups given before the thread runs are not kept for it.
  LoopProbe probe;
  thread.setObserver(&probe);
  ASSERT_TRUE(thread.start());
  probe.awaitWaiting(2);
  // One update, the one every start gives; a kept wake-up would have made it two.
  EXPECT_EQ(world.updates(), 1);
  thread.stop();
}

TEST_F(UpdateThreadTest, EachWakeRunsOneUpdateAndTheThreadCanBeStartedAgain) {
  FakeWorld world(0.1f);
  UpdateThread thread(world);
  world.attach(thread);
  LoopProbe probe;
  thread.setObserver(&probe);
  ASSERT_TRUE(thread.start());
  probe.awaitWaiting(2);
  thread.wake();
  probe.awaitWaiting(3);
  EXPECT_EQ(world.updates(), 2);
  thread.stop();
  // The stop flag is cleared again, so a restarted loop updates.
  ASSERT_TRUE(thread.start());
  // The probe counts across restarts: three waits in the first run and two in the second make
  // five. The updates add up the same way, 2 + 1 = 3.
  probe.awaitWaiting(5);
  EXPECT_EQ(world.updates(), 3);
  thread.stop();
}

// One row of the pacing table, for a frame of 1/25 s, which is 40 ms.
struct PacingCase {
  plat::DWORD updateTakesMs;
  plat::DWORD expectedDelayMs;  // 0: requested at once, no timer
};

class UpdateThreadPacing : public UpdateThreadTest, public ::testing::WithParamInterface<PacingCase> {};

// The delay runs from the start of the update, so the time the update itself
// took is subtracted from the frame time.
TEST_P(UpdateThreadPacing, NextUpdateIsTimedFromTheStartOfTheLast) {
  const PacingCase c = GetParam();
  FakeWorld world(1.0f / 25.0f);
  UpdateThread thread(world);
  world.attach(thread);
  LoopProbe probe;
  thread.setObserver(&probe);
  world.setAgain(true);
  // Moving the clock inside the update makes the update appear to take that long.
  world.setDuringUpdate([&] { plat::advanceVirtualClock(c.updateTakesMs); });
  // Can be read before the thread starts, because the clock moves only when the update advances
  // it.
  const plat::DWORD start = plat::timeGetTime();
  ASSERT_TRUE(thread.start());
  probe.awaitWaiting(2);
  plat::DWORD due = 0;
  if (c.expectedDelayMs == 0) {
    EXPECT_EQ(world.requests(), 1);
    EXPECT_FALSE(plat::nextTimerDue(&due));
  } else {
    EXPECT_EQ(world.requests(), 0);
    ASSERT_TRUE(plat::nextTimerDue(&due));
    EXPECT_EQ(due - start, c.expectedDelayMs);
    // Jumps just to the due time. With a 10 ms update the clock stands at start + 10 and the timer
    // is due at start + 40, so this advances 30 ms.
    plat::advanceVirtualClock(due - plat::timeGetTime());
    EXPECT_EQ(world.requests(), 1);
  }
  thread.stop();
}

// The 40 ms row is the boundary: the update used up the whole frame, so nothing is left to wait
// for and the request comes at once, as it does after an overrun of 15 ms.
INSTANTIATE_TEST_SUITE_P(UpdateThread, UpdateThreadPacing,
                         ::testing::Values(PacingCase{0, 40}, PacingCase{10, 40}, PacingCase{20, 40},
                                           PacingCase{40, 0}, PacingCase{55, 0}));

TEST_F(UpdateThreadTest, WakingTheLoopCancelsAnArmedTimer) {
  FakeWorld world(1.0f / 25.0f);
  UpdateThread thread(world);
  world.attach(thread);
  LoopProbe probe;
  thread.setObserver(&probe);
  world.setAgain(true);
  ASSERT_TRUE(thread.start());
  probe.awaitWaiting(2);
  plat::DWORD due = 0;
  ASSERT_TRUE(plat::nextTimerDue(&due));
  // Has to precede the wake; otherwise the second update would arm a timer of its own and the
  // check below would find that one.
  world.setAgain(false);
  thread.wake();
  probe.awaitWaiting(3);
  EXPECT_FALSE(plat::nextTimerDue(&due));
  // Well past the 40 ms at which the cancelled timer was due, so a timer still alive would have
  // counted a request.
  plat::advanceVirtualClock(100);
  EXPECT_EQ(world.requests(), 0);
  thread.stop();
}

TEST_F(UpdateThreadTest, DestroyingARunningThreadStopsIt) {
  FakeWorld world(0.1f);
  // Declared outside the block so that it outlives the thread reporting to it and can be read
  // afterwards.
  LoopProbe probe;
  {
    UpdateThread thread(world);
    world.attach(thread);
    thread.setObserver(&probe);
    ASSERT_TRUE(thread.start());
    probe.awaitWaiting(2);
  }
  EXPECT_EQ(world.updates(), 1);
  // Still two: the stop ended the second wait without an update or another wait.
  EXPECT_EQ(probe.waits(), 2);
}

}  // namespace
}  // namespace kwm::loop
