// kwm-view --script on an X display of the test's own: the script's calls
// reach the viewed world, and a failing script leaves the world playing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
