// kwm-render gives the same picture on a busy machine as on a quiet one: the
// showcase at 2 s and a textured imported model, each rendered 20 times while
// busy loops hold every core (and the showcase streamed in 7-byte chunks, 5
// times), give the bytes of a run made before the loops started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "render_test_util.h"

namespace fs = std::filesystem;

namespace {

using namespace kwm::render_test;

// The textured model: glTF with its texture in a PNG beside it, which the
// world fetches as a download of its own. A small one, so that the test stays
// light: the module's update thread runs at the lowest priority, and on a
// machine this busy it gets a sliver of a core.
constexpr const char* kModel = "/usr/share/assimp/models/glTF2/BoxTextured-glTF/BoxTextured.gltf";

// Threads that keep every core busy until stopped, or for at most a bound, so
// that a failing test cannot leave them behind.
class BusyLoops {
 public:
  explicit BusyLoops(std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this, end] {
        uint64_t spin = 0;
        while (!stop_.load(std::memory_order_relaxed) &&
               ((++spin & 0xFFFF) != 0 || std::chrono::steady_clock::now() < end)) {
        }
      });
    }
  }
  ~BusyLoops() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

TEST(RenderBusy, PicturesDoNotDependOnTheMachinesLoad) {
  const fs::path dir = fs::temp_directory_path() / ("kwm-render-busy-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* name;
    std::string world;
    const char* arguments;
    int runs;
  };
  std::vector<Case> cases = {
      {"showcase", std::string(KWM_EXAMPLES_DIR) + "/showcase.kwm", "--time 2", 20},
      {"showcase in 7-byte chunks", std::string(KWM_EXAMPLES_DIR) + "/showcase.kwm", "--time 2 --chunk 7", 5},
  };
  if (fs::exists(kModel)) {
    const fs::path model = dir / "model.kwm";
    ASSERT_EQ(run(std::string(KWM_PACK_PATH) + " --import " + kModel + " -o " + model.string()), 0);
    cases.push_back({"textured model", model.string(), "", 20});
  } else {
    ADD_FAILURE() << "the textured model " << kModel << " is missing (assimp-testmodels)";
  }
  auto render = [&](const Case& c, const fs::path& out) {
    return run(std::string(KWM_RENDER_PATH) + " " + c.world + " -o " + out.string() + " --size 48x36 " +
               c.arguments);
  };
  std::vector<std::string> quiet;
  for (const Case& c : cases) {
    const fs::path out = dir / "quiet.png";
    EXPECT_EQ(render(c, out), 0) << c.name;
    quiet.push_back(readFile(out));
  }
  // The showcase's two ways of streaming show the same world.
  EXPECT_EQ(quiet[0], quiet[1]);
  {
    BusyLoops busy(std::chrono::seconds(120));
    for (int run = 0; run < 20; ++run) {
      for (size_t i = 0; i < cases.size(); ++i) {
        if (run >= cases[i].runs) continue;
        SCOPED_TRACE(std::string(cases[i].name) + ", run " + std::to_string(run));
        const fs::path out = dir / "busy.png";
        ASSERT_EQ(render(cases[i], out), 0);
        ASSERT_EQ(readFile(out), quiet[i]);
      }
    }
  }
  fs::remove_all(dir);
}

}  // namespace
