// Clipart: a sub-world written by the state writer, fed through a fake
// download manager with the streamed sink's behaviour in chunks of every size,
// then adopted into the containing world; replacing and dropping content; bad
// files; the payload; the relative-URL rule.

#include "scene/clipart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "images/image_url.h"
#include "images/register.h"
#include "loader/clipart_loader.h"
#include "loader/host_world_decoder.h"
#include "loader/object_table.h"
#include "loader/record_factory.h"
#include "loader/world_record.h"
#include "loader/world_state_writer.h"
#include "loader_test_support.h"
#include "loop/locks.h"
#include "scene/channel.h"
#include "scene/general_transform.h"
#include "scene/lod_transform.h"
#include "scene/material.h"
#include "scene/relative_url.h"
#include "scene/tree_depth.h"
#include "scene/world.h"

namespace kwm::loader {
namespace {

using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::string>;
using scene::Clipart;
using scene::DownloadClient;
using scene::ObjectKind;

WideString W(const char* s) { return WideString::fromUtf8(s); }

// The static's initialiser runs on the first call only, so every test can call this and the
// registrations still happen once per process. Callers run it before they create any object.
void setUpModule() {
  static const bool done = [] {
    registerRecordClasses();
    images::registerImageClasses();
    installClipartLoader();
    return true;
  }();
  static_cast<void>(done);
}

// The host's download manager as an item sees it: one entry per client; the
// test plays the streamed sink (beginReceive before the first real block,
// endReceive(false) at once when a block is refused, and again at the
// browser's end of the request).
class FakeDownloads final : public scene::DownloadHost {
 public:
  explicit FakeDownloads(Log& log) : log_(log) {}

  struct Entry {
    std::string url;
    std::string base;
    scene::DownloadSinkKind kind = scene::DownloadSinkKind::buffered;
  };

  bool startDownload(const WideString& url, DownloadClient& client, scene::DownloadSinkKind kind,
                     const WideString& base) override {
    // One open request per client: a second start is refused until the first entry is cancelled or
    // forgotten. deliver removes no entry itself, so that is left to the client.
    if (find(&client) != entries.end()) return false;
    entries.push_back({&client, {url.toUtf8(), base.toUtf8(), kind}});
    // Nothing is ever taken out of this list, so a test can see who asked, and in which order,
    // even after the entry is gone.
    order.push_back(&client);
    return true;
  }
  void cancelDownload(DownloadClient& client) override { drop(&client); }
  void forgetDownload(DownloadClient& client) override { drop(&client); }
  bool worldStarted() const override { return false; }
  void addProgressBytes(uint32_t count) override { progress += count; }
  // Writes lines such as "ready clip 0", the item's name and then the status, into the log that
  // TrackerLog shares.
  void downloadReady(scene::WorldObject& item, int32_t status) override {
    log_.push_back("ready " + item.name().toUtf8() + " " + std::to_string(status));
  }
  void downloadComplete(scene::WorldObject& item, int32_t status) override {
    log_.push_back("complete " + item.name().toUtf8() + " " + std::to_string(status));
  }

  // The streamed client among the entries (the clipart's).
  DownloadClient* streamed() const {
    const auto at = findStreamed();
    return at == entries.end() ? nullptr : at->first;
  }
  // By value (empty when there is none): GCC's null-dereference warning
  // misfires on pointers into the container.
  Entry streamedEntry() const {
    const auto at = findStreamed();
    return at == entries.end() ? Entry{} : at->second;
  }

  // Delivers `file` in chunks of `chunk` bytes (0: whole), then ends the
  // request. False when a block was refused.
  bool deliver(const Bytes& file, std::size_t chunk, bool success = true) {
    // Held as the client's own pointer, not as a position in entries: receiving can start further
    // downloads, as the sub-world's image does, and that may move the vector's storage.
    DownloadClient* client = streamed();
    if (!client) return false;
    // With 20 bytes and a chunk of 7 the blocks are 7, 7 and 6 bytes long. The minimum of 1 keeps
    // the step from being 0 for an empty file.
    const std::size_t step = chunk == 0 ? std::max<std::size_t>(file.size(), 1) : chunk;
    bool first = true;
    for (std::size_t at = 0; at < file.size(); at += step) {
      // The first flag makes this happen once, just before the first block. An empty file never
      // enters the loop, so its client hears endReceive without a beginReceive.
      if (first && !client->beginReceive()) return refused(*client);
      first = false;
      const std::size_t n = std::min(step, file.size() - at);
      if (!client->receive(file.data() + at, n)) {
        // refused ends the transfer again, so after a refused block the client hears
        // endReceive(false) twice and has to bear the second call. After a refused beginReceive it
        // hears it once.
        client->endReceive(false);
        return refused(*client);
      }
    }
    client->endReceive(success);
    return true;
  }

