/*
 * Runs a world's update thread under a virtual clock and checks when it updates, in which order
 * and with which flags. A request wakes the loop or arms a timer; the update advances animations,
 * flushes and delivers events, updates the scene and reports a rendered frame, and the next one
 * has to wait until that frame is consumed. A loop probe counts the loop's waits and can park it,
 * so the tests never depend on real time. The host, animations and node used here write into one
 * journal, which the test thread reads after waiting for the loop.
 */
#include "scene/world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../loop/loop_probe.h"
#include "loop/main_thread_caller.h"
#include "platform/timer.h"

namespace kwm::scene {
namespace {

using loop::WorldLock;
using loop::testing::LoopProbe;

// Whether another thread could take the mutex right now.
bool lockIsFree(plat::HANDLE mutex) {
  // The attempt is made on a separate thread because a Win32 mutex can be taken again by the
  // thread that already owns it, so asking from the owner would wrongly report it as free.
  plat::DWORD r = plat::WAIT_FAILED;
  std::thread probe([&] {
    // A timeout of 0 asks without waiting. If the mutex was taken, this same thread has to give it
    // back, as only the owner may release it.
    r = plat::WaitForSingleObject(mutex, 0);
    if (r == plat::WAIT_OBJECT_0) plat::ReleaseMutex(mutex);
  });
  probe.join();
  return r == plat::WAIT_OBJECT_0;
}

// What the update thread did, in order.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Hands out the entries and leaves the journal empty, so the next comparison sees only what
  // happened since.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(entries_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

std::string at(const char* what, float t) { return std::string(what) + "@" + std::to_string(t); }

class TestHost final : public UpdateHost {
 public:
  explicit TestHost(World& world) : world_(world) {}

  void flushListenerEvents() override {
    journal.add("flush");
    // Once false it stays false, so one check at the end of a test covers every call of the two
    // hooks.
    worldLockFreeInHooks = worldLockFreeInHooks && lockIsFree(world_.lockHandle());
  }
  void deliverUpdate(float t) override {
    journal.add(at("deliver", t));
    {
      // Held for the push only. The callback below may call updates(), which takes the same
      // non-recursive mutex and would deadlock if this scope reached that far.
      std::lock_guard lock(mutex_);
      times_.push_back(t);
    }
    flagsWhileDelivering = world_.updateFlags();
    // Runs after the time is stored, so a callback that asks for updates() finds the current
    // update already counted.
    if (onDeliver) onDeliver(t);
  }
  void frameRendered() override {
    journal.add("rendered");
    flagsWhenRendered = world_.updateFlags();
    worldLockFreeInHooks = worldLockFreeInHooks && lockIsFree(world_.lockHandle());
    if (onRendered) onRendered();
  }

  std::vector<float> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }
  size_t updates() {
    std::lock_guard lock(mutex_);
    return times_.size();
  }

  Journal journal;
  // Set before the thread starts.
  std::function<void(float)> onDeliver;
  std::function<void()> onRendered;
  // Written on the update thread, read by the test after a loop wait.
  UpdateFlags flagsWhileDelivering;
  UpdateFlags flagsWhenRendered;
  bool worldLockFreeInHooks = true;

 private:
  World& world_;
  std::mutex mutex_;
  std::vector<float> times_;
};

class TestAnimation final : public Animation {
 public:
  TestAnimation(World& world, Journal& journal, std::string name)
      : world_(world), journal_(journal), name_(name) {}

  void update(float t) override {
    journal_.add(at((name_ + ".update").c_str(), t));
    // The probe runs on another thread and must fail, which shows that the world lock is held
    // during the animation step.
    lockHeld = lockHeld && !lockIsFree(world_.lockHandle());
    // Asking from inside an update is how a running animation gets its next frame.
    if (keepsRunning) world_.requestUpdate();
    if (onUpdate) onUpdate();
  }
  void fireEvents(float t) override { journal_.add(at((name_ + ".events").c_str(), t)); }

  bool keepsRunning = false;
  bool lockHeld = true;
  std::function<void()> onUpdate;

 private:
  World& world_;
  Journal& journal_;
  std::string name_;
};

class TestNode final : public SceneNode {
 public:
  explicit TestNode(Journal& journal) : journal_(journal) {}
  void update(float t) override { journal_.add(at("scene", t)); }

