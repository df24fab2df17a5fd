// The URL image: its record, its download through a fake download manager
// with the buffered sink's behaviour, progress accounting, setURL, the
// decode's effect on the pixel store and on the materials, duplication.

#include "images/image_url.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "images/register.h"
#include "jpeg_fixtures.h"
#include "png_fixtures.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::images {
namespace {

using Bytes = std::vector<uint8_t>;
using scene::DownloadClient;
using scene::ObjectKind;

// Turns the plain literals of the tests into the wide strings that the scene interfaces take.
WideString W(const char* s) { return WideString::fromUtf8(s); }

// One shared record of what the items report, in order.
using Log = std::vector<std::string>;

// The host's download manager as far as an item can tell: one entry per
// client, and a buffered sink that hands the whole file over at the end.
class FakeDownloads final : public scene::DownloadHost {
 public:
  explicit FakeDownloads(Log& log) : log_(log) {}

  struct Entry {
    std::string url;
    std::string base;
    scene::DownloadSinkKind kind;
  };

  // Every call counts in starts, a refused one too. A client that still has an entry is refused,
  // so it must cancel or forget the old one before it can ask again, and setURL depends on this.
  // The URL and the base are kept apart, as the image passes them, so that a test can check both.
  bool startDownload(const WideString& url, DownloadClient& client, scene::DownloadSinkKind kind,
                     const WideString& base) override {
    ++starts;
    if (refuse || entries.count(&client)) return false;
    entries[&client] = {url.toUtf8(), base.toUtf8(), kind};
    return true;
  }
  // Cancelling and forgetting both remove the entry and differ only in their counter, which lets a
  // test tell an abandoned download from a finished one. Neither counts when the client has no
  // entry, so a repeated release does not disturb the numbers.
  void cancelDownload(DownloadClient& client) override {
    if (entries.erase(&client)) ++cancels;
  }
  void forgetDownload(DownloadClient& client) override {
    if (entries.erase(&client)) ++forgets;
  }
  bool worldStarted() const override { return started; }
  void addProgressBytes(uint32_t count) override { progress += count; }
  void downloadReady(scene::WorldObject& item, int32_t status) override {
    log_.push_back("ready " + item.name().toUtf8() + " " + std::to_string(status));
  }
  void downloadComplete(scene::WorldObject& item, int32_t status) override {
    log_.push_back("complete " + item.name().toUtf8() + " " + std::to_string(status));
  }

  // The browser has ended the request: a success hands the collected file
  // over in one receive; a failure discards it.
  void finish(DownloadClient& client, const Bytes& file, bool success = true) {
    // No path here erases the entry: it goes only when the client forgets or cancels it, and the
    // tests read the entries left over to see whether it did. A client that declines in
    // beginReceive gets no bytes and a failed end; otherwise the result of receive becomes the
    // result of the end.
    ASSERT_TRUE(entries.count(&client)) << "no download for this client";
    if (!success) {
      client.endReceive(false);
      return;
    }
    if (!client.beginReceive()) {
      client.endReceive(false);
      return;
    }
    client.endReceive(client.receive(file.data(), file.size()));
  }
  void finish(ImageURL& image, const Bytes& file, bool success = true) {
    finish(clientOf(image), file, success);
  }
  // The image is a client only to the manager; the only entry is its own.
  DownloadClient& clientOf(ImageURL&) {
    // EXPECT records a wrong count but goes on, so at least one entry must exist when this is
    // called.
    EXPECT_EQ(entries.size(), 1u);
    return *entries.begin()->first;
  }
  const Entry& entry() const { return entries.begin()->second; }

  std::map<DownloadClient*, Entry> entries;
  bool refuse = false;
  bool started = false;
  uint32_t progress = 0;
  int starts = 0;
  int cancels = 0;
  int forgets = 0;

 private:
  Log& log_;
};

class TrackerLog final : public scene::DownloadListener {
 public:
  explicit TrackerLog(Log& log) : log_(log) {}
  void importantReady() override { log_.push_back("importantReady"); }
  void allComplete() override { log_.push_back("allComplete"); }

 private:
  Log& log_;
};

// The decoder's object table while a world file is read.
class Table final : public scene::ObjectRefs, public scene::RefNumbering {
 public:
  // The image record holds a flag and a string and refers to no other object, so the lookups can
  // answer null and 0. What matters is the tracker, with which readPayload registers the image; a
  // null one serves where no world is loading.
  explicit Table(scene::DownloadTracker* tracker) : tracker_(tracker) {}
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
  scene::DownloadTracker* downloadTracker() override { return tracker_; }
  int32_t indexOf(const scene::WorldObject*) const override { return 0; }

