/*
 * Drives an Animation with hand-picked world times and checks its key times, its state and the
 * notices that its listener logs. Each test builds its animation through make, starts it directly
 * or by auto start, and steps it with frame, which updates first and fires events second. The
 * channel writes the key time into the target's x position, so one number shows both the timing
 * and that the channel was applied. The log is shared by the whole test and emptied by each take,
 * so an expectation covers just the notices since the one before.
 */
#include "scene/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "content_test_support.h"
#include "scene/animation_url.h"
#include "scene/channel_kinds.h"
#include "scene/general_transform.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

using content::EventLog;
using content::W;
using Strings = std::vector<std::string>;

// Tests fill this by position: start, end, loops, speed, bounce. Zero loops means endless play.
struct Settings {
  float start = 0.0f;
  float end = 2.0f;
  int32_t loops = 2;
  float speed = 1.0f;
  bool bounce = false;
};

// The members are destroyed in reverse order, so the animation goes before the target, log and
// world that it points to.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { world_.setAnimationListener(&log_); }

  // An animation over the window whose one channel sets the x position of a
  // transform to the key time, so the key time can be read off the target.
  Animation& make(const Settings& s, std::initializer_list<std::pair<const char*, float>> events = {}) {
    // A second call destroys the animation made before it, so a reference from an earlier call
    // must not be used afterwards.
    animation_ = std::make_unique<Animation>();
    animation_->attach(&world_);
    // A running animation refuses changes to loops and speed, and new events and channels, so
    // everything is set before the caller starts it.
    EXPECT_TRUE(animation_->setAnimStartTime(s.start));
    EXPECT_TRUE(animation_->setAnimEndTime(s.end));
    EXPECT_TRUE(animation_->setLoops(s.loops));
    EXPECT_TRUE(animation_->setSpeed(s.speed));
    EXPECT_TRUE(animation_->setBounce(s.bounce));
    for (auto [name, time] : events) EXPECT_TRUE(animation_->addEvent(W(name), time));
    auto channel = std::make_unique<Vec3Channel>(ObjectKind::positionChannel);
    PayloadWriter keys;
    keys.writeInt32(0);
    // Both key values equal their key times, so interpolation gives x = time: at 1.5 the fraction
    // is 101.5 / 200 and x is -100 + 200 * 0.5075 = 1.5. The keys reach far beyond the windows
    // used here, so an end key never hides a wrong time.
    keys.writeFloatArray(std::vector<float>{-100.0f, 100.0f});
    keys.writeVec3Array(std::vector<Float4>{{-100, 0, 0, 0}, {100, 0, 0, 0}});
    PayloadReader in(keys.bytes());
    content::Table none;
    EXPECT_TRUE(channel->readPayload(in, none));
    EXPECT_TRUE(channel->addTarget(&target_));
    EXPECT_TRUE(animation_->addChannel(std::move(channel)));
    return *animation_;
  }

  // One model update of the animation at world time t.
  void frame(float t) {
    // An auto start happens inside the update, so the events it passes can be fired in the same
    // frame.
    animation_->update(t);
    animation_->fireEvents(t);
  }
  // Frames every `step` seconds from `from` through `to`.
  void frames(float from, float to, float step) {
    // Each time is computed from the index, so rounding does not add up. From 10 to 15 by 0.25
    // gives 21 frames, both ends included.
    for (int i = 0; from + static_cast<float>(i) * step <= to; ++i)
      frame(from + static_cast<float>(i) * step);
  }
  float shown() const { return target_.position().x; }

  World world_;
  EventLog log_;
  GeneralTransform target_;
  std::unique_ptr<Animation> animation_;
};

