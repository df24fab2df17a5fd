// DownloadTracker on its own, and the readiness of a world decoded by the
// host decoder: ready and complete, with and without downloads.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "loader/host_world_decoder.h"
#include "loader_test_support.h"
#include "scene/download_tracker.h"

namespace kwm::loader::testing {
namespace {

using scene::DownloadItem;
using scene::DownloadListener;
using scene::DownloadTracker;
using scene::ObjectKind;
using scene::World;

// --- The tracker ------------------------------------------------------------------

std::vector<int>* gStarts = nullptr;

// Checks download readiness at two levels. The tracker tests register hand-driven items, call
// begin or one of the start methods, and let each item report its own end; the order of starts
// goes into the vector behind gStarts and the order of notifications into Notes. The readiness
// tests feed a container of download records and a root transform through HostWorldDecoder, then
// compare what the listener hears with the moment the world is installed. Start logs are shared
// static state in both halves, so each fixture resets its own around a test.
class Item final : public DownloadItem {
 public:
  explicit Item(int id, bool important) : id_(id) { setImportant(important); }
  void startDownload() override {
    ++starts;
    // gStarts is null outside a running TrackerTest, so an item started elsewhere only counts its
    // starts.
    if (gStarts) gStarts->push_back(id_);
    // Finishing here reports back to the tracker while it is still inside its start call, which
    // tests re-entry.
    if (finishOnStart) finish();
  }
  void releaseDownload() override { ++releases; }
  bool ready() const override { return done; }
  bool available() const override { return done; }
  // The flag is set before the reports, so a tracker that asks ready() or available() during them
  // sees a finished item. An item without a tracker only changes its flag. Both reports go out
  // whatever the importance, leaving the tracker to decide which counts they touch.
  void finish() {
    done = true;
    if (DownloadTracker* t = tracker()) {
      t->importantDone(*this);
      t->itemDone(*this);
    }
  }
  int starts = 0;
  int releases = 0;
  bool done = false;
  bool finishOnStart = false;

 private:
  int id_;
};

// Logs notifications in order. The ready entry is written before onReady runs, so whatever the
// callback sets off is logged after it.
class Notes final : public DownloadListener {
 public:
  void importantReady() override {
    heard.push_back(Heard::ready);
    if (onReady) onReady();
  }
  void allComplete() override { heard.push_back(Heard::complete); }
  std::vector<Heard> heard;
  std::function<void()> onReady;
};

// The tracker is declared last and so destroyed first, while the listener it points to still
// exists. Items are locals of the test bodies and are gone before that.
class TrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gStarts = &starts;
    tracker.setListener(&notes);
  }
  // The vector dies with the fixture, so the global pointer must not outlive it.
  void TearDown() override { gStarts = nullptr; }
  std::vector<int> starts;
  Notes notes;
  DownloadTracker tracker;
};

// Items 1 and 3 are important and 2 is not, giving counts of 2 and 1. Registering item 1 again
// must not raise the important counts to 3.
TEST_F(TrackerTest, RegisterSortsByTheImportantFlag) {
  Item a(1, true), b(2, false), c(3, true);
  for (Item* i : {&a, &b, &c}) tracker.registerItem(*i);
  tracker.registerItem(a);  // again: nothing
  EXPECT_EQ(tracker.importantItemCount(), 2u);
  EXPECT_EQ(tracker.unimportantItemCount(), 1u);
  EXPECT_EQ(tracker.readinessPending(), 2);
  EXPECT_EQ(tracker.importantUnfinished(), 2);
  EXPECT_EQ(tracker.unimportantUnfinished(), 1);
  EXPECT_EQ(a.tracker(), &tracker);
}