  // A vector, not a map: GCC's null-dereference warning misfires on map
  // iterators.
  using Entries = std::vector<std::pair<DownloadClient*, Entry>>;
  Entries entries;
  Entries::const_iterator find(const DownloadClient* client) const {
    return std::find_if(entries.begin(), entries.end(),
                        [client](const auto& e) { return e.first == client; });
  }
  std::vector<DownloadClient*> order;
  uint32_t progress = 0;

 private:
  // A client without an entry is left alone, so cancelling or forgetting twice does no harm.
  void drop(const DownloadClient* client) {
    std::erase_if(entries, [client](const auto& e) { return e.first == client; });
  }
  Entries::const_iterator findStreamed() const {
    return std::find_if(entries.begin(), entries.end(),
                        [](const auto& e) { return e.second.kind == scene::DownloadSinkKind::streamed; });
  }
  bool refused(DownloadClient& client) {
    client.endReceive(false);
    return false;
  }
  Log& log_;
};

// Writes the tracker's two events into the log the fake host also uses, so one comparison checks
// the order of events across both.
class TrackerLog final : public scene::DownloadListener {
 public:
  explicit TrackerLog(Log& log) : log_(log) {}
  void importantReady() override { log_.push_back("importantReady"); }
  void allComplete() override { log_.push_back("allComplete"); }

 private:
  Log& log_;
};

// The cast is unchecked: T must be the class the factory makes for this kind. Ownership passes
// from the base pointer to the returned one without a gap that could leak, since nothing between
// release and the new pointer can throw.
template <class T>
std::unique_ptr<T> make(ObjectKind kind, const char* name, scene::World& world) {
  std::unique_ptr<scene::WorldObject> object = world.createObject(kind, W(name));
  return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

// The channel gets a plain pointer to its target, which the caller keeps owning.
std::unique_ptr<scene::AnimationChannel> positionChannel(const char* name, scene::World& world,
                                                         scene::WorldObject* target) {
  auto channel = make<scene::AnimationChannel>(ObjectKind::positionChannel, name, world);
  EXPECT_TRUE(channel->addTarget(target));
  return channel;
}

// The clip-art file: a scene root with a general transform A (children a1,
// a2), a level-of-detail transform L (child l1, not a general transform), a
// general transform B (child b1); materials m1, m2; an image i1; an
// animation whose channels target A, a1 and B.
Bytes clipFile(Compression compression) {
  setUpModule();
  scene::World world;
  // Declared after the world, so the lock is released before the world is destroyed.
  loop::WorldLock lock(world.lockHandle());
  auto root = make<scene::GeneralTransform>(ObjectKind::generalTransform, "subroot", world);
  auto a = make<scene::GeneralTransform>(ObjectKind::generalTransform, "A", world);
  auto a1 = make<scene::GeneralTransform>(ObjectKind::generalTransform, "a1", world);
  a1->setPosition({1, 0, 0});
  auto a2 = make<scene::GeneralTransform>(ObjectKind::generalTransform, "a2", world);
  auto b = make<scene::GeneralTransform>(ObjectKind::generalTransform, "B", world);
  auto lod = make<scene::LODGeneralTransform>(ObjectKind::lodTransform, "L", world);
  lod->addChild(make<scene::GeneralTransform>(ObjectKind::generalTransform, "l1", world));

  // The channels are made while the local pointers still hold A, a1 and B. The moves into the tree
  // below change the owner but not the address, so the targets stay right.
  auto animation = make<scene::Animation>(ObjectKind::animation, "anim", world);
  animation->addChannel(positionChannel("toA", world, a.get()));
  animation->addChannel(positionChannel("toA1", world, a1.get()));
  animation->addChannel(positionChannel("toB", world, b.get()));

  a->addChild(std::move(a1));
  a->addChild(std::move(a2));
  b->addChild(make<scene::GeneralTransform>(ObjectKind::generalTransform, "b1", world));
  root->addChild(std::move(a));
  root->addChild(std::move(lod));
  root->addChild(std::move(b));
  world.setSceneRoot(std::move(root));

  world.materials().push_back(world.createObject(ObjectKind::material, W("m1")));
  world.materials().push_back(world.createObject(ObjectKind::material, W("m2")));
  auto image = make<images::ImageURL>(ObjectKind::imageUrl, "i1", world);
  image->setUrl(W("pic.png"));
  world.images().push_back(std::move(image));
  world.animations().push_back(std::move(animation));
  // Only bytes leave this function. The world and its objects end here, so whatever a test finds
  // later must have come from decoding the file.
  return WorldStateWriter(world).write(compression);
}

std::vector<std::string> names(const std::vector<scene::WorldObject*>& objects) {
  std::vector<std::string> out;
  for (const scene::WorldObject* o : objects) out.push_back(o->name().toUtf8());
  return out;
}

std::vector<std::string> childNames(const scene::SceneNode& node) {
  std::vector<std::string> out;
  for (int i = 0; i < node.childCount(); ++i) out.push_back(node.child(i)->name().toUtf8());
  return out;
}

// Works on a world's owning lists whatever their element type, while names takes the plain
// pointers a clipart keeps.
template <class List>
std::vector<std::string> listNames(const List& list) {
  std::vector<std::string> out;
  for (const auto& o : list) out.push_back(o->name().toUtf8());
  return out;
}

// A containing world with a material of its own and a clipart under its
// scene root, registered with a tracker of the test's.
class ClipartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setUpModule();
    world.setDownloadHost(&downloads);
    world.setBasePathFromUrl(W("http://host/dir/page.kwm"));
    loop::WorldLock lock(world.lockHandle());
    auto root = make<scene::GeneralTransform>(ObjectKind::generalTransform, "top", world);
    auto owned = make<Clipart>(ObjectKind::clipart, "clip", world);
    // The scene root owns the clipart. This pointer is good only until the clipart is removed from
    // the tree.
    clip = owned.get();
    clip->setImportant(true);
    clip->setUrl(W("art/clip.kwm"));
    root->addChild(std::move(owned));
    world.setSceneRoot(std::move(root));
    world.materials().push_back(world.createObject(ObjectKind::material, W("own")));
    tracker.setListener(&trackerLog);
    tracker.registerItem(*clip);
  }

