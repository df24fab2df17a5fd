// The image and video natives, called by page scripts on a real Java VM,
// on the showcase world: one script per class (scripts/*Calls.java), each
// checking its getters and setters, its refusals with their messages and the
// state read back after each.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "browser/browser.h"
#include "script_page.h"

using namespace kwm::browser;
using namespace std::chrono_literals;

namespace {

class ImageScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = std::make_unique<Browser>(kwm::bridge_test::scriptVmOptions());
    ASSERT_TRUE(browser_->loadModule(KWM_MODULE_PATH)) << browser_->error();
    page_ = browser_->openPage(std::string("file://") + KWM_EXAMPLES_DIR + "/page.html");
    EmbedSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.params = {{"src", std::string("file://") + KWM_EXAMPLES_DIR + "/showcase.kwm"}};
    embed_ = page_->embed(spec);
    ASSERT_NE(embed_, nullptr);
    ASSERT_TRUE(browser_->settle(20s));
  }
  void TearDown() override { browser_.reset(); }

  // Runs the script to its end: "" when start() returned, else the failure.
  std::string run(const std::string& file) {
    return kwm::bridge_test::runToEnd(*page_, std::string(KWM_BRIDGE_SCRIPTS) + "/" + file);
  }

  bool requested(const std::string& url) const {
    for (const auto& line : browser_->trace().lines())
      if (line.find("NPN_GetURLNotify(") != std::string::npos && line.find(url) != std::string::npos)
        return true;
    return false;
  }

  // Declared first, so the clock turns virtual before the browser starts and
  // back only after it has gone.
  kwm::bridge_test::VirtualClock clock_;
  std::unique_ptr<Browser> browser_;
  Page* page_ = nullptr;
  Embed* embed_ = nullptr;
};

TEST_F(ImageScripts, UrlImagesReadTheirFieldsAndLoadANewAddress) {
  EXPECT_EQ(run("ImageURLCalls.java"), "");
  EXPECT_TRUE(requested("no-such-picture.png"));
  EXPECT_FALSE(requested("elsewhere.png")) << "an unbound wrapper starts nothing";
}

TEST_F(ImageScripts, VideosTakeTheirSettingsAndControlsWithoutTheWorldLock) {
  EXPECT_EQ(run("VideoCalls.java"), "");
  EXPECT_TRUE(requested("screen.mpg?again"));
}

TEST_F(ImageScripts, TwoScriptThreadsDriveImagesWhileTheWorldPlays) {
  std::string error;
  ASSERT_TRUE(page_->runScript(std::string(KWM_BRIDGE_SCRIPTS) + "/ImageThreads.java", true, &error))
      << error;
  // The clock moves while the script runs: the video's thread hands over
  // pictures under the world lock and the world updates and draws.
  browser_->runFor(1000);
  ASSERT_TRUE(page_->waitForScript(60s));
  EXPECT_EQ(page_->scriptState(), ScriptState::returned) << page_->scriptError();
}

TEST_F(ImageScripts, WrappersOfAReplacedWorldDoNothing) {
  ASSERT_EQ(run("KeepImages.java"), "");
  // The same world file again: a new world replaces the one the script saw.
  ASSERT_TRUE(embed_->startWorldStream());
  ASSERT_TRUE(browser_->settle(20s));
  EXPECT_EQ(run("StaleImages.java"), "");
}

TEST_F(ImageScripts, PlasmaParametersAndTheirRefusals) { EXPECT_EQ(run("PlasmaCalls.java"), ""); }

TEST_F(ImageScripts, ShadowMapSettingsAndItsPlane) { EXPECT_EQ(run("ShadowMapCalls.java"), ""); }

TEST_F(ImageScripts, TextImagePropertiesClampsAndRefusals) { EXPECT_EQ(run("TextImageCalls.java"), ""); }

TEST_F(ImageScripts, CaptureSizeClipCameraAndUpdate) { EXPECT_EQ(run("CaptureCalls.java"), ""); }

}  // namespace
