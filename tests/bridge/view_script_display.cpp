// kwm-view --script on an X display of the test's own: the script's calls
// reach the viewed world, and a failing script leaves the world playing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "render_test_util.h"
#include "x_display.h"

namespace fs = std::filesystem;

namespace {

const std::string kScripts = KWM_BRIDGE_SCRIPTS;

// Exit status; stdout and stderr together in *output.
int run(const std::string& command, std::string* output) {
  const fs::path log = fs::temp_directory_path() / ("kwm-view-script-" + std::to_string(getpid()));
  const int status = std::system((command + " >" + log.string() + " 2>&1").c_str());
  std::ifstream in(log);
  std::ostringstream text;
  text << in.rdbuf();
  *output = text.str();
  fs::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ViewScriptDisplay, AScriptReachesTheViewedWorldAndAFailingOneLeavesItPlaying) {
  std::string output;
  if (run("command -v Xvfb", &output) != 0) GTEST_SKIP() << "Xvfb is not installed";
  kwm::display_test::XDisplay display;
  std::string why;
  ASSERT_TRUE(display.start(&why)) << why;
  const fs::path dir = fs::temp_directory_path() / ("kwm-view-script-shots-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* script;
    const char* said;
  };
  const Case cases[] = {
      {"ShowPlugin.java", "world found, version 2.2 build 5011, view 160 x 120"},
      {"Throws.java", "failed: java.lang.IllegalStateException: thrown by the script; the world plays on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const fs::path shot = dir / (std::string(c.script) + ".png");
    const std::string command = "env " + display.environment() + " timeout 60 " + KWM_VIEW_PATH + " " +
                                KWM_EXAMPLES_DIR + "/showcase.kwm --size 160x120 --script " + kScripts + "/" +
                                c.script + " --screenshot-after 1 " + shot.string();
    EXPECT_EQ(run(command, &output), 0) << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(shot));
  }
  fs::remove_all(dir);
}

// Example pages under synthetic input (xdotool through the X server, as a
// user's hand would), with the mouse given to the world (O). The window is
// found by its class: the VM's locale makes its title a UTF-8 property,
// which xdotool's search by name does not read. The embed sits
// 16 pixels into the window; in it the red ball is about (109, 140) and the
// orange box about (207, 147). The first screenshot waits for the page's
// start() to return, each later one for the view of the input before it.
class ViewPages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string output;
    if (run("command -v Xvfb", &output) != 0) GTEST_SKIP() << "Xvfb is not installed";
    if (run("command -v xdotool", &output) != 0)
      GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh)";
    std::string why;
    ASSERT_TRUE(display_.start(&why)) << why;
    shots_ = fs::temp_directory_path() / ("kwm-view-pages-" + std::to_string(getpid()));
    fs::remove_all(shots_);
    fs::create_directories(shots_);
  }
  void TearDown() override { fs::remove_all(shots_); }

  // Plays the page with the input between a screenshot before and one
  // after; what the viewer and the page said.
  std::string play(const std::string& page, const std::string& input) {
    const std::string script = "set -e; " + std::string(KWM_VIEW_PATH) + " " + KWM_EXAMPLES_DIR +
                               "/playground.kwm --size 320x240 --script " + KWM_EXAMPLE_PAGES + "/" + page +
                               " --screenshot-dir " + shots_.string() +
                               " & viewer=$!; w=$(xdotool search --sync --class kwm-view | head -1); "
                               "xdotool key --window $w s key --window $w o " +
                               input + " key --window $w s key --window $w q; wait $viewer";
    std::string output;
    EXPECT_EQ(run("env " + display_.environment() + " timeout 60 sh -c '" + script + "'", &output), 0)
        << output;
    EXPECT_TRUE(kwm::render_test::readPng(shots_ / "kwm-view-1.png", before_)) << output;
    EXPECT_TRUE(kwm::render_test::readPng(shots_ / "kwm-view-2.png", after_)) << output;
    return output;
  }

  kwm::display_test::XDisplay display_;
  fs::path shots_;
  kwm::render_test::Png before_, after_;
};

TEST_F(ViewPages, AClickOnTheBallPicksItAndLightsItUp) {
  const std::string said = play("PickHighlight.java", "mousemove --window $w 125 156 click 1");
  EXPECT_NE(said.find("PickHighlight: 109,140 picked Ball"), std::string::npos) << said;
  // The ball's red goes pale yellow; the rest of the picture stays.
  const auto red = [](int r, int g, int b) { return r > 150 && g < 80 && b < 80; };
  const auto pale = [](int r, int g, int b) { return r > 200 && g > 180 && b > 60 && b < 170; };
  EXPECT_GT(before_.count(red), 300);
  EXPECT_LT(after_.count(red), before_.count(red) / 4);
  EXPECT_GT(after_.count(pale), before_.count(pale) + 300);
}

TEST_F(ViewPages, DraggingTheBoxMovesItUntilTheWallStopsIt) {
  const std::string said = play("DragWithCollision.java",
                                "mousemove --window $w 223 163 mousedown 1 mousemove --window $w 253 163 "
                                "mousemove --window $w 283 163 mousemove --window $w 313 163 "
                                "mousemove --window $w 343 163 mouseup 1");
  EXPECT_NE(said.find("DragWithCollision: stopped by RightWall"), std::string::npos) << said;
  // The box's orange has moved right: its pixels' mean column grew.
  const auto orangeColumn = [](const kwm::render_test::Png& png) {
    long sum = 0, n = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) {
        const uint8_t* p = png.at(x, y);
        if (p[0] > 180 && p[1] > 110 && p[1] < 190 && p[2] < 80) sum += x, ++n;
      }
    return n ? static_cast<double>(sum) / n : -1.0;
  };
  ASSERT_GT(orangeColumn(before_), 0);
  EXPECT_GT(orangeColumn(after_), orangeColumn(before_) + 20);
}

}  // namespace