  // Starts the transfer through the tracker, then plays the whole request. The result of deliver
  // is not checked, because files that must be refused come through here too. The caller must not
  // rely on the world's lock being held: the tests take it after this call.
  void load(const Bytes& file, std::size_t chunk = 0) {
    tracker.begin();
    ASSERT_NE(downloads.streamed(), nullptr);
    downloads.deliver(file, chunk);
  }

  // Declared before everything that writes to it. Members are destroyed in reverse order, so the
  // log outlives the two fakes that hold references to it.
  Log log;
  FakeDownloads downloads{log};
  TrackerLog trackerLog{log};
  scene::DownloadTracker tracker;
  // After the fakes: the world's content reports to them as it goes.
  scene::World world;
  Clipart* clip = nullptr;
};

// One way to store the file and to cut it up; a chunk of 0 means a single block.
struct Chunking {
  Compression compression;
  std::size_t chunk;
};

class ClipartChunkTest : public ClipartTest, public ::testing::WithParamInterface<Chunking> {};

// The main case: the sub-world's content moves into the containing world, and each object must
// then point to its new world and parent. The size of the blocks must make no difference to the
// result.
TEST_P(ClipartChunkTest, AdoptsTheContentOfTheTopLevelGeneralTransforms) {
  const Bytes file = clipFile(GetParam().compression);
  load(file, GetParam().chunk);

  EXPECT_TRUE(clip->isAvailable());
  // The host hears about the item before the tracker reports that the important items, and then
  // all items, are done.
  EXPECT_EQ(log, (Log{"ready clip 0", "complete clip 0", "importantReady", "allComplete"}));
  EXPECT_EQ(downloads.progress, file.size()) << "an important clipart counts its bytes";

  loop::WorldLock lock(world.lockHandle());
  // The root's children from the last to the first: B's, then A's in their
  // order; L is not a general transform and is dropped with its child.
  EXPECT_EQ(childNames(*clip), (std::vector<std::string>{"b1", "a1", "a2"}));
  for (int i = 0; i < clip->childCount(); ++i) {
    EXPECT_EQ(clip->child(i)->world(), &world);
    EXPECT_EQ(clip->child(i)->parent(), clip);
  }
  // The adopted node can be found by name in the containing world, and it is the very object under
  // the clipart, second after b1.
  EXPECT_EQ(world.findSceneNode(W("a1")), clip->child(1));
  EXPECT_EQ(world.findSceneNode(W("L")), nullptr);

  // Each list is taken from its end.
  EXPECT_EQ(listNames(world.materials()), (std::vector<std::string>{"own", "m2", "m1"}));
  EXPECT_EQ(listNames(world.images()), (std::vector<std::string>{"i1"}));
  EXPECT_EQ(world.images()[0]->world(), &world);
  ASSERT_EQ(world.animationCount(), 1);
  scene::Animation* animation = world.animation(0);
  EXPECT_EQ(animation->world(), &world);
  // The channels on A and B went with their transforms.
  ASSERT_EQ(animation->channelCount(), 1);
  EXPECT_EQ(animation->channel(0)->name().toUtf8(), "toA1");
  // The channel still points to the a1 that was moved, which shows that the node was handed over
  // and not made anew.
  EXPECT_EQ(animation->channel(0)->target(0), clip->child(1));
  EXPECT_EQ(animation->channel(0)->world(), &world);

  // The clipart keeps its own record of what it put into the world's lists. That is what lets it
  // take out just those objects later and leave "own" in place.
  EXPECT_EQ(names(clip->adoptedMaterials()), (std::vector<std::string>{"m2", "m1"}));
  EXPECT_EQ(names(clip->adoptedImages()), (std::vector<std::string>{"i1"}));
  EXPECT_EQ(names(clip->adoptedAnimations()), (std::vector<std::string>{"anim"}));

  // The sub-world keeps nothing of what it handed over.
  ASSERT_NE(clip->subWorld(), nullptr);
  EXPECT_EQ(clip->subWorld()->sceneRoot(), nullptr);
  // The counts are added up because a sum of 0 means that all three lists are empty.
  EXPECT_EQ(
      clip->subWorld()->materialCount() + clip->subWorld()->imageCount() + clip->subWorld()->animationCount(),
      0);
}

// Blocks of 1 byte split every longer value across calls, and 0 gives the decoder everything at
// once. Both the plain and the deflated form must stand up to being cut at odd places.
INSTANTIATE_TEST_SUITE_P(Chunks, ClipartChunkTest,
                         ::testing::Values(Chunking{Compression::none, 0}, Chunking{Compression::none, 1},
                                           Chunking{Compression::none, 7}, Chunking{Compression::deflate, 0},
                                           Chunking{Compression::deflate, 3},
                                           Chunking{Compression::deflate, 256}));

TEST_F(ClipartTest, RequestsTheUrlResolvedAgainstTheContainingWorldAsAStream) {
  load(clipFile(Compression::none));
  // The sub-world's image asked for its file through the shared host.
  ASSERT_EQ(downloads.order.size(), 2u);
  const auto image = downloads.find(downloads.order[1]);
  ASSERT_NE(image, downloads.entries.end());
  EXPECT_EQ(image->second.kind, scene::DownloadSinkKind::buffered);
  EXPECT_EQ(image->second.url, "pic.png");

  loop::WorldLock lock(world.lockHandle());
  clip->setURL(W("http://other/x.kwm"));
  ASSERT_NE(downloads.streamed(), nullptr);
  EXPECT_EQ(downloads.streamedEntry().url, "http://other/x.kwm");
  clip->setURL(W("y.kwm"));
  EXPECT_EQ(downloads.streamedEntry().url, "http://host/dir/y.kwm");
  EXPECT_EQ(downloads.streamedEntry().base, "");
}

TEST_F(ClipartTest, TheContentResolvesItsUrlsAgainstTheClipartFilesOwnFolder) {
  // The containing world is at http://host/dir/; the content's image names
  // pic.png, relative to the file it was read from.
  struct Case {
    const char* clipUrl;
    const char* imageBase;
  };
  const Case cases[] = {
      {"art/clip.kwm", "http://host/dir/art/"},
      {"art/deeper/clip.kwm", "http://host/dir/art/deeper/"},
      {"clip.kwm", "http://host/dir/"},
      {"http://other/lib/tree.kwm", "http://other/lib/"},
      {"/root/c.kwm", "/root/"},
  };
  const Bytes file = clipFile(Compression::none);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clipUrl);
    {
      loop::WorldLock lock(world.lockHandle());
      ASSERT_TRUE(clip->setURL(W(c.clipUrl)));
    }
    ASSERT_TRUE(downloads.deliver(file, 0));
    ASSERT_TRUE(clip->isAvailable());
    const auto image = std::find_if(downloads.entries.begin(), downloads.entries.end(), [](const auto& e) {
      return e.second.kind == scene::DownloadSinkKind::buffered;
    });
    ASSERT_NE(image, downloads.entries.end());
    EXPECT_EQ(image->second.url, "pic.png");
    EXPECT_EQ(image->second.base, c.imageBase);
  }
}