 private:
  Journal& journal_;
};

// Builds the flags by position: another update wanted after the current one, a request waiting to
// be handled, a frame ready but not consumed, an update in progress, updates disabled.
UpdateFlags flags(bool again, bool pending, bool ready, bool updating, bool disabled) {
  return UpdateFlags{again, pending, ready, updating, disabled};
}
const UpdateFlags kIdle{};
// The state after an update that nobody asked to repeat: the frame is done and waits to be
// consumed.
const UpdateFlags kReady = flags(false, false, true, false, false);

// Sets up a world with its host and a probe on the loop. Wait number n + 1 is reached once the
// loop has handled n wake-ups, so awaitWaiting(2) means that the first update is over.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the world is created, so the world never sees the real clock.
    plat::useVirtualClock(true);
    world_ = std::make_unique<World>();
    host_ = std::make_unique<TestHost>(*world_);
    world_->setUpdateHost(host_.get());
    world_->updateThread().setObserver(&probe_);
  }
  void TearDown() override {
    // A loop still parked could not end, and destroying the world has to stop it, so the hold is
    // lifted first.
    probe_.setHold(false);
    // Explicitly before the host: the members alone would be destroyed in reverse order, host
    // first, while the loop might still call it.
    world_.reset();
    plat::useVirtualClock(false);
  }

  void setRate(float rate) {
    WorldLock lock(world_->lockHandle());
    world_->setMaxFrameRate(rate);
  }
  TestAnimation& addAnimation(const char* name) {
    WorldLock lock(world_->lockHandle());
    auto animation = std::make_unique<TestAnimation>(*world_, host_->journal, name);
    // The reference stays valid when the list grows, because the list stores pointers and the
    // animation itself does not move.
    TestAnimation& ref = *animation;
    world_->animations().push_back(std::move(animation));
    return ref;
  }
  // Starts the loop at world time 0 and lets the first update run; with park,
  // the loop is then held before its next wait.
  void startAndRunFirstUpdate(bool park) {
    world_->resetClock();
    // Has to be set before the start, or the loop could run past its first wait before the hold
    // takes effect.
    if (park) probe_.setHold(true);
    ASSERT_TRUE(world_->updateThread().start());
    if (park) {
      probe_.awaitWaiting(1);
      probe_.release();
    }
    probe_.awaitWaiting(2);
  }
  // Lets a parked loop wait and handle the wake-up given meanwhile.
  void runParkedLoop(int toWait) {
    // One release lets the loop through the wait where it is parked. Reaching the next one shows
    // that it has dealt with the wake-up.
    probe_.release();
    probe_.awaitWaiting(toWait);
  }
  uint64_t wakes() { return world_->updateThread().wakeCount(); }
  // The due time is absolute, on the same scale as timeGetTime(), so callers subtract their start
  // time.
  static bool timerArmed(plat::DWORD* due = nullptr) {
    plat::DWORD d = 0;
    const bool armed = plat::nextTimerDue(&d);
    if (due) *due = d;
    return armed;
  }

  LoopProbe probe_;
  std::unique_ptr<World> world_;
  std::unique_ptr<TestHost> host_;
};

TEST_F(WorldTest, StartsWithTenFramesPerSecondAndOneSecondPerFrame) {
  WorldLock lock(world_->lockHandle());
  EXPECT_EQ(world_->maxFrameRate(), 10.0f);
  // Not the inverse of the rate: the frame time is derived when a rate is set, and setting 10
  // would make it 0.1.
  EXPECT_EQ(world_->timePerFrame(), 1.0f);
  EXPECT_EQ(world_->timeLastUpdate(), 0.0f);
  EXPECT_EQ(world_->updateFlags(), kIdle);
  EXPECT_FALSE(world_->updateThread().isRunning());
  EXPECT_EQ(world_->sceneRoot(), nullptr);
}

TEST_F(WorldTest, TimePerFrameIsTheInverseRateAboveOneHundredthElseZero) {
  struct Case {
    float rate;
    float perFrame;
  };
  // The unchecked setter stores even -1 as given, where the checked one refuses it; both end up
  // with a frame time of 0. The limit itself, 0.01, already counts as no frame time.
  for (const Case c :
       {Case{25, 1.0f / 25}, Case{10, 0.1f}, Case{0.02f, 50}, Case{0.01f, 0}, Case{0, 0}, Case{-1, 0}}) {
    setRate(c.rate);
    WorldLock lock(world_->lockHandle());
    EXPECT_EQ(world_->maxFrameRate(), c.rate);
    EXPECT_EQ(world_->timePerFrame(), c.perFrame) << c.rate;
  }
}

