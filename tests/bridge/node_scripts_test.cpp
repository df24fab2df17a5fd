// Page scripts on the showcase that call the natives of the scene node
// classes (scripts/*Calls.java): each runs on a page and embed of its own, so
// that what one changes is not seen by the next.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "browser/browser.h"
#include "script_page.h"

using namespace kwm::browser;
using namespace std::chrono_literals;

namespace {

class NodeScript : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    browser_ = std::make_unique<Browser>(kwm::bridge_test::scriptVmOptions());
    ASSERT_TRUE(browser_->loadModule(KWM_MODULE_PATH)) << browser_->error();
    page_ = browser_->openPage(std::string("file://") + KWM_EXAMPLES_DIR + "/page.html");
    EmbedSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.params = {{"src", std::string("file://") + KWM_EXAMPLES_DIR + "/showcase.kwm"}};
    ASSERT_NE(page_->embed(spec), nullptr);
    ASSERT_TRUE(browser_->settle(20s));
  }
  void TearDown() override { browser_.reset(); }

  // "" when the script's start() returned, else why not.
  std::string run(const std::string& file) {
    return kwm::bridge_test::runToEnd(*page_, std::string(KWM_BRIDGE_SCRIPTS) + "/" + file);
  }

  kwm::bridge_test::VirtualClock clock_;
  std::unique_ptr<Browser> browser_;
  Page* page_ = nullptr;
};

TEST_P(NodeScript, CallsBehaveAsTheCatalogueSays) { EXPECT_EQ(run(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(Classes, NodeScript,
                         ::testing::Values("SceneNodeCalls.java", "LightCalls.java", "FogCalls.java",
                                           "GeometryCalls.java", "LabelCalls.java",
                                           "UserDefinedNodeCalls.java", "ConcurrentNodeCalls.java"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           return name.substr(0, name.find('.'));
                         });

// A new URL drops the content at once; a load that fails brings nothing
// back, and the next one brings the tree again.
TEST_F(NodeScript, AClipartGivenAnotherUrlLoadsItsContentAgain) {
  EXPECT_EQ(run("ClipartCalls.java"), "");
  ASSERT_TRUE(browser_->settle(20s));
  EXPECT_EQ(run("ClipartReload.java"), "");
  ASSERT_TRUE(browser_->settle(20s));
  EXPECT_EQ(run("ClipartReload.java"), "");
}

}  // namespace