 private:
  scene::DownloadTracker* tracker_;
};

// The record in the order the image reads it: the important flag, then the URL. The round-trip
// test compares the output of writePayload with these bytes, so a change of order or form shows up
// there.
Bytes payload(bool important, const char* url) {
  PayloadWriter out;
  out.writeBool(important);
  out.writeString(W(url));
  return out.take();
}

// Four RGBA pixels in two rows. The parameter goes into the first pixel only and the other three
// stay at 255, so smallPng(254) has a single pixel that is not fully opaque.
Bytes smallPng(uint8_t alpha = 255) {
  return pngtest::encodeRgba(2, 2, {10, 20, 30, alpha, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255});
}

class UrlImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before load(), which creates its image by kind through the world.
    registerImageClasses();
    world.setDownloadHost(&downloads);
    // The file name is cut off, so downloads get the directory, up to and including its last
    // slash, as their base.
    world.setBasePathFromUrl(W("http://host/worlds/a.kwm"));
    world.downloadTracker().setListener(&trackerLog);
  }
  void TearDown() override { world.downloadTracker().setListener(nullptr); }

  // An image of the world, read from its record while the world loads.
  ImageURL& load(const char* name, bool important, const char* url) {
    auto object = world.createObject(ObjectKind::imageUrl, W(name));
    auto* image = dynamic_cast<ImageURL*>(object.get());
    EXPECT_NE(image, nullptr);
    // Reading with the world's tracker registers the image there, which is how a later begin() or
    // startUnimportant() finds it.
    Table table(&world.downloadTracker());
    const Bytes bytes = payload(important, url);
    PayloadReader in(bytes);
    EXPECT_TRUE(image->readPayload(in, table));
    // The world takes ownership. The pointer stays good because only the unique_ptr moves, even
    // when the list grows later.
    world.images().push_back(std::move(object));
    return *image;
  }

  // The order matters: members are destroyed from the last up, so the world goes first, while the
  // host and the log still exist. An image with an entry left cancels it through the host as it
  // dies.
  Log log;
  FakeDownloads downloads{log};
  TrackerLog trackerLog{log};
  scene::World world;
};

TEST_F(UrlImage, AnImportantImageHoldsTheWorldUntilItsPictureIsDecoded) {
  ImageURL& image = load("logo", true, "pics/logo.png");
  EXPECT_EQ(world.downloadTracker().importantItemCount(), 1u);
  EXPECT_FALSE(image.isAvailable());

  // begin() asks the host for the important image at once. Nothing is reported until the transfer
  // ends, so the log is still empty below.
  world.downloadTracker().begin();
  ASSERT_EQ(downloads.entries.size(), 1u);
  EXPECT_EQ(downloads.entry().url, "pics/logo.png");
  EXPECT_EQ(downloads.entry().base, "http://host/worlds/");
  EXPECT_EQ(downloads.entry().kind, scene::DownloadSinkKind::buffered);
  EXPECT_TRUE(log.empty());

  const Bytes file = smallPng();
  downloads.finish(image, file);
  EXPECT_TRUE(image.isAvailable());
  EXPECT_TRUE(image.changed());
  EXPECT_EQ(image.width(), 2);
  EXPECT_EQ(image.height(), 2);
  EXPECT_EQ(image.sourceFormat(), 32);
  EXPECT_TRUE(image.opaque());
  // The listener hears first, then the tracker, which shows the world.
  EXPECT_EQ(log, (Log{"ready logo 1", "complete logo 1", "importantReady", "allComplete"}));
  // A finished download is forgotten by its client.
  EXPECT_EQ(downloads.forgets, 1);
  EXPECT_TRUE(downloads.entries.empty());
  EXPECT_EQ(image.bufferedBytes(), 0u);
  EXPECT_EQ(downloads.progress, file.size());
}

