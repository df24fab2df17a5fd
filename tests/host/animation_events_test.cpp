// The animations of the host's worlds raise their events to the listener
// events, and the update's flush reaches them too: what the dispatcher
// queues and delivers before each update event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/wide_string.h"
#include "loop/locks.h"
#include "scene/animation.h"
#include "scene/animation_events.h"
#include "scene/world.h"
#include "world_host.h"

namespace kwm::host {
namespace {

// Drives a world's animation listener by hand and checks that the host passes each call on to its
// listener events in the same order. createWorld gives the world its listener, the test calls it
// directly with no animation running, and Events adds a line per call to heard, which is compared
// as a whole. The listener events have to be set before anything is raised, since a host without
// them drops the calls.
class Host final : public WorldHost {
 public:
  // Shutdown runs while this class's requestRepaint override is still in place; inside WorldHost's
  // destructor a virtual call would no longer reach it.
  ~Host() override { shutdown(); }
  void requestRepaint() override {}
};

class Events final : public ListenerEvents {
 public:
  void enable() override {}
  void worldStart(scene::World&) override {}
  void worldComplete(scene::World&) override {}
  void worldStop(scene::World&) override {}
  void downloadReady(scene::WorldObject&, int32_t) override {}
  void downloadComplete(scene::WorldObject&, int32_t) override {}
  void animationStart(scene::Animation& a) override { heard.push_back("start " + a.name().toUtf8()); }
  void animationStop(scene::Animation& a) override { heard.push_back("stop " + a.name().toUtf8()); }
  void animationLoop(scene::Animation& a) override { heard.push_back("loop " + a.name().toUtf8()); }
  void animationOverrun(scene::AnimationURL&) override { heard.push_back("overrun"); }
  void animationEvent(scene::Animation& a, const WideString& name) override {
    heard.push_back("event " + a.name().toUtf8() + " " + name.toUtf8());
  }
  void flushAnimationEvents() override { heard.push_back("flush"); }
  std::vector<std::string> heard;
};

TEST(HostAnimationEvents, TheHostsWorldsTellItTheirAnimationsEventsAndItPassesThemOn) {
  Host host;
  Events events;
  host.setListenerEvents(&events);
  std::unique_ptr<scene::World> world = host.createWorld();
  ASSERT_NE(world->animationListener(), nullptr);
  scene::Animation animation;
  animation.setName(WideString(u"Hop"));
  scene::AnimationListener& listener = *world->animationListener();
  listener.animationStart(animation);
  listener.animationEvent(animation, WideString(u"up"));
  listener.animationLoop(animation);
  listener.animationStop(animation);
  host.flushListenerEvents();
  EXPECT_EQ(events.heard,
            (std::vector<std::string>{"start Hop", "event Hop up", "loop Hop", "stop Hop", "flush"}));
  // Without listener events they go nowhere.
  host.setListenerEvents(nullptr);
  listener.animationStart(animation);
  host.flushListenerEvents();
  // Still the five lines of the first half: neither the second start nor the second flush was
  // recorded.
  EXPECT_EQ(events.heard.size(), 5u);
}

}  // namespace
}  // namespace kwm::host
