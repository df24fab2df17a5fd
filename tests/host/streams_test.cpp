// The world stream, saved state and requested downloads through the plug-in
// functions, with the test playing the browser: it opens, writes and ends the
// streams in the order a browser does and records what the module asks of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "browser_funcs.h"
#include "host_test_support.h"
#include "listener_events.h"
#include "npp_functions.h"
#include "plugin_instance.h"
#include "scene/animation.h"
#include "scene/download_host.h"
#include "scene/group_node.h"
#include "stream_registry.h"
#include "world_fixtures.h"

namespace kwm::host {
namespace {

using testing::FixtureImage;
using testing::fixtureWorld;
using testing::HostTest;

WideString W(const char* text) { return WideString::fromUtf8(text); }

// Puts all events into one list of strings, so a test can check their order and absence as well as
// their arrival. The plug-in is given a plain pointer to it, so it has to outlive the instance
// that reports to it.
class RecordingEvents final : public ListenerEvents {
 public:
  void enable() override { log.push_back("enable"); }
  void worldStart(scene::World&) override { log.push_back("worldStart"); }
  void worldComplete(scene::World&) override { log.push_back("worldComplete"); }
  void worldStop(scene::World&) override { log.push_back("worldStop"); }
  void downloadReady(scene::WorldObject& item, int32_t status) override {
    log.push_back("downloadReady " + item.name().toUtf8() + " " + std::to_string(status));
  }
  void downloadComplete(scene::WorldObject& item, int32_t status) override {
    log.push_back("downloadComplete " + item.name().toUtf8() + " " + std::to_string(status));
  }
  std::vector<std::string> log;
};

// Like a real client, it cancels its download when it goes, through the
// download side it started it with (`host`, cleared once that side is gone).
class RecordingClient final : public scene::DownloadClient {
 public:
  RecordingClient() = default;
  RecordingClient(const RecordingClient&) = delete;
  RecordingClient& operator=(const RecordingClient&) = delete;
  ~RecordingClient() {
    // A test whose world or instance goes first has to set host to null, or this would call into a
    // destroyed object. The call is also made after a refused start or a forgotten download, when
    // the host holds no entry for this client.
    if (host) host->cancelDownload(*this);
  }
  bool start(scene::DownloadHost& through, const char* url, scene::DownloadSinkKind kind,
             const WideString& base) {
    // Set before the request and kept even if it is refused, so the destructor does not depend on
    // how startDownload turned out.
    host = &through;
    return through.startDownload(WideString::fromUtf8(url), *this, kind, base);
  }

  bool beginReceive() override {
    log += "begin;";
    return true;
  }
  bool receive(const uint8_t* bytes, std::size_t count) override {
    // Each block gets its own entry, so the log shows how the data was cut up as well as its
    // content. A buffered download written as "abc", "def", "g" appears as the single entry
    // "receive abcdefg;".
    log += "receive " + std::string(reinterpret_cast<const char*>(bytes), count) + ";";
    return acceptData;
  }
  void endReceive(bool success) override {
    log += success ? "end ok;" : "end failed;";
    // Runs from inside the module's notification, after the log entry is made. Tests use it to
    // change the download list while the module is still ending that very download.
    if (onEnd) onEnd(success);
  }
  // Set to false, it makes receive() refuse every block, after logging it, so the log still shows
  // what was offered.
  bool acceptData = true;
  std::string log;
  std::function<void(bool)> onEnd;
  scene::DownloadHost* host = nullptr;
};

// One stream as the browser holds it.
struct Stream {
  // np.url points into the string below, so a Stream must stay where it is once it has been
  // opened. The module is also given the address of np, and the tests compare cancelled streams by
  // that address.
  NPStream np{};
  std::string url;
};

class Streams : public HostTest {
 protected:
  // The order follows a browser's shutdown: open requests end first, then the instances go, and
  // only then are the shared registry and the recorded calls cleared, since destroying an instance
  // may still cancel streams through them.
  void TearDown() override {
    // A browser ends every request before its instance goes.
    for (const testing::UrlRequestCall& call : browser().urlRequests) {
      // The insert succeeds only for a request not yet ended, so its notify data is not handed
      // back a second time. The instance is null because the one that asked may be gone, as when a
      // test destroys an instance whose download is still open.
      if (ended_.insert(call.notifyData).second)
        NPP_URLNotify(nullptr, call.url.c_str(), NPRES_USER_BREAK, call.notifyData);
    }
    for (NPP_t* npp : alive_) NPP_Destroy(npp, nullptr);
    streamRegistry().clear();
    browser().reset();
    HostTest::TearDown();
  }

