// The stand-in's typed events, and Browser::settle's lockstep with the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "platform/sync.h"
#include "platform/timer.h"

using namespace kwm::browser;

namespace {

// Records the stream events and, at each NPP_WriteReady (the first call of a
// chunk), whether the module's threads were idle.
struct Recorder : BrowserObserver {
  std::vector<std::string> events;
  int busyChunks = 0;
  int chunks = 0;
  uint64_t taken = 0;
  void streamOpened(Embed&, const StreamInfo& s) override {
    events.push_back("opened " + s.mimeType + " " + std::to_string(s.length));
  }
  void bytesTaken(Embed&, const StreamInfo&, uint32_t n) override { taken += n; }
  void streamEnded(Embed&, const StreamInfo& s, const StreamEnd& end) override {
    events.push_back(std::string("ended ") + outcomeName(end.outcome) + " " + reasonName(end.reason) + " " +
                     std::to_string(end.bytesTaken) + " of " + std::to_string(s.length));
  }
  void moduleCalled(Embed&, const ModuleCallResult& call) override {
    if (call.call != ModuleCall::WriteReady) return;
    ++chunks;
    if (plat::waitForThreadsIdle(0, 0) != plat::WAIT_OBJECT_0) ++busyChunks;
  }
};

class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override { plat::useVirtualClock(true); }
  void TearDown() override { plat::useVirtualClock(false); }
};

// Every chunk of a stream whose chunks each move the progress bar (and ask
// for a frame) goes in while the module's threads are idle, and the observer
// hears the stream open, every byte taken and its end.
TEST_F(VirtualClock, SettleFeedsStreamsInLockstepWithTheModule) {
  Browser browser;
  Recorder recorder;
  browser.addObserver(&recorder);
  ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
  const std::string bytes(20 * 64, 'x');
  auto source = ScriptedSource::answer(kKwmMimeType, bytes, 64);
  browser.serveScripted("http://example.invalid/w.kwm", source);
  Page* page = browser.openPage("about:blank");
  EmbedSpec spec;
  spec.params = {{"src", "http://example.invalid/w.kwm"}, {"DownloadSize", std::to_string(bytes.size())}};
  Embed* embed = page->embed(spec);
  ASSERT_NE(embed, nullptr);
  ASSERT_TRUE(browser.settle(std::chrono::seconds(60)));
  EXPECT_EQ(embed->openStreams(), 0u);
  EXPECT_EQ(recorder.chunks, 20);
  EXPECT_EQ(recorder.busyChunks, 0);
  EXPECT_EQ(recorder.taken, bytes.size());
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"opened " + std::string(kKwmMimeType) + " 1280",
                                                       "ended done NPRES_DONE 1280 of 1280"}));
  browser.removeObserver(&recorder);
  browser.unloadModule();
}

// A refused request and a stream cut short, as the observer hears them.
TEST(Observer, RefusedAndCutStreamsHaveTheirOutcomes) {
  Browser browser;
  Recorder recorder;
  std::vector<std::string> refusals;
  struct Refusals : BrowserObserver {
    std::vector<std::string>* out;
    void streamRefused(Embed&, const StreamInfo& s, const std::string& why) override {
      out->push_back(s.requested + ": " + why);
    }
  } refusalsObserver;
  refusalsObserver.out = &refusals;
  browser.addObserver(&recorder);
  browser.addObserver(&refusalsObserver);
  ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
  auto cut = std::make_shared<ScriptedSource>(kKwmMimeType, 500);
  cut->push(std::string(100, 'x'));
  cut->finish(NPRES_NETWORK_ERR);
  browser.serveScripted("http://example.invalid/cut.kwm", cut);
  Page* page = browser.openPage("about:blank");
  for (const char* src : {"http://example.invalid/cut.kwm", "file:///etc/hostname"}) {
    EmbedSpec spec;
    spec.params = {{"src", src}};
    ASSERT_NE(page->embed(spec), nullptr);
  }
  ASSERT_TRUE(browser.runUntil([&] { return recorder.events.size() == 3; }));
  std::sort(recorder.events.begin(), recorder.events.end());
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"ended network error NPRES_NETWORK_ERR 100 of 500",
                                                       "ended refused NPRES_NETWORK_ERR 0 of 0",
                                                       "opened " + std::string(kKwmMimeType) + " 500"}));
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].rfind("file:///etc/hostname: ", 0), 0u) << refusals[0];
  EXPECT_EQ(browser.trace().count("# stream "), 1u);
  browser.removeObserver(&refusalsObserver);
  browser.removeObserver(&recorder);
  browser.unloadModule();
}

}  // namespace