TEST_F(ClipartTest, FirstRequestIsResolvedToo) {
  tracker.begin();
  ASSERT_NE(downloads.streamed(), nullptr);
  EXPECT_EQ(downloads.streamedEntry().url, "http://host/dir/art/clip.kwm");
}

TEST_F(ClipartTest, SetUrlDropsThePreviousContent) {
  const Bytes file = clipFile(Compression::none);
  load(file);
  loop::WorldLock lock(world.lockHandle());
  ASSERT_EQ(clip->childCount(), 3);
  // Remembered so that the check below can show that setURL writes nothing to the log when the
  // tracked transfer is already over.
  const auto before = log.size();

  EXPECT_TRUE(clip->setURL(W("next.kwm")));
  EXPECT_FALSE(clip->isAvailable());
  EXPECT_EQ(clip->childCount(), 0);
  EXPECT_EQ(listNames(world.materials()), (std::vector<std::string>{"own"}));
  EXPECT_EQ(world.imageCount(), 0);
  EXPECT_EQ(world.animationCount(), 0);
  EXPECT_TRUE(clip->adoptedMaterials().empty());
  EXPECT_EQ(log.size(), before) << "the tracker counted the first transfer only";

  // The same file again: adopted once, not twice.
  ASSERT_TRUE(downloads.deliver(file, 5));
  EXPECT_TRUE(clip->isAvailable());
  EXPECT_EQ(childNames(*clip), (std::vector<std::string>{"b1", "a1", "a2"}));
  // A second copy of the content would show here as two more materials after m1.
  EXPECT_EQ(listNames(world.materials()), (std::vector<std::string>{"own", "m2", "m1"}));
  EXPECT_EQ(world.animationCount(), 1);
}

