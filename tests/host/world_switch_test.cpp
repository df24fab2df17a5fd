// Replacing the shown world by the pending one, and the world file's ready and
// complete reports that drive it, on the platform's virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "host_test_support.h"
#include "loop/locks.h"
#include "platform/timer.h"
#include "plugin_instance.h"
#include "scene/host_view.h"
#include "scene/image.h"

namespace kwm::host {
namespace {

using scene::ObjectKind;
using testing::HostTest;
using testing::pumpUntil;

// Each test has its own instance on the virtual clock, so world times follow advanceVirtualClock
// and a difference such as 0.25 s can be checked however long the machine takes.
class WorldSwitch : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Before the instance, whose first world starts its clock when it is made.
    plat::useVirtualClock(true);
    owned_ = std::make_unique<PluginInstance>(&npp_);
  }
  void TearDown() override {
    // This undoes SetUp in reverse: the instance and its worlds go while the virtual clock they
    // were started on is still in force, and the base fixture goes last.
    owned_.reset();
    plat::useVirtualClock(false);
    HostTest::TearDown();
  }

  static NPWindow drawable(uint32_t width, uint32_t height) {
    // Value-initialised, so the fields not set below, such as the native window handle and the
    // clip rectangle, are zero.
    NPWindow window{};
    window.x = 8;
    window.y = 8;
    window.width = width;
    window.height = height;
    window.type = NPWindowTypeDrawable;
    return window;
  }

  // Declared before owned_, and so destroyed after it, because the instance is given its address.
  NPP_t npp_{};
  std::unique_ptr<PluginInstance> owned_;
};

// The first world's clock has run 700 + 300 ms and reads 1.0; the pending world was made at 700
// and reads 0.3. The replacement sets the new world back to 0, so the time spent loading does not
// count, and 250 ms later it reads 0.25.
TEST_F(WorldSwitch, AfterAReplacementTheWorldTimeStartsAgainFromZero) {
  scene::World* first = owned_->currentWorld();
  plat::advanceVirtualClock(700);
  scene::World* pending = owned_->createPendingWorld();
  plat::advanceVirtualClock(300);
  EXPECT_NEAR(first->time(), 1.0f, 1e-6f);
  EXPECT_NEAR(pending->time(), 0.3f, 1e-6f);

  // The replacement is finished when this call returns, so the checks follow without pumping
  // events.
  owned_->downloadItemReady(*pending, ObjectKind::world, nullptr);
  EXPECT_EQ(owned_->currentWorld(), pending);
  EXPECT_EQ(owned_->pendingWorld(), nullptr);
  EXPECT_TRUE(owned_->isWorldStarted());
  EXPECT_EQ(pending->time(), 0.0f);
  {
    loop::WorldLock lock(pending->lockHandle());
    EXPECT_EQ(pending->timeLastUpdate(), 0.0f);
  }
  plat::advanceVirtualClock(250);
  EXPECT_NEAR(pending->time(), 0.25f, 1e-6f);
}

// setWindow starts the first world's update thread. The replacement has to pass the running state
// on: the pending world's thread stands still during loading and runs once that world is shown,
// without a second setWindow.
TEST_F(WorldSwitch, ARunningLoopMovesToTheNewWorld) {
  NPWindow window = drawable(64, 48);
  owned_->setWindow(&window);
  scene::World* old = owned_->currentWorld();
  ASSERT_TRUE(old->updateThread().isRunning());
  // The first update ends in a paint request on this thread.
  ASSERT_TRUE(pumpUntil([&] { return !browser().invalidations.empty(); }));

  scene::World* pending = owned_->createPendingWorld();
  {
    loop::WorldLock lock(pending->lockHandle());
    // Set during loading and read back after the replacement, to show that the switch leaves the
    // new world's own renderer features as they were.
    pending->setRendererFeatures(5);
  }
  EXPECT_FALSE(pending->updateThread().isRunning()) << "a loading world is not updated";
  owned_->downloadItemReady(*pending, ObjectKind::world, nullptr);
  ASSERT_EQ(owned_->currentWorld(), pending);
  EXPECT_TRUE(pending->updateThread().isRunning());
  EXPECT_FALSE(pending->updatesDisabled());
  {
    loop::WorldLock lock(pending->lockHandle());
    EXPECT_EQ(pending->rendererFeatures(), 5);
  }
  // The new world's first update runs and asks for its frame to be painted.
  ASSERT_TRUE(pumpUntil([&] { return pending->updateFlags().frameReady; }));
}