  // NPP_New with the parameters and saved data; the instance is destroyed at
  // the end of the test unless the test destroys it.
  PluginInstance* create(NPP_t& npp, std::vector<std::pair<std::string, std::string>> params = {},
                         NPSavedData* saved = nullptr) {
    // The strings are stored in the fixture because NPP_New receives bare pointers into them. A
    // deque leaves earlier entries in place when another is added, so a later create() does not
    // disturb the parameters of an instance already running.
    params_.push_back(std::move(params));
    auto& list = params_.back();
    std::vector<char*> names, values;
    for (auto& [name, value] : list) {
      names.push_back(name.data());
      values.push_back(value.data());
    }
    EXPECT_EQ(NPP_New(nullptr, &npp, NP_EMBED, static_cast<int16_t>(names.size()), names.data(),
                      values.data(), saved),
              NPERR_NO_ERROR);
    // Registers the handle for TearDown. The caller's NPP_t must therefore outlive the test body,
    // which is why handles come from newNpp() or are members of a fixture.
    alive_.push_back(&npp);
    return pluginInstanceOf(&npp);
  }

  void destroy(NPP_t& npp, NPSavedData** save = nullptr) {
    EXPECT_EQ(NPP_Destroy(&npp, save), NPERR_NO_ERROR);
    // Takes the handle off the list so that TearDown does not destroy it again. The handle must
    // have come from create() and not been destroyed before, as the result of the search is erased
    // without a check.
    alive_.erase(std::find(alive_.begin(), alive_.end(), &npp));
  }

  // The world stream in chunks of `chunk` bytes, ended as a browser ends it.
  Stream& openWorldStream(NPP_t& npp, const char* url) {
    // np starts zeroed and its notifyData stays null here. This marks a stream that the browser
    // opened for the embed itself, while openRequest() fills in the data of the request it
    // answers.
    streams_.emplace_back();
    Stream& stream = streams_.back();
    stream.url = url;
    stream.np.url = stream.url.c_str();
    uint16_t type = 0;
    EXPECT_EQ(
        NPP_NewStream(&npp, const_cast<char*>("application/vnd.talvora.kwm22"), &stream.np, false, &type),
        NPERR_NO_ERROR);
    // NP_NORMAL means that the data comes through NPP_Write. As type starts at 0, this also shows
    // that the module did set it.
    EXPECT_EQ(type, NP_NORMAL);
    return stream;
  }
  // Seven bytes with a chunk of 3 go out at offsets 0, 3 and 6 with lengths 3, 3 and 1. Offsets
  // count from the start of this call's bytes. The module has to accept each piece whole, even on
  // a stream it ignores. An empty string writes nothing, and chunk must not be 0.
  static void write(NPP_t& npp, Stream& stream, const std::string& bytes, size_t chunk) {
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      const int32_t len = static_cast<int32_t>(std::min(chunk, bytes.size() - at));
      // A copy is made because NPP_Write takes a pointer to writable data, and bytes is const.
      std::string piece = bytes.substr(at, static_cast<size_t>(len));
      EXPECT_EQ(NPP_Write(&npp, &stream.np, static_cast<int32_t>(at), len, piece.data()), len);
    }
  }
  void streamWorld(NPP_t& npp, const char* url, const std::string& bytes, size_t chunk) {
    Stream& stream = openWorldStream(npp, url);
    write(npp, stream, bytes, chunk);
    EXPECT_EQ(NPP_DestroyStream(&npp, &stream.np, NPRES_DONE), NPERR_NO_ERROR);
  }

  // Answers the module's request i: opens its stream with the MIME type,
  // writes the data, ends it with the reason.
  Stream& openRequest(NPP_t& npp, size_t i, const char* mimeType = "image/png") {
    const testing::UrlRequestCall& call = browser().urlRequests.at(i);
    streams_.emplace_back();
    Stream& stream = streams_.back();
    stream.url = call.url;
    stream.np.url = stream.url.c_str();
    // The notify data is what links this stream to the module's request. It has to be the same
    // pointer the module passed when asking for the URL.
    stream.np.notifyData = call.notifyData;
    uint16_t type = 0;
    EXPECT_EQ(NPP_NewStream(&npp, const_cast<char*>(mimeType), &stream.np, false, &type), NPERR_NO_ERROR);
    return stream;
  }
  void endRequest(NPP_t& npp, Stream& stream, NPReason reason) {
    EXPECT_EQ(NPP_DestroyStream(&npp, &stream.np, reason), NPERR_NO_ERROR);
    // Recorded before the notification, so TearDown will not end this request again. The stream is
    // destroyed first and the URL notified second, the order in which a browser reports the end of
    // a requested stream.
    ended_.insert(stream.np.notifyData);
    NPP_URLNotify(&npp, stream.url.c_str(), reason, stream.np.notifyData);
  }
  void answer(NPP_t& npp, size_t i, const std::string& data, NPReason reason = NPRES_DONE,
              const char* mimeType = "image/png") {
    Stream& stream = openRequest(npp, i, mimeType);
    // Three bytes at a time, so that all but the shortest answers arrive in several writes and a
    // buffered download has something to join.
    write(npp, stream, data, 3);
    endRequest(npp, stream, reason);
  }

  static scene::DownloadHost& downloads(scene::World* world) { return *world->downloadHost(); }

