// The pieces of a requested download on their own: URL rules, the stream
// registry, the sinks and the download manager with a downloader of the
// test's own.
#include "download_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "download_sink.h"
#include "stream_registry.h"
#include "url_util.h"

namespace kwm::host {
namespace {

// Tests the stages a download passes through, first apart and then joined by DownloadManager. A
// URL is resolved against its world's base, a sink of the requested kind carries the bytes to a
// client, and the manager ties one client to one downloader. RecordingClient and FakeDownloader
// write what they are told into text logs, so a test compares both the calls and their order in a
// single string or list. The manager tests use no network: FakeFactory hands out numbered
// downloaders that merely answer start and cancel.
WideString W(const char* text) { return WideString::fromUtf8(text); }

// A client that records what reaches it.
class RecordingClient final : public scene::DownloadClient {
 public:
  // The call is logged before the answer is given, so a refused begin still shows in the log;
  // receive does the same with its bytes.
  bool beginReceive() override {
    log += "begin;";
    return acceptBegin;
  }
  bool receive(const uint8_t* bytes, std::size_t count) override {
    log += "receive " + std::string(reinterpret_cast<const char*>(bytes), count) + ";";
    return acceptData;
  }
  void endReceive(bool success) override { log += success ? "end ok;" : "end failed;"; }