TEST_F(ClipartTest, SetUrlDuringATrackedTransferReportsItFinished) {
  tracker.begin();
  loop::WorldLock lock(world.lockHandle());
  // The tracker was waiting for this clipart. Replacing its address gives up the tracked transfer,
  // and the tracker must be told or it would wait for ever; the host gets no "ready" line, since
  // nothing arrived.
  EXPECT_TRUE(clip->setURL(W("other.kwm")));
  EXPECT_EQ(log, (Log{"importantReady", "allComplete"}));
  ASSERT_TRUE(downloads.deliver(clipFile(Compression::none), 0));
  // The new transfer adds only the host's two lines. The tracker has already counted the clipart
  // and must not report it again.
  EXPECT_EQ(log, (Log{"importantReady", "allComplete", "ready clip 0", "complete clip 0"}));
  EXPECT_EQ(clip->childCount(), 3);
}

// Bad files: nothing is adopted, the previous content stays, the tracker
// still hears that the clipart finished. Leaks show under the address
// sanitizer.
struct BadFile {
  const char* what;
  // A plain function pointer, so the lambdas in the table can capture nothing and work only from
  // the good file they are given.
  Bytes (*make)(const Bytes& good);
};

// The order matters: ABadReloadKeepsTheAdoptedContent takes entry 1, the corrupt tag, by its
// index.
const BadFile kBadFiles[] = {
    {"cut before the end record", [](const Bytes& g) { return Bytes(g.begin(), g.end() - 3); }},
    {"corrupt tag mid-file",
     [](const Bytes& g) {
       Bytes b = g;
       b[7 + 1] = 200;  // the first record's tag
       return b;
     }},
    {"cut mid-file", [](const Bytes& g) { return Bytes(g.begin(), g.begin() + g.size() / 2); }},
    {"data after the end",
     [](const Bytes& g) {
       Bytes b = g;
       b.push_back(0);
       return b;
     }},
    {"bad magic",
     [](const Bytes& g) {
       Bytes b = g;
       b[0] = 'X';
       return b;
     }},
};