  // A deque, because tests hold references to earlier streams while opening more, and the module
  // holds their addresses. Growing a vector would move them.
  std::deque<Stream> streams_;
  std::deque<std::vector<std::pair<std::string, std::string>>> params_;
  // Instance handles live as long as the test, like a browser's.
  NPP_t& newNpp() { return npps_.emplace_back(); }

  std::deque<NPP_t> npps_;
  std::vector<NPP_t*> alive_;
  // Notify data of the requests already ended, by which TearDown tells them from those still open.
  std::set<void*> ended_;
};

bool hasNode(scene::World* world, const char* name) {
  // The world's own thread may be updating the scene, so the search runs under the world's lock.
  // Only the yes or no leaves this function, not a pointer to a node.
  loop::WorldLock lock(world->lockHandle());
  return world->findSceneNode(W(name)) != nullptr;
}

TEST_F(Streams, AWorldStreamedInChunksBecomesTheCurrentWorld) {
  const std::string world = testing::asString(fixtureWorld(loader::Compression::deflate));
  // One byte at a time splits every field of the format, 7 splits at odd places, and 256 and the
  // full length cover large pieces. The result must not depend on where the cuts fall.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{256}, world.size()}) {
    SCOPED_TRACE(chunk);
    NPP_t& npp = newNpp();
    PluginInstance* plugin = create(npp);
    RecordingEvents events;
    plugin->setListenerEvents(&events);
    scene::World* first = plugin->currentWorld();
    // The older file URL form writes the drive as "C|". The next two checks show that it is stored
    // as "C:" and that the base path is the URL without its last part.
    Stream& stream = openWorldStream(npp, "file:///C|/pages/sub/world.kwm");
    EXPECT_EQ(plugin->worldUrl(), W("file:///C:/pages/sub/world.kwm"));
    EXPECT_EQ(plugin->pendingWorld()->basePath(), W("file:///C:/pages/sub/"));
    write(npp, stream, world, chunk);
    // The count is of bytes as they came over the stream, before decompression. It equals the
    // length of this one world on each pass, so it does not add up across streams.
    EXPECT_EQ(progressByteCount(), world.size());
    EXPECT_EQ(plugin->currentWorld(), first) << "shown only once the stream has ended";
    EXPECT_EQ(NPP_DestroyStream(&npp, &stream.np, NPRES_DONE), NPERR_NO_ERROR);

    ASSERT_NE(plugin->currentWorld(), first);
    EXPECT_EQ(plugin->pendingWorld(), nullptr);
    EXPECT_TRUE(hasNode(plugin->currentWorld(), "Arm"));
    EXPECT_TRUE(plugin->isWorldStarted());
    EXPECT_TRUE(plugin->isWorldCompleted());
    EXPECT_EQ(plugin->currentDecoder(), nullptr) << "released once the world is complete";
    EXPECT_EQ(events.log, (std::vector<std::string>{"enable", "worldStart", "worldComplete"}));
    // Destroyed inside the loop because events belongs to this pass and has to be alive to record
    // the worldStop.
    destroy(npp);
    EXPECT_EQ(events.log.back(), "worldStop");
  }
}

TEST_F(Streams, ABadWorldStreamShowsTheErrorDisplayAndTheInstanceLivesOn) {
  NPP_t& npp = newNpp();
  PluginInstance* plugin = create(npp);
  scene::World* shown = plugin->currentWorld();
  // The progress world's named parts of the error display.
  scene::Animation* error = nullptr;
  scene::SceneNode* bar = nullptr;
  {
    loop::WorldLock lock(shown->lockHandle());
    auto root = std::make_unique<scene::GroupNode>();
    auto barNode = std::make_unique<scene::GroupNode>();
    barNode->setName(W("ProgressBarTransform"));
    bar = barNode.get();
    root->addChild(std::move(barNode));
    shown->setSceneRoot(std::move(root));
    // The order of the names matters, as the code below reaches the animations by index: 0 is
    // "AutoAnimation" and 1 is "Error". The module finds the parts by name, so the names must stay
    // exactly as they are.
    for (const char* name : {"AutoAnimation", "Error"}) {
      auto animation = std::make_unique<scene::Animation>();
      animation->setName(W(name));
      animation->attach(shown);
      animation->setAnimEndTime(2.0f);
      shown->animations().push_back(std::move(animation));
    }
    // Started here so that the later check means something: an animation that had never run would
    // also be reported as not running after the error.
    shown->animations()[0]->start();
    error = shown->animations()[1].get();
  }
  streamWorld(npp, "http://h/bad.kwm", "KWM22\x1a\x00 this is no world", 4);
  EXPECT_EQ(plugin->currentWorld(), shown);
  EXPECT_FALSE(plugin->isWorldStarted());
  {
    loop::WorldLock lock(shown->lockHandle());
    EXPECT_TRUE(error->isRunning());
    EXPECT_FALSE(shown->animations()[0]->isRunning());
    EXPECT_EQ(bar->visibility(), 0.0f);
  }
  // It goes on taking calls: a good world stream afterwards is shown.
  streamWorld(npp, "http://h/good.kwm", testing::asString(fixtureWorld()), 100);
  EXPECT_TRUE(hasNode(plugin->currentWorld(), "Arm"));
}