// An image that plays something and counts the host's stops.
class PlayingImage final : public scene::Image {
 public:
  explicit PlayingImage(int& stops) : stops_(stops) {}
  scene::ObjectKind kind() const override { return scene::ObjectKind::videoUrl; }
  void stop() override { ++stops_; }

 private:
  // The counter belongs to the test, so it can still be read when the world that owns this image
  // is gone. It must outlive every call of stop().
  int& stops_;
};

// A replacement stops the images of the world that goes and leaves those of the world that comes
// alone; shutdown then stops the shown world's images.
TEST_F(WorldSwitch, TheReplacedWorldsImagesAreStoppedAndSoAreTheShownOnesAtShutdown) {
  int oldStops = 0, newStops = 0;
  auto addPlaying = [](scene::World& world, int& stops) {
    loop::WorldLock lock(world.lockHandle());
    world.images().push_back(std::make_unique<PlayingImage>(stops));
  };
  addPlaying(*owned_->currentWorld(), oldStops);
  scene::World* pending = owned_->createPendingWorld();
  addPlaying(*pending, newStops);
  owned_->downloadItemReady(*pending, ObjectKind::world, nullptr);
  EXPECT_EQ(oldStops, 1);
  EXPECT_EQ(newStops, 0);
  // Called here and not left to TearDown, because the counters are locals of this test and must be
  // read before they go out of scope.
  owned_->shutdown();
  EXPECT_EQ(newStops, 1);
}

TEST_F(WorldSwitch, AWorldPicksThroughTheInstanceOnlyWhileItIsShown) {
  NPWindow window = drawable(64, 48);
  owned_->setWindow(&window);
  ASSERT_TRUE(pumpUntil([&] { return !browser().invalidations.empty(); }));
  scene::World* shown = owned_->currentWorld();
  EXPECT_EQ(shown->hostView(), static_cast<scene::HostView*>(owned_.get()));
  EXPECT_EQ(shown->viewWidth(), 64);
  EXPECT_EQ(shown->viewHeight(), 48);
  // The shown world's pick is its renderer's (what it hits is the bridge
  // tests' part, on the showcase).
  for (const auto& [x, y] : {std::pair{32, 24}, std::pair{1, 1}, std::pair{-40, 900}}) {
    // The points are the view's middle, a place near its corner and one outside it. The expected
    // values come from the renderer's own pick, so the test does not depend on what the scene
    // shows there.
    scene::HitRecord direct, hit;
    const bool found = owned_->renderer()->pick(x, y, direct) != renderer::PickSource::none;
    EXPECT_EQ(owned_->pickInView(*shown, x, y, hit), found) << x << ", " << y;
    EXPECT_EQ(hit.node, direct.node);
    EXPECT_EQ(hit.distance, direct.distance);
  }
  // A world still loading is sized by the view but picks nothing.
  scene::World* pending = owned_->createPendingWorld();
  EXPECT_EQ(pending->viewWidth(), 64);
  scene::HitRecord hit;
  // Starts from a value that looks like a near hit, so the checks below prove that a refused pick
  // resets the record: no node, and the distance 1.0e30 in place of 0.5.
  hit.distance = 0.5f;
  EXPECT_FALSE(owned_->pickInView(*pending, 32, 24, hit));
  EXPECT_EQ(hit.node, nullptr);
  EXPECT_EQ(hit.distance, 1.0e30f);
}

