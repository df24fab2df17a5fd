// Streams through the browser stand-in and the real module: the world stream
// in scripted chunks, saved state kept by the stand-in between visits, and the
// downloads a world's URL images ask for. What the module did shows in the
// trace and in the saved data it hands back (the world it was showing,
// written again).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "platform/window.h"
#include "world_fixtures.h"

using namespace kwm::browser;
using kwm::host::testing::asString;
using kwm::host::testing::FixtureImage;
using kwm::loader::Compression;

namespace {

// Tests that make two visits open this same URL both times. Saved data is looked up by page URL
// and embed index, so the second visit finds what the first left under index 0.
const std::string kPage = "http://worlds.test/page.html";
const std::string kWorldUrl = "http://worlds.test/w/world.kwm";

// The worlds the page serves, with the base path that their state carries
// once the module has loaded them from kWorldUrl.
std::vector<uint8_t> servedWorld(kwm::loader::Compression compression = kwm::loader::Compression::none,
                                 const std::vector<FixtureImage>& images = {},
                                 const char* rootName = "StreamedRoot") {
  // The world URL goes into the fixture because the tests compare it byte for byte with the saved
  // data. A world built without it would lack the base path and differ from what the module writes
  // after loading.
  return kwm::host::testing::fixtureWorld(compression, images, rootName, kWorldUrl);
}

// Each test calls start() first, since the other helpers use browser_ without checking it.
// TearDown copes with a browser that was never made and also checks the module's allocations, so
// that check runs for every test here.
class StreamsModule : public ::testing::Test {
 protected:
  void start(BrowserOptions options = {}) {
    browser_ = std::make_unique<Browser>(options);
    ASSERT_TRUE(browser_->loadModule(KWM_MODULE_PATH)) << browser_->error();
  }
  void TearDown() override {
    if (!browser_) return;
    // The module is unloaded before the allocations are counted, so whatever it frees on its way
    // out is no longer included. One saved state accounts for two allocations, the record and its
    // buffer. Only embed 0 of kPage is considered, which fits tests that place one embed on the
    // page.
    browser_->unloadModule();
    // What is left is the saved data the stand-in keeps for the page.
    EXPECT_EQ(browser_->liveAllocations(), browser_->savedDataFor(kPage, 0).empty() ? 0u : 2u);
    browser_.reset();
  }

  // The order of the parameters matters: the trace of NPP_New lists them as given, and two tests
  // compare that line with src before SaveState.
  Embed* embedWorld(Page* page, bool saveState = true) {
    EmbedSpec spec;
    spec.params = {{"src", kWorldUrl}};
    if (saveState) spec.params.emplace_back("SaveState", "true");
    return page->embed(spec);
  }
  // Callers pass only the start of a trace line, so one count covers calls that differ in their
  // later arguments. "NPP_Write(#1, stream 1, " takes in every chunk of that stream, whatever its
  // offset or length.
  size_t count(const std::string& prefix) const { return browser_->trace().count(prefix); }
  // Waits for at least n matching lines, counted over the whole trace and not from the moment of
  // the call. A wait during a second visit therefore has to name that visit's embed and stream,
  // such as "#2, stream 2", or lines of the first visit would satisfy it at once.
  bool waitFor(const std::string& prefix, size_t n = 1) {
    return browser_->runUntil([&] { return count(prefix) >= n; });
  }
  std::string trace() const {
    std::string text;
    for (const std::string& line : browser_->trace().lines()) text += line + "\n";
    return text;
  }
  // The saved data the page's first embed left, as text.
  std::string saved() const { return asString(browser_->savedDataFor(kPage, 0)); }

  std::unique_ptr<Browser> browser_;
};

TEST_F(StreamsModule, AWorldStreamedInChunksBecomesTheWorldTheInstanceSaves) {
  start();
  const std::string compressed = asString(servedWorld(Compression::deflate));
  browser_->serveScripted(kWorldUrl, ScriptedSource::answer(kKwmMimeType, compressed, 37));
  Page* page = browser_->openPage(kPage);
  Embed* embed = embedWorld(page);
  ASSERT_NE(embed, nullptr);
  ASSERT_TRUE(waitFor("NPP_DestroyStream(#1, stream 1, NPRES_DONE) = 0")) << trace();
  // This is the length divided by 37 and rounded up, as the last chunk may be short. 100 bytes
  // give 136 / 37 = 3 writes (37, 37 and 26), and 74 bytes give 110 / 37 = 2.
  EXPECT_EQ(count("NPP_Write(#1, stream 1, "), (compressed.size() + 36) / 37);
  // The started world's first frame asks to be painted.
  ASSERT_TRUE(browser_->runUntil([&] {
    // Positions are compared because a repaint logged before the stream ended says nothing about
    // the new world. Both indexes keep the last match, and 0 stands for "not seen yet". That is
    // unambiguous for the stream's end, which has the stream's writes logged before it.
    const auto lines = browser_->trace().lines();
    size_t end = 0, paint = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find("NPP_DestroyStream(#1, stream 1") != std::string::npos) end = i;
      if (lines[i].find("NPN_InvalidateRect(#1") != std::string::npos) paint = i;
    }
    return end && paint > end;
  })) << trace();
  browser_->closePage(page);
  EXPECT_EQ(saved(), asString(servedWorld())) << "the streamed world, written back uncompressed";
}