TEST_F(Streams, ASecondWorldStreamReplacesThePendingWorldAndTheFirstGoesNowhere) {
  NPP_t& npp = newNpp();
  PluginInstance* plugin = create(npp);
  const std::string a = testing::asString(fixtureWorld(loader::Compression::none, {}, "WorldA"));
  const std::string b = testing::asString(fixtureWorld(loader::Compression::none, {}, "WorldB"));
  Stream& first = openWorldStream(npp, "http://h/a.kwm");
  // The first 20 bytes go to a world that is still pending. Opening the second stream replaces
  // that world, and the rest of the first stream then has nowhere to go, but its writes must still
  // be accepted in full.
  write(npp, first, a.substr(0, 20), 5);
  Stream& second = openWorldStream(npp, "http://h/b.kwm");
  // The first stream's remaining bytes arrive between the second's.
  write(npp, second, b.substr(0, 30), 7);
  write(npp, first, a.substr(20), 5);
  write(npp, second, b.substr(30), 7);
  // The replaced stream ends before the second one. If the module took any stream's end for the
  // end of its current world, it would finish "WorldB" here, before its own stream was done.
  EXPECT_EQ(NPP_DestroyStream(&npp, &first.np, NPRES_DONE), NPERR_NO_ERROR);
  EXPECT_FALSE(plugin->isWorldStarted()) << "the replaced stream's end ends nothing";
  EXPECT_EQ(NPP_DestroyStream(&npp, &second.np, NPRES_DONE), NPERR_NO_ERROR);
  EXPECT_TRUE(hasNode(plugin->currentWorld(), "WorldB"));
  EXPECT_EQ(plugin->worldUrl(), W("http://h/b.kwm"));
}

TEST_F(Streams, SaveStateHandsBackTheWorldAsItWasLeft) {
  const std::vector<uint8_t> plain =
      fixtureWorld(loader::Compression::none, {}, "StreamedRoot", "http://h/w.kwm");
  NPP_t& npp = newNpp();
  create(npp, {{"SaveState", "true"}});
  // What goes in differs from the expected result in two ways: it is compressed, and it carries no
  // base path. The saved state is uncompressed and holds the base taken from the stream's URL.
  streamWorld(npp, "http://h/w.kwm", testing::asString(fixtureWorld(loader::Compression::deflate)), 64);
  NPSavedData* saved = nullptr;
  destroy(npp, &saved);
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(saved->len, static_cast<int32_t>(plain.size()));
  EXPECT_EQ(std::memcmp(saved->buf, plain.data(), plain.size()), 0) << "uncompressed, record for record";
  EXPECT_EQ(browser().blocks.size(), 2u) << "the record and its buffer, both from NPN_MemAlloc";

  // The next visit: the world comes back, starts and completes, and the
  // module frees what it was given.
  NPP_t& again = newNpp();
  // The parameter is spelt in lower case with the value "1" here and "SaveState" with "true"
  // above. Both have to switch saving on, or the saved data would be ignored.
  PluginInstance* plugin = create(again, {{"savestate", "1"}}, saved);
  EXPECT_TRUE(browser().blocks.empty());
  EXPECT_TRUE(plugin->restoredFromSavedData());
  EXPECT_TRUE(plugin->isWorldStarted());
  EXPECT_TRUE(plugin->isWorldCompleted());
  scene::World* restored = plugin->currentWorld();
  EXPECT_TRUE(hasNode(restored, "StreamedRoot"));
  // The page's world stream is read to its end and thrown away.
  streamWorld(again, "http://h/w.kwm",
              testing::asString(fixtureWorld(loader::Compression::none, {}, "Other")), 9);
  EXPECT_EQ(plugin->currentWorld(), restored);
  EXPECT_FALSE(hasNode(restored, "Other"));
  EXPECT_EQ(plugin->worldUrl(), W("http://h/w.kwm"));

  // Without "SaveState" saved data is not the module's.
  NPP_t& third = newNpp();
  // Both blocks come from NPN_MemAlloc so that they are counted among the browser's blocks. The
  // check for two remaining blocks then shows that the module neither used nor freed data it was
  // not entitled to.
  auto* record = static_cast<NPSavedData*>(NPN_MemAlloc(sizeof(NPSavedData)));
  record->buf = NPN_MemAlloc(static_cast<uint32_t>(plain.size()));
  std::memcpy(record->buf, plain.data(), plain.size());
  record->len = static_cast<int32_t>(plain.size());
  PluginInstance* ignoring = create(third, {}, record);
  EXPECT_FALSE(ignoring->restoredFromSavedData());
  EXPECT_FALSE(ignoring->isWorldStarted());
  EXPECT_EQ(browser().blocks.size(), 2u);
  NPSavedData* none = nullptr;
  destroy(third, &none);
  EXPECT_EQ(none, nullptr) << "nothing saved without SaveState";
}

