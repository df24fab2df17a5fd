// A page revisited with its saved state: the world it left comes back as it
// was left, a running animation included, and goes on from there on the
// restored world's clock (the platform's virtual clock here).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../loop/loop_probe.h"
#include "browser_funcs.h"
#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "host_test_support.h"
#include "listener_events.h"
#include "loader/world_state_writer.h"
#include "loop/locks.h"
#include "npp_functions.h"
#include "platform/gdi.h"
#include "platform/timer.h"
#include "plugin_instance.h"
#include "scene/animation.h"
#include "scene/channel_kinds.h"
#include "scene/general_transform.h"
#include "scene/world.h"

namespace kwm::host {
namespace {

using testing::HostTest;
using testing::pumpUntil;

constexpr uint32_t kFrameMs = 50;

class RecordingEvents final : public ListenerEvents {
 public:
  void enable() override { log.push_back("enable"); }
  void worldStart(scene::World&) override { log.push_back("worldStart"); }
  void worldComplete(scene::World&) override { log.push_back("worldComplete"); }
  void worldStop(scene::World&) override { log.push_back("worldStop"); }
  void downloadReady(scene::WorldObject&, int32_t) override {}
  void downloadComplete(scene::WorldObject&, int32_t) override {}
  std::vector<std::string> log;
};

// A channel's keys are read without references to follow.
class NoRefs final : public scene::ObjectRefs {
 public:
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
};

// A transform "Slider" carried along x from -2 to 2 over the window 0..4 by
// "Slide", which starts by itself at world time `startTime`; `loops` 0 is
// endless.
std::vector<uint8_t> slidingWorld(int32_t loops, bool bounce, float startTime = 0.0f) {
  scene::World world;
  loop::WorldLock lock(world.lockHandle());
  auto slider = std::make_unique<scene::GeneralTransform>();
  slider->setName(WideString(u"Slider"));
  slider->attach(&world);
  scene::GeneralTransform* target = slider.get();
  world.setSceneRoot(std::move(slider));

  auto slide = std::make_unique<scene::Animation>();
  slide->setName(WideString(u"Slide"));
  slide->attach(&world);
  slide->setAnimEndTime(4.0f);
  slide->setLoops(loops);
  slide->setBounce(bounce);
  slide->setAutoStart(true);
  slide->setStartTime(startTime);
  PayloadWriter keys;
  keys.writeInt32(0);
  keys.writeFloatArray(std::vector<float>{0.0f, 4.0f});
  keys.writeVec3Array(std::vector<Float4>{{-2, 0, 0, 0}, {2, 0, 0, 0}});
  PayloadReader in(keys.bytes());
  auto channel = std::make_unique<scene::Vec3Channel>(scene::ObjectKind::positionChannel);
  NoRefs none;
  EXPECT_TRUE(channel->readPayload(in, none));
  channel->addTarget(target);
  slide->addChannel(std::move(channel));
  world.animations().push_back(std::move(slide));
  world.setMaxFrameRate(1000.0f / kFrameMs);
  return loader::WorldStateWriter(world).write(loader::Compression::none);
}

class Restore : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Before the instances, whose worlds start their clocks when they are made.
    plat::useVirtualClock(true);
    dc_ = plat::createSurfaceDC(80, 60, 32, plat::DT_RASDISPLAY);
  }
  void TearDown() override {
    for (NPP_t* npp : {&first_, &second_})
      if (npp->pdata) leave(*npp, nullptr);
    plat::DeleteDC(dc_);
    plat::useVirtualClock(false);
    browser().reset();
    HostTest::TearDown();
  }