TEST_F(WorldTest, UpdateAdvancesAnimationsThenListenersThenTheSceneThenRenders) {
  TestAnimation& a = addAnimation("a");
  TestAnimation& b = addAnimation("b");
  {
    WorldLock lock(world_->lockHandle());
    world_->setSceneRoot(std::make_unique<TestNode>(host_->journal));
  }
  world_->resetClock();
  // Moves world time to 0.25 before the loop starts, a value that a float holds exactly.
  plat::advanceVirtualClock(250);
  ASSERT_TRUE(world_->updateThread().start());
  probe_.awaitWaiting(2);
  const float t = 0.25f;
  // Events of an animation fire right after its own update, not after all animations have
  // advanced. Listeners come before the scene, so a node's update already sees what they changed.
  EXPECT_EQ(host_->journal.take(), (std::vector<std::string>{at("a.update", t), at("a.events", t),
                                                             at("b.update", t), at("b.events", t), "flush",
                                                             at("deliver", t), at("scene", t), "rendered"}));
  EXPECT_TRUE(a.lockHeld && b.lockHeld);
  EXPECT_TRUE(host_->worldLockFreeInHooks);
  // The ready flag is set only later; while listeners run, the update in progress is the sole
  // flag.
  EXPECT_EQ(host_->flagsWhileDelivering, flags(false, false, false, true, false));
  EXPECT_EQ(host_->flagsWhenRendered, kReady);
  WorldLock lock(world_->lockHandle());
  EXPECT_EQ(world_->timeLastUpdate(), t);
}

TEST_F(WorldTest, AnimationsAddedDuringAnUpdateWaitForTheNextOne) {
  TestAnimation& first = addAnimation("first");
  bool added = false;
  first.onUpdate = [&] {
    // The callback runs in both updates, and without this guard the second one would add another
    // animation.
    if (added) return;
    added = true;
    // Takes no lock, since the update already holds it around the animation step.
    world_->animations().push_back(std::make_unique<TestAnimation>(*world_, host_->journal, "late"));
  };
  startAndRunFirstUpdate(/*park=*/true);
  // The new animation is absent although it was in the list before the first one returned, so the
  // update goes by the animations it began with.
  EXPECT_EQ(host_->journal.take(), (std::vector<std::string>{at("first.update", 0), at("first.events", 0),
                                                             "flush", at("deliver", 0), "rendered"}));
  // Consumed before the request, so that the request can wake the loop at once. The clock has not
  // moved, which is why the second round also runs at time 0.
  world_->frameConsumed();
  world_->requestUpdate();
  runParkedLoop(3);
  EXPECT_EQ(host_->journal.take(),
            (std::vector<std::string>{at("first.update", 0), at("first.events", 0), at("late.update", 0),
                                      at("late.events", 0), "flush", at("deliver", 0), "rendered"}));
}

TEST_F(WorldTest, RequestDuringAnUpdateLeadsToExactlyOneMoreAFrameTimeAfterItsStart) {
  setRate(25);
  host_->onDeliver = [&](float) {
    // Asks during the first update only; the second one must not lead to a third.
    if (host_->updates() == 1) world_->requestUpdate();
  };
  const plat::DWORD start = plat::timeGetTime();
  startAndRunFirstUpdate(/*park=*/false);
  // The request is remembered as a wish for another update, not as a pending one, and the timer
  // carries it from here.
  EXPECT_EQ(world_->updateFlags(), flags(true, false, true, false, false));
  plat::DWORD due = 0;
  ASSERT_TRUE(timerArmed(&due));
  // 1000 / 25 = 40 ms, counted from the start of the update rather than its end.
  EXPECT_EQ(due - start, 40u);

  world_->frameConsumed();
  // One millisecond early nothing happens, even though the frame is consumed and would no longer
  // hold an update back.
  plat::advanceVirtualClock(39);
  EXPECT_EQ(host_->updates(), 1u);
  EXPECT_TRUE(timerArmed());
  plat::advanceVirtualClock(1);
  probe_.awaitWaiting(3);

  const std::vector<float> times = host_->times();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_GE(times[1] - times[0], 1.0f / 25.0f);
  EXPECT_EQ(times[1], 0.04f);
  EXPECT_FALSE(timerArmed());
  EXPECT_EQ(world_->updateFlags(), kReady);
  const uint64_t wakesAfter = wakes();
  world_->frameConsumed();
  // A full second without a request brings no wake-up: the loop does not run by itself.
  plat::advanceVirtualClock(1000);
  EXPECT_EQ(wakes(), wakesAfter);
  // Stopped before the last count, so no update can still be under way.
  world_->updateThread().stop();
  EXPECT_EQ(host_->updates(), 2u);
}