// Items 1 and 3 are registered in that order and started as 3, 1. Readiness needs both of them, in
// whichever order they end; completion also needs the unimportant item.
TEST_F(TrackerTest, BeginStartsImportantItemsLastFirstAndReadinessFollowsTheirEnd) {
  Item a(1, true), b(2, false), c(3, true);
  for (Item* i : {&a, &b, &c}) tracker.registerItem(*i);
  tracker.begin();
  EXPECT_EQ(starts, (std::vector<int>{3, 1}));
  EXPECT_TRUE(notes.heard.empty());
  a.finish();
  EXPECT_TRUE(notes.heard.empty());
  c.finish();
  EXPECT_EQ(notes.heard, std::vector<Heard>{Heard::ready});
  b.finish();  // finished without being started: still counts
  EXPECT_EQ(notes.heard, (std::vector<Heard>{Heard::ready, Heard::complete}));
}

// Two items start the counts at 2. The repeated finish must leave them at 1, since reaching 0
// would announce readiness with b still loading. The stranger was never registered, so its reports
// change nothing.
TEST_F(TrackerTest, EachReportOfAnItemCountsOnce) {
  Item a(1, true), b(2, true);
  tracker.registerItem(a);
  tracker.registerItem(b);
  tracker.begin();
  a.finish();
  a.finish();
  EXPECT_EQ(tracker.readinessPending(), 1);
  EXPECT_EQ(tracker.importantUnfinished(), 1);
  EXPECT_TRUE(notes.heard.empty());
  Item stranger(9, true);
  tracker.importantDone(stranger);
  tracker.itemDone(stranger);
  EXPECT_EQ(tracker.readinessPending(), 1);
}

// The count falls to 0 before begin, but the notification is held until then. An item that is
// already finished is not started.
TEST_F(TrackerTest, ReadinessBeforeBeginWaitsForBegin) {
  Item a(1, true);
  tracker.registerItem(a);
  a.finish();
  EXPECT_TRUE(notes.heard.empty());
  tracker.begin();
  EXPECT_EQ(notes.heard, (std::vector<Heard>{Heard::ready, Heard::complete}));
  EXPECT_TRUE(starts.empty());
}

TEST_F(TrackerTest, BeginWithNothingToWaitForIsReadyAndComplete) {
  tracker.begin();
  EXPECT_EQ(notes.heard, (std::vector<Heard>{Heard::ready, Heard::complete}));
}

// begin starts no unimportant item; a separate call must do so, and completion waits for that
// item's end.
TEST_F(TrackerTest, BeginWithOnlyUnimportantItemsIsReadyButNotComplete) {
  Item u(1, false);
  tracker.registerItem(u);
  tracker.begin();
  EXPECT_EQ(notes.heard, std::vector<Heard>{Heard::ready});
  EXPECT_TRUE(starts.empty());
  tracker.startUnimportant();
  EXPECT_EQ(starts, std::vector<int>{1});
  u.finish();
  EXPECT_EQ(notes.heard, (std::vector<Heard>{Heard::ready, Heard::complete}));
}

// The item finishes inside startUnimportant, which runs inside the ready notification, which runs
// inside begin. Completion must still be heard once, not once from the item's report and again
// from begin.
TEST_F(TrackerTest, UnimportantItemsStartedFromTheReadyNotificationReportCompletionThemselves) {
  Item u(1, false);
  u.finishOnStart = true;
  tracker.registerItem(u);
  notes.onReady = [this] { tracker.startUnimportant(); };
  tracker.begin();
  EXPECT_EQ(notes.heard, (std::vector<Heard>{Heard::ready, Heard::complete}));
}

// The important list goes first, last item to first, giving 4, 2; the other list follows as 3, 1.
// Since startAll marks the unimportant items as started, the later call adds no fifth start.
TEST_F(TrackerTest, StartAllStartsEachListFromItsLastItem) {
  Item a(1, false), b(2, true), c(3, false), d(4, true);
  for (Item* i : {&a, &b, &c, &d}) tracker.registerItem(*i);
  tracker.startAll();
  EXPECT_EQ(starts, (std::vector<int>{4, 2, 3, 1}));
  tracker.startUnimportant();
  EXPECT_EQ(starts.size(), 4u);
  EXPECT_TRUE(tracker.unimportantStarted());
}