// Only the first case counts: the image must be important, the world not yet started, and the
// download begun by startDownload. In the last case the first two conditions hold, so it is setURL
// alone that keeps the progress at 0.
TEST_F(UrlImage, ProgressCountsOnlyTheWorldsImportantDownloadsBeforeItStarts) {
  const struct {
    const char* name;
    bool important;
    bool worldStarted;
    bool bySetUrl;
    bool counted;
  } cases[] = {
      {"important, loading", true, false, false, true},
      {"important, started", true, true, false, false},
      {"unimportant, loading", false, false, false, false},
      {"important, by setURL", true, false, true, false},
  };
  for (const auto& c : cases) {
    downloads.progress = 0;
    downloads.started = c.worldStarted;
    ImageURL& image = load(c.name, c.important, "a.png");
    if (c.bySetUrl) {
      ASSERT_TRUE(image.setURL(W("b.png"))) << c.name;
    } else {
      image.startDownload();
    }
    const Bytes file = smallPng();
    // A success makes the image forget its entry, so the next round again has the single entry
    // that clientOf expects.
    downloads.finish(image, file);
    EXPECT_EQ(downloads.progress, c.counted ? file.size() : 0u) << c.name;
    EXPECT_TRUE(image.isAvailable()) << c.name;
  }
}

TEST_F(UrlImage, UnusableTransfersLeaveTheImageUnavailableAndStillFinishTheWorld) {
  Bytes badPng = smallPng();
  // Byte 30 lies in the checksum of the first chunk: 8 signature bytes, 4 of length, 4 of type and
  // 13 of header data put that checksum at bytes 29 to 32. The header fields stay valid, so only
  // the checksum can give the file away.
  badPng[30] ^= 0xFF;
  jpegtest::EncodeOptions progressive;
  progressive.progressive = true;
  const struct {
    const char* name;
    Bytes file;
    bool success;
  } cases[] = {
      {"failed transfer", smallPng(), false},
      {"bad PNG", badPng, true},
      {"refused JPEG", jpegtest::encode(jpegtest::makePicture(8, 8, 3), progressive), true},
      {"HTML page", {'<', 'h', 't', 'm', 'l', '>'}, true},
      {"nothing", {}, true},
  };
  for (const auto& c : cases) {
    log.clear();
    // The image of the previous case still sits in the world but must not count towards this
    // round's importantReady and allComplete.
    world.downloadTracker().reset();
    ImageURL& image = load(c.name, true, "x.png");
    world.downloadTracker().begin();
    downloads.finish(image, c.file, c.success);
    EXPECT_FALSE(image.isAvailable()) << c.name;
    EXPECT_EQ(image.width(), 0) << c.name;
    // Without a picture there is no ready line, only complete with 0. The tracker moves on all the
    // same, so one broken image cannot keep the world from showing.
    EXPECT_EQ(log, (Log{std::string("complete ") + c.name + " 0", "importantReady", "allComplete"}))
        << c.name;
    // A failed download stays with the manager until the image drops it.
    EXPECT_EQ(downloads.entries.size(), c.success ? 0u : 1u) << c.name;
    // The manager has to be empty before the next case, and the call is also allowed where the
    // entry has already gone.
    image.releaseDownload();
    EXPECT_TRUE(downloads.entries.empty()) << c.name;
  }
}

TEST_F(UrlImage, ARefusedRequestEndsTheTransferAtOnce) {
  downloads.refuse = true;
  ImageURL& image = load("late", true, "x.png");
  // The refusal is dealt with inside begin(): when it returns, the image has completed with 0 and
  // both tracker reports are out.
  world.downloadTracker().begin();
  EXPECT_FALSE(image.transferInFlight());
  EXPECT_EQ(log, (Log{"complete late 0", "importantReady", "allComplete"}));

  // Without any download host (a world nobody shows) the same happens.
  log.clear();
  world.downloadTracker().reset();
  // The complete line is written by the host, so without one only the tracker's two reports
  // remain.
  world.setDownloadHost(nullptr);
  load("alone", true, "x.png");
  world.downloadTracker().begin();
  EXPECT_EQ(log, (Log{"importantReady", "allComplete"}));
}