TEST_F(AnimationTest, TimingTable) {
  struct Case {
    const char* what;
    Settings settings;
    // World seconds after the start, and the key time expected there.
    std::vector<std::pair<float, float>> keys;
    bool runningAtEnd;
  };
  // Forward, +3 is one second into the second loop, and +4 holds the end key 2 instead of wrapping
  // to 0. With bounce, +2.5 is half a second into the backward loop, so 2 - 0.5 = 1.5. At double
  // speed +10.25 has played 20.5 seconds, which leaves 0.5 in a window of 2.
  const Case cases[] = {
      {"forward, two loops", {0, 2, 2, 1, false}, {{1, 1}, {3, 1}, {4, 2}, {5, 2}}, false},
      {"bounce: the second loop plays backwards",
       {0, 2, 2, 1, true},
       {{0.5f, 0.5f}, {2.5f, 1.5f}, {3.5f, 0.5f}, {4, 0}},
       false},
      {"negative speed: every loop backwards",
       {0, 2, 2, -1, false},
       {{0.5f, 1.5f}, {2.5f, 1.5f}, {4, 0}},
       false},
      {"endless at double speed", {0, 2, 0, 2, false}, {{0.5f, 1}, {1.5f, 1}, {10.25f, 0.5f}}, true},
      {"window 1..3", {1, 3, 1, 1, false}, {{0.5f, 1.5f}, {2, 3}}, false},
  };
  for (const Case& c : cases) {
    Animation& a = make(c.settings);
    // A start other than zero shows that key times count from the start and not from world time 0.
    constexpr float t0 = 10.0f;
    ASSERT_TRUE(a.start(t0)) << c.what;
    EXPECT_EQ(log_.take(), Strings{"start"}) << c.what;
    int stops = 0;
    for (auto [after, key] : c.keys) {
      frame(t0 + after);
      EXPECT_FLOAT_EQ(a.updateTime(), key) << c.what << " at +" << after;
      EXPECT_FLOAT_EQ(shown(), key) << c.what << " at +" << after;
      // Loop notices are drained here too, but only stops count: a frame after the end, such as +5
      // in the first case, must not report a second one.
      for (const std::string& e : log_.take()) stops += e == "stop";
    }
    EXPECT_EQ(a.isRunning(), c.runningAtEnd) << c.what;
    EXPECT_EQ(stops, c.runningAtEnd ? 0 : 1) << c.what;
  }
}

TEST_F(AnimationTest, NegativeSpeedReadsBackNegative) {
  Animation& a = make({0, 2, 2, -1.5f, false});
  EXPECT_EQ(a.speed(), -1.5f);
  EXPECT_TRUE(a.reverse());
  a.setSpeed(2);
  EXPECT_FALSE(a.reverse());
}

TEST_F(AnimationTest, AutoStartBeginsAtItsStartTimeWhateverTheFirstUpdate) {
  Animation& a = make({0, 10, 1, 0.5f, false});
  a.setStartTime(5);
  a.setAutoStart(true);
  frame(4);
  EXPECT_FALSE(a.isRunning());
  EXPECT_TRUE(world_.updateFlags().updatePending) << "waiting for the start time keeps frames coming";
  // This update comes two seconds late, yet playing counts from the set start time of 5.
  frame(7);
  EXPECT_TRUE(a.isRunning());
  EXPECT_FALSE(a.autoStart());
  EXPECT_FLOAT_EQ(a.updateTime(), 1.0f);  // 2 seconds at speed 0.5
  EXPECT_EQ(log_.take(), Strings{"start"});
}

TEST_F(AnimationTest, PausingShiftsLaterKeyTimes) {
  Animation& a = make({0, 10, 1, 1, false});
  a.start(0);
  frame(1);
  ASSERT_TRUE(a.pause(1));
  EXPECT_EQ(a.state(), Animation::State::paused);
  // A refused second pause must not move the pause's beginning. If it did, only 2 seconds would be
  // taken out and the key time at 4.5 would be 2.5.
  EXPECT_FALSE(a.pause(2));
  frame(2);
  frame(3);
  EXPECT_FLOAT_EQ(a.updateTime(), 1.0f);
  ASSERT_TRUE(a.unpause(4));
  EXPECT_EQ(a.state(), Animation::State::running);
  // The pause lasted from 1 to 4, so 3 seconds are taken out: 4.5 gives 1.5, and 8 gives 5.
  frame(4.5f);
  EXPECT_FLOAT_EQ(a.updateTime(), 1.5f);
  frame(8);
  EXPECT_FLOAT_EQ(a.updateTime(), 5.0f);
}