TEST_F(ClipartTest, BadFilesAdoptNothingAndKeepThePreviousContent) {
  const Bytes good = clipFile(Compression::none);
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.what);
    // Each round is compared with a complete log, so lines from the round before have to go.
    log.clear();
    {
      loop::WorldLock lock(world.lockHandle());
      // Gives each round an empty clipart even if an earlier file was wrongly adopted, so one
      // failure does not spread. The inner block releases the lock before load delivers.
      clip->dropAdoptedContent();
    }
    tracker.reset();
    // Every round expects its own importantReady and allComplete, so the clipart is registered
    // afresh after the reset.
    tracker.registerItem(*clip);
    load(bad.make(good), 4);
    loop::WorldLock lock(world.lockHandle());
    EXPECT_FALSE(clip->isAvailable());
    EXPECT_EQ(clip->childCount(), 0);
    EXPECT_EQ(listNames(world.materials()), (std::vector<std::string>{"own"}));
    EXPECT_EQ(world.imageCount() + world.animationCount(), 0);
    // There is no "ready" line, because nothing was installed, but "complete" still comes, with
    // status 0, and the tracker finishes. A page waiting for this clipart is therefore not held up
    // by a bad file.
    EXPECT_EQ(log, (Log{"complete clip 0", "importantReady", "allComplete"}));
  }
}

TEST_F(ClipartTest, SavedStateHoldsTheClipartButNotWhatItLoaded) {
  load(clipFile(Compression::none));
  Bytes saved;
  {
    loop::WorldLock lock(world.lockHandle());
    ASSERT_EQ(world.materialCount(), 3);
    saved = WorldStateWriter(world).write();
  }
  const std::vector<testing::RawRecord> records = testing::parseRecords(saved);
  std::vector<std::string> written;
  for (const testing::RawRecord& r : records) written.push_back(WideString(r.name).toUtf8());
  // The world's own material, the clipart (no children) under its root, the
  // end record; none of m1, m2, i1, anim, its channel, a1, a2, b1.
  EXPECT_EQ(written, (std::vector<std::string>{"own", "clip", "top", ""}));
  ASSERT_FALSE(records.empty());
  PayloadReader in(records.back().payload);
  WorldRecord end;
  ASSERT_TRUE(end.read(in));
  EXPECT_EQ(end.images, std::vector<int32_t>{});
  EXPECT_EQ(end.materials, std::vector<int32_t>{1});
  EXPECT_EQ(end.animations, std::vector<int32_t>{});
  EXPECT_EQ(end.sceneRoot, 3);

  // Read back, the clipart asks for its file again, which brings the content
  // back once, in the same order: the next save is the same.
  scene::World restored;
  restored.setDownloadHost(&downloads);
  restored.setBasePathFromUrl(W("http://host/dir/page.kwm"));
  downloads.entries.clear();
  {
    HostWorldDecoder decoder(restored, restored.downloadTracker(), false);
    ASSERT_TRUE(testing::feed(decoder, saved, 0));
    ASSERT_TRUE(decoder.finish());
    ASSERT_NE(downloads.streamed(), nullptr);
    EXPECT_EQ(downloads.streamedEntry().url, "http://host/dir/art/clip.kwm");
    ASSERT_TRUE(downloads.deliver(clipFile(Compression::none), 0));
  }
  loop::WorldLock lock(restored.lockHandle());
  EXPECT_EQ(listNames(restored.materials()), (std::vector<std::string>{"own", "m2", "m1"}));
  EXPECT_EQ(WorldStateWriter(restored).write(), saved);
}

TEST_F(ClipartTest, ABadReloadKeepsTheAdoptedContent) {
  const Bytes good = clipFile(Compression::none);
  load(good);
  // A new start (the tracker's) keeps the content until an install replaces it.
  clip->startDownload();
  // The corrupt tag is used because a block itself must be refused here. deliver returns true when
  // trouble shows only at endReceive.
  EXPECT_FALSE(downloads.deliver(kBadFiles[1].make(good), 0));
  loop::WorldLock lock(world.lockHandle());
  EXPECT_TRUE(clip->isAvailable());
  EXPECT_EQ(childNames(*clip), (std::vector<std::string>{"b1", "a1", "a2"}));
  // The world's own material and the two adopted ones, m2 and m1.
  EXPECT_EQ(world.materialCount(), 3);
}

TEST_F(ClipartTest, ReleasingTheClipartTakesItsContentOutOfTheWorld) {
  load(clipFile(Compression::none));
  loop::WorldLock lock(world.lockHandle());
  auto* root = static_cast<scene::GroupNode*>(world.sceneRoot());
  // removeChild hands over ownership and reset destroys the clipart at once, with the lock held.
  // The fixture's clip pointer must not be used from here on.
  root->removeChild(0).reset();
  EXPECT_EQ(listNames(world.materials()), (std::vector<std::string>{"own"}));
  EXPECT_EQ(world.imageCount() + world.animationCount(), 0);
  EXPECT_TRUE(downloads.entries.empty()) << "the sub-world image's transfer was cancelled";
}