TEST_F(StreamsModule, ABadWorldStreamLeavesTheInstanceRunningAndSavesNothing) {
  start();
  // The transfer itself succeeds and only the content is bad, so the wait below still expects
  // NPRES_DONE and a result of 0 from the module.
  browser_->serveScripted(kWorldUrl, ScriptedSource::answer(kKwmMimeType, "KWM22\x1a not a world at all", 5));
  Page* page = browser_->openPage(kPage);
  Embed* embed = embedWorld(page);
  ASSERT_TRUE(waitFor("NPP_DestroyStream(#1, stream 1, NPRES_DONE) = 0"));
  // Still answering: the module's message map takes double clicks.
  EXPECT_EQ(embed->sendEvent(plat::WM_LBUTTONDBLCLK, 0, 0), 1);
  EXPECT_TRUE(embed->moveTo(10, 10, 100, 80));
  browser_->closePage(page);
  // The progress world in its error state is not the page's world: kept, it
  // would come back on every visit in place of the real stream.
  EXPECT_EQ(count("NPP_Destroy(#1) = 0"), 1u);
  // Read together with the count before it: the instance was destroyed exactly once, and that
  // call's line does not go on to report saved data. The shorter text alone would match either
  // outcome.
  EXPECT_EQ(count("NPP_Destroy(#1) = 0, saved data returned"), 0u);
  EXPECT_EQ(saved(), "");

  // The next visit reads its stream as a first visit does.
  const std::string world = asString(servedWorld());
  browser_->serveScripted(kWorldUrl, ScriptedSource::answer(kKwmMimeType, world, 64));
  page = browser_->openPage(kPage);
  embedWorld(page);
  ASSERT_TRUE(waitFor("NPP_DestroyStream(#2, stream 2, NPRES_DONE) = 0")) << trace();
  browser_->closePage(page);
  EXPECT_EQ(saved(), world);
}

TEST_F(StreamsModule, APageLeftWhileItsWorldIsArrivingKeepsNoProgressWorld) {
  start();
  const std::string world = asString(servedWorld());
  // The source is never finished, so the stream is still open when the page is closed. Waiting for
  // the first write makes sure the module has begun to receive the world by then.
  auto slow = std::make_shared<ScriptedSource>(kKwmMimeType);
  slow->push(world.substr(0, world.size() / 2));
  browser_->serveScripted(kWorldUrl, slow);
  Page* page = browser_->openPage(kPage);
  embedWorld(page);
  ASSERT_TRUE(waitFor("NPP_Write(#1, stream 1, ")) << trace();
  browser_->closePage(page);
  EXPECT_EQ(saved(), "");

  browser_->serveScripted(kWorldUrl, ScriptedSource::answer(kKwmMimeType, world, 64));
  page = browser_->openPage(kPage);
  embedWorld(page);
  ASSERT_TRUE(waitFor("NPP_DestroyStream(#2, stream 2, NPRES_DONE) = 0")) << trace();
  // The whole line is compared, since "no saved data" is the point: the first visit left nothing,
  // so the second instance has to build its world from the stream.
  EXPECT_EQ(count("NPP_New(#2, \"application/vnd.talvora.kwm22\", NP_EMBED, [src=\"" + kWorldUrl +
                  "\", SaveState=\"true\"], no saved data) = 0"),
            1u)
      << trace();
  browser_->closePage(page);
  EXPECT_EQ(saved(), world) << "the world of the second visit, from its stream";
}