TEST_F(Streams, AnAllocationFailureSavesNothing) {
  // Saving needs two blocks. With 0 the first allocation fails, and with 1 the first succeeds and
  // the second fails, so the module has to give the first one back.
  for (int allocations : {0, 1}) {
    SCOPED_TRACE(allocations);
    NPP_t& npp = newNpp();
    create(npp, {{"SaveState", "true"}});
    streamWorld(npp, "http://h/w.kwm", testing::asString(fixtureWorld()), 64);
    // Set only after the world has been loaded, so the limit falls on the allocations made while
    // saving.
    browser().allocationsLeft = allocations;
    NPSavedData* saved = nullptr;
    destroy(npp, &saved);
    EXPECT_EQ(saved, nullptr);
    EXPECT_TRUE(browser().blocks.empty()) << "what was allocated is given back";
  }
}

TEST_F(Streams, APageLeftBeforeItsOwnWorldStartsSavesNothing) {
  // What is shown until then is the progress world, in its error state after
  // a bad stream; saved, it would come back on every later visit in place of
  // the page's world.
  const std::string world = testing::asString(fixtureWorld());
  const std::string waiting = testing::asString(fixtureWorld(loader::Compression::none, {{"img.png"}}));
  struct Case {
    const char* name;
    std::string bytes;  // written to the world stream
    NPReason end;       // how the stream ends: a browser ends it before NPP_Destroy
  };
  const Case cases[] = {
      {"no world stream yet", "", NPRES_DONE},
      {"half the world arrived", world.substr(0, world.size() / 2), NPRES_USER_BREAK},
      {"a bad world stream", "KWM22\x1a not a world at all", NPRES_DONE},
      {"the world waits for its image", waiting, NPRES_DONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NPP_t& npp = newNpp();
    PluginInstance* plugin = create(npp, {{"SaveState", "true"}});
    // An empty entry stands for the case with no world stream at all, and no stream is opened for
    // it.
    if (!c.bytes.empty()) {
      Stream& stream = openWorldStream(npp, "http://h/w/world.kwm");
      write(npp, stream, c.bytes, 16);
      EXPECT_EQ(NPP_DestroyStream(&npp, &stream.np, c.end), NPERR_NO_ERROR);
    }
    EXPECT_FALSE(plugin->isWorldStarted());
    NPSavedData* saved = nullptr;
    destroy(npp, &saved);
    EXPECT_EQ(saved, nullptr);
    EXPECT_TRUE(browser().blocks.empty());
  }
}

TEST_F(Streams, ARestoredWorldLeftBeforeItStartsHandsBackTheStateItCameFrom) {
  NPP_t& npp = newNpp();
  create(npp, {{"SaveState", "true"}});
  streamWorld(npp, "http://h/w/world.kwm",
              testing::asString(fixtureWorld(loader::Compression::none, {{"img.png"}})), 50);
  // The image data is useless, but its download has now ended, and that is all the world waits
  // for. Without this answer the world would not start and nothing would be saved.
  answer(npp, 0, "not a picture");
  NPSavedData* saved = nullptr;
  destroy(npp, &saved);
  ASSERT_NE(saved, nullptr);
  // Copied now, because the next create() passes the blocks to the module, which frees them.
  const std::string first(static_cast<const char*>(saved->buf), static_cast<size_t>(saved->len));

  // Left while the restored world still waits for its image.
  NPP_t& again = newNpp();
  PluginInstance* plugin = create(again, {{"SaveState", "true"}}, saved);
  EXPECT_FALSE(plugin->isWorldStarted());
  NPSavedData* handedBack = nullptr;
  destroy(again, &handedBack);
  ASSERT_NE(handedBack, nullptr);
  // The world was restored but never started, so the bytes must be those it was built from and not
  // a progress world or an empty result.
  EXPECT_EQ(std::string(static_cast<const char*>(handedBack->buf), static_cast<size_t>(handedBack->len)),
            first);

  // Saved data the decoder refuses is not handed on to the next visit.
  NPN_MemFree(handedBack->buf);
  // The record is kept and only its buffer is replaced, again through NPN_MemAlloc since the
  // module will free it. The length is given as 9 because the data contains a zero byte, at which
  // string functions would stop.
  handedBack->buf = NPN_MemAlloc(9);
  std::memcpy(handedBack->buf, "KWM22\x1a\0\x01\x02", 9);
  handedBack->len = 9;
  NPP_t& third = newNpp();
  PluginInstance* broken = create(third, {{"SaveState", "true"}}, handedBack);
  EXPECT_FALSE(broken->isWorldStarted());
  NPSavedData* none = nullptr;
  destroy(third, &none);
  EXPECT_EQ(none, nullptr);
}

TEST_F(Streams, ARestoredWorldWaitingForItsImageIsNotReplacedByTheStream) {
  NPP_t& npp = newNpp();
  create(npp, {{"SaveState", "true"}});
  streamWorld(npp, "http://h/w/world.kwm",
              testing::asString(fixtureWorld(loader::Compression::none, {{"img.png"}})), 50);
  ASSERT_EQ(browser().urlRequests.size(), 1u);
  EXPECT_EQ(browser().urlRequests[0].url, "http://h/w/img.png");
  answer(npp, 0, "not a picture");
  NPSavedData* saved = nullptr;
  destroy(npp, &saved);
  ASSERT_NE(saved, nullptr);

  // Cleared so that index 0 and the size below refer to the second visit alone. The one request
  // dropped here has already been answered, so TearDown has nothing left to end for it.
  browser().urlRequests.clear();
  NPP_t& again = newNpp();
  PluginInstance* plugin = create(again, {{"SaveState", "true"}}, saved);
  // The saved state carries the world's base: the image is asked for where
  // the first visit found it, before the page's stream gives any URL.
  ASSERT_EQ(browser().urlRequests.size(), 1u);
  EXPECT_EQ(browser().urlRequests[0].url, "http://h/w/img.png");
  EXPECT_FALSE(plugin->isWorldStarted()) << "its important image is still loading";
  streamWorld(again, "http://h/w/world.kwm", "whatever the stream holds", 4);
  EXPECT_FALSE(plugin->isWorldStarted());
  // No data is written at all, only the end of the stream with an error. The world is released by
  // the end of the download, whatever its reason.
  answer(again, 0, "", NPRES_NETWORK_ERR);
  EXPECT_TRUE(plugin->isWorldStarted()) << "a failed image still lets the world start";
  EXPECT_TRUE(hasNode(plugin->currentWorld(), "Arm"));
}

// A started world with the test's own clients downloading through it.
class Downloads : public Streams {
 protected:
  void SetUp() override {
    Streams::SetUp();
    plugin_ = create(npp_);
    streamWorld(npp_, "http://h/worlds/world.kwm", testing::asString(fixtureWorld()), 1000);
    ASSERT_TRUE(plugin_->isWorldStarted());
  }
  bool start(RecordingClient& client, const char* url,
             scene::DownloadSinkKind kind = scene::DownloadSinkKind::buffered) {
    scene::World* world = plugin_->currentWorld();
    return client.start(downloads(world), url, kind, world->basePath());
  }

  NPP_t npp_{};
  PluginInstance* plugin_ = nullptr;
};

TEST_F(Downloads, RelativeUrlsResolveAgainstTheWorldsDirectory) {
  // "word:file.png" shows that a colon alone does not make a URL absolute: it is treated as a file
  // name. A full URL, a path with a leading slash and a drive path are passed on unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"sub/a.png", "http://h/worlds/sub/a.png"},     {"word:file.png", "http://h/worlds/word:file.png"},
      {"http://other/b.png", "http://other/b.png"},   {"/root/c.png", "/root/c.png"},
      {"C:\\pictures\\d.png", "C:\\pictures\\d.png"},
  };
  std::vector<RecordingClient> clients(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    ASSERT_TRUE(start(clients[i], cases[i].first));
    EXPECT_EQ(browser().urlRequests.back().url, cases[i].second);
    // A request without a target has its data streamed to the plug-in. With one, the browser would
    // load the URL into a window or frame.
    EXPECT_FALSE(browser().urlRequests.back().hasTarget);
  }
}