TEST_F(TrackerTest, StartUnimportantActsOnce) {
  Item a(1, false), b(2, false);
  tracker.registerItem(a);
  tracker.registerItem(b);
  tracker.startUnimportant();
  tracker.startUnimportant();
  EXPECT_EQ(starts, (std::vector<int>{2, 1}));
}

// The allowance is a setting rather than a count, so it survives reset while items and counts do
// not.
TEST_F(TrackerTest, AllowUnimportantIsRememberedAndStartsAtOnce) {
  Item a(1, false);
  tracker.registerItem(a);
  EXPECT_FALSE(tracker.unimportantAllowed());
  tracker.allowUnimportant();
  EXPECT_TRUE(tracker.unimportantAllowed());
  EXPECT_EQ(starts, std::vector<int>{1});
  tracker.reset();
  EXPECT_TRUE(tracker.unimportantAllowed());
}

// Only a was started by begin, yet b is released too: cancelling covers registered items whether
// started or not.
TEST_F(TrackerTest, CancelAllReleasesEveryTransferAndReportsNothing) {
  Item a(1, true), b(2, false);
  tracker.registerItem(a);
  tracker.registerItem(b);
  tracker.begin();
  tracker.cancelAll();
  EXPECT_EQ(a.releases, 1);
  EXPECT_EQ(b.releases, 1);
  EXPECT_TRUE(notes.heard.empty());
}

// After the reset the item has no tracker, so its finish reports to nobody, and begin acts as it
// does on an empty tracker.
TEST_F(TrackerTest, ResetForgetsItemsAndCounts) {
  Item a(1, true);
  tracker.registerItem(a);
  tracker.reset();
  EXPECT_EQ(a.tracker(), nullptr);
  EXPECT_EQ(tracker.importantItemCount(), 0u);
  EXPECT_EQ(tracker.readinessPending(), 0);
  a.finish();
  tracker.begin();
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(notes.heard, (std::vector<Heard>{Heard::ready, Heard::complete}));
}

// Destroying a takes it off the list, from 2 items to 1, but leaves its share of the pending
// count. The end of b then brings that count from 2 to 1, not to 0.
TEST_F(TrackerTest, ItemsGoneBeforeTheirStartAreNotStarted) {
  auto a = std::make_unique<Item>(1, true);
  Item b(2, true);
  tracker.registerItem(*a);
  tracker.registerItem(b);
  a.reset();
  EXPECT_EQ(tracker.importantItemCount(), 1u);
  tracker.begin();
  EXPECT_EQ(starts, std::vector<int>{2});
  b.finish();
  // The released item never finished: the world is not ready.
  EXPECT_TRUE(notes.heard.empty());
}

// The tracker's destructor must clear the item's back pointer; otherwise a later finish would call
// into a destroyed tracker.
TEST_F(TrackerTest, AnItemOutlivingItsTrackerIsUnlinked) {
  Item a(1, true);
  {
    DownloadTracker shortLived;
    shortLived.registerItem(a);
  }
  EXPECT_EQ(a.tracker(), nullptr);
}

// An item belongs to one tracker at a time, so the new registration takes it off the old list.
TEST_F(TrackerTest, RegisteringWithAnotherTrackerMovesTheItem) {
  Item a(1, true);
  DownloadTracker other;
  other.registerItem(a);
  tracker.registerItem(a);
  EXPECT_EQ(other.importantItemCount(), 0u);
  EXPECT_EQ(a.tracker(), &tracker);
}

// The item was counted as important, so its end must lower the important counts even though the
// flag has changed. Going by the current flag would leave readiness at 1 and push the unimportant
// count to -1.
TEST_F(TrackerTest, CountsFollowTheFlagAtRegistration) {
  Item a(1, true);
  tracker.registerItem(a);
  a.setImportant(false);
  a.finish();
  EXPECT_EQ(tracker.readinessPending(), 0);
  EXPECT_EQ(tracker.importantUnfinished(), 0);
  EXPECT_EQ(tracker.unimportantUnfinished(), 0);
}