TEST_F(StreamsModule, TheNextVisitRebuildsTheSavedWorldAndDiscardsTheStream) {
  start();
  browser_->serveScripted(kWorldUrl, ScriptedSource::answer(kKwmMimeType, asString(servedWorld()), 100));
  Page* page = browser_->openPage(kPage);
  embedWorld(page);
  ASSERT_TRUE(waitFor("NPP_DestroyStream(#1, stream 1, NPRES_DONE) = 0"));
  browser_->closePage(page);
  const std::string first = saved();
  ASSERT_EQ(first, asString(servedWorld()));

  // The page now serves another world; the saved one comes back instead.
  browser_->serveScripted(
      kWorldUrl,
      ScriptedSource::answer(kKwmMimeType, asString(servedWorld(Compression::none, {}, "Other")), 64));
  page = browser_->openPage(kPage);
  embedWorld(page);
  // The byte count in the trace ties this instance to the first visit's data: the browser handed
  // over a saved state of exactly the size that was read back after the first page closed.
  EXPECT_EQ(count("NPP_New(#2, \"application/vnd.talvora.kwm22\", NP_EMBED, [src=\"" + kWorldUrl +
                  "\", SaveState=\"true\"], saved " + std::to_string(first.size()) + " bytes) = 0"),
            1u)
      << trace();
  EXPECT_EQ(count("NPN_MemFree()"), 2u) << "the buffer and the record";
  ASSERT_TRUE(waitFor("NPP_DestroyStream(#2, stream 2, NPRES_DONE) = 0"));
  EXPECT_GT(count("NPP_Write(#2, stream 2, "), 0u) << "the stream is still read to its end";
  browser_->closePage(page);
  // The stream of this visit carried a world with the root "Other". Getting the first bytes again
  // shows that it replaced nothing, and that restoring and saving changes no byte.
  EXPECT_EQ(saved(), first);
}

TEST_F(StreamsModule, AnHtmlAnswerFailsTheImageAndTheWorldStartsWithoutIt) {
  start();
  const std::string world = asString(servedWorld(Compression::none, {{"img0.png"}}));
  browser_->serveScripted(kWorldUrl, ScriptedSource::answer(kKwmMimeType, world, 100));
  browser_->serveScripted("http://worlds.test/w/img0.png",
                          ScriptedSource::answer("text/html", "<html>not found</html>", 8));
  Page* page = browser_->openPage(kPage);
  embedWorld(page);
  // The browser reports NPRES_DONE because the transfer ran to its end. That the image counts as
  // failed is the module's own decision, taken from the MIME type of the answer.
  ASSERT_TRUE(waitFor("NPP_URLNotify(#1, \"http://worlds.test/w/img0.png\", NPRES_DONE)")) << trace();
  EXPECT_EQ(count("NPN_GetURLNotify(#1, \"http://worlds.test/w/img0.png\", null) = 0"), 1u) << trace();
  EXPECT_EQ(count("NPP_NewStream(#1, \"text/html\", stream 2"), 1u);
  EXPECT_EQ(count("NPN_DestroyStream("), 0u) << "an HTML answer is let run out, not cancelled";
  browser_->closePage(page);
  // A world that has not started is not saved, so finding it in the saved data is the proof that
  // it started.
  EXPECT_EQ(saved(), world) << "the world started once its image had failed";
}

TEST_F(StreamsModule, ABrowserBeforeMinorVersionNineGetsNoDownloadRequests) {
  BrowserOptions options;
  options.npapiMinor = 8;
  start(options);
  // One image keeps the fixture's default flag and the other sets it to false, so the test shows
  // that neither setting leads to a request or holds the world back.
  const std::string world = asString(servedWorld(Compression::none, {{"img0.png"}, {"img1.png", false}}));
  browser_->serveScripted(kWorldUrl, ScriptedSource::answer(kKwmMimeType, world, 100));
  Page* page = browser_->openPage(kPage);
  embedWorld(page);
  ASSERT_TRUE(waitFor("NPP_DestroyStream(#1, stream 1, NPRES_DONE) = 0"));
  browser_->closePage(page);
  EXPECT_EQ(count("NPN_GetURLNotify"), 0u);
  EXPECT_EQ(saved(), world) << "the world still starts";
}

TEST_F(StreamsModule, TenImageStreamsOpenAtOnceAllDeliver) {
  start();
  std::vector<FixtureImage> images;
  std::vector<std::shared_ptr<ScriptedSource>> sources;
  for (int i = 0; i < 10; ++i) {
    images.push_back({"img" + std::to_string(i) + ".png"});
    auto source = std::make_shared<ScriptedSource>("image/png");
    // Data is queued but the source is not finished, which keeps every image stream open until the
    // loop below ends them together. The bytes are no real PNG, and the world still starts: it
    // waits for its downloads to end, not for pictures that decode.
    source->push("not a png " + std::to_string(i));
    sources.push_back(source);
    browser_->serveScripted("http://worlds.test/w/img" + std::to_string(i) + ".png", source);
  }
  const std::string world = asString(servedWorld(Compression::none, images));
  browser_->serveScripted(kWorldUrl, ScriptedSource::answer(kKwmMimeType, world, 100));
  Page* page = browser_->openPage(kPage);
  embedWorld(page);
  // Every image stream is open and has delivered before any ends.
  ASSERT_TRUE(waitFor("NPP_Write(#1, stream ", 10 + 1)) << trace();
  EXPECT_EQ(count("NPP_NewStream(#1, \"image/png\""), 10u);
  // No request may be reported as ended yet, or the ten streams would not have been open at the
  // same time.
  EXPECT_EQ(count("NPP_URLNotify("), 0u);
  for (auto& source : sources) source->finish();
  ASSERT_TRUE(waitFor("NPP_URLNotify(#1, ", 10)) << trace();
  EXPECT_EQ(count("NPN_DestroyStream("), 0u);
  browser_->closePage(page);
  EXPECT_EQ(saved(), world) << "every image finished, so the world started";
}

