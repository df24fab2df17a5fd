// The video image: its record and saved state, opening through a fake
// download manager with the streamed sink's behaviour, playing on the
// virtual clock (loops, stop, pause, seeking), the pictures it leaves in the
// pixel store, sound, and every way an open fails.
//
// The clock is the platform's virtual clock: a test moves it and then waits
// until every thread is idle, so what the video shows and says depends only on
// the clock's reading, never on how fast the machine ran.

#include "images/video_url.h"

#include "images/media_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "images/register.h"
#include "loop/locks.h"
#include "platform/audio.h"
#include "platform/sync.h"
#include "platform/timer.h"
#include "scene/world.h"
#include "video_writer.h"

namespace kwm::images {
namespace {

using Bytes = std::vector<uint8_t>;
using examples::VideoSpec;
using scene::DownloadClient;
using scene::ObjectKind;
using VideoEvent = scene::DownloadHost::VideoEvent;

WideString W(const char* s) { return WideString::fromUtf8(s); }

// 10 frames of 40 ms, one grey level each.
const Bytes& clip(VideoSpec::Codec codec = VideoSpec::Codec::mpeg1, const char* container = "mpeg",
                  bool sound = false) {
  // Each combination is encoded once and kept for the whole run. Map nodes don't move, so a
  // reference handed out earlier stays valid when a later call adds another clip.
  static std::map<std::string, Bytes> made;
  const std::string key = std::to_string(static_cast<int>(codec)) + container + (sound ? "s" : "");
  auto it = made.find(key);
  if (it == made.end()) {
    VideoSpec spec;
    spec.codec = codec;
    spec.container = container;
    spec.sound = sound;
    it = made.emplace(key, examples::writeVideo(spec)).first;
  }
  return it->second;
}
// clip() leaves the frame count and rate to VideoSpec's defaults, so both constants must change
// together with those: 10 frames of 40 ms make 400 ms.
constexpr int kClipMs = 400;
constexpr int kFrameMs = 40;

// The streamed sink as a client sees it, with the events the items raise.
class FakeDownloads final : public scene::DownloadHost {
 public:
  bool startDownload(const WideString& url, DownloadClient& client, scene::DownloadSinkKind kind,
                     const WideString&) override {
    // One client can hold only one download at a time; a second start fails until cancelDownload
    // or forgetDownload has removed its entry.
    if (refuse || entries.count(&client)) return false;
    entries[&client] = url.toUtf8();
    lastKind = kind;
    return true;
  }
  // Cancelling and forgetting both erase the entry, so an empty map means the download is over
  // either way, and erasing an absent client does nothing.
  void cancelDownload(DownloadClient& client) override { entries.erase(&client); }
  void forgetDownload(DownloadClient& client) override { entries.erase(&client); }
  bool worldStarted() const override { return false; }
  void addProgressBytes(uint32_t) override {}
  void downloadReady(scene::WorldObject&, int32_t status) override {
    note("ready " + std::to_string(status));
  }
  void downloadComplete(scene::WorldObject&, int32_t status) override {
    note("complete " + std::to_string(status));
  }
  void videoEvent(scene::WorldObject&, VideoEvent event) override {
    // The object is ignored in all three event methods, so the log can't tell two videos apart;
    // tests clear it, or use one video, before comparing.
    note(event == VideoEvent::start ? "videoStart" : event == VideoEvent::stop ? "videoStop" : "videoLoop");
  }

  // The browser delivers `file` in blocks of `chunk` bytes, then ends.
  void deliver(const Bytes& file, std::size_t chunk = 4096, bool success = true) {
    // The block goes to the first entry, so exactly one download must be open. A failed assertion
    // here leaves only this method, not the calling test.
    ASSERT_EQ(entries.size(), 1u);
    // This refers to the client itself, not to the map entry, so it stays usable if the client has
    // its entry erased while it is being fed.
    DownloadClient& client = *entries.begin()->first;
    bool taken = client.beginReceive();
    // A client that declines stops the loop early. The last block is cut to what remains: 3000
    // bytes in blocks of 4096 arrive as one block of 3000.
    for (std::size_t at = 0; taken && at < file.size(); at += chunk)
      taken = client.receive(file.data() + at, std::min(chunk, file.size() - at));
    // The end is reported even when a block was declined or the file was empty. An empty file
    // whose beginReceive succeeded therefore ends as a success with no bytes.
    client.endReceive(success && taken);
  }