TEST_F(UrlImage, SetUrlStartsAnUncountedDownloadAtOnce) {
  ImageURL& image = load("pic", false, "old.png");
  // A first transfer that failed keeps its entry; setURL drops it, or the
  // manager would refuse the new one.
  world.downloadTracker().startUnimportant();
  downloads.finish(image, {}, false);
  ASSERT_EQ(downloads.entries.size(), 1u);
  log.clear();
  // Taken after the failed transfer and compared again at the end: setURL and its download must
  // leave the count alone.
  const int unfinished = world.downloadTracker().unimportantUnfinished();

  ASSERT_TRUE(image.setURL(W("new.jpg")));
  EXPECT_EQ(image.url(), W("new.jpg"));
  EXPECT_EQ(downloads.cancels, 1);
  ASSERT_EQ(downloads.entries.size(), 1u);
  EXPECT_EQ(downloads.entry().url, "new.jpg");
  downloads.finish(image, jpegtest::encode(jpegtest::makePicture(5, 4, 1)));
  EXPECT_TRUE(image.isAvailable());
  // A one-component JPEG reports 8 as its source format, where the RGBA PNG reports 32.
  EXPECT_EQ(image.sourceFormat(), 8);
  // The tracker heard nothing of it.
  EXPECT_EQ(log, (Log{"ready pic 1", "complete pic 1"}));
  EXPECT_EQ(world.downloadTracker().unimportantUnfinished(), unfinished);
}

TEST_F(UrlImage, SetUrlDuringATrackedTransferFinishesItForTheTracker) {
  ImageURL& image = load("pic", false, "slow.png");
  world.downloadTracker().begin();
  // Drops whatever begin() reported, so that the log shows only what setURL causes.
  log.clear();
  world.downloadTracker().startUnimportant();
  ASSERT_TRUE(image.transferInFlight());

  ASSERT_TRUE(image.setURL(W("fast.png")));
  // The old transfer was the last unfinished one, so dropping it brings allComplete at once, with
  // no complete line for the image. The replacement then reports to the host alone, and
  // allComplete is not repeated.
  EXPECT_EQ(log, (Log{"allComplete"}));
  EXPECT_EQ(downloads.entry().url, "fast.png");
  downloads.finish(image, smallPng());
  EXPECT_EQ(log, (Log{"allComplete", "ready pic 1", "complete pic 1"}));
}

TEST_F(UrlImage, ARefusedSetUrlLeavesTheImageUnavailable) {
  ImageURL& image = load("pic", false, "a.png");
  image.startDownload();
  downloads.finish(image, smallPng());
  ASSERT_TRUE(image.isAvailable());
  downloads.refuse = true;
  // A refused setURL is not rolled back: the new URL stays and the picture of the old one is gone.
  EXPECT_FALSE(image.setURL(W("b.png")));
  EXPECT_FALSE(image.isAvailable());
  EXPECT_EQ(image.url(), W("b.png"));
}

TEST_F(UrlImage, ReleasingDropsTheTransferWithoutAReport) {
  ImageURL& image = load("pic", true, "a.png");
  world.downloadTracker().begin();
  log.clear();
  // Taken while the entry exists, since cancelAll() removes it and the late end below still needs
  // the client.
  DownloadClient& client = downloads.clientOf(image);
  ASSERT_TRUE(client.beginReceive());
  ASSERT_TRUE(client.receive(smallPng().data(), 10));
  EXPECT_EQ(image.bufferedBytes(), 10u);

  world.downloadTracker().cancelAll();
  EXPECT_EQ(downloads.cancels, 1);
  EXPECT_EQ(image.bufferedBytes(), 0u);
  EXPECT_FALSE(image.transferInFlight());
  // A late end from the browser reaches nothing.
  client.endReceive(true);
  // Neither the host nor the tracker's listener hears anything, not even importantReady, although
  // the image was important and unfinished.
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(image.isAvailable());
}

TEST_F(UrlImage, AnImageGoneWithAFailedEntryCancelsIt) {
  ImageURL& image = load("pic", true, "a.png");
  world.downloadTracker().begin();
  downloads.finish(image, {}, false);
  ASSERT_EQ(downloads.entries.size(), 1u);
  // Destroying the image has to remove its entry, because the manager's map is keyed by the
  // client's address and would be left with a dangling pointer. It counts as a cancel, since the
  // download never succeeded.
  world.clear();
  EXPECT_TRUE(downloads.entries.empty());
  EXPECT_EQ(downloads.cancels, 1);
}

// One pixel at 254 is enough to lose opacity, and each decode works the answer out anew. A JPEG
// carries no alpha and counts as opaque.
TEST_F(UrlImage, OpaqueOnlyWhenEveryAlphaIs255) {
  ImageURL& image = load("pic", false, "a.png");
  ASSERT_TRUE(image.decodeBytes(smallPng(255)));
  EXPECT_TRUE(image.opaque());
  ASSERT_TRUE(image.decodeBytes(smallPng(254)));
  EXPECT_FALSE(image.opaque());
  ASSERT_TRUE(image.decodeBytes(jpegtest::encode(jpegtest::makePicture(3, 3, 3))));
  EXPECT_TRUE(image.opaque());
}