TEST_F(StreamsModule, ASecondWorldStreamCancelsTheLoadingWorldsDownloads) {
  start();
  auto slowImage = std::make_shared<ScriptedSource>("image/png");
  slowImage->push("part of a picture");
  browser_->serveScripted("http://worlds.test/w/slow.png", slowImage);
  // Two answers are scripted for the same URL and are used in the order given: the embed's first
  // world stream gets the world with the slow image, and the stream started later gets "Second".
  browser_->serveScripted(
      kWorldUrl,
      ScriptedSource::answer(kKwmMimeType, asString(servedWorld(Compression::none, {{"slow.png"}})), 100));
  const std::string second = asString(servedWorld(Compression::none, {}, "Second"));
  browser_->serveScripted(kWorldUrl, ScriptedSource::answer(kKwmMimeType, second, 100));
  Page* page = browser_->openPage(kPage);
  Embed* embed = embedWorld(page);
  ASSERT_TRUE(waitFor("NPP_Write(#1, stream 2, ")) << trace();
  // The wait before this makes sure the image's stream is open and receiving, so the first world
  // is still loading when it is replaced. The streams are then numbered 1 for the first world, 2
  // for its image and 3 for the second world.
  ASSERT_TRUE(embed->startWorldStream());
  ASSERT_TRUE(waitFor("NPP_DestroyStream(#1, stream 3, NPRES_DONE) = 0")) << trace();
  EXPECT_EQ(count("NPN_DestroyStream(#1, stream 2, NPRES_USER_BREAK) = 0"), 1u) << trace();
  ASSERT_TRUE(waitFor("NPP_URLNotify(#1, \"http://worlds.test/w/slow.png\", NPRES_USER_BREAK)"));
  EXPECT_TRUE(slowImage->cancelled());
  browser_->closePage(page);
  EXPECT_EQ(saved(), second);
}

TEST_F(StreamsModule, ReplacingAWorldCancelsEveryOneOfItsOpenDownloads) {
  // More image streams open at once than the eight a fixed table held: the
  // ninth and later were left open for good when their world went.
  start();
  constexpr int kImages = 11;
  std::vector<FixtureImage> images;
  std::vector<std::shared_ptr<ScriptedSource>> sources;
  for (int i = 0; i < kImages; ++i) {
    images.push_back({"slow" + std::to_string(i) + ".png"});
    auto source = std::make_shared<ScriptedSource>("image/png");
    source->push("part of picture " + std::to_string(i));
    sources.push_back(source);
    browser_->serveScripted("http://worlds.test/w/slow" + std::to_string(i) + ".png", source);
  }
  browser_->serveScripted(
      kWorldUrl, ScriptedSource::answer(kKwmMimeType, asString(servedWorld(Compression::none, images)), 100));
  const std::string second = asString(servedWorld(Compression::none, {}, "Second"));
  browser_->serveScripted(kWorldUrl, ScriptedSource::answer(kKwmMimeType, second, 100));
  Page* page = browser_->openPage(kPage);
  Embed* embed = embedWorld(page);
  ASSERT_TRUE(waitFor("NPP_Write(#1, stream ", 1 + kImages)) << trace();
  ASSERT_TRUE(embed->startWorldStream());
  // Stream 1 is the first world and streams 2 to 12 are its eleven images, so the second world
  // arrives on stream 13, which is kImages + 2.
  ASSERT_TRUE(waitFor("NPP_DestroyStream(#1, stream " + std::to_string(kImages + 2) + ", NPRES_DONE) = 0"))
      << trace();
  ASSERT_TRUE(waitFor("NPP_URLNotify(#1, ", kImages)) << trace();
  // Exactly one cancel for each image: fewer would leave a stream open, and more would mean that
  // one was cancelled twice or that a world stream was hit.
  EXPECT_EQ(count("NPN_DestroyStream(#1, "), static_cast<size_t>(kImages)) << trace();
  EXPECT_EQ(count("NPP_URLNotify(#1, \"http://worlds.test/w/slow"), static_cast<size_t>(kImages));
  for (int i = 0; i < kImages; ++i) EXPECT_TRUE(sources[i]->cancelled()) << i;
  EXPECT_EQ(embed->openStreams(), 0u) << trace();
  browser_->closePage(page);
  EXPECT_EQ(saved(), second);
}

}  // namespace