  bool acceptBegin = true;
  bool acceptData = true;
  std::string log;
};

TEST(UrlRules, RelativeUrlsAndTheirResolution) {
  struct Case {
    const char* url;
    bool relative;
  };
  // The rule behind the rows: a URL is absolute when it starts with a slash or backslash, or when
  // a colon among its first 8 units is followed by one. In "abcdefg:/x" the colon is at index 7
  // and counts; in "longscheme:/x" it is at index 10 and does not.
  const Case cases[] = {
      {"", true},
      {"a.png", true},
      {"tex/a.png", true},
      {"word:file.png", true},  // no slash after the colon
      {"http://host/a.png", false},
      {"file:///C:/w/a.png", false},
      {"/root/a.png", false},
      {"\\share\\a.png", false},
      {"C:\\w\\a.png", false},
      {"C|/w/a.png", false},    // a bar stands for the colon when there is none
      {"longscheme:/x", true},  // the colon lies beyond the first 8 units
      {"abcdefg:/x", false},    // the 8th unit is the colon
      {"trail:", true},         // nothing after the colon
      {"a|b:/x", false},        // a colon wins over an earlier bar
  };
  const WideString base = W("http://host/worlds/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(isRelativeUrl(W(c.url)), c.relative);
    // Resolving is plain concatenation for a relative URL, so the empty one gives the base itself;
    // an absolute URL comes back unchanged.
    const WideString expected =
        c.relative ? W((std::string("http://host/worlds/") + c.url).c_str()) : W(c.url);
    EXPECT_EQ(resolveUrl(W(c.url), base), expected);
  }
}

TEST(UrlRules, TheWorldUrlTakesAColonForItsFirstBar) {
  EXPECT_EQ(worldUrlFromBrowser("file:///C|/pages/a|b.kwm"), W("file:///C:/pages/a|b.kwm"));
  EXPECT_EQ(worldUrlFromBrowser(nullptr), WideString());
  // Browser text is cut at 32767 units.
  const std::string longUrl(40000, 'a');
  EXPECT_EQ(urlFromBrowser(longUrl.c_str()).size(), kMaxUrlUnits);
  EXPECT_EQ(urlToBrowser(W("http://h/\xc3\xa4.png")), "http://h/\xc3\xa4.png");
}

TEST(StreamRegistryTest, EveryStreamIsRegisteredHoweverManyAreOpen) {
  StreamRegistry registry;
  NPP_t a{}, b{};
  constexpr int kStreams = 20;
  NPStream streams[kStreams]{};
  // The notify values are all zero; streams are told apart by the address of their element, not by
  // its content.
  int notify[kStreams]{};
  // Every fourth stream goes to b: 3, 7, 11, 15 and 19. The other 15 belong to a.
  for (int i = 0; i < kStreams; ++i) EXPECT_TRUE(registry.add(i % 4 == 3 ? &b : &a, &streams[i], &notify[i]));
  EXPECT_EQ(registry.count(), kStreams);
  EXPECT_FALSE(registry.add(&a, nullptr, &notify[0])) << "no stream, nothing to register";
  for (int i : {0, 8, 16, 18}) EXPECT_EQ(registry.findByNotifyData(&a, &notify[i]), &streams[i]) << i;
  EXPECT_EQ(registry.findByNotifyData(&b, &notify[8]), nullptr) << "another instance's stream";
  registry.remove(&streams[8]);
  EXPECT_EQ(registry.findByNotifyData(&a, &notify[8]), nullptr);
  registry.removeByNotifyData(&notify[16]);
  EXPECT_EQ(registry.findByNotifyData(&a, &notify[16]), nullptr);
  EXPECT_EQ(registry.count(), kStreams - 2);
  std::vector<NPStream*> ofB = registry.takeStreamsOf(&b);
  EXPECT_EQ(ofB, (std::vector<NPStream*>{&streams[19], &streams[15], &streams[11], &streams[7], &streams[3]}))
      << "the latest first";
  EXPECT_EQ(registry.count(), kStreams - 2 - 5);
  EXPECT_EQ(registry.takeStreamsOf(&b), std::vector<NPStream*>{});
  // Of a's 15 streams, 8 and 16 were removed above, which leaves 13: 20 - 2 - 5.
  EXPECT_EQ(registry.takeStreamsOf(&a).size(), static_cast<size_t>(kStreams - 2 - 5));
  EXPECT_EQ(registry.count(), 0);
}

TEST(DownloadSinks, BufferedHandsOverTheWholeFileAtTheEnd) {
  struct Case {
    const char* name;
    bool success;
    bool acceptBegin;
    bool acceptData;
    const char* log;
  };
  // The log tells when the client learns of a refusal or failure: a refused begin gets no bytes,
  // and a failed transfer skips even the begin although blocks had been written.
  const Case cases[] = {
      {"success", true, true, true, "begin;receive abcdef;end ok;"},
      {"refused begin", true, false, true, "begin;end failed;"},
      {"refused data", true, true, false, "begin;receive abcdef;end failed;"},
      {"failed transfer", false, true, true, "end failed;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingClient client;
    client.acceptBegin = c.acceptBegin;
    client.acceptData = c.acceptData;
    std::shared_ptr<DownloadSink> sink = DownloadSink::make(0);
    ASSERT_NE(sink, nullptr);
    sink->setNext(&client);
    EXPECT_TRUE(sink->write(reinterpret_cast<const uint8_t*>("abc"), 3));
    // An empty write with a null pointer is accepted and adds nothing, so the client later
    // receives abcdef as one block.
    EXPECT_TRUE(sink->write(nullptr, 0));
    EXPECT_TRUE(sink->write(reinterpret_cast<const uint8_t*>("def"), 3));
    EXPECT_EQ(client.log, "") << "nothing before the end";
    sink->end(c.success);
    EXPECT_EQ(client.log, c.log);
  }
  EXPECT_EQ(DownloadSink::make(2), nullptr);
  EXPECT_EQ(DownloadSink::make(-1), nullptr);
}

TEST(DownloadSinks, StreamedPassesEachBlockAndStopsAtARefusal) {
  RecordingClient client;
  std::shared_ptr<DownloadSink> sink = DownloadSink::make(1);
  sink->setNext(&client);
  EXPECT_TRUE(sink->write(nullptr, 0));
  EXPECT_EQ(client.log, "") << "no bytes, no begin";
  EXPECT_TRUE(sink->write(reinterpret_cast<const uint8_t*>("ab"), 2));
  EXPECT_TRUE(sink->write(reinterpret_cast<const uint8_t*>("cd"), 2));
  client.acceptData = false;
  // The refused block is logged, since the client saw it, but the write reports false; the next
  // one fails without reaching receive, so gh is absent from the log.
  EXPECT_FALSE(sink->write(reinterpret_cast<const uint8_t*>("ef"), 2));
  EXPECT_FALSE(sink->write(reinterpret_cast<const uint8_t*>("gh"), 2)) << "nothing after a refusal";
  sink->end(false);
  // Two failed ends follow the refused block, so a client has to bear hearing of the failure more
  // than once.
  EXPECT_EQ(client.log, "begin;receive ab;receive cd;receive ef;end failed;end failed;");

  RecordingClient refusing;
  refusing.acceptBegin = false;
  std::shared_ptr<DownloadSink> second = DownloadSink::make(1);
  second->setNext(&refusing);
  EXPECT_FALSE(second->write(reinterpret_cast<const uint8_t*>("ab"), 2));
  EXPECT_EQ(refusing.log, "begin;");
  // A sink without its client takes data and tells nobody.
  second->setNext(nullptr);
  EXPECT_TRUE(second->write(reinterpret_cast<const uint8_t*>("ab"), 2));
  second->end(true);
}

// Records its start and cancel in a log shared by every fake downloader.
class FakeDownloader final : public Downloader {
 public:
  FakeDownloader(std::vector<std::string>& log, bool startAnswer, int id)
      : log_(log), startAnswer_(startAnswer), id_(id) {}
  bool start(const WideString& url) override {
    log_.push_back("start " + std::to_string(id_) + " " + url.toUtf8());
    return startAnswer_;
  }
  void cancel() override { log_.push_back("cancel " + std::to_string(id_)); }

 private:
  std::vector<std::string>& log_;
  bool startAnswer_;
  int id_;
};

class FakeFactory final : public DownloaderFactory {
 public:
  std::shared_ptr<Downloader> makeDownloader() override {
    if (!make) return nullptr;
    // The id is the downloader's place in made as well, and it advances for each one handed out,
    // even if the manager then drops it.
    auto downloader = std::make_shared<FakeDownloader>(log, startAnswer, next++);
    made.push_back(downloader);
    return downloader;
  }
  std::vector<std::string> log;
  // Weak pointers leave ownership with the manager: expired() then shows that it has let a
  // downloader go.
  std::vector<std::weak_ptr<FakeDownloader>> made;
  bool make = true;
  bool startAnswer = true;
  int next = 0;
};

class DownloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { manager_.setDownloaderFactory(&factory_); }

  bool start(RecordingClient& client, const char* url, int32_t kind = 0, const void* group = nullptr) {
    return manager_.startDownload(W(url), client, kind, W("http://h/w/"), group);
  }

  // Declared before manager_ and so destroyed after it; the manager is given a pointer to the
  // factory, and the downloaders write to its log.
  FakeFactory factory_;
  DownloadManager manager_;
};

TEST_F(DownloadManagerTest, OneDownloadPerClientStartedWithTheResolvedUrl) {
  RecordingClient client;
  EXPECT_TRUE(start(client, "a.png"));
  EXPECT_FALSE(start(client, "b.png")) << "a second download for the same client";
  EXPECT_EQ(factory_.log, (std::vector<std::string>{"start 0 http://h/w/a.png"}));
  EXPECT_EQ(manager_.downloadCount(), 1u);
  EXPECT_TRUE(manager_.hasDownload(client));
  // The refused downloader was let go of; the first one is still the entry's.
  EXPECT_TRUE(factory_.made[1].expired());
  EXPECT_FALSE(factory_.made[0].expired());
}

TEST_F(DownloadManagerTest, AStartThatCannotHappenKeepsNothing) {
  RecordingClient client;
  EXPECT_FALSE(start(client, "a.png", 7)) << "no sink of that kind";
  // From here each step takes away one more condition for a start: the downloader refuses, then
  // the factory makes none, then there is no factory.
  factory_.startAnswer = false;
  EXPECT_FALSE(start(client, "http://x/a.png"));
  EXPECT_EQ(manager_.downloadCount(), 0u);
  factory_.make = false;
  EXPECT_FALSE(start(client, "a.png"));
  manager_.setDownloaderFactory(nullptr);
  EXPECT_FALSE(start(client, "a.png"));
  EXPECT_EQ(client.log, "") << "nothing reaches the client";
}

TEST_F(DownloadManagerTest, CancelForgetAndTheGroups) {
  RecordingClient c0, c1, c2, c3;
  // The values are equal; the two groups differ only by address.
  const int worldA = 0, worldB = 0;
  ASSERT_TRUE(start(c0, "0", 0, &worldA));
  ASSERT_TRUE(start(c1, "1", 1, &worldB));
  ASSERT_TRUE(start(c2, "2", 0, &worldA));
  ASSERT_TRUE(start(c3, "3", 1, &worldA));
  factory_.log.clear();

  manager_.forgetDownload(c3);
  EXPECT_TRUE(factory_.log.empty()) << "forgetting does not cancel";
  EXPECT_TRUE(factory_.made[3].expired());
  manager_.cancelDownload(c0);
  EXPECT_EQ(factory_.log, (std::vector<std::string>{"cancel 0"}));
  manager_.cancelDownload(c0);
  EXPECT_EQ(factory_.log.size(), 1u) << "no entry left to cancel";
  EXPECT_TRUE(start(c0, "0 again", 0, &worldB)) << "a cancelled client may start again";

  factory_.log.clear();
  manager_.cancelDownloadsOf(&worldA);
  // Group A had 0, 2 and 3, but 0 was cancelled and started again under B, and 3 was forgotten, so
  // only 2 remains.
  EXPECT_EQ(factory_.log, (std::vector<std::string>{"cancel 2"}));
  EXPECT_FALSE(manager_.hasDownload(c2));
  EXPECT_TRUE(manager_.hasDownload(c1));

  factory_.log.clear();
  // Left are c1 with downloader 1 and the restarted c0, whose second start took id 4.
  manager_.cancelAllDownloads();
  // The last entry first.
  EXPECT_EQ(factory_.log, (std::vector<std::string>{"cancel 4", "cancel 1"}));
  EXPECT_EQ(manager_.downloadCount(), 0u);
  EXPECT_EQ(c0.log + c1.log + c2.log + c3.log, "") << "the manager's own operations tell no client";
}

}  // namespace
}  // namespace kwm::host