TEST_F(UrlImage, ADecodeTellsTheMaterialsThatUseTheImage) {
  ImageURL& image = load("pic", false, "a.png");
  ImageURL& other = load("other", false, "b.png");
  auto colour = std::make_unique<scene::Material>();
  auto bump = std::make_unique<scene::Material>();
  auto unrelated = std::make_unique<scene::Material>();
  ASSERT_TRUE(colour->setColorMap(&image));
  ASSERT_TRUE(bump->setBumpMap(&image));
  ASSERT_TRUE(unrelated->setColorMap(&other));
  // The references are taken before the unique_ptrs move into the world, which leaves colour, bump
  // and unrelated null.
  scene::Material& c = *colour;
  scene::Material& b = *bump;
  scene::Material& u = *unrelated;
  for (auto* m : {colour.get(), bump.get(), unrelated.get()}) m->attach(&world);
  world.materials().push_back(std::move(colour));
  world.materials().push_back(std::move(bump));
  world.materials().push_back(std::move(unrelated));

  ASSERT_TRUE(image.decodeBytes(smallPng()));
  // The two uses have separate flags: the colour-map material gets textureStale and not the bump
  // flag, and the material with the other image is left alone.
  EXPECT_TRUE(c.textureStale());
  EXPECT_FALSE(c.bumpTextureStale());
  EXPECT_TRUE(b.bumpTextureStale());
  EXPECT_FALSE(u.textureStale());

  // Losing its pixels is a change too; a failure on an image that had none
  // changes nothing.
  c.clearTextureStale();
  // The flag of c was cleared just before, so only this failed decode can have set it again.
  EXPECT_FALSE(image.decodeBytes({}));
  EXPECT_FALSE(image.isAvailable());
  EXPECT_TRUE(c.textureStale());
  EXPECT_FALSE(other.decodeBytes({}));
  EXPECT_FALSE(u.textureStale());
}

TEST_F(UrlImage, PayloadRoundTripAndDuplicate) {
  ImageURL& image = load("pic", true, "dir/pic.png");
  PayloadWriter out;
  // One table serves both directions, as the numbering for the writer and as the references for
  // the reader.
  Table none(nullptr);
  image.writePayload(out, none);
  const Bytes written = out.take();
  EXPECT_EQ(written, payload(true, "dir/pic.png"));

  ImageURL fresh;
  PayloadReader in(written);
  ASSERT_TRUE(fresh.readPayload(in, none));
  EXPECT_TRUE(in.atEnd());
  EXPECT_TRUE(fresh.important());
  EXPECT_EQ(fresh.url(), W("dir/pic.png"));

  ASSERT_TRUE(image.decodeBytes(smallPng()));
  // The clone takes the name, world, flag and URL, but neither the picture decoded just above nor
  // a place with the tracker.
  std::unique_ptr<scene::WorldObject> copy = image.clone();
  auto* twin = dynamic_cast<ImageURL*>(copy.get());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->kind(), ObjectKind::imageUrl);
  EXPECT_EQ(twin->name(), W("pic"));
  EXPECT_EQ(twin->world(), &world);
  EXPECT_TRUE(twin->important());
  EXPECT_EQ(twin->url(), W("dir/pic.png"));
  EXPECT_FALSE(twin->isAvailable());
  EXPECT_EQ(twin->tracker(), nullptr);
}

TEST_F(UrlImage, AShortRecordRegistersNothing) {
  auto object = world.createObject(ObjectKind::imageUrl, W("cut"));
  auto& image = dynamic_cast<ImageURL&>(*object);
  Table table(&world.downloadTracker());
  const Bytes cut = {1, 'a', 0};  // important, then a string without its end
  PayloadReader in(cut);
  // The flag is read before the string fails and keeps its value, while registration waits for the
  // complete record. Otherwise the tracker would wait for an image whose reading had failed.
  EXPECT_FALSE(image.readPayload(in, table));
  EXPECT_TRUE(image.important());
  EXPECT_EQ(image.tracker(), nullptr);
  EXPECT_EQ(world.downloadTracker().importantItemCount(), 0u);
}

}  // namespace
}  // namespace kwm::images