// Without a setWindow no loop is running, so the replacement has none to move over and must not
// start one itself.
TEST_F(WorldSwitch, AStoppedLoopStaysStopped) {
  scene::World* pending = owned_->createPendingWorld();
  owned_->downloadItemReady(*pending, ObjectKind::world, nullptr);
  EXPECT_FALSE(pending->updateThread().isRunning()) << "the first NPP_SetWindow starts it";
  NPWindow window = drawable(32, 32);
  owned_->setWindow(&window);
  EXPECT_TRUE(pending->updateThread().isRunning());
}

TEST_F(WorldSwitch, OnlyThePendingWorldStartsAndOnlyTheStartedWorldCompletes) {
  EXPECT_FALSE(owned_->replaceWorldByPending()) << "no pending world";
  scene::World* first = owned_->currentWorld();
  // The progress world is installed at once into the current world and
  // reports its world file ready and complete: nothing starts or completes.
  owned_->downloadItemReady(*first, ObjectKind::world, nullptr);
  owned_->downloadItemComplete(*first, ObjectKind::world, nullptr);
  EXPECT_EQ(owned_->currentWorld(), first);
  EXPECT_FALSE(owned_->isWorldStarted());
  EXPECT_FALSE(owned_->isWorldCompleted());

  scene::World* pending = owned_->createPendingWorld();
  // Another item of the loading world reporting ready starts nothing.
  owned_->downloadItemReady(*pending, ObjectKind::imageUrl, nullptr);
  EXPECT_EQ(owned_->currentWorld(), first);
  // A second world stream replaces the world being loaded.
  scene::World* second = owned_->createPendingWorld();
  // The first pending world has been replaced, so its pointer must not be used from here on; the
  // checks look at the second world only.
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(owned_->pendingWorld(), second);

  owned_->downloadItemReady(*second, ObjectKind::world, nullptr);
  EXPECT_EQ(owned_->currentWorld(), second);
  EXPECT_TRUE(owned_->isWorldStarted());
  EXPECT_FALSE(owned_->isWorldCompleted());
  owned_->downloadItemComplete(*second, ObjectKind::world, nullptr);
  EXPECT_TRUE(owned_->isWorldCompleted());
}

TEST_F(WorldSwitch, TransparencyHidesTheBackdropOnlyBeforeTheStart) {
  auto addBackground = [](scene::World& world) {
    loop::WorldLock lock(world.lockHandle());
    auto node = std::make_unique<scene::SceneNode>();
    node->setName(WideString(u"Background"));
    // The world takes ownership below; the raw pointer stays good only as long as that world
    // lives, so the progress world's node is read before the replacement.
    scene::SceneNode* raw = node.get();
    world.setBackgroundRoot(std::move(node));
    return raw;
  };
  scene::SceneNode* progressBackground = addBackground(*owned_->currentWorld());
  owned_->setTransparent(true);
  EXPECT_EQ(progressBackground->visibility(), 0.0f);

  scene::World* pending = owned_->createPendingWorld();
  scene::SceneNode* worldBackground = addBackground(*pending);
  owned_->downloadItemReady(*pending, ObjectKind::world, nullptr);
  // Switched off and on again, so that the last call is a real change and not a repeat of the flag
  // set before the start.
  owned_->setTransparent(false);
  owned_->setTransparent(true);
  EXPECT_EQ(worldBackground->visibility(), 1.0f) << "a started world keeps its backdrop";
}

// It never becomes ready or available, so a second start would not be held back by the item
// looking loaded; the count shows whether the tracker remembers the first one.
class CountingItem final : public scene::DownloadItem {
 public:
  void startDownload() override { ++starts; }
  void releaseDownload() override {}
  bool ready() const override { return false; }
  bool available() const override { return false; }
  int starts = 0;
};

TEST_F(WorldSwitch, UnimportantDownloadsStartWhenThePageAllowsThem) {
  CountingItem item;
  scene::DownloadTracker& tracker = owned_->currentWorld()->downloadTracker();
  tracker.registerItem(item);
  owned_->startUnimportantDownloads();
  EXPECT_TRUE(tracker.unimportantAllowed());
  EXPECT_EQ(item.starts, 1);
  owned_->startUnimportantDownloads();
  EXPECT_EQ(item.starts, 1) << "started once";
}

}  // namespace
}  // namespace kwm::host