// --- A world decoded by the host decoder -----------------------------------------------

class ReadinessTest : public ::testing::Test {
 protected:
  // The log is static and keeps entries from earlier tests; clearing it makes index 0 this test's
  // first start.
  void SetUp() override { DownloadRecord::startLog().clear(); }
  void TearDown() override {
    {
      // The world is a fixture member and outlives TearDown, so it is emptied by hand before the
      // live objects are counted. What remains after that is a leak.
      loop::WorldLock lock(world.lockHandle());
      world.clear();
    }
    EXPECT_EQ(liveFixtureObjects(), 0);
  }

  // Records 1.. are downloads with the given importance; the world record
  // files them as images and a transform as the scene root.
  static Bytes worldWithDownloads(std::initializer_list<bool> important) {
    Bytes file = header();
    WorldRecord rec;
    // References count records from 1 in file order, so the index is raised before each use:
    // {true, false} gives images 1 and 2 and root 3.
    int32_t index = 0;
    for (bool i : important) {
      const Bytes r = record(tagOf(ObjectKind::imageUrl), u"img", downloadPayload(i, "pic.png"));
      file.insert(file.end(), r.begin(), r.end());
      rec.images.push_back(++index);
    }
    const Bytes root = record(tagOf(ObjectKind::generalTransform), u"root", transformPayload({}));
    file.insert(file.end(), root.begin(), root.end());
    rec.sceneRoot = ++index;
    const Bytes end = endRecord(rec);
    file.insert(file.end(), end.begin(), end.end());
    return file;
  }

  World world;
  RecordingListener listener;
};

// consume alone neither notifies nor installs the root. finish does both before it returns, as no
// download is pending.
TEST_F(ReadinessTest, WorldWithoutDownloadsIsReadyAndCompleteInsideFinish) {
  HostWorldDecoder decoder(world, world.downloadTracker(), false, &listener, fixtureFactory());
  ASSERT_TRUE(decoder.consume(worldWithDownloads({})));
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_EQ(world.sceneRoot(), nullptr);
  ASSERT_TRUE(decoder.finish());
  EXPECT_EQ(listener.heard, (std::vector<Heard>{Heard::ready, Heard::complete}));
  EXPECT_EQ(listener.readyWorld, &world);
  EXPECT_NE(world.sceneRoot(), nullptr);
}

// No important download is pending, so finish installs the image without starting it. Completion
// then takes two steps: the page's allowance, and the end of the transfer.
TEST_F(ReadinessTest, OnlyUnimportantDownloadIsReadyInFinishAndCompleteAfterItsEnd) {
  HostWorldDecoder decoder(world, world.downloadTracker(), false, &listener, fixtureFactory());
  ASSERT_TRUE(decoder.consume(worldWithDownloads({false})));
  ASSERT_TRUE(decoder.finish());
  EXPECT_EQ(listener.heard, std::vector<Heard>{Heard::ready});
  ASSERT_EQ(world.imageCount(), 1);
  auto* image = dynamic_cast<DownloadRecord*>(world.image(0));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->starts, 0);
  // The page's KWMPlugin.startUnimportantDownloads.
  world.downloadTracker().allowUnimportant();
  EXPECT_EQ(image->starts, 1);
  EXPECT_EQ(listener.heard, std::vector<Heard>{Heard::ready});
  image->finishDownload();
  EXPECT_EQ(listener.heard, (std::vector<Heard>{Heard::ready, Heard::complete}));
}