TEST_F(AnimationTest, EventsOncePerLoopInPlayingOrder) {
  const Strings forward = {"start", "event a", "event b", "loop", "event a", "event b", "stop"};
  const Strings bounced = {"start", "event a", "event b", "loop", "event b", "event a", "stop"};
  for (auto [bounce, expected] : {std::pair{false, forward}, std::pair{true, bounced}}) {
    Animation& a = make({0, 2, 2, 1, bounce}, {{"a", 0.5f}, {"b", 1.5f}});
    a.start(10);
    // Both loops are over at 14, and the frames after that must add nothing. With bounce the
    // second loop meets b at 12.5 and a at 13.5, hence the swapped order.
    frames(10, 15, 0.25f);
    EXPECT_EQ(log_.take(), expected) << "bounce " << bounce;
  }
}

TEST_F(AnimationTest, EventsOfTheLastLoopStillComeWhenTheEndIsPassed) {
  Animation& a = make({0, 2, 2, 1, false}, {{"a", 0.5f}, {"b", 1.5f}});
  a.start(0);
  frame(1);
  // This step passes b at 1.5, the loop's end at 2 and the second loop's a at 2.5. The loop notice
  // is logged ahead of both events, unlike with fine steps, where b comes before it.
  frame(3);
  frame(4);
  frame(5);
  EXPECT_EQ(log_.take(), (Strings{"start", "event a", "loop", "event b", "event a", "event b", "stop"}));
}

TEST_F(AnimationTest, AnEventAtTheFrameTimeComesWithTheNextFrame) {
  Animation& a = make({0, 2, 1, 1, false}, {{"a", 0.5f}, {"~", 1.0f}});
  a.start(0);
  frame(0.5f);
  EXPECT_EQ(log_.take(), Strings{"start"});
  frame(0.75f);
  // This frame passes the event named "~" at 1.0, which is not reported.
  frame(1.5f);
  EXPECT_EQ(log_.take(), Strings{"event a"});
}

TEST_F(AnimationTest, NoEventsWhilePausedOrAfterAJump) {
  Animation& a = make({0, 2, 1, 1, false}, {{"a", 0.5f}, {"b", 1.5f}});
  a.start(0);
  frame(0);
  a.pause(0.25f);
  frame(1);
  frame(2);
  a.unpause(3);
  frame(3.5f);  // a at 3.25 once the pause is taken out
  EXPECT_EQ(log_.take(), (Strings{"start", "event a"}));

  Animation& b = make({0, 2, 1, 1, false}, {{"a", 0.5f}, {"b", 1.5f}});
  b.start(0);
  frame(0.1f);
  // The jump from 0.1 to 1.6 skips a and b. The frames after it play on from 1.6, so neither event
  // is reported.
  b.setUpdateTime(1.6f, 0.2f);
  frame(0.2f);
  EXPECT_FLOAT_EQ(b.updateTime(), 1.6f);
  frame(0.3f);
  EXPECT_EQ(log_.take(), Strings{"start"});
}

TEST_F(AnimationTest, AnAutoStartPassingAnEventReportsTheStartFirst) {
  Animation& a = make({0, 2, 1, 1, false}, {{"a", 0.5f}});
  a.setAutoStart(true);
  a.setStartTime(5);
  frame(6);
  EXPECT_EQ(log_.take(), (Strings{"start", "event a"}));
}

TEST_F(AnimationTest, AnEmptyWindowStopsAtTheNextUpdate) {
  Animation& a = make({1, 1, 1, 1, false});
  a.start(0);
  frame(0.5f);
  EXPECT_FALSE(a.isRunning());
  EXPECT_EQ(log_.take(), (Strings{"start", "stop"}));
}

