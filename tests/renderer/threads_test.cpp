// The renderer between its two threads: frames traversed on an update thread
// and painted on the browser's thread, both under the world lock, while the
// statistics are read without it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "loop/locks.h"
#include "scene_support.h"

namespace kwm::renderer::test {
namespace {

TEST(RendererThreads, FramesAndPaintsUnderTheWorldLock) {
  TestWorld t;
  t.pointLight({0.0f, 0.0f, 6.0f});
  scene::Material& m = t.material("ball", {0.5f, 0.5f, 0.5f});
  m.setOpacity(0.6f);  // not covering: every paint composes and flushes
  t.sphere(*t.root, &m, {}, 1.5f);
  SoftwareRenderer r(&t.world);
  r.setSize(32, 32);
  r.setAntialiased(true);

  constexpr int kFrames = 40;
  std::atomic<int> done{0};
  std::thread update([&] {
    for (int i = 0; i < kFrames; ++i) {
      loop::WorldLock lock(t.world.lockHandle());
      r.renderFrame();
      done.store(i + 1);
    }
  });
  Page page(32, 32);
  int32_t lastCount = 0;
  while (done.load() < kFrames) {
    // Script calls read the statistics without the lock.
    const int32_t count = r.statistics().frameCount();
    EXPECT_GE(count, lastCount);
    lastCount = count;
    static_cast<void>(r.statistics().averageFrameRate());
    loop::WorldLock lock(t.world.lockHandle());
    r.paint(page.dc, {0, 0, 32, 32});
  }
  update.join();
  EXPECT_EQ(r.statistics().frameCount(), kFrames);
  scene::HitRecord hit;
  EXPECT_EQ(r.pick(16, 16, hit), PickSource::scene);
}

}  // namespace
}  // namespace kwm::renderer::test
