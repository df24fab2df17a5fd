// Page scripts calling the real module on a real Java VM, through the
// browser stand-in. One VM serves the whole process (a JNI VM starts once).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "browser/browser.h"
#include "platform/timer.h"

using namespace kwm::browser;
using namespace std::chrono_literals;

namespace {

const std::string kScripts = KWM_BRIDGE_SCRIPTS;

BrowserOptions javaOptions() {
  BrowserOptions options;
  options.java.vmLibrary = defaultJavaVmLibrary();
  options.java.classPath = {KWM_SCRIPT_PACKAGE_JAR};
  // The VM checks every JNI call the module and the stand-in make: a field of
  // one class read from an object of another, say, is fatal here rather than
  // an undefined read. (It also warns of calls the stand-in makes without
  // first checking for a pending exception; those are warnings only.)
  options.java.vmOptions = {"-Xcheck:jni"};
  return options;
}

std::string showcaseUrl() { return std::string("file://") + KWM_EXAMPLES_DIR + "/showcase.kwm"; }

bool traceHas(const Browser& browser, const std::string& text) {
  for (const auto& line : browser.trace().lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The world's clock is the virtual one, as in kwm-render: it moves only when a
// test moves it, so a world that animates still settles, however slow the
// build (a sanitizer's) or busy the machine.
class VirtualClock {
 public:
  VirtualClock() { plat::useVirtualClock(true); }
  ~VirtualClock() { plat::useVirtualClock(false); }
};

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = std::make_unique<Browser>(javaOptions());
    ASSERT_TRUE(browser_->loadModule(KWM_MODULE_PATH)) << browser_->error();
    page_ = browser_->openPage(std::string("file://") + KWM_EXAMPLES_DIR + "/page.html");
  }
  void TearDown() override { browser_.reset(); }

  // An embed showing the progress world; its world stream (the showcase) is
  // not started yet.
  Embed* embedWithoutWorld() {
    EmbedSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.params = {{"src", showcaseUrl()}};
    Embed* embed = page_->createEmbed(spec);
    if (embed) embed->setWindow();
    return embed;
  }

  Embed* embedShowcase() {
    EmbedSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.params = {{"src", showcaseUrl()}};
    Embed* embed = page_->embed(spec);
    if (embed) browser_->settle(20s);
    return embed;
  }

  // Runs the script to its end: "" when start() returned, else the failure.
  std::string run(const std::string& file) {
    std::string error;
    if (!page_->runScript(kScripts + "/" + file, true, &error)) return "not run: " + error;
    if (!page_->waitForScript(60s)) return "still running";
    return page_->scriptState() == ScriptState::returned ? "" : "failed: " + page_->scriptError();
  }

  VirtualClock clock_;
  std::unique_ptr<Browser> browser_;
  Page* page_ = nullptr;
};

TEST_F(ScriptTest, PluginCallsBehaveAsAsked) {
  ASSERT_NE(embedWithoutWorld(), nullptr);
  EXPECT_EQ(run("PluginCalls.java"), "");
}

TEST_F(ScriptTest, ForgedAndStaleHandlesAreRefused) {
  Embed* embed = embedWithoutWorld();
  ASSERT_NE(embed, nullptr);
  // The progress world's wrapper, then that world replaced by the showcase.
  EXPECT_EQ(run("ForgedHandles.java"), "");
  ASSERT_TRUE(embed->startWorldStream());
  ASSERT_TRUE(browser_->settle(20s));
  EXPECT_EQ(run("StaleHandles.java"), "");
}

TEST_F(ScriptTest, CursorMessagesCarryTheirClassAndText) {
  ASSERT_NE(embedShowcase(), nullptr);
  EXPECT_EQ(run("CursorMessages.java"), "");
}

TEST_F(ScriptTest, ACursorFromAnImageWithoutPixelsIsRefused) {
  // The picture never arrives: the world starts without it.
  browser_->serveScripted(fileUrl(std::string(KWM_EXAMPLES_DIR) + "/tiles.png"), ScriptedSource::failure());
  ASSERT_NE(embedShowcase(), nullptr);
  EXPECT_EQ(run("CursorNotDownloaded.java"), "");
}

TEST_F(ScriptTest, SceneObjectsAreHandedOverOnceAndColoursConverted) {
  ASSERT_NE(embedShowcase(), nullptr);
  EXPECT_EQ(run("SceneObjects.java"), "");
}

TEST_F(ScriptTest, WorldCallsCheckTheirArgumentsAndChangeNothingWhenRefused) {
  ASSERT_NE(embedShowcase(), nullptr);
  EXPECT_EQ(run("WorldCalls.java"), "");
}

TEST_F(ScriptTest, TransformAndCameraCallsCheckTheirArguments) {
  ASSERT_NE(embedShowcase(), nullptr);
  EXPECT_EQ(run("TransformCalls.java"), "");
}

TEST_F(ScriptTest, TwoScriptThreadsCallWhileTheWorldAnimates) {
  ASSERT_NE(embedShowcase(), nullptr);
  std::string error;
  ASSERT_TRUE(page_->runScript(kScripts + "/ConcurrentCalls.java", true, &error)) << error;
  // The clock moves a frame at a time, so the animations and the update
  // thread run on while the UI thread answers both script threads.
  const bool ended = browser_->runUntil(
      [&] {
        plat::advanceVirtualClock(33);
        return page_->scriptState() != ScriptState::running;
      },
      120s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(page_->scriptState(), ScriptState::returned) << page_->scriptError();
}

TEST_F(ScriptTest, MaterialSettersCheckTheirValuesAndReadBack) {
  ASSERT_NE(embedShowcase(), nullptr);
  EXPECT_EQ(run("MaterialCalls.java"), "");
}

TEST_F(ScriptTest, AnimationSettingsChangeOnlyWhileStopped) {
  ASSERT_NE(embedShowcase(), nullptr);
  EXPECT_EQ(run("AnimationCalls.java"), "");
}

TEST_F(ScriptTest, MaterialAndAnimationCallsFromTwoThreadsWhileTheWorldAnimates) {
  ASSERT_NE(embedShowcase(), nullptr);
  std::string error;
  ASSERT_TRUE(page_->runScript(kScripts + "/ConcurrentMaterialAndAnimation.java", true, &error)) << error;
  // The clock moves a frame at a time: the update thread advances the
  // animation that one script thread pauses, stops and starts.
  const bool ended = browser_->runUntil(
      [&] {
        plat::advanceVirtualClock(33);
        return page_->scriptState() != ScriptState::running;
      },
      120s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(page_->scriptState(), ScriptState::returned) << page_->scriptError();
  // The world goes on: what the threads left is drawn.
  EXPECT_TRUE(browser_->settle(20s));
}

TEST_F(ScriptTest, StreamedAnimationSettingsWaitForTheirHeader) {
  // The example's own file, served as "held.kwa" by a stand-in that gives its
  // first bytes (the magic and the compression flag) and holds the rest back
  // until the test lets it go.
  const std::string dir = std::string(KWM_EXAMPLES_DIR) + "/stream";
  std::string file;
  if (FILE* f = std::fopen((dir + "/walk.kwa").c_str(), "rb")) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) file.append(buffer, got);
    std::fclose(f);
  }
  ASSERT_GT(file.size(), 64u);
  constexpr size_t kBeforeHeader = 7;
  auto held =
      std::make_shared<ScriptedSource>("application/octet-stream", static_cast<uint32_t>(file.size()));
  held->push(std::string_view(file).substr(0, kBeforeHeader));
  browser_->serveScripted(fileUrl(dir + "/held.kwa"), held);

  EmbedSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.params = {{"src", fileUrl(dir + "/stream.kwm")}};
  ASSERT_NE(page_->embed(spec), nullptr);
  ASSERT_TRUE(browser_->settle(20s));
  EXPECT_EQ(run("StreamedAnimationLoaded.java"), "");
  ASSERT_TRUE(browser_->settle(20s));
  // The first bytes have gone to the module; the header has not.
  EXPECT_EQ(held->queuedChunks(), 0u);
  EXPECT_FALSE(held->cancelled());
  EXPECT_EQ(run("StreamedAnimationWaiting.java"), "");

  held->push(std::string_view(file).substr(kBeforeHeader));
  held->finish();
  ASSERT_TRUE(browser_->settle(20s));
  EXPECT_EQ(run("StreamedAnimationArrived.java"), "");
}

TEST_F(ScriptTest, FailingScriptsAreReportedAndTheWorldStillPlays) {
  ASSERT_NE(embedShowcase(), nullptr);
  EXPECT_EQ(run("Throws.java"), "failed: java.lang.IllegalStateException: thrown by the script");
  const std::string broken = run("Broken.java");
  EXPECT_NE(broken.find("does not compile"), std::string::npos) << broken;
  EXPECT_EQ(run("NoSuchScript.java").rfind("failed: ", 0), 0u);
  // The page goes on: a good script still runs on the same embed.
  EXPECT_EQ(run("PluginCalls.java"), "");
}

TEST_F(ScriptTest, EveryClassBindsFromThePackage) {
  EXPECT_FALSE(traceHas(*browser_, "ClassNotFoundException"));
  EXPECT_NE(browser_->pluginFuncs().javaClass, nullptr);
}

TEST(ScriptsWithoutJava, TheModuleWorksWithoutScripts) {
  struct Case {
    const char* what;
    bool java;
    uint8_t minor;
  };
  for (const Case& c : {Case{"no Java VM", false, 11}, Case{"minor version 8", true, 8}}) {
    SCOPED_TRACE(c.what);
    VirtualClock clock;
    BrowserOptions options = c.java ? javaOptions() : BrowserOptions{};
    options.npapiMinor = c.minor;
    Browser browser(options);
    ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
    EXPECT_EQ(browser.pluginFuncs().javaClass, nullptr);
    Page* page = browser.openPage(std::string("file://") + KWM_EXAMPLES_DIR + "/page.html");
    EmbedSpec spec;
    spec.params = {{"src", showcaseUrl()}};
    Embed* embed = page->embed(spec);
    ASSERT_NE(embed, nullptr);
    ASSERT_TRUE(browser.settle(20s));
    ASSERT_FALSE(embed->streamRecords().empty());
    EXPECT_TRUE(embed->streamRecords().front().complete());
    EXPECT_GT(embed->paints(), 0u);
    std::string error;
    EXPECT_FALSE(page->runScript(kScripts + "/PluginCalls.java", true, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