TEST_F(AnimationTest, StateMachine) {
  Animation& a = make({0, 10, 1, 1, false});
  EXPECT_EQ(a.state(), Animation::State::stopped);
  // A call that does not fit the present state returns false and changes nothing.
  EXPECT_FALSE(a.stop(0));
  EXPECT_FALSE(a.unpause(0));
  EXPECT_TRUE(a.start(0));
  EXPECT_FALSE(a.start(1));
  EXPECT_EQ(a.state(), Animation::State::running);
  // Settings wait for the animation to stop.
  EXPECT_FALSE(a.setLoops(3));
  EXPECT_FALSE(a.setSpeed(2));
  EXPECT_FALSE(a.addEvent(W("x"), 1));
  EXPECT_FALSE(a.addChannel(std::make_unique<FloatChannel>(ObjectKind::zoomChannel)));
  EXPECT_EQ(a.loops(), 1);
  EXPECT_TRUE(a.stop(2));
  EXPECT_EQ(log_.take(), (Strings{"start", "stop"}));
  EXPECT_TRUE(a.setLoops(3));

  // A jump while stopped shows the new position at the next update.
  a.setUpdateTime(4, 5);
  frame(6);
  EXPECT_FLOAT_EQ(a.updateTime(), 4.0f);
  // A time before the window is ignored: the position stays at 4, and the adjustment makes it 5.
  // Clamping to 0 would have given 1.
  a.setUpdateTime(-1, 5);
  a.adjustUpdateTime(1);
  frame(7);
  EXPECT_FLOAT_EQ(a.updateTime(), 5.0f);
  EXPECT_TRUE(log_.take().empty());

  // Until its header has come, a streamed animation is not ready, which is a different state from
  // stopped.
  AnimationURL streamed;
  EXPECT_EQ(streamed.state(), Animation::State::notReady);
  EXPECT_FALSE(streamed.headerReady());
}

TEST_F(AnimationTest, EventTimesAndSpans) {
  Animation& a = make({0, 2, 1, 1, false}, {{"b", 1.5f}, {"a", 0.5f}, {"~", 1.75f}, {"a", 1.0f}});
  // Kept in time order whatever order they were added in.
  const std::vector<AnimationEventMark> events = a.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], (AnimationEventMark{W("a"), 0.5f}));
  EXPECT_EQ(events[1], (AnimationEventMark{W("a"), 1.0f}));
  // When a name occurs twice, the earliest mark answers.
  EXPECT_EQ(a.eventTime(W("a")), 0.5f);
  EXPECT_EQ(a.eventSpan(W("a")), 0.5f);
  // A span runs to the next mark of whatever name: b ends at the "~" mark, 1.75 - 1.5 = 0.25. The
  // "~" mark itself cannot be looked up.
  EXPECT_EQ(a.eventSpan(W("b")), 0.25f);
  EXPECT_EQ(a.eventTime(W("~")), std::nullopt);
  EXPECT_EQ(a.eventSpan(W("~")), std::nullopt);
  EXPECT_EQ(a.eventTime(W("c")), std::nullopt);

  Animation& b = make({0, 2, 1, 1, false}, {{"last", 1.5f}});
  // The last mark's span runs to the end of the window, 2 - 1.5.
  EXPECT_EQ(b.eventSpan(W("last")), 0.5f);
}

TEST_F(AnimationTest, AnEventWithoutATimeSortsLastAndIsNeverReported) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Animation& a = make({0, 2, 1, 1, false});
  // NaN compares false with every number, so a plain less-than would give the event list no valid
  // order.
  for (float t : {1.0f, nan, 0.5f, nan, 1.5f}) a.addEvent(W(std::isnan(t) ? "none" : "timed"), t);
  const std::vector<AnimationEventMark> events = a.events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].time, 0.5f);
  EXPECT_EQ(events[2].time, 1.5f);
  EXPECT_TRUE(std::isnan(events[3].time) && std::isnan(events[4].time));
  a.start(0);
  frames(0, 3, 0.25f);
  EXPECT_EQ(log_.take(), (Strings{"start", "event timed", "event timed", "event timed", "stop"}));
}

}  // namespace
}  // namespace kwm::scene
