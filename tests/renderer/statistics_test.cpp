// Frame statistics on the platform's virtual clock.
#include <gtest/gtest.h>

#include "platform/timer.h"
#include "scene_support.h"

namespace kwm::renderer::test {
namespace {

class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override { plat::useVirtualClock(true); }
  void TearDown() override { plat::useVirtualClock(false); }
};

struct Ticking {
  TestWorld t;
  SoftwareRenderer r{&t.world};
  Ticking() {
    scene::Material& m = t.material("ball", {1, 1, 1});
    t.sphere(*t.root, &m, {}, 1.0f);
    r.setSize(16, 16);
    t.world.resetClock();
  }
  // Frames 0.1 s apart, the first at 0.1 s.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      plat::advanceVirtualClock(100);
      ASSERT_TRUE(r.renderFrame());
    }
  }
};

TEST_F(VirtualClock, AverageRateOverTheFramesSoFar) {
  Ticking k;
  k.frames(3);
  const FrameStatistics& s = k.r.statistics();
  EXPECT_EQ(s.frameCount(), 3);
  // The window still starts at the clock's 0: 3 frames in 0.3 s.
  EXPECT_NEAR(s.averageFrameRate(), 3.0f / 0.3f, 1e-3f);
  EXPECT_NEAR(s.frameRate(), 10.0f, 1e-3f);
}

TEST_F(VirtualClock, AverageRateOverTheLastEightFrameStarts) {
  Ticking k;
  k.frames(20);
  // Frames 12 to 19 started at 1.3 .. 2.0 s; now is 2.0 s.
  EXPECT_NEAR(k.r.statistics().averageFrameRate(), 8.0f / 0.7f, 1e-2f);
  plat::advanceVirtualClock(300);
  EXPECT_NEAR(k.r.statistics().averageFrameRate(), 8.0f / 1.0f, 1e-2f);
}

TEST_F(VirtualClock, PresentationTimeIsBusyTime) {
  Ticking k;
  k.frames(4);
  FrameStatistics& s = k.r.statistics();
  EXPECT_FLOAT_EQ(s.processorUtilization(), 0.0f) << "frames that take no time";
  s.addTime(0.2f);
  // 0.2 s busy over the 0.4 s since the window's start.
  EXPECT_NEAR(s.processorUtilization(), 0.5f, 1e-4f);
  // Every facet of the ball is visible polygons; those turned away never
  // reach the queue.
  EXPECT_GT(s.drawnPolygons(), 0);
  EXPECT_LT(s.drawnPolygons(), s.totalPolygons());
}

TEST_F(VirtualClock, AttachStartsAgain) {
  Ticking k;
  k.frames(5);
  k.r.attachWorld(&k.t.world);
  const FrameStatistics& s = k.r.statistics();
  EXPECT_EQ(s.frameCount(), 0);
  EXPECT_EQ(s.totalPolygons(), 0);
  EXPECT_FLOAT_EQ(s.frameRate(), 0.0f);
}

}  // namespace
}  // namespace kwm::renderer::test
