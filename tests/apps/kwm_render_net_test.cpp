// kwm-render and worlds served over http by a server that misbehaves (on
// loopback, tests/support/local_http_server.h): every run ends within the
// stall limit with the true message, and a download that fails is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fault_answers.h"
#include "render_test_util.h"

namespace fs = std::filesystem;

namespace {

using namespace kwm::render_test;
using kwm::fault_test::faultCases;
using kwm::fault_test::kStallLimit;

// Both tests share one temporary directory and one packed world, made once for the suite. Each run
// writes to the same net.png there, so a check on that file speaks only for the latest run if the
// file was removed beforehand.
class RenderNet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() / ("kwm-render-net-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    ASSERT_EQ(
        run(std::string(KWM_PACK_PATH) + " " + KWM_EXAMPLE_HELLO + " -o " + (dir_ / "hello.kwm").string()),
        0);
    world_ = readFile(dir_ / "hello.kwm");
    ASSERT_GT(world_.size(), 200u);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Only builds the command line; the caller runs it through capture. The stall limit comes from
  // the fault cases' own header, so kwm-render gives up on a silent server by the limit those
  // cases share.
  static std::string render(const std::string& url) {
    return std::string(KWM_RENDER_PATH) + " " + url + " --size 80x60 --stall-limit " +
           std::to_string(kStallLimit) + " -o " + (dir_ / "net.png").string();
  }

  static inline fs::path dir_;
  static inline std::string world_;
};

// Each case installs its answer under its own path before kwm-render asks for it, then checks exit
// code, stderr and picture together. An empty message marks a case whose world must load in spite
// of the server's behaviour.
TEST_F(RenderNet, EachFaultOfTheServerEndsWithWhatHappened) {
  LocalHttpServer server;
  for (const auto& c : faultCases(world_)) {
    SCOPED_TRACE(c.path);
    server.answer(c.path, c.answer);
    // A picture left by an earlier case that loaded would otherwise fail the check that a failed
    // world leaves none, or satisfy the check that a good one writes it.
    fs::remove(dir_ / "net.png");
    const Outcome outcome = capture(render(server.url(c.path)));
    EXPECT_EQ(outcome.code, c.code) << outcome.err;
    if (c.message.empty()) {
      EXPECT_EQ(outcome.err.find("kwm-render:"), std::string::npos) << outcome.err;
      EXPECT_TRUE(fs::exists(dir_ / "net.png"));
    } else {
      EXPECT_NE(outcome.err.find("kwm-render: " + server.url(c.path) + " failed to load: "),
                std::string::npos)
          << outcome.err;
      EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
      EXPECT_FALSE(fs::exists(dir_ / "net.png")) << "a failed world leaves no picture";
    }
  }
  // Nobody listening.
  std::string closed;
  {
    // Lives just long enough to yield a URL; its destructor runs at the closing brace, before the
    // URL is requested.
    LocalHttpServer gone;
    closed = gone.url("/w.kwm");
  }
  const Outcome refused = capture(render(closed));
  EXPECT_EQ(refused.code, 65);
  EXPECT_NE(refused.err.find(closed + " failed to load: it could not be opened: cannot connect"),
            std::string::npos)
      << refused.err;
}

// An image that fails to download is named on stderr; the world still
// starts and draws without it, and the exit code says so.
TEST_F(RenderNet, AnImageThatFailsToDownloadIsNamed) {
  LocalHttpServer server;
  const fs::path world = dir_ / "textured.kwm";
  // Missing is drawn through Skin on Crate, while no object refers to Page, yet both failures must
  // be reported. The relative urls resolve against the world's own address, giving /missing.png
  // and /page.png.
  ASSERT_TRUE(pack(R"({
    "world": {"scene": "Root", "camera": "Cam"},
    "objects": [
      {"class": "imageUrl", "name": "Missing", "url": "missing.png", "important": true},
      {"class": "imageUrl", "name": "Page", "url": "page.png", "important": true},
      {"class": "material", "name": "Skin", "diffuse": "#FF8020", "colorMap": "Missing"},
      {"class": "box", "name": "Crate", "material": "Skin"},
      {"class": "camera", "name": "Cam"},
      {"class": "transform", "name": "CamPos", "position": [0, 0, 5], "children": ["Cam"]},
      {"class": "transform", "name": "Root", "children": ["CamPos", "Crate"]}
    ]
  })",
                   world));
  server.answer("/textured.kwm", {200, "application/vnd.talvora.kwm22", readFile(world)});
  // The status is 200, so only the text/html type shows that this is no image. No answer is set
  // for /missing.png, which gets the server's 404.
  server.answer("/page.png", {200, "text/html", "<html>a page</html>"});
  const Outcome outcome = capture(render(server.url("/textured.kwm")));
  // Failed images do not fail the run, even when marked important: the code stays 0, where a world
  // that fails to load gives 65.
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("kwm-render: " + server.url("/missing.png") +
                             " did not arrive: the server answered HTTP 404 (20 of 20 bytes, text/html)"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("kwm-render: " + server.url("/page.png") +
                             " did not arrive: the answer is a page (text/html), not the file"),
            std::string::npos)
      << outcome.err;
  EXPECT_TRUE(fs::exists(dir_ / "net.png"));
}

}  // namespace