TEST_F(Downloads, TheSecondRequestForOneClientIsRefusedAndTheFirstRuns) {
  RecordingClient client;
  // The client drops its finished download while the module is still inside the call that reports
  // the end, so the module must not rely on the entry afterwards.
  client.onEnd = [&](bool success) {
    if (success) downloads(plugin_->currentWorld()).forgetDownload(client);
  };
  ASSERT_TRUE(start(client, "a.png"));
  EXPECT_FALSE(start(client, "b.png"));
  ASSERT_EQ(browser().urlRequests.size(), 1u);
  answer(npp_, 0, "abcdefg");
  EXPECT_EQ(client.log, "begin;receive abcdefg;end ok;");
  EXPECT_EQ(plugin_->downloadManager()->downloadCount(), 0u) << "forgotten from endReceive";
  EXPECT_EQ(streamRegistry().count(), 0);
}

TEST_F(Downloads, AFailedDownloadStaysUntilTheClientCancelsIt) {
  RecordingClient client;
  ASSERT_TRUE(start(client, "a.png"));
  answer(npp_, 0, "partial", NPRES_NETWORK_ERR);
  // No begin and no receive: a buffered download passes its data on only after a successful end,
  // so the part that did arrive is not shown to the client.
  EXPECT_EQ(client.log, "end failed;");
  EXPECT_FALSE(start(client, "a.png")) << "the failed entry is still there";
  downloads(plugin_->currentWorld()).cancelDownload(client);
  EXPECT_TRUE(browser().destroyedStreams.empty()) << "its stream is long gone";
  EXPECT_TRUE(start(client, "a.png"));
}