  std::vector<std::string> heard() {
    // Events can be noted from a video's own thread while the test reads, so the log is copied
    // under the lock.
    std::lock_guard<std::mutex> guard(mutex_);
    return heard_;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    heard_.clear();
  }

  // Keyed by the client's address, with the requested address as UTF-8 text for tests to check.
  std::map<DownloadClient*, std::string> entries;
  scene::DownloadSinkKind lastKind = scene::DownloadSinkKind::buffered;
  bool refuse = false;

 private:
  void note(std::string what) {
    std::lock_guard<std::mutex> guard(mutex_);
    heard_.push_back(std::move(what));
  }
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

class TrackerLog final : public scene::DownloadListener {
 public:
  void importantReady() override { heard.push_back("importantReady"); }
  void allComplete() override { heard.push_back("allComplete"); }
  std::vector<std::string> heard;
};

// Serves both directions of the record: reading finds no objects or nodes, writing numbers every
// object 0, and only the tracker passed in is real. Writing in these tests passes a null tracker.
class Table final : public scene::ObjectRefs, public scene::RefNumbering {
 public:
  explicit Table(scene::DownloadTracker* tracker) : tracker_(tracker) {}
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
  scene::DownloadTracker* downloadTracker() override { return tracker_; }
  int32_t indexOf(const scene::WorldObject*) const override { return 0; }

 private:
  scene::DownloadTracker* tracker_;
};

// The fields stand in the order they are stored. Tests name them in initializers, which C++
// requires to follow this order too.
struct Record {
  bool important = false;
  const char* url = "clips/a.mpg";
  int32_t state = 0, position = 0, volume = 0, balance = 0, loops = 0;
};

// Builds the input that load() reads and also the expected result that the saving test compares
// byte for byte, so a change of field order affects both.
Bytes payload(const Record& r) {
  PayloadWriter out;
  out.writeBool(r.important);
  out.writeString(W(r.url));
  for (int32_t v : {r.state, r.position, r.volume, r.balance, r.loops}) out.writeInt32(v);
  return out.take();
}

class Video : public ::testing::Test {
 protected:
  void SetUp() override {
    registerImageClasses();
    // The clock is switched before any video exists, so no playback starts on real time.
    plat::useVirtualClock(true);
    world.setDownloadHost(&downloads);
    world.downloadTracker().setListener(&tracker);
  }
  void TearDown() override {
    // Detached first, so nothing that happens while the images are cleared reaches the log.
    world.downloadTracker().setListener(nullptr);
    // The videos end with the world; the clock goes back afterwards.
    world.images().clear();
    plat::useVirtualClock(false);
  }

  // Creates the object through the world, fills it from the record and gives it to the world's
  // image list. The returned reference is good until that list is cleared.
  VideoURL& load(const Record& r) {
    auto object = world.createObject(ObjectKind::videoUrl, W("screen"));
    auto* video = dynamic_cast<VideoURL*>(object.get());
    EXPECT_NE(video, nullptr);
    Table table(&world.downloadTracker());
    const Bytes bytes = payload(r);
    PayloadReader in(bytes);
    EXPECT_TRUE(video->readPayload(in, table));
    // The reader must have used up the whole record, which catches a field that is skipped or read
    // with the wrong size.
    EXPECT_TRUE(in.atEnd());
    // Only the owning pointer moves; the object stays where it is, so `video` remains valid.
    world.images().push_back(std::move(object));
    return *video;
  }

  // Loads, starts and feeds the video; returns once its thread has settled.
  VideoURL& open(const Record& r, const Bytes& file) {
    VideoURL& video = load(r);
    // Starts the download on the video directly, without the tracker's begin(). Tests that check
    // the tracker's announcements use load() and begin() instead.
    video.startDownload();
    downloads.deliver(file);
    settle();
    return video;
  }

  // Call this after a command or clock change and before reading state, since the video's thread
  // reacts on its own. Anything but the idle result fails the test.
  static void settle() { ASSERT_EQ(plat::waitForThreadsIdle(20000, 0), plat::WAIT_OBJECT_0); }
  static void advance(int ms) {
    // In steps of less than a frame, as a paced host would.
    for (int done = 0; done < ms; done += 10) {
      // Settling after each step lets the threads act on every 10 ms reading. The last step is
      // shortened: 25 ms goes as 10, 10 and 5.
      plat::advanceVirtualClock(static_cast<plat::DWORD>(std::min(10, ms - done)));
      settle();
    }
  }