// A clip-art file whose top transform holds a chain of `tallNodes` general
// transforms ("tall") and one transform ("small").
Bytes deepClipFile(int tallNodes) {
  setUpModule();
  scene::World world;
  loop::WorldLock lock(world.lockHandle());
  auto root = make<scene::GeneralTransform>(ObjectKind::generalTransform, "subroot", world);
  auto top = make<scene::GeneralTransform>(ObjectKind::generalTransform, "A", world);
  auto tall = make<scene::GeneralTransform>(ObjectKind::generalTransform, "tall", world);
  scene::GroupNode* link = tall.get();
  for (int i = 1; i < tallNodes; ++i) {
    auto next = make<scene::GeneralTransform>(ObjectKind::generalTransform, "", world);
    scene::GroupNode* n = next.get();
    EXPECT_TRUE(link->addChild(std::move(next)));
    link = n;
  }
  EXPECT_TRUE(top->addChild(std::move(tall)));
  EXPECT_TRUE(top->addChild(make<scene::GeneralTransform>(ObjectKind::generalTransform, "small", world)));
  EXPECT_TRUE(root->addChild(std::move(top)));
  world.setSceneRoot(std::move(root));
  return WorldStateWriter(world).write();
}

// The sub-world holds its content two levels below its root; a clipart three
// levels down in its world can take one level less of it.
TEST_F(ClipartTest, ContentTooDeepForTheClipartsPlaceIsReleased) {
  const struct {
    int tallNodes;
    std::vector<std::string> adopted;
  } cases[] = {
      {scene::kMaxTreeDepth - 3, {"tall", "small"}},
      {scene::kMaxTreeDepth - 2, {"small"}},
  };
  {
    // top -> mid -> clip.
    loop::WorldLock lock(world.lockHandle());
    auto* top = static_cast<scene::GroupNode*>(world.sceneRoot());
    std::unique_ptr<scene::SceneNode> owned = top->removeChild(0);
    auto mid = make<scene::GeneralTransform>(ObjectKind::generalTransform, "mid", world);
    ASSERT_TRUE(mid->addChild(std::move(owned)));
    ASSERT_TRUE(top->addChild(std::move(mid)));
    ASSERT_EQ(clip->depth(), 3);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tallNodes);
    {
      loop::WorldLock lock(world.lockHandle());
      clip->dropAdoptedContent();
    }
    tracker.reset();
    tracker.registerItem(*clip);
    load(deepClipFile(c.tallNodes));
    loop::WorldLock lock(world.lockHandle());
    EXPECT_TRUE(clip->isAvailable());
    EXPECT_EQ(childNames(*clip), c.adopted);
    EXPECT_LE(world.sceneRoot()->heightBelow(), scene::kMaxTreeDepth - 1);
  }
}

// An important clipart holds its page's world back; its content arrives
// before that world is installed, and must outlive the install's clearing of
// the world's lists.
TEST(ClipartInPageWorld, ContentArrivingBeforeTheInstallIsAdoptedAfterIt) {
  setUpModule();
  Bytes page;
  {
    // The source world exists only to write the page and ends with this block, so the clipart
    // examined later is the one decoded from the bytes.
    scene::World source;
    loop::WorldLock lock(source.lockHandle());
    auto top = make<scene::GeneralTransform>(ObjectKind::generalTransform, "top", source);
    auto clip = make<Clipart>(ObjectKind::clipart, "clip", source);
    clip->setImportant(true);
    clip->setUrl(W("clip.kwm"));
    top->addChild(std::move(clip));
    source.setSceneRoot(std::move(top));
    source.materials().push_back(source.createObject(ObjectKind::material, W("own")));
    page = WorldStateWriter(source).write();
  }
  const Bytes clipBytes = clipFile(Compression::deflate);

  Log log;
  FakeDownloads downloads(log);
  // Declared after the log and the fake host, and so destroyed before them, since its content
  // still cancels downloads as it goes.
  scene::World world;
  world.setDownloadHost(&downloads);
  world.setBasePathFromUrl(W("http://host/page.kwm"));
  HostWorldDecoder decoder(world, world.downloadTracker(), false);
  ASSERT_TRUE(decoder.consume(page));
  // finish succeeds although the world is not installed yet: the page is read completely and waits
  // only for its clipart.
  ASSERT_TRUE(decoder.finish());
  EXPECT_FALSE(decoder.installed()) << "the important clipart holds the world back";
  // The end of this transfer is what lets the page be installed. The sub-world's content is there
  // by then, and it must be adopted after the lists have been cleared, or it would be lost.
  ASSERT_TRUE(downloads.deliver(clipBytes, 64));
  ASSERT_TRUE(decoder.installed());

  loop::WorldLock lock(world.lockHandle());
  // Looked up by name because the clipart was made by the decoder, so the test has no pointer to
  // it. A wrong class gives null and stops at the check below.
  auto* clip = dynamic_cast<Clipart*>(world.findSceneNode(W("clip")));
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->isAvailable());
  EXPECT_EQ(childNames(*clip), (std::vector<std::string>{"b1", "a1", "a2"}));
  // "own" comes from the page and stands first, which shows that the clipart's materials were
  // added after the page's were put in.
  EXPECT_EQ(listNames(world.materials()), (std::vector<std::string>{"own", "m2", "m1"}));
  EXPECT_EQ(world.imageCount(), 1);
  EXPECT_EQ(world.animationCount(), 1);
}