TEST_F(WorldTest, RunningAnimationAtTwentyFiveFramesUpdatesEveryFortyMilliseconds) {
  setRate(25);
  addAnimation("spin").keepsRunning = true;
  // Without this the unconsumed first frame would hold up the second update.
  host_->onRendered = [&] { world_->frameConsumed(); };  // presented at once
  const plat::DWORD start = plat::timeGetTime();
  startAndRunFirstUpdate(/*park=*/false);
  for (int k = 1; k <= 5; ++k) {
    plat::DWORD due = 0;
    ASSERT_TRUE(timerArmed(&due));
    // Each due time is 40 ms after the start of the update that armed it, so the sum does not
    // drift: 40, 80, up to 200.
    EXPECT_EQ(due - start, 40u * k);
    plat::advanceVirtualClock(40);
    // The first update ended at wait 2, so the k-th further one ends at wait k + 2.
    probe_.awaitWaiting(k + 2);
  }
  const std::vector<float> times = host_->times();
  ASSERT_EQ(times.size(), 6u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(times[k], static_cast<float>(k * 40 * 0.001)) << k;
}

TEST_F(WorldTest, TwoRequestsWhileIdleWakeTheThreadOnce) {
  startAndRunFirstUpdate(/*park=*/true);
  world_->frameConsumed();
  EXPECT_EQ(world_->updateFlags(), kIdle);
  // The loop is parked, so the count and the flags can be read before it handles anything.
  const uint64_t before = wakes();
  world_->requestUpdate();
  world_->requestUpdate();
  EXPECT_EQ(wakes(), before + 1);
  // The first request sets the pending flag and wakes the loop; the second finds the flag set and
  // has nothing to add.
  EXPECT_EQ(world_->updateFlags(), flags(false, true, false, false, false));
  runParkedLoop(3);
  EXPECT_EQ(host_->updates(), 2u);
  EXPECT_EQ(wakes(), before + 1);
  EXPECT_EQ(world_->updateFlags(), kReady);
}

TEST_F(WorldTest, FrameNeverConsumedMeansNoFurtherUpdate) {
  startAndRunFirstUpdate(/*park=*/true);
  EXPECT_EQ(world_->updateFlags(), kReady);
  const uint64_t before = wakes();
  world_->requestUpdate();
  world_->requestUpdate();
  plat::advanceVirtualClock(5000);
  // While a frame waits to be consumed, a request is noted as pending but neither wakes the loop
  // nor arms a timer, however much time passes.
  EXPECT_EQ(wakes(), before);
  EXPECT_FALSE(timerArmed());
  EXPECT_EQ(world_->updateFlags(), flags(false, true, true, false, false));
  // The paint that finally comes turns the pending request into the wake-up.
  world_->frameConsumed();
  EXPECT_EQ(wakes(), before + 1);
  runParkedLoop(3);
  EXPECT_EQ(host_->updates(), 2u);
}

TEST_F(WorldTest, EnablingUpdatesRequestsOneEvenUnasked) {
  startAndRunFirstUpdate(/*park=*/true);
  world_->frameConsumed();
  const uint64_t before = wakes();
  // Updates were not disabled here. The call wakes the loop regardless, without comparing old and
  // new state.
  world_->setUpdatesDisabled(false);
  EXPECT_EQ(wakes(), before + 1);
  runParkedLoop(3);
  EXPECT_EQ(host_->updates(), 2u);
  EXPECT_EQ(world_->updateFlags(), kReady);
}

TEST_F(WorldTest, DisabledUpdatesDoNothingAndKeepTheFlags) {
  startAndRunFirstUpdate(/*park=*/true);
  world_->frameConsumed();
  world_->setUpdatesDisabled(true);
  EXPECT_TRUE(world_->updatesDisabled());
  world_->requestUpdate();
  runParkedLoop(3);  // woken, but the update stops at its first step
  EXPECT_EQ(host_->updates(), 1u);
  // The request stays pending through the refused update, so it is not lost, and no frame was
  // produced.
  EXPECT_EQ(world_->updateFlags(), flags(false, true, false, false, true));
  EXPECT_FALSE(world_->wantsAnotherUpdate());

  const uint64_t before = wakes();
  world_->setUpdatesDisabled(false);
  // The pending flag is already set and would swallow a plain request, but enabling wakes the loop
  // anyway.
  EXPECT_EQ(wakes(), before + 1);
  runParkedLoop(4);
  EXPECT_EQ(host_->updates(), 2u);
}

TEST_F(WorldTest, WithNoFrameTimeARequestDuringAnUpdateFiresAtOnce) {
  // This rate gives a frame time of 0, so the timer is due the moment it is armed.
  setRate(0.01f);
  host_->onDeliver = [&](float) {
    if (host_->updates() == 1) world_->requestUpdate();
  };
  startAndRunFirstUpdate(/*park=*/true);
  // The timer fired while the frame still waited, so the update is pending.
  EXPECT_FALSE(timerArmed());
  EXPECT_EQ(world_->updateFlags(), flags(false, true, true, false, false));
  const uint64_t before = wakes();
  world_->frameConsumed();
  // Consuming the frame turns the pending request into the one wake-up it still needs.
  EXPECT_EQ(wakes(), before + 1);
  runParkedLoop(3);
  EXPECT_EQ(host_->updates(), 2u);
}

TEST_F(WorldTest, ResetClockStartsWorldTimeAgainFromZero) {
  startAndRunFirstUpdate(/*park=*/false);
  plat::advanceVirtualClock(500);
  world_->frameConsumed();
  world_->requestUpdate();
  probe_.awaitWaiting(3);
  EXPECT_EQ(world_->time(), 0.5f);
  {
    WorldLock lock(world_->lockHandle());
    EXPECT_EQ(world_->timeLastUpdate(), 0.5f);
  }
  world_->resetClock();
  EXPECT_EQ(world_->time(), 0.0f);
  {
    WorldLock lock(world_->lockHandle());
    // The time of the last update has to go back together with the clock, or it would lie half a
    // second ahead of world time.
    EXPECT_EQ(world_->timeLastUpdate(), 0.0f);
  }
  plat::advanceVirtualClock(30);
  EXPECT_EQ(world_->time(), 0.03f);
}

class RecordRun final : public loop::CallObject {
 public:
  explicit RecordRun(std::atomic<plat::DWORD>& ranOn) : ranOn_(ranOn) {}
  // Notes the executing thread, which tells whether the call really crossed over from the loop.
  void run() override { ranOn_ = plat::GetCurrentThreadId(); }

 private:
  std::atomic<plat::DWORD>& ranOn_;
};

TEST_F(WorldTest, StoppingALoopBlockedSendingToTheUiThreadCompletes) {
  loop::MainThreadCaller caller;  // this thread plays the UI thread
  std::mutex mutex;
  std::condition_variable cv;
  bool sending = false;
  std::atomic<plat::DWORD> ranOn{0};
  host_->onRendered = [&] {
    {
      // Raised just before the blocking send, so the test calls stop() when the loop is in the
      // send or about to enter it.
      std::lock_guard lock(mutex);
      sending = true;
    }
    cv.notify_all();
    caller.send(new RecordRun(ranOn));
  };
  world_->resetClock();
  ASSERT_TRUE(world_->updateThread().start());
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return sending; });
  }
  // The loop cannot end until this thread has run its call, and this thread is waiting for the
  // loop. stop() therefore has to run sent calls while it waits, or both would wait forever.
  world_->updateThread().stop();
  EXPECT_FALSE(world_->updateThread().isRunning());
  // The call ran on the test's own thread, so it was executed from within stop().
  EXPECT_EQ(ranOn.load(), plat::GetCurrentThreadId());
  EXPECT_EQ(host_->updates(), 1u);
}

TEST_F(WorldTest, DestroyingTheWorldStopsItsLoop) {
  startAndRunFirstUpdate(/*park=*/false);
  world_.reset();
  // The loop ended in its second wait without starting another round. The probe belongs to the
  // fixture and can still be read after the world is gone.
  EXPECT_EQ(probe_.waits(), 2);
}

}  // namespace
}  // namespace kwm::scene