TEST_F(ReadinessTest, ImportantDownloadHoldsTheInstallBack) {
  HostWorldDecoder decoder(world, world.downloadTracker(), false, &listener, fixtureFactory());
  ASSERT_TRUE(decoder.consume(worldWithDownloads({true, false, true})));
  ASSERT_TRUE(decoder.finish());
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_FALSE(decoder.installed());
  // The records are decoded but not yet in the world, so the test reaches the downloads through
  // the start log instead.
  EXPECT_EQ(world.imageCount(), 0);
  ASSERT_EQ(DownloadRecord::startLog().size(), 2u);
  // Starts run from the last item back, so entry 0 is the third record and entry 1 the first; the
  // second record is unimportant and absent.
  DownloadRecord* last = DownloadRecord::startLog()[0];
  DownloadRecord* first = DownloadRecord::startLog()[1];
  last->finishDownload();
  EXPECT_TRUE(listener.heard.empty());
  first->finishDownload();
  EXPECT_EQ(listener.heard, std::vector<Heard>{Heard::ready});
  EXPECT_TRUE(decoder.installed());
  EXPECT_EQ(world.imageCount(), 3);
  // The unimportant one waits for the page.
  EXPECT_EQ(DownloadRecord::startLog().size(), 2u);
}

TEST_F(ReadinessTest, PageAllowanceBeforeReadinessStartsTheRestAtReadiness) {
  HostWorldDecoder decoder(world, world.downloadTracker(), false, &listener, fixtureFactory());
  ASSERT_TRUE(decoder.consume(worldWithDownloads({true, false})));
  ASSERT_TRUE(decoder.finish());
  // Allowed while the world is still loading: the unimportant download
  // starts at once, and readiness does not start it again.
  world.downloadTracker().allowUnimportant();
  // Entry 0 is the important download started by finish, and entry 1 the unimportant one started
  // by the allowance.
  ASSERT_EQ(DownloadRecord::startLog().size(), 2u);
  DownloadRecord::startLog()[0]->finishDownload();
  EXPECT_EQ(listener.heard, std::vector<Heard>{Heard::ready});
  EXPECT_EQ(DownloadRecord::startLog().size(), 2u);
  DownloadRecord::startLog()[1]->finishDownload();
  EXPECT_EQ(listener.heard, (std::vector<Heard>{Heard::ready, Heard::complete}));
}

TEST_F(ReadinessTest, TheHostMayReleaseTheDecoderWhenTheWorldIsComplete) {
  auto decoder =
      std::make_unique<HostWorldDecoder>(world, world.downloadTracker(), false, &listener, fixtureFactory());
  // Destroys the decoder from inside its own finish call, so finish must not touch its members
  // once the completion notification has gone out.
  listener.onComplete = [&] { decoder.reset(); };
  ASSERT_TRUE(decoder->consume(worldWithDownloads({})));
  // The plain pointer makes the call because the unique_ptr becomes null while finish is still
  // running.
  HostWorldDecoder* raw = decoder.get();
  EXPECT_TRUE(raw->finish());
  EXPECT_EQ(decoder, nullptr);
  // The decoder's destruction must also unhook it from the tracker, which lives on in the world.
  EXPECT_EQ(world.downloadTracker().listener(), nullptr);
  EXPECT_EQ(listener.heard, (std::vector<Heard>{Heard::ready, Heard::complete}));
}

// With the third constructor argument true, finish installs without waiting for the important
// download and starts both kinds. Neither has ended, so nothing is heard yet.
TEST_F(ReadinessTest, ProgressWorldInstallsAtOnceAndStartsEverything) {
  HostWorldDecoder decoder(world, world.downloadTracker(), true, &listener, fixtureFactory());
  ASSERT_TRUE(decoder.consume(worldWithDownloads({false, true})));
  ASSERT_TRUE(decoder.finish());
  EXPECT_TRUE(decoder.installed());
  EXPECT_EQ(world.imageCount(), 2);
  EXPECT_EQ(DownloadRecord::startLog().size(), 2u);
  EXPECT_TRUE(listener.heard.empty());
}

}  // namespace
}  // namespace kwm::loader::testing
