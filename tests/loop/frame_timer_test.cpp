/*
 * Runs FrameTimer on the platform's virtual clock, so time passes only when a test advances it and
 * no test has to sleep. A test schedules a CountingTarget, asks nextTimerDue() what is armed,
 * steps the clock and counts the fires. The fixture turns the virtual clock on before a test body
 * creates its timer, and off again afterwards.
 */
#include "loop/frame_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/sync.h"

namespace kwm::loop {
namespace {

// The members are atomic because fire() may run on a thread other than the one that reads them.
class CountingTarget final : public TimerTarget {
 public:
  void fire() override {
    fires.fetch_add(1);
    thread.store(plat::GetCurrentThreadId());
  }
  std::atomic<int> fires{0};
  std::atomic<plat::DWORD> thread{0};
};

class FrameTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::useVirtualClock(true); }
  void TearDown() override { plat::useVirtualClock(false); }
};

TEST_F(FrameTimerTest, PeriodIsTheFinestResolutionAtLeastOneMillisecond) {
  plat::TIMECAPS caps{};
  ASSERT_EQ(plat::timeGetDevCaps(&caps, sizeof caps), plat::TIMERR_NOERROR);
  FrameTimer timer;
  // A reported minimum of 0 is raised to 1, and the result never exceeds the reported maximum.
  EXPECT_EQ(timer.period(), std::min(std::max<plat::UINT>(caps.wPeriodMin, 1), caps.wPeriodMax));
}

// Delays are cut, not rounded: 0.0459 s is 45.9 ms and gives 45, while 0.0009 s gives 0 and fires
// inside schedule(). Negative delays do the same.
struct DelayCase {
  float seconds;
  plat::DWORD expectedMs;  // 0: fired at once
};

class FrameTimerDelays : public FrameTimerTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(FrameTimerDelays, DelayIsTruncatedToWholeMilliseconds) {
  const DelayCase c = GetParam();
  CountingTarget target;
  FrameTimer timer;
  const plat::DWORD now = plat::timeGetTime();
  timer.schedule(c.seconds, &target);
  if (c.expectedMs == 0) {
    // At once, on the scheduling thread, and nothing left armed.
    EXPECT_EQ(target.fires.load(), 1);
    EXPECT_EQ(target.thread.load(), plat::GetCurrentThreadId());
    plat::DWORD due = 0;
    EXPECT_FALSE(plat::nextTimerDue(&due));
    return;
  }
  plat::DWORD due = 0;
  ASSERT_TRUE(plat::nextTimerDue(&due));
  // Unsigned subtraction stays correct even if the millisecond clock wraps between the two
  // readings.
  EXPECT_EQ(due - now, c.expectedMs);
  // Stops one millisecond short, to show that the timer does not fire early.
  plat::advanceVirtualClock(c.expectedMs - 1);
  EXPECT_EQ(target.fires.load(), 0);
  plat::advanceVirtualClock(1);
  EXPECT_EQ(target.fires.load(), 1);
  EXPECT_NE(target.thread.load(), plat::GetCurrentThreadId());
  // One-shot.
  plat::advanceVirtualClock(1000);
  EXPECT_EQ(target.fires.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(FrameTimer, FrameTimerDelays,
                         ::testing::Values(DelayCase{0.0f, 0}, DelayCase{0.0009f, 0}, DelayCase{-0.5f, 0},
                                           DelayCase{0.001f, 1}, DelayCase{0.0459f, 45},
                                           DelayCase{1.0f / 25.0f, 40}, DelayCase{0.1f, 100}));

TEST_F(FrameTimerTest, CancelDisarms) {
  CountingTarget target;
  FrameTimer timer;
  timer.schedule(0.05f, &target);
  timer.cancel();
  plat::DWORD due = 0;
  EXPECT_FALSE(plat::nextTimerDue(&due));
  plat::advanceVirtualClock(100);
  EXPECT_EQ(target.fires.load(), 0);
  timer.cancel();  // nothing armed: nothing to do
}

TEST_F(FrameTimerTest, DestroyingTheTimerDisarmsIt) {
  CountingTarget target;
  {
    FrameTimer timer;
    timer.schedule(0.05f, &target);
  }
  // The target outlives the timer, so a late fire would be counted here.
  plat::advanceVirtualClock(100);
  EXPECT_EQ(target.fires.load(), 0);
}

TEST_F(FrameTimerTest, ClockCountsFromCreationAndFromEachRestart) {
  FrameTimer timer;
  EXPECT_EQ(timer.elapsed(), 0.0f);
  plat::advanceVirtualClock(250);
  EXPECT_EQ(timer.elapsed(), 0.25f);
  timer.restartClock();
  EXPECT_EQ(timer.elapsed(), 0.0f);
  plat::advanceVirtualClock(40);
  EXPECT_EQ(timer.elapsed(), 1.0f / 25.0f);
}

}  // namespace
}  // namespace kwm::loop