TEST(ClipartPayload, RoundTripRegistersWithTheLoadingTracker) {
  setUpModule();
  scene::World world;
  loop::WorldLock lock(world.lockHandle());
  auto clip = make<Clipart>(ObjectKind::clipart, "c", world);
  clip->setImportant(true);
  clip->setUrl(W("models/chair.kwm"));
  class NoNumbering final : public scene::RefNumbering {
   public:
    int32_t indexOf(const scene::WorldObject*) const override { return 0; }
  } numbering;
  PayloadWriter out;
  clip->writePayload(out, numbering);

  PayloadWriter expected;
  expected.writeBool(true);
  expected.writeString(W("models/chair.kwm"));
  EXPECT_TRUE(
      std::equal(out.bytes().begin(), out.bytes().end(), expected.bytes().begin(), expected.bytes().end()));

  scene::DownloadTracker tracker;
  ObjectTable table(&tracker);
  auto copy = make<Clipart>(ObjectKind::clipart, "c", world);
  PayloadReader in(out.bytes());
  ASSERT_TRUE(copy->readPayload(in, table));
  EXPECT_TRUE(copy->important());
  EXPECT_EQ(copy->url().toUtf8(), "models/chair.kwm");
  EXPECT_EQ(copy->tracker(), &tracker);
  EXPECT_EQ(tracker.importantItemCount(), 1u);

  // A cut payload keeps what was read and registers nothing.
  scene::DownloadTracker other;
  ObjectTable cutTable(&other);
  auto cut = make<Clipart>(ObjectKind::clipart, "c", world);
  PayloadReader shortIn(out.bytes().first(3));
  EXPECT_FALSE(cut->readPayload(shortIn, cutTable));
  EXPECT_TRUE(cut->important());
  EXPECT_EQ(other.importantItemCount(), 0u);
}

// The cast checks that the factory makes a real Clipart for this kind, which the unchecked cast in
// make relies on in the other tests.
TEST(ClipartKind, IsAGroupOfTheFactory) {
  setUpModule();
  scene::World world;
  auto object = world.createObject(ObjectKind::clipart, W("c"));
  ASSERT_NE(dynamic_cast<Clipart*>(object.get()), nullptr);
  EXPECT_EQ(object->kind(), ObjectKind::clipart);
}

struct UrlCase {
  const char* url;
  bool relative;
  const char* resolved;
};

// A leading slash or backslash, or a single letter followed by a colon or bar, makes an address
// absolute. A colon alone does not: "word:file" and "file:" stay relative, and so does
// "verylongname:/x" in spite of its slash.
TEST(RelativeUrl, RuleAndResolution) {
  const UrlCase cases[] = {
      {"", true, "http://h/d/"},
      {"img/a.png", true, "http://h/d/img/a.png"},
      {"http://x/y", false, "http://x/y"},
      {"/abs", false, "/abs"},
      {"\\abs", false, "\\abs"},
      {"C:\\x", false, "C:\\x"},
      {"C|/x", false, "C|/x"},
      {"word:file", true, "http://h/d/word:file"},
      {"verylongname:/x", true, "http://h/d/verylongname:/x"},
      {"file:", true, "http://h/d/file:"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(scene::isRelativeUrl(W(c.url)), c.relative);
    // A relative address is simply put after the base, so the empty one gives the base itself; the
    // others come back unchanged.
    EXPECT_EQ(scene::resolveUrl(W(c.url), W("http://h/d/")).toUtf8(), c.resolved);
  }
}

}  // namespace
}  // namespace kwm::loader