TEST_F(Downloads, AnHtmlAnswerReachesTheClientAsAFailureWithNoData) {
  RecordingClient client;
  ASSERT_TRUE(start(client, "a.png"));
  Stream& stream = openRequest(npp_, 0, "text/html");
  EXPECT_EQ(streamRegistry().count(), 0) << "not registered";
  // The writes must still report every byte as taken, although the data is dropped. The browser's
  // NPRES_DONE at the end does not turn the answer into a success.
  write(npp_, stream, "<html>404</html>", 4);
  endRequest(npp_, stream, NPRES_DONE);
  EXPECT_EQ(client.log, "end failed;");

  // "text/html" is compared with case: other spellings are data.
  RecordingClient other;
  ASSERT_TRUE(start(other, "b.png"));
  answer(npp_, 1, "<html/>", NPRES_DONE, "TEXT/HTML");
  EXPECT_EQ(other.log, "begin;receive <html/>;end ok;");
}

TEST_F(Downloads, EveryOpenStreamCanBeCancelledHoweverManyAreOpen) {
  // More than the eight streams a fixed table once held.
  std::vector<RecordingClient> clients(12);
  std::vector<Stream*> open;
  for (size_t i = 0; i < clients.size(); ++i) {
    ASSERT_TRUE(
        start(clients[i], ("p" + std::to_string(i) + ".png").c_str(), scene::DownloadSinkKind::streamed));
    open.push_back(&openRequest(npp_, i));
  }
  EXPECT_EQ(streamRegistry().count(), static_cast<int>(clients.size()));
  for (size_t i = 0; i < clients.size(); ++i) write(npp_, *open[i], "x" + std::to_string(i), 10);
  EXPECT_EQ(clients[11].log, "begin;receive x11;");
  // Indexes 11 and 8 lie beyond the first eight streams and 3 lies within them. They are cancelled
  // from last to first, so finding a stream cannot depend on the order of opening.
  for (size_t i : {size_t{11}, size_t{8}, size_t{3}})
    downloads(plugin_->currentWorld()).cancelDownload(clients[i]);
  ASSERT_EQ(browser().destroyedStreams.size(), 3u);
  EXPECT_EQ(browser().destroyedStreams[0].stream, &open[11]->np);
  EXPECT_EQ(browser().destroyedStreams[1].stream, &open[8]->np);
  EXPECT_EQ(browser().destroyedStreams[2].stream, &open[3]->np);
  for (const auto& call : browser().destroyedStreams) EXPECT_EQ(call.reason, NPRES_USER_BREAK);
  // The browser ends them all; the cancelled ones tell their clients nothing.
  for (size_t i = 0; i < clients.size(); ++i) {
    const bool cancelled = i == 11 || i == 8 || i == 3;
    endRequest(npp_, *open[i], cancelled ? NPRES_USER_BREAK : NPRES_DONE);
  }
  EXPECT_EQ(clients[0].log, "begin;receive x0;end ok;");
  EXPECT_EQ(clients[9].log, "begin;receive x9;end ok;");
  // The log stops after the data. A cancelled client gets no endReceive, even though the browser
  // still destroys the stream and notifies the URL.
  EXPECT_EQ(clients[11].log, "begin;receive x11;");
  EXPECT_EQ(streamRegistry().count(), 0);
}

TEST_F(Downloads, ARefusedBlockCancelsTheStreamFromInsideTheWrite) {
  RecordingClient client;
  client.acceptData = false;
  ASSERT_TRUE(start(client, "anim.kwa", scene::DownloadSinkKind::streamed));
  Stream& stream = openRequest(npp_, 0);
  // The client refuses the block, yet the write still returns its full length. The refusal shows
  // in the request to destroy the stream, not in the result of the write.
  write(npp_, stream, "abc", 3);
  ASSERT_EQ(browser().destroyedStreams.size(), 1u);
  EXPECT_EQ(browser().destroyedStreams[0].stream, &stream.np);
  EXPECT_EQ(client.log, "begin;receive abc;end failed;");
  endRequest(npp_, stream, NPRES_USER_BREAK);
  EXPECT_EQ(client.log, "begin;receive abc;end failed;end failed;") << "and again at the browser's end";
}

TEST_F(Downloads, ABrowserThatEndsTheStreamInsideTheCancelIsSafe) {
  RecordingClient client;
  ASSERT_TRUE(start(client, "a.png"));
  Stream& stream = openRequest(npp_, 0);
  // Here the browser destroys the stream and notifies the URL before NPN_DestroyStream returns.
  // The module is re-entered in the middle of its own cancel, and by then the client must already
  // be detached and the entry must be removed only once.
  browser().onDestroyStream = [&](NPStream* np, NPReason reason) {
    ASSERT_EQ(np, &stream.np);
    endRequest(npp_, stream, reason);
  };
  downloads(plugin_->currentWorld()).cancelDownload(client);
  EXPECT_EQ(client.log, "") << "a cancelled client hears nothing";
  EXPECT_EQ(plugin_->downloadManager()->downloadCount(), 0u);
}