  // The first visit: the world arrives on the page's stream and plays for
  // `ms` of world time; then the page is left and its state saved.
  NPSavedData* visitAndLeave(const std::vector<uint8_t>& world, uint32_t ms, float* leftAt) {
    char saveState[] = "SaveState";
    char on[] = "true";
    char* names[] = {saveState};
    char* values[] = {on};
    EXPECT_EQ(NPP_New(nullptr, &first_, NP_EMBED, 1, names, values, nullptr), NPERR_NO_ERROR);
    NPStream stream{};
    stream.url = "http://h/slide.kwm";
    uint16_t type = 0;
    EXPECT_EQ(
        NPP_NewStream(&first_, const_cast<char*>("application/vnd.talvora.kwm22"), &stream, false, &type),
        NPERR_NO_ERROR);
    std::string bytes(world.begin(), world.end());
    EXPECT_EQ(NPP_Write(&first_, &stream, 0, static_cast<int32_t>(bytes.size()), bytes.data()),
              static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(NPP_DestroyStream(&first_, &stream, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_TRUE(pluginInstanceOf(&first_)->isWorldStarted());
    attach(first_);
    for (uint32_t t = 0; t < ms; t += kFrameMs) EXPECT_TRUE(nextFrame(first_));
    *leftAt = sliderX(first_);
    NPSavedData* saved = nullptr;
    EXPECT_EQ(leave(first_, &saved), NPERR_NO_ERROR);
    EXPECT_NE(saved, nullptr);
    return saved;
  }

  // The next visit's NPP_New step for the saved data, with a listener that is
  // there before the restore.
  PluginInstance* revisit(NPSavedData* saved) {
    events_.log.clear();
    auto* plugin = new PluginInstance(&second_);
    second_.pdata = plugin;
    plugin->setListenerEvents(&events_);
    plugin->setSaveState(true);
    plugin->restoreSavedData(*saved);
    NPN_MemFree(saved->buf);
    NPN_MemFree(saved);
    return plugin;
  }

  // Windowless into the test's surface, away from (0,0). The loop is held at
  // each of its waits, so that the test knows it idle, its frame timer armed;
  // its first update runs at the world time of the attachment.
  void attach(NPP_t& npp) {
    window_ = NPWindow{};
    window_.window = dc_;
    window_.x = 8;
    window_.y = 8;
    window_.width = 64;
    window_.height = 48;
    window_.type = NPWindowTypeDrawable;
    probe_ = std::make_unique<loop::testing::LoopProbe>();
    pluginInstanceOf(&npp)->currentWorld()->updateThread().setObserver(probe_.get());
    probe_->setHold(true);
    const size_t before = browser().invalidations.size();
    NPP_SetWindow(&npp, &window_);
    probe_->awaitWaiting(1);
    probe_->release();
    ASSERT_TRUE(pumpUntil([&] { return browser().invalidations.size() > before; }));
    wait_ = 2;
    probe_->awaitWaiting(wait_);
  }

  // One frame time passes and the last frame is painted; then the held loop
  // may run its next update, which reads the clock after the step. Returns
  // once the loop is idle again.
  bool nextFrame(NPP_t& npp) {
    const size_t before = browser().invalidations.size();
    plat::advanceVirtualClock(kFrameMs);
    NPEvent event{static_cast<uint16_t>(plat::WM_PAINT), reinterpret_cast<uintptr_t>(dc_), 0};
    NPP_HandleEvent(&npp, &event);
    probe_->release();
    if (!pumpUntil([&] { return browser().invalidations.size() > before; })) return false;
    probe_->awaitWaiting(++wait_);
    return true;
  }

  // Lets the held loop go before its world is stopped.
  NPError leave(NPP_t& npp, NPSavedData** saved) {
    if (probe_) probe_->setHold(false);
    return NPP_Destroy(&npp, saved);
  }

  static float sliderX(NPP_t& npp) {
    scene::World* world = pluginInstanceOf(&npp)->currentWorld();
    loop::WorldLock lock(world->lockHandle());
    auto* slider = dynamic_cast<scene::GeneralTransform*>(world->findSceneNode(WideString(u"Slider")));
    return slider ? slider->position().x : -100.0f;
  }

  static scene::Animation* slide(NPP_t& npp) {
    scene::World* world = pluginInstanceOf(&npp)->currentWorld();
    loop::WorldLock lock(world->lockHandle());
    return world->findAnimation(WideString(u"Slide"));
  }

  RecordingEvents events_;
  std::unique_ptr<loop::testing::LoopProbe> probe_;
  int wait_ = 0;
  NPP_t first_{};
  NPP_t second_{};
  NPWindow window_{};
  plat::HDC dc_ = nullptr;
};

TEST_F(Restore, ARunningAnimationGoesOnFromWhereItWasLeft) {
  // Endless, endless with bounce (left in a backward loop), and three loops
  // left in the second.
  struct Case {
    int32_t loops;
    bool bounce;
    uint32_t playedMs;
    float leftAt;  // x when the page is left
    float step;    // x per frame after the restore
  };
  const Case cases[] = {
      {0, false, 1000, -1.0f, 0.05f}, {0, true, 5000, 1.0f, -0.05f}, {3, false, 5000, -1.0f, 0.05f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "loops " << c.loops << " bounce " << c.bounce);
    float leftAt = 0.0f;
    NPSavedData* saved = visitAndLeave(slidingWorld(c.loops, c.bounce), c.playedMs, &leftAt);
    ASSERT_NE(saved, nullptr);
    EXPECT_NEAR(leftAt, c.leftAt, 1e-3f);

    revisit(saved);
    EXPECT_EQ(events_.log, (std::vector<std::string>{"enable", "worldStart", "worldComplete"}));
    attach(second_);
    scene::Animation* animation = slide(second_);
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(animation->isRunning());
    EXPECT_NEAR(sliderX(second_), leftAt, 1e-3f) << "no jump back to the start";
    for (int frame = 1; frame <= 10; ++frame) {
      ASSERT_TRUE(nextFrame(second_));
      EXPECT_NEAR(sliderX(second_), leftAt + c.step * static_cast<float>(frame), 1e-3f) << frame;
    }
    EXPECT_EQ(leave(second_, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(events_.log.back(), "worldStop");
  }
}

TEST_F(Restore, TheLastLoopEndsWhenItWouldHaveEnded) {
  // Two loops of 4 s, left 7 s in: one second is left to play.
  float leftAt = 0.0f;
  NPSavedData* saved = visitAndLeave(slidingWorld(2, false), 7000, &leftAt);
  ASSERT_NE(saved, nullptr);
  revisit(saved);
  attach(second_);
  scene::Animation* animation = slide(second_);
  ASSERT_NE(animation, nullptr);
  // A stopped animation asks for no more frames.
  int frames = 0;
  while (animation->isRunning() && frames < 40) {
    ASSERT_TRUE(nextFrame(second_));
    ++frames;
  }
  EXPECT_NEAR(frames, 20, 1);
  EXPECT_FALSE(animation->isRunning());
  EXPECT_NEAR(sliderX(second_), 2.0f, 1e-3f);
}

TEST_F(Restore, AnAnimationWaitingToStartKeepsTheRestOfItsWait) {
  // Due at 3 s, left at 1 s: it starts 2 s into the restored world.
  float leftAt = 0.0f;
  NPSavedData* saved = visitAndLeave(slidingWorld(0, false, 3.0f), 1000, &leftAt);
  ASSERT_NE(saved, nullptr);
  revisit(saved);
  attach(second_);
  scene::Animation* animation = slide(second_);
  ASSERT_NE(animation, nullptr);
  for (int frame = 1; frame <= 38; ++frame) ASSERT_TRUE(nextFrame(second_));
  EXPECT_FALSE(animation->isRunning()) << "1.9 s in";
  for (int frame = 39; frame <= 42; ++frame) ASSERT_TRUE(nextFrame(second_));
  EXPECT_TRUE(animation->isRunning()) << "2.1 s in";
  EXPECT_NEAR(sliderX(second_), -1.9f, 1e-3f);
}

}  // namespace
}  // namespace kwm::host
