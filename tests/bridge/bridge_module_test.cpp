// Page scripts calling the real module on a real Java VM, through the
// browser stand-in. One VM serves the whole process (a JNI VM starts once).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "java_property.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "script_page.h"

using namespace kwm::browser;
using namespace std::chrono_literals;
using kwm::bridge_test::javaProperty;
using kwm::bridge_test::runToEnd;
using kwm::bridge_test::runWhileTheWorldAnimates;
using kwm::bridge_test::scriptVmOptions;
using kwm::bridge_test::setJavaProperty;
using kwm::bridge_test::VirtualClock;

namespace {

const std::string kScripts = KWM_BRIDGE_SCRIPTS;

std::string showcaseUrl() { return std::string("file://") + KWM_EXAMPLES_DIR + "/showcase.kwm"; }

bool traceHas(const Browser& browser, const std::string& text) {
  for (const auto& line : browser.trace().lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = std::make_unique<Browser>(scriptVmOptions());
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
  std::string run(const std::string& file) { return runAt(kScripts + "/" + file); }
  std::string runAt(const std::string& path) { return runToEnd(*page_, path); }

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
  // The clock moves a frame at a time, so the animations and the update
  // thread run on while the UI thread answers both script threads.
  ASSERT_EQ(runWhileTheWorldAnimates(*browser_, *page_, kScripts + "/ConcurrentCalls.java"), "");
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
  // The clock moves a frame at a time: the update thread advances the
  // animation that one script thread pauses, stops and starts.
  ASSERT_EQ(runWhileTheWorldAnimates(*browser_, *page_, kScripts + "/ConcurrentMaterialAndAnimation.java"),
            "");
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

using Lines = std::vector<std::string>;

// What the listeners of Listeners.java heard since the last call, one event a
// line; updates (one per frame, as many as the clock's steps make) apart.
struct Heard {
  Lines events;
  Lines updates;
};

Heard takeHeard() {
  Heard heard;
  std::istringstream text(javaProperty("kwm.events"));
  for (std::string line; std::getline(text, line);)
    (line.find(":update ") != std::string::npos ? heard.updates : heard.events).push_back(line);
  setJavaProperty("kwm.events", "");
  return heard;
}

// Every listener's line for each event, in the listeners' order.
Lines each(const Lines& listeners, const Lines& events) {
  Lines lines;
  for (const std::string& event : events)
    for (const std::string& listener : listeners) lines.push_back(listener + ":" + event);
  return lines;
}

plat::LPARAM at(int x, int y) {
  return plat::MAKELPARAM(static_cast<plat::WORD>(static_cast<int16_t>(x)),
                          static_cast<plat::WORD>(static_cast<int16_t>(y)));
}

TEST_F(ScriptTest, ListenersHearEveryEventInRegistrationOrder) {
  Embed* embed = embedShowcase();
  ASSERT_NE(embed, nullptr);
  // Added after the world has started and completed: each catches up on
  // both at once, and the earlier one does not hear them again.
  setJavaProperty("kwm.listeners.step", "register");
  ASSERT_EQ(run("Listeners.java"), "");
  EXPECT_EQ(takeHeard().events, (Lines{"A:worldStart", "A:worldComplete", "index A 0", "B:worldStart",
                                       "B:worldComplete", "index B 1"}));

  // A frame before any mouse message: (t, 0, 0, 0).
  const auto frame = [&] {
    plat::advanceVirtualClock(40);
    ASSERT_TRUE(browser_->settle(20s));
  };
  frame();
  Heard heard = takeHeard();
  EXPECT_TRUE(heard.events.empty());
  ASSERT_FALSE(heard.updates.empty());
  EXPECT_EQ(heard.updates.size() % 2, 0u);
  for (size_t i = 0; i < heard.updates.size(); ++i)
    EXPECT_EQ(heard.updates[i], (i % 2 ? "B" : "A") + std::string(":update 0 0 0"));

  using namespace plat;
  struct Case {
    const char* what;
    std::vector<MSG> messages;
    Lines heard;  // by each listener, A first
  };
  const auto msg = [](UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{nullptr, message, wParam, lParam, 0, {}};
  };
  const Case cases[] = {
      {"move", {msg(WM_MOUSEMOVE, 0, at(10, 20))}, {"mouseMove 0 10 20"}},
      // As the viewer delivers a double click: two presses; a double-click
      // message raises nothing.
      {"double click",
       {msg(WM_LBUTTONDOWN, MK_LBUTTON, at(11, 21)), msg(WM_LBUTTONUP, 0, at(11, 21)),
        msg(WM_LBUTTONDOWN, MK_LBUTTON, at(11, 21)), msg(WM_LBUTTONDBLCLK, MK_LBUTTON, at(11, 21)),
        msg(WM_LBUTTONUP, 0, at(11, 21))},
       {"mouseLButtonDown 4 11 21", "mouseLButtonUp 0 11 21", "mouseLButtonDown 4 11 21",
        "mouseLButtonUp 0 11 21"}},
      {"right button with Control",
       {msg(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, at(1, 2)), msg(WM_RBUTTONUP, MK_CONTROL, at(1, 2))},
       {"mouseRButtonDown 9 1 2", "mouseRButtonUp 1 1 2"}},
      {"middle button with Shift",
       {msg(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, at(3, 4)), msg(WM_MBUTTONUP, MK_SHIFT, at(3, 4))},
       {"mouseMButtonDown 18 3 4", "mouseMButtonUp 2 3 4"}},
      {"wheel both ways",
       {msg(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), at(5, 6)),
        msg(WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-240)), at(5, 7))},
       {"mouseWheel 0 5 6 120", "mouseWheel 2 5 7 -240"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStderr();
    for (const MSG& m : c.messages) embed->sendEvent(m.message, m.wParam, m.lParam);
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(takeHeard().events, each({"A", "B"}, c.heard));
    // A throws from mouseRButtonDown: B is still called, and the exception is
    // on the script's console.
    EXPECT_EQ(console.find("java.lang.IllegalStateException: thrown by listener A") != std::string::npos,
              std::string(c.what) == "right button with Control")
        << console;
  }
  // Updates carry the last mouse state.
  frame();
  heard = takeHeard();
  ASSERT_FALSE(heard.updates.empty());
  EXPECT_EQ(heard.updates.back(), "B:update 2 5 7");

  // While captured, positions come in the browser window's pixels and
  // listeners get them relative to the plug-in (at 8, 8 on the page).
  ASSERT_TRUE(embed->windowless());
  for (const char* step : {"capture", "release"}) {
    SCOPED_TRACE(step);
    setJavaProperty("kwm.listeners.step", step);
    ASSERT_EQ(run("Listeners.java"), "");
    embed->sendEvent(WM_MOUSEMOVE, 0, at(3, 30));
    const bool captured = std::string(step) == "capture";
    EXPECT_EQ(takeHeard().events, each({"A", "B"}, {captured ? "mouseMove 0 -5 22" : "mouseMove 0 3 30"}));
  }

  // removeListener(0): B keeps index 1, the next listener gets index 2.
  setJavaProperty("kwm.listeners.step", "remove-first");
  ASSERT_EQ(run("Listeners.java"), "");
  EXPECT_EQ(takeHeard().events, (Lines{"C:worldStart", "C:worldComplete", "index C 2"}));
  embed->sendEvent(WM_MOUSEMOVE, 0, at(7, 8));
  EXPECT_EQ(takeHeard().events, each({"B", "C"}, {"mouseMove 0 7 8"}));
}

TEST_F(ScriptTest, ListenersCallingBackIntoTheModuleFromEveryKindOfEventDoNotDeadlock) {
  // Its animation starts at 0.3 s, passes its event and stops at 1.3 s; its
  // picture is an unimportant download.
  EmbedSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.params = {{"src", std::string("file://") + KWM_BRIDGE_WORLDS + "/events.kwm"}};
  // A page of the world's own place, which may read it.
  page_ = browser_->openPage(std::string("file://") + KWM_BRIDGE_WORLDS + "/page.html");
  Embed* embed = page_->embed(spec);
  ASSERT_NE(embed, nullptr);
  ASSERT_TRUE(browser_->settle(20s));
  ASSERT_FALSE(embed->streamRecords().empty());
  ASSERT_TRUE(embed->streamRecords().front().complete());
  setJavaProperty("kwm.reentrant", "");
  // Its listener's catch-up calls back while the script's thread waits in
  // addListener.
  ASSERT_EQ(run("Reentrant.java"), "");
  // Frames past the animation's end, with the picture, whose download the
  // script started, arriving meanwhile.
  for (int i = 0; i < 60; ++i) {
    plat::advanceVirtualClock(40);
    ASSERT_TRUE(browser_->settle(20s));
  }
  embed->sendEvent(plat::WM_MOUSEMOVE, 0, at(10, 10));
  embed->sendEvent(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, at(10, 10));
  embed->sendEvent(plat::WM_LBUTTONUP, 0, at(10, 10));
  embed->sendEvent(plat::WM_MOUSEWHEEL, plat::MAKEWPARAM(0, 120), at(10, 10));
  std::istringstream text(javaProperty("kwm.reentrant"));
  std::map<std::string, int> counts;
  for (std::string entry; text >> entry;) {
    const size_t eq = entry.find('=');
    counts[entry.substr(0, eq)] = std::stoi(entry.substr(eq + 1));
  }
  EXPECT_EQ(counts["world"], 2);
  EXPECT_EQ(counts["mouse"], 4);
  EXPECT_GE(counts["update"], 25);
  // Start, the named event and stop.
  EXPECT_EQ(counts["animation"], 3);
  // The picture, ready and complete.
  EXPECT_EQ(counts["download"], 2);
}

// The example pages that answer the mouse, on their world in an embed the
// size of their kwm-render picture (320 x 240), whose pixels place the
// objects: the red ball about (109, 140), the orange box about (207, 147).
class ExamplePageTest : public ScriptTest {
 protected:
  Embed* playground() {
    EmbedSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.params = {{"src", std::string("file://") + KWM_EXAMPLES_DIR + "/playground.kwm"}};
    Embed* embed = page_->embed(spec);
    if (embed) browser_->settle(20s);
    return embed;
  }
  // What the page printed while the messages went to the embed.
  std::string answer(Embed& embed, const std::vector<plat::MSG>& messages) {
    ::testing::internal::CaptureStderr();
    for (const plat::MSG& m : messages) {
      embed.sendEvent(m.message, m.wParam, m.lParam);
      browser_->settle(20s);
    }
    return ::testing::internal::GetCapturedStderr();
  }
  static plat::MSG msg(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    return plat::MSG{nullptr, message, wParam, lParam, 0, {}};
  }
};

TEST_F(ExamplePageTest, PickHighlightPicksWhatIsUnderThePointer) {
  Embed* embed = playground();
  ASSERT_NE(embed, nullptr);
  ASSERT_EQ(runAt(std::string(KWM_EXAMPLE_PAGES) + "/PickHighlight.java"), "");
  using namespace plat;
  const std::string said =
      answer(*embed, {msg(WM_LBUTTONDOWN, MK_LBUTTON, at(109, 140)), msg(WM_LBUTTONUP, 0, at(109, 140)),
                      msg(WM_LBUTTONDOWN, MK_LBUTTON, at(207, 147)), msg(WM_LBUTTONUP, 0, at(207, 147)),
                      msg(WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5)), msg(WM_LBUTTONUP, 0, at(5, 5))});
  const size_t ball = said.find("PickHighlight: 109,140 picked Ball");
  const size_t box = said.find("PickHighlight: 207,147 picked Slider");
  const size_t nothing = said.find("PickHighlight: 5,5 picked nothing");
  ASSERT_NE(ball, std::string::npos) << said;
  EXPECT_LT(ball, box) << said;
  EXPECT_LT(box, nothing) << said;
}

TEST_F(ExamplePageTest, DragWithCollisionStopsTheBoxAtTheWall) {
  Embed* embed = playground();
  ASSERT_NE(embed, nullptr);
  ASSERT_EQ(runAt(std::string(KWM_EXAMPLE_PAGES) + "/DragWithCollision.java"), "");
  using namespace plat;
  // Pressed on the box, dragged 200 pixels right (5 units): the right wall
  // is about 1.1 units away.
  std::vector<MSG> drag{msg(WM_LBUTTONDOWN, MK_LBUTTON, at(207, 147))};
  for (int x = 217; x <= 407; x += 10) drag.push_back(msg(WM_MOUSEMOVE, MK_LBUTTON, at(x, 147)));
  drag.push_back(msg(WM_LBUTTONUP, 0, at(407, 147)));
  const std::string said = answer(*embed, drag);
  EXPECT_NE(said.find("DragWithCollision: stopped by RightWall"), std::string::npos) << said;
  // A press beside the box drags nothing.
  const std::string beside =
      answer(*embed, {msg(WM_LBUTTONDOWN, MK_LBUTTON, at(160, 30)),
                      msg(WM_MOUSEMOVE, MK_LBUTTON, at(400, 30)), msg(WM_LBUTTONUP, 0, at(400, 30))});
  EXPECT_EQ(beside.find("DragWithCollision:"), std::string::npos) << beside;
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
    BrowserOptions options = c.java ? scriptVmOptions() : BrowserOptions{};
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