TEST_F(Downloads, ReplacingTheWorldCancelsTheOldWorldsDownloadsOnly) {
  RecordingClient old;
  ASSERT_TRUE(start(old, "old.png"));
  Stream& oldStream = openRequest(npp_, 0);
  // The next world is loading and has a download of its own in flight.
  Stream& next = openWorldStream(npp_, "http://h/worlds/next.kwm");
  write(npp_, next, testing::asString(fixtureWorld(loader::Compression::none, {}, "Next")), 100);
  RecordingClient fresh;
  // Started through the pending world, not the one on show. Each download belongs to the world
  // whose download host it was started with, and this decides which ones go when the worlds
  // change.
  ASSERT_TRUE(fresh.start(downloads(plugin_->pendingWorld()), "new.png", scene::DownloadSinkKind::streamed,
                          plugin_->pendingWorld()->basePath()));
  Stream& freshStream = openRequest(npp_, 1);
  EXPECT_EQ(NPP_DestroyStream(&npp_, &next.np, NPRES_DONE), NPERR_NO_ERROR);
  ASSERT_TRUE(hasNode(plugin_->currentWorld(), "Next"));
  old.host = nullptr;  // its world has gone

  ASSERT_EQ(browser().destroyedStreams.size(), 1u);
  EXPECT_EQ(browser().destroyedStreams[0].stream, &oldStream.np);
  EXPECT_EQ(browser().destroyedStreams[0].reason, NPRES_USER_BREAK);
  // A cancel only asks the browser to stop. The stream's end and the notification still arrive
  // after the old world has gone, and they must not reach its client.
  endRequest(npp_, oldStream, NPRES_USER_BREAK);
  EXPECT_EQ(old.log, "");
  write(npp_, freshStream, "more", 4);
  endRequest(npp_, freshStream, NPRES_DONE);
  EXPECT_EQ(fresh.log, "begin;receive more;end ok;");
}

TEST_F(Downloads, DestroyingAnInstanceCancelsItsOwnStreamsOnly) {
  NPP_t& other = newNpp();
  PluginInstance* second = create(other);
  RecordingClient mine, theirs;
  ASSERT_TRUE(start(mine, "mine.png"));
  // An absolute URL with an empty base, so the request does not depend on the second instance
  // having loaded a world from any address.
  ASSERT_TRUE(theirs.start(downloads(second->currentWorld()), "http://h/theirs.png",
                           scene::DownloadSinkKind::buffered, WideString()));
  Stream& mineStream = openRequest(npp_, 0);
  Stream& theirStream = openRequest(other, 1);
  destroy(npp_);
  mine.host = nullptr;  // its instance has gone
  ASSERT_EQ(browser().destroyedStreams.size(), 1u);
  EXPECT_EQ(browser().destroyedStreams[0].stream, &mineStream.np);
  EXPECT_EQ(browser().destroyedStreams[0].reason, NPRES_USER_BREAK);
  // The registry is shared by all instances, so the count of 1 shows that destroying one instance
  // removed only its own entry.
  EXPECT_EQ(streamRegistry().count(), 1);
  answer(other, 1, "ok");
  static_cast<void>(theirStream);
  EXPECT_EQ(theirs.log, "begin;receive ok;end ok;");
}

class OldBrowser : public Streams {
 protected:
  void SetUp() override {
    Streams::SetUp();
    // The base fixture has already initialised the module. It is shut down and initialised again
    // because the version it works with is the one in the function table passed to NP_Initialize.
    NP_Shutdown();
    browser().reset(8);
    ASSERT_EQ(NP_Initialize(&browser().funcs), NPERR_NO_ERROR);
  }
};

TEST_F(OldBrowser, MinorVersionEightMakesEveryDownloadFail) {
  NPP_t& npp = newNpp();
  PluginInstance* plugin = create(npp);
  // The world's important image cannot be had; the world starts all the same.
  streamWorld(npp, "http://h/w.kwm", testing::asString(fixtureWorld(loader::Compression::none, {{"a.png"}})),
              100);
  EXPECT_TRUE(browser().urlRequests.empty()) << "the browser is never asked";
  EXPECT_TRUE(plugin->isWorldStarted());
  RecordingClient client;
  scene::World* world = plugin->currentWorld();
  EXPECT_FALSE(client.start(downloads(world), "b.png", scene::DownloadSinkKind::buffered, WideString()));
  // The false result is the only sign of the refusal. The client gets no endReceive for a download
  // that was not accepted, and no entry is left behind for it.
  EXPECT_EQ(client.log, "");
  EXPECT_EQ(plugin->downloadManager()->downloadCount(), 0u);
}

}  // namespace
}  // namespace kwm::host