  // The grey level the picture shows (its centre pixel's green).
  int level(const VideoURL& video) {
    // The lock is held for the size and the pixels together, so the picture can't be replaced
    // between them. The result -1 means no picture, a value no colour byte can have.
    loop::WorldLock lock(world.lockHandle());
    if (!video.isAvailable() || video.pixels().empty()) return -1;
    // For a 64 by 48 picture this is (24 * 64 + 32) * 4 = 6272, and the green byte is at 6273. Row
    // order doesn't matter, as each frame is a single grey.
    const std::size_t centre =
        (static_cast<std::size_t>(video.height() / 2) * static_cast<std::size_t>(video.width()) +
         static_cast<std::size_t>(video.width() / 2)) *
        4;
    return video.pixels()[centre + 1];
  }
  // The division rounds down: 100 ms is frame 2 and 399 ms is frame 9. Use it only below kClipMs,
  // since 400 would name a frame 10 that doesn't exist.
  static int frameAt(int ms) { return examples::levelOf(ms / kFrameMs); }

  // The world points at the two members above it. Being declared last, it is destroyed first,
  // while they still exist.
  FakeDownloads downloads;
  TrackerLog tracker;
  scene::World world;
};

// Lossy coding shifts the grey slightly, so 4 levels either way are accepted: an expected 100
// takes 96 to 104.
MATCHER_P(Shows, expected, "") { return arg >= expected - 4 && arg <= expected + 4; }

TEST_F(Video, OpensAsItsDownloadArrivesAndShowsTheFirstPicture) {
  ASSERT_FALSE(clip().empty());
  VideoURL& video = load({});
  EXPECT_EQ(video.state(), VideoURL::kNotOpened);
  EXPECT_FALSE(video.hasPicture());
  world.downloadTracker().begin();
  // The default record is not important, so begin() alone doesn't start it; this call creates the
  // download that deliver() needs.
  world.downloadTracker().startUnimportant();
  EXPECT_EQ(downloads.lastKind, scene::DownloadSinkKind::streamed);
  EXPECT_EQ(downloads.entries.begin()->second, "clips/a.mpg");
  downloads.deliver(clip(), 512);
  settle();
  EXPECT_EQ(video.state(), VideoURL::kStopped);
  EXPECT_EQ(video.totalTime(), kClipMs);
  EXPECT_THAT(level(video), Shows(frameAt(0)));
  // What the scripting calls read without the world lock says the same.
  EXPECT_TRUE(video.hasPicture());
  {
    loop::WorldLock lock(world.lockHandle());
    EXPECT_EQ(video.width(), 64);
    EXPECT_EQ(video.height(), 48);
    EXPECT_TRUE(video.opaque());
    EXPECT_TRUE(video.changed());
  }
  // Not important: the listener hears of it; the tracker is done with it.
  EXPECT_EQ(downloads.heard(), (std::vector<std::string>{"ready 1", "complete 1"}));
  EXPECT_EQ(tracker.heard, (std::vector<std::string>{"importantReady", "allComplete"}));
  EXPECT_TRUE(downloads.entries.empty()) << "a finished download is forgotten";
}

TEST_F(Video, EveryCodecAndContainerPlaysItsPicturesInOrder) {
  const struct {
    VideoSpec::Codec codec;
    const char* container;
  } cases[] = {
      {VideoSpec::Codec::mpeg1, "mpeg"}, {VideoSpec::Codec::mpeg4, "mp4"}, {VideoSpec::Codec::mpeg4, "avi"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.container);
    SCOPED_TRACE(static_cast<int>(c.codec));
    const Bytes& file = clip(c.codec, c.container);
    ASSERT_FALSE(file.empty());
    VideoURL& video = open({}, file);
    ASSERT_EQ(video.state(), VideoURL::kStopped);
    ASSERT_TRUE(video.start());
    settle();
    // These times fall on frames 0, 3, 6 and 9. The final advance passes the end at 400 ms, which
    // is harmless because a loop count of 0 goes on playing.
    for (int at : {0, 120, 240, 360}) {
      SCOPED_TRACE(at);
      EXPECT_EQ(video.currentTime(), at);
      EXPECT_THAT(level(video), Shows(frameAt(at)));
      advance(120);
    }
    world.images().clear();
    downloads.clear();
  }
}

TEST_F(Video, TwoLoopsPlayTwiceWithOneLoopEventThenStop) {
  VideoURL& video = open({.loops = 2}, clip());
  // Drops the events of opening, so the comparisons below begin with the start.
  downloads.clear();
  ASSERT_TRUE(video.start());
  settle();
  // The clock stands at 390 ms, still in the first play. The next 20 ms cross the end at 400,
  // giving one loop event and a time of 10 ms in the second play.
  advance(kClipMs - 10);
  EXPECT_EQ(downloads.heard(), (std::vector<std::string>{"videoStart"}));
  advance(20);
  EXPECT_EQ(downloads.heard(), (std::vector<std::string>{"videoStart", "videoLoop"}));
  EXPECT_EQ(video.plays(), 2);
  EXPECT_EQ(video.currentTime(), 10);
  EXPECT_THAT(level(video), Shows(frameAt(0)));
  advance(kClipMs);
  EXPECT_EQ(downloads.heard(), (std::vector<std::string>{"videoStart", "videoLoop", "videoStop"}));
  EXPECT_EQ(video.state(), VideoURL::kStopped);
  EXPECT_THAT(level(video), Shows(frameAt(kClipMs - kFrameMs))) << "the last picture stays";
  advance(kClipMs);
  EXPECT_EQ(downloads.heard().size(), 3u) << "nothing after the stop";
}

TEST_F(Video, NoLoopCountLoopsUntilStopped) {
  VideoURL& video = open({.loops = 0}, clip());
  downloads.clear();
  ASSERT_TRUE(video.start());
  // 2100 ms holds five whole plays of 400 ms and 100 ms of a sixth, hence five loop events, six
  // plays and a time of 100.
  advance(5 * kClipMs + 100);
  std::vector<std::string> expected{"videoStart"};
  for (int i = 0; i < 5; ++i) expected.push_back("videoLoop");
  EXPECT_EQ(downloads.heard(), expected);
  EXPECT_EQ(video.plays(), 6);
  EXPECT_EQ(video.currentTime(), 100);
  EXPECT_THAT(level(video), Shows(frameAt(100)));
  ASSERT_TRUE(video.isRunning());
  video.stop();
  expected.push_back("videoStop");
  advance(kClipMs);
  EXPECT_EQ(downloads.heard(), expected);
  EXPECT_EQ(video.state(), VideoURL::kStopped);
}

// First row: 40100 ms is 100 whole plays plus 100 ms, so play 101 after 100 loop events. Second
// row: three plays end at 1200 ms, so only two loop events come, then the stop, and the time rests
// at 400. Third row: 500 ms is 100 ms into the second and last play.
TEST_F(Video, AClockThatJumpsFarAheadCountsThePlaysItPassed) {
  const struct {
    int32_t loops;
    int jumpMs;
    int32_t plays;
    int loopEvents;
    bool stopped;
    int32_t at;
  } cases[] = {
      {0, 100 * kClipMs + 100, 101, 100, false, 100},
      {3, 100 * kClipMs + 100, 3, 2, true, kClipMs},
      {2, kClipMs + 100, 2, 1, false, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loops);
    VideoURL& video = open({.loops = c.loops}, clip());
    downloads.clear();
    ASSERT_TRUE(video.start());
    settle();
    // One jump instead of small steps, so the video must work out from a single reading how many
    // ends it passed and still raise every loop event.
    plat::jumpVirtualClock(static_cast<plat::DWORD>(c.jumpMs));
    settle();
    EXPECT_EQ(video.plays(), c.plays);
    std::vector<std::string> expected{"videoStart"};
    expected.insert(expected.end(), static_cast<std::size_t>(c.loopEvents), "videoLoop");
    if (c.stopped) expected.push_back("videoStop");
    EXPECT_EQ(downloads.heard(), expected);
    EXPECT_EQ(video.currentTime(), c.at);
    world.images().clear();
  }
}

TEST_F(Video, ControlActsOnlyFromTheStatesItIsMadeFor) {
  VideoURL& video = open({}, clip());
  downloads.clear();
  EXPECT_FALSE(video.pause()) << "stopped";
  EXPECT_FALSE(video.unpause()) << "stopped";
  EXPECT_FALSE(video.stopPlaying()) << "stopped";
  ASSERT_TRUE(video.start());
  advance(100);
  EXPECT_FALSE(video.unpause()) << "running";
  ASSERT_TRUE(video.pause());
  EXPECT_EQ(video.state(), VideoURL::kPaused);
  // These 200 ms must not count: play resumes at 100, and the next 100 ms bring it to 200.
  advance(200);
  EXPECT_EQ(video.currentTime(), 100) << "the clock holds while paused";
  EXPECT_THAT(level(video), Shows(frameAt(100)));
  ASSERT_TRUE(video.unpause());
  advance(100);
  EXPECT_EQ(video.currentTime(), 200);
  EXPECT_THAT(level(video), Shows(frameAt(200)));
  ASSERT_TRUE(video.stopPlaying());
  // Resuming raises a second start event, while pausing raises none.
  EXPECT_EQ(downloads.heard(), (std::vector<std::string>{"videoStart", "videoStart", "videoStop"}));
  EXPECT_FALSE(video.setLoops(-1));
  EXPECT_TRUE(video.setLoops(3));
  EXPECT_EQ(video.loops(), 3);
}

TEST_F(Video, SeekingOutsideTheDurationChangesNothing) {
  VideoURL& video = open({}, clip());
  ASSERT_TRUE(video.start());
  advance(100);
  ASSERT_TRUE(video.pause());
  // Both ends of the range 0 to 400 are allowed, so 401 and -1 are the nearest refused values. A
  // refused seek must leave the time and the picture alone.
  for (int32_t bad : {kClipMs + 1, -1, 1 << 30}) {
    EXPECT_FALSE(video.setCurrentTime(bad)) << bad;
    settle();
    EXPECT_EQ(video.currentTime(), 100) << bad;
    EXPECT_THAT(level(video), Shows(frameAt(100)));
  }
  // Inside it, a paused video shows the picture of the new time at once.
  ASSERT_TRUE(video.setCurrentTime(300));
  settle();
  EXPECT_EQ(video.currentTime(), 300);
  EXPECT_THAT(level(video), Shows(frameAt(300)));
  ASSERT_TRUE(video.setCurrentTime(kClipMs));
  settle();
  EXPECT_EQ(video.currentTime(), kClipMs);
}

TEST_F(Video, ARestoredPausedStateOpensPausedAtItsPosition) {
  // At 200 ms the picture is frame 5. The start event is expected before the ready event even
  // though the video opens paused and its clock never runs.
  VideoURL& video = open({.state = VideoURL::kPaused, .position = 200}, clip());
  EXPECT_EQ(video.state(), VideoURL::kPaused);
  EXPECT_EQ(video.currentTime(), 200);
  EXPECT_THAT(level(video), Shows(frameAt(200)));
  advance(200);
  EXPECT_EQ(video.currentTime(), 200);
  EXPECT_THAT(level(video), Shows(frameAt(200)));
  EXPECT_EQ(downloads.heard(), (std::vector<std::string>{"videoStart", "ready 1", "complete 1"}));
}

TEST_F(Video, TheRestoredStatesAreThoseTheRecordNames) {
  const struct {
    int32_t restored;
    // States 1, 2 and 3 are restored as they are; 0 and values outside that range open as stopped,
    // which is 1.
    int32_t opensIn;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {-2, 1}, {7, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.restored);
    VideoURL& video = open({.state = c.restored}, clip());
    EXPECT_EQ(video.state(), c.opensIn);
    world.images().clear();
  }
}

TEST_F(Video, SavedStateCarriesTheCurrentStateAndPosition) {
  // The clip has sound because setVolume and setBalance fail without it.
  VideoURL& video = open({.loops = 4}, clip(VideoSpec::Codec::mpeg1, "mpeg", true));
  ASSERT_TRUE(video.start());
  advance(150);
  ASSERT_TRUE(video.pause());
  ASSERT_TRUE(video.setVolume(-600));
  ASSERT_TRUE(video.setBalance(250));
  PayloadWriter out;
  Table none(nullptr);
  video.writePayload(out, none);
  const Bytes saved = out.take();
  // The address and the importance flag keep the record's defaults, so the whole record is
  // compared, not only the changed numbers.
  EXPECT_EQ(saved, payload({.state = 2, .position = 150, .volume = -600, .balance = 250, .loops = 4}));

  // Not open: the state and three zeros.
  auto fresh = world.createObject(ObjectKind::videoUrl, W("idle"));
  PayloadWriter idle;
  fresh->writePayload(idle, none);
  EXPECT_EQ(idle.take(), payload({.url = "", .loops = 0}));
}

// Volume runs from -10000 to 0 and balance from -10000 to 10000, ends included. A refused value
// must leave the previous one in place.
TEST_F(Video, VolumeAndBalanceNeedSoundAndStayInRange) {
  // Taken before playing, because only the growth of this count shows that sound was written.
  const uint64_t before = plat::audioFramesWritten();
  VideoURL& video = open({}, clip(VideoSpec::Codec::mpeg1, "mpeg", true));
  const struct {
    bool volume;
    int32_t value;
    bool taken;
  } cases[] = {{true, 0, true},      {true, -10000, true},  {true, 1, false},       {true, -10001, false},
               {false, 10000, true}, {false, -10000, true}, {false, -10001, false}, {false, 10001, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const int32_t was = c.volume ? video.volume() : video.balance();
    EXPECT_EQ(c.volume ? video.setVolume(c.value) : video.setBalance(c.value), c.taken);
    EXPECT_EQ(c.volume ? video.volume() : video.balance(), c.taken ? c.value : was);
  }
  ASSERT_TRUE(video.start());
  advance(kClipMs);
  EXPECT_GT(plat::audioFramesWritten(), before) << "the sound reached the output";
  world.images().clear();

  VideoURL& silent = open({}, clip());
  EXPECT_FALSE(silent.setVolume(-100)) << "no sound";
  EXPECT_FALSE(silent.setBalance(100)) << "no sound";
}

TEST_F(Video, WhatCannotBeOpenedLeavesStateMinusTwoAndNoPicture) {
  const Bytes& mp4 = clip(VideoSpec::Codec::mpeg4, "mp4");
  const struct {
    const char* name;
    bool refused;
    Bytes file;
  } cases[] = {
      {"the download is refused", true, {}},
      {"nothing arrives", false, {}},
      {"not a video", false, Bytes(3000, 'x')},
      {"a picture", false, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}},
      {"a video cut before its index", false,
       Bytes(mp4.begin(), mp4.begin() + static_cast<std::ptrdiff_t>(mp4.size() / 3))},
      {"a video cut inside its index", false,
       Bytes(mp4.begin(), mp4.begin() + static_cast<std::ptrdiff_t>(mp4.size() * 2 / 3))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    downloads.refuse = c.refused;
    // Marked important so that begin() starts the download by itself and the tracker's
    // announcements depend on how it ends.
    VideoURL& video = load({.important = true});
    world.downloadTracker().begin();
    // A refused download leaves no entry, and deliver() would fail its own assertion without one.
    if (!c.refused) downloads.deliver(c.file, 100);
    settle();
    EXPECT_EQ(video.state(), VideoURL::kSourceFailed);
    EXPECT_FALSE(video.isAvailable());
    EXPECT_FALSE(video.hasPicture());
    EXPECT_FALSE(video.start());
    EXPECT_EQ(video.currentTime(), 0);
    EXPECT_EQ(video.totalTime(), 0);
    EXPECT_FALSE(video.setCurrentTime(0));
    // The world is not held up by it.
    EXPECT_EQ(tracker.heard, (std::vector<std::string>{"importantReady", "allComplete"}));
    tracker.heard.clear();
    world.images().clear();
    // Together with the cleared log and image list, this lets the next case hear both
    // announcements afresh.
    world.downloadTracker().reset();
    downloads.refuse = false;
  }
}

TEST_F(Video, SetUrlOpensAnotherFileAndStopIsAtOnce) {
  VideoURL& video = open({.state = VideoURL::kRunning}, clip());
  advance(100);
  ASSERT_TRUE(video.isRunning());
  // The new address starts its own download, so the file is delivered below without calling
  // startDownload() again.
  ASSERT_TRUE(video.setURL(W("clips/b.mp4")));
  EXPECT_EQ(video.state(), VideoURL::kNotOpened);
  downloads.deliver(clip(VideoSpec::Codec::mpeg4, "mp4"));
  settle();
  EXPECT_EQ(video.state(), VideoURL::kStopped) << "the record's state was for the first file";
  EXPECT_TRUE(video.hasPicture());
  // The host's stop of every image.
  ASSERT_TRUE(video.start());
  // Called through the base class, as for any image. There is no settle() before the check, so the
  // state must have changed by the time stop() returns.
  static_cast<scene::Image&>(video).stop();
  EXPECT_EQ(video.state(), VideoURL::kStopped);
}

TEST_F(Video, ClosingWhileTheDownloadIsHalfWayEndsTheThread) {
  VideoURL& video = load({});
  world.downloadTracker().begin();
  world.downloadTracker().startUnimportant();
  DownloadClient& client = *downloads.entries.begin()->first;
  ASSERT_TRUE(client.beginReceive());
  const Bytes& file = clip();
  // The first 300 bytes are too few to open the video, so it is left waiting for data that never
  // comes.
  ASSERT_TRUE(client.receive(file.data(), 300));
  settle();
  EXPECT_EQ(video.state(), VideoURL::kNotOpened) << "waiting for more";
  // Destroying the video must wake that wait and cancel the download; otherwise this call would
  // hang or leave an entry behind.
  world.images().clear();
  EXPECT_TRUE(downloads.entries.empty()) << "the download is cancelled";
}

}  // namespace
}  // namespace kwm::images

namespace kwm::images {
namespace {

// The decoder alone: the picture's top row is stored last, and every alpha
// byte is 255.
TEST(MediaDecoding, PicturesAreStoredBottomRowFirstWithFullAlpha) {
  VideoSpec spec;
  spec.pattern = VideoSpec::Pattern::bars;  // frame 0: white rows at the top
  spec.frames = 2;
  auto bytes = std::make_shared<MediaBytes>();
  const Bytes file = examples::writeVideo(spec);
  ASSERT_TRUE(bytes->append(file.data(), file.size()));
  // All bytes are in and marked complete before the decoder opens, so it never has to wait and the
  // test needs no second thread.
  bytes->finish();
  MediaDecoder decoder;
  ASSERT_EQ(decoder.open(bytes), MediaDecoder::OpenResult::opened);
  ASSERT_EQ(decoder.next(), MediaDecoder::Step::picture);
  const auto pixels = decoder.picture();
  const std::size_t row = static_cast<std::size_t>(decoder.pictureWidth()) * 4;
  const std::size_t rows = static_cast<std::size_t>(decoder.pictureHeight());
  // Reads the green byte of the third pixel in stored row r: 8 skips two pixels of 4 bytes, 1
  // picks green.
  auto grey = [&](std::size_t r) { return pixels[r * row + 8 + 1]; };
  EXPECT_GT(grey(rows - 2), 230) << "the top of the picture, stored last";
  EXPECT_LT(grey(1), 230) << "the bottom of the picture, stored first";
  for (std::size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 255) << i;
}

// A sound stream whose channels change from one frame to the next (a stereo
// MP2 stream followed by a mono one, as a damaged or hostile file may hold):
// each frame is converted for what it holds, to stereo sound, never through
// planes it lacks (the resampler made for the first frames read a second
// plane the mono frames do not have).
TEST(MediaDecoding, SoundWhoseChannelsChangeIsStillConvertedToStereo) {
  namespace fs = std::filesystem;
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  // The process number keeps test runs going on at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("kwm-channels-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Bytes file;
  // Stereo must come first, so that the conversion is set up for two channels before the mono
  // frames arrive.
  for (const char* channels : {"2", "1"}) {
    const fs::path part = dir / (std::string(channels) + ".mp2");
    const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.2 -ac " +
                                std::string(channels) + " -c:a mp2 -f mp2 " + part.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(part, std::ios::binary);
    file.insert(file.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::remove_all(dir);
  auto bytes = std::make_shared<MediaBytes>();
  ASSERT_TRUE(bytes->append(file.data(), file.size()));
  bytes->finish();
  MediaDecoder decoder;
  ASSERT_EQ(decoder.open(bytes), MediaDecoder::OpenResult::opened);
  int sounds = 0;
  // The loop ends at the first step that isn't sound; the limit of 1000 keeps a decoder that never
  // finishes from hanging the test.
  for (int i = 0; i < 1000 && decoder.next() == MediaDecoder::Step::sound; ++i) {
    ASSERT_FALSE(decoder.sound().empty());
    ASSERT_EQ(decoder.sound().size() % 2, 0u) << "whole stereo frames";
    ++sounds;
  }
  // 0.4 s of 1152-sample frames at 44.1 kHz: about 16, half of them mono.
  EXPECT_GE(sounds, 12);
}

}  // namespace
}  // namespace kwm::images
