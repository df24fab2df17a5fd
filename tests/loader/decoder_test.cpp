// WorldStreamDecoder: replay at every chunking, the header split anywhere,
// fast path against the byte machine, record edge cases, refs, tags, and
// every failure class.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/triangle_mesh.h"
#include "loader/clipart_world_decoder.h"
#include "loader/host_world_decoder.h"
#include "loader/world_stream_decoder.h"
#include "loader_test_support.h"
#include "scene/billboard_transform.h"
#include "scene/camera.h"
#include "scene/general_transform.h"
#include "scene/material.h"
#include "scene/tree_depth.h"

namespace kwm::loader::testing {
namespace {

using scene::ObjectKind;
using scene::World;

// Tests share process-wide logs and a process-wide count of live fixture objects, so each test
// starts from empty logs and must end with the count back at zero. New tests that create decoders
// or worlds should derive from this fixture to get both checks.
class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both logs outlive a single test. Without the clearing, exact comparisons such as {3, 1, 2}
    // further down would also see entries that earlier tests had left.
    ActionRecord::actionLog().clear();
    DownloadRecord::startLog().clear();
  }
  // TearDown runs after the test body has returned, so the decoders and worlds declared there are
  // already destroyed. An object still counted here was released by neither of them.
  void TearDown() override { EXPECT_EQ(liveFixtureObjects(), 0) << "a decoder leaked fixture objects"; }
};

// --- Replay -------------------------------------------------------------------

struct Replay {
  // The part of the name before the underscore selects the reference world, so the plain and the
  // deflate form of one world are held to the same bytes.
  const char* fixture;
  // Bytes handed over per consume call; 0 means the whole file in one call.
  std::size_t chunk;
  bool fastPath;
};

class ReplayTest : public DecoderTest, public ::testing::WithParamInterface<Replay> {};

// Looks a fixture up by its full file name. The set is built once and kept in a static, so the
// returned reference stays valid and callers may hold it across further calls.
const Bytes& fixtureBytes(const std::string& name) {
  static const auto set = fixtureSet();
  for (const auto& [n, bytes] : set)
    if (n == name) return bytes;
  ADD_FAILURE() << "no fixture " << name;
  // Static because the function returns a reference; a local would be gone by the time the caller
  // read it. An unknown name is thus a recorded test failure plus empty bytes.
  static const Bytes none;
  return none;
}

// The world as decoded from the whole plain file with the fast path; every
// other way of feeding either form must give the same.
const Bytes& reference(const std::string& stem) {
  // Each stem is decoded once. A std::map keeps its elements in place, so references given out
  // earlier survive later insertions. An entry that is still empty is decoded again on the next
  // call.
  static std::map<std::string, Bytes> cache;
  auto& entry = cache[stem];
  if (entry.empty()) entry = decodeFile(fixtureBytes(stem + "_plain.kwm"), 0, true).rewritten;
  return entry;
}

TEST_P(ReplayTest, GivesTheSameWorldAsTheWholeFile) {
  const Replay& p = GetParam();
  const std::string name = p.fixture;
  // "transforms_deflate.kwm" is cut at the underscore to "transforms", whose reference comes from
  // the plain file.
  const std::string stem = name.substr(0, name.find('_'));
  const DecodeResult r = decodeFile(fixtureBytes(name), p.chunk, p.fastPath);
  // Asserted separately from finish, so a failure tells whether the stream was refused while being
  // fed or only when it was closed.
  ASSERT_TRUE(r.consumed);
  ASSERT_TRUE(r.finished) << static_cast<int>(r.error);
  EXPECT_EQ(r.rewritten, reference(stem));
}

// The full cross product: 7 files, 6 chunk sizes and 2 paths give 84 cases. The small sizes put
// chunk borders inside fields; size 1 puts a border after every byte.
std::vector<Replay> replays() {
  std::vector<Replay> all;
  for (const char* f : {"transforms_plain.kwm", "transforms_deflate.kwm", "meshes_plain.kwm",
                        "meshes_deflate.kwm", "content_plain.kwm", "content_deflate.kwm", "empty_plain.kwm"})
    for (std::size_t chunk : {0, 1, 2, 3, 7, 256})
      for (bool fast : {true, false}) all.push_back({f, chunk, fast});
  return all;
}

// gtest accepts only letters, digits and underscores in these names and needs them unique, so the
// extension is cut at the dot. For example, "meshes_plain.kwm" with chunk 7 on the byte path
// becomes "meshes_plain_chunk7_bytes".
INSTANTIATE_TEST_SUITE_P(Fixtures, ReplayTest, ::testing::ValuesIn(replays()), [](const auto& test) {
  std::string n = test.param.fixture;
  n = n.substr(0, n.find('.'));
  return n + "_chunk" + std::to_string(test.param.chunk) + (test.param.fastPath ? "_fast" : "_bytes");
});

TEST_F(DecoderTest, PlainTransformWorldRoundTripsToTheSameBytes) {
  // Nothing in the transform world is quantised, so writing what was read
  // gives the file back exactly.
  EXPECT_EQ(reference("transforms"), fixtureBytes("transforms_plain.kwm"));
}

TEST_F(DecoderTest, HeaderSplitAtEveryPositionGivesTheSameWorld) {
  for (const char* name : {"transforms_plain.kwm", "transforms_deflate.kwm"}) {
    const Bytes& file = fixtureBytes(name);
    // Split 0 makes the first call an empty one. The two positions beyond the header put the cut
    // after the first record's leading byte and after its tag in the plain file, or after the
    // first and second zlib header byte in the deflate file.
    for (std::size_t split = 0; split <= kContainerHeaderSize + 2; ++split) {
      World world;
      {
        HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
        ASSERT_TRUE(decoder.consume(file.data(), split)) << name << " split " << split;
        ASSERT_TRUE(decoder.consume(file.data() + split, file.size() - split)) << name << " split " << split;
        ASSERT_TRUE(decoder.finish()) << name << " split " << split;
      }
      // Compared after the decoder has been destroyed, because its destructor can still change the
      // world, as DataAfterTheEndClearsTheWorldWhenTheDecoderGoes shows.
      EXPECT_EQ(writeWorld(world), reference("transforms")) << name << " split " << split;
    }
  }
}

TEST_F(DecoderTest, AnyNonZeroCompressionFlagMeansCompressed) {
  Bytes file = fixtureBytes("transforms_deflate.kwm");
  // Byte 6 of the header is the compression flag. 2 and 0x80 have the lowest bit clear, so a
  // decoder that tested only for 1 or only that bit would fail here. With chunk 7 the flag is also
  // the last byte of the first chunk.
  for (uint8_t flag : {1, 2, 0x80, 0xFF}) {
    file[6] = flag;
    const DecodeResult r = decodeFile(file, 7, true);
    EXPECT_TRUE(r.finished) << int(flag);
    EXPECT_EQ(r.rewritten, reference("transforms"));
  }
  // The same zlib body read as plain is a bad tag at once.
  file[6] = 0;
  EXPECT_FALSE(decodeFile(file, 0, true).consumed);
}

TEST_F(DecoderTest, CompressedChunksThatProduceNothingDoNotFail) {
  const Bytes& file = fixtureBytes("transforms_deflate.kwm");
  World world;
  HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
  // Feeding exactly the header leaves the decoder at the start of the compressed body, so the next
  // calls reach inflate with nothing pending.
  ASSERT_TRUE(decoder.consume(file.data(), kContainerHeaderSize));
  // No input at all: inflate answers Z_BUF_ERROR with nothing written.
  EXPECT_TRUE(decoder.consume(file.data(), 0));
  // The two zlib header bytes alone produce nothing either.
  EXPECT_TRUE(decoder.consume(file.data() + kContainerHeaderSize, 2));
  EXPECT_TRUE(
      decoder.consume(file.data() + kContainerHeaderSize + 2, file.size() - kContainerHeaderSize - 2));
  // An empty chunk after the end record carries no data, so it must not count as data after the
  // end.
  EXPECT_TRUE(decoder.consume(file.data(), 0));
  EXPECT_TRUE(decoder.finish());
}

TEST_F(DecoderTest, FastPathReadsPayloadsInPlaceAndTheByteMachineCopiesThem) {
  // A plain file in one chunk: with the fast path every record is read from
  // the chunk; without it each byte goes through consumeByte. Same objects.
  World fastWorld, slowWorld;
  // Both worlds are declared outside the loop because the mesh pointers gathered below point into
  // them and are read after the decoders have gone.
  const Bytes& file = fixtureBytes("meshes_plain.kwm");
  for (auto [world, fast] : {std::pair{&fastWorld, true}, std::pair{&slowWorld, false}}) {
    HostWorldDecoder decoder(*world, world->downloadTracker(), false, nullptr, fixtureFactory());
    // The path is chosen before the first byte is fed, so the whole stream takes one path.
    decoder.setFastPath(fast);
    ASSERT_TRUE(decoder.consume(file));
    ASSERT_TRUE(decoder.finish());
  }
  // Walks two levels, the root's children and then theirs, in child order. A grandchild that is
  // not a triangle mesh enters the list as null rather than being skipped, so the null checks
  // below report it.
  auto meshesOf = [](World& w) {
    std::vector<const geometry::TriangleMesh*> meshes;
    for (int g = 0; g < w.sceneRoot()->childCount(); ++g)
      for (int m = 0; m < w.sceneRoot()->child(g)->childCount(); ++m)
        meshes.push_back(dynamic_cast<const geometry::TriangleMesh*>(w.sceneRoot()->child(g)->child(m)));
    return meshes;
  };
  const auto fast = meshesOf(fastWorld), slow = meshesOf(slowWorld);
  // The sizes are asserted first, since the loop below indexes both lists with one counter.
  ASSERT_EQ(fast.size(), 3u);
  ASSERT_EQ(slow.size(), 3u);
  for (std::size_t i = 0; i < fast.size(); ++i) {
    ASSERT_NE(fast[i], nullptr);
    ASSERT_NE(slow[i], nullptr);
    EXPECT_EQ(fast[i]->name(), slow[i]->name());
    ASSERT_EQ(fast[i]->vertexCount(), 40);
    ASSERT_EQ(slow[i]->vertexCount(), 40);
    for (int32_t v = 0; v < 40; ++v) {
      Vec3 a, b;
      // Both lookups must succeed before a and b are compared; otherwise two untouched vectors
      // could be taken for a match.
      ASSERT_TRUE(fast[i]->vertexPosition(v, a) && slow[i]->vertexPosition(v, b));
      EXPECT_EQ(a, b);
    }
    EXPECT_EQ(fast[i]->facetLists(), slow[i]->facetLists());
  }
  // Covers what the checks above do not look at: everything the writer puts out must agree between
  // the two paths.
  EXPECT_EQ(writeWorld(fastWorld), writeWorld(slowWorld));
}

TEST_F(DecoderTest, PayloadsInflatedStraightIntoTheirBufferMatchTheByteMachine) {
  // A mesh payload of several hundred KiB takes several direct inflate steps
  // on the fast path and thousands of 256-byte windows without it.
  World source;
  buildMeshWorld(source, 1, 30000);
  const Bytes file = writeWorld(source, Compression::deflate);
  const DecodeResult fast = decodeFile(file, 64 * 1024, true);
  const DecodeResult slow = decodeFile(file, 64 * 1024, false);
  ASSERT_TRUE(fast.finished);
  ASSERT_TRUE(slow.finished);
  // Keeps the test meaningful: if the source mesh shrank to 512 KiB or less, the payload might no
  // longer need several inflate steps and the comparison would prove little.
  EXPECT_GT(fast.rewritten.size(), 512u * 1024u);
  EXPECT_EQ(fast.rewritten, slow.rewritten);
  // Input chunks of 1000 compressed bytes spread the payload over many consume calls, so a partly
  // filled buffer has to be carried from one call to the next.
  EXPECT_EQ(decodeFile(file, 1000, true).rewritten, slow.rewritten);
}

// --- Records --------------------------------------------------------------------

TEST_F(DecoderTest, EmptyNameAndEmptyPayloadRecordsAreObjectsAtOnce) {
  WorldRecord rec;
  // References count records from 1 in stream order: 1 and 2 are the two images, 3 is the
  // transform used as scene root.
  rec.images = {1, 2};
  rec.sceneRoot = 3;
  const Bytes file =
      concat({header(), record(tagOf(ObjectKind::imageCapture), u"", {}),
              record(tagOf(ObjectKind::imageCapture), u"named", {}),
              record(tagOf(ObjectKind::generalTransform), u"", transformPayload({})), endRecord(rec)});
  for (bool fast : {true, false}) {
    World world;
    HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
    decoder.setFastPath(fast);
    // A record with an empty name and an empty payload is 8 bytes: the leading byte, the tag and
    // the two lengths. This stops the first call exactly behind it, before a byte of the second
    // record.
    const std::size_t firstRecordEnd = kContainerHeaderSize + 8;
    ASSERT_TRUE(decoder.consume(file.data(), firstRecordEnd));
    // The length's last byte completed the record: the object exists and the
    // next byte is a leading byte.
    EXPECT_EQ(decoder.mode(), DecoderMode::leadingByte);
    ASSERT_NE(decoder.state().lastObject, nullptr);
    EXPECT_TRUE(decoder.state().lastObject->name().empty());
    ASSERT_TRUE(decoder.consume(file.data() + firstRecordEnd, file.size() - firstRecordEnd));
    ASSERT_TRUE(decoder.finish());
    // Both images are filed although neither has a payload and the first has no name either; an
    // empty name is kept as a name, not read as a missing object.
    ASSERT_EQ(world.imageCount(), 2);
    EXPECT_EQ(world.image(0)->name(), W(""));
    EXPECT_EQ(world.image(1)->name(), W("named"));
    ASSERT_NE(world.sceneRoot(), nullptr);
    EXPECT_TRUE(world.sceneRoot()->name().empty());
  }
}

TEST_F(DecoderTest, EndRecordSetsTheWorldAndItsContentStamp) {
  const Bytes& file = fixtureBytes("transforms_plain.kwm");
  const std::vector<RawRecord> records = parseRecords(file);
  ASSERT_FALSE(records.empty());
  // The stamp is computed from the end record's payload, so the last parsed record has to be that
  // one before it is used below.
  ASSERT_EQ(records.back().tag, kEndRecordTag);
  World world;
  {
    HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
    ASSERT_TRUE(decoder.consume(file));
    ASSERT_TRUE(decoder.finish());
  }
  loop::WorldLock lock(world.lockHandle());
  EXPECT_EQ(world.contentStamp(), World::computeContentStamp(records.back().payload));
  EXPECT_NE(world.contentStamp(), 0u);
  EXPECT_EQ(world.maxFrameRate(), 25.0f);
  // 25 frames per second gives 0.04 per frame; the world derives this from the maximum rate.
  EXPECT_FLOAT_EQ(world.timePerFrame(), 1.0f / 25.0f);
  EXPECT_EQ(world.rendererFeatures(), 0x1234);
  // The second text is empty and still takes its place in the list, so the indices of texts stay
  // those of the file.
  EXPECT_EQ(world.texts(), (std::vector<WideString>{W("first"), W("")}));
  ASSERT_NE(world.sceneRoot(), nullptr);
  EXPECT_EQ(world.sceneRoot()->name(), W("root"));
  ASSERT_NE(world.backgroundRoot(), nullptr);
  EXPECT_EQ(world.backgroundRoot()->name(), W("sky"));
  auto* board = dynamic_cast<scene::BillBoardTransform*>(world.findSceneNode(W("board")));
  ASSERT_NE(board, nullptr);
  ASSERT_NE(board->target(), nullptr);
  EXPECT_EQ(board->target()->visibility(), 0.25f);
  // The fixture holds one action with value 7, and a finished decode has run it exactly once.
  EXPECT_EQ(ActionRecord::actionLog(), std::vector<int32_t>{7});
}

TEST_F(DecoderTest, PostInstallActionsRunOnceAfterInstallInOrder) {
  // Builds a record whose object writes `v` into the action log when it runs. The fixture factory
  // makes an ActionRecord for this kind.
  auto action = [](int32_t v) {
    PayloadWriter w;
    w.writeInt32(v);
    return record(tagOf(ObjectKind::imagePlasma), u"a", payloadOf(w));
  };
  WorldRecord rec;
  // The values 3, 1, 2 are neither ascending nor descending, and reversed they read 2, 1, 3, so
  // only running them in stream order can give the expected log.
  const Bytes file = concat({header(), action(3), action(1), action(2), endRecord(rec)});
  World world;
  HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
  ASSERT_TRUE(decoder.consume(file));
  // Reading the records only collects the actions. They must wait for finish, because before it
  // the world they act on has not been installed.
  EXPECT_TRUE(ActionRecord::actionLog().empty());
  ASSERT_TRUE(decoder.finish());
  EXPECT_EQ(ActionRecord::actionLog(), (std::vector<int32_t>{3, 1, 2}));
  // finish has already installed, so this second call must change nothing; a log of six entries
  // would mean the actions had run again.
  decoder.install();
  EXPECT_EQ(ActionRecord::actionLog().size(), 3u);
}

TEST_F(DecoderTest, ObjectsThatNoListReachedGoWithTheDecoder) {
  WorldRecord rec;
  // Only record 2 is named by the end record. Record 1 appears in no list, so it stays with the
  // decoder's object table.
  rec.sceneRoot = 2;
  const Bytes file =
      concat({header(), record(tagOf(ObjectKind::imageCapture), u"loose", {}),
              record(tagOf(ObjectKind::generalTransform), u"root", transformPayload({})), endRecord(rec)});
  World world;
  // Held by pointer so the decoder can be destroyed in mid-test while the world lives on, which
  // separates what each of them owns.
  auto decoder =
      std::make_unique<HostWorldDecoder>(world, world.downloadTracker(), false, nullptr, fixtureFactory());
  ASSERT_TRUE(decoder->consume(file));
  ASSERT_TRUE(decoder->finish());
  // Two objects exist here, yet the count is 1: it covers the fixture's own classes and not the
  // scene's transform. The remaining one is the loose image.
  EXPECT_EQ(liveFixtureObjects(), 1);
  decoder.reset();
  EXPECT_EQ(liveFixtureObjects(), 0);
  EXPECT_NE(world.sceneRoot(), nullptr);
}

TEST_F(DecoderTest, HostInstallStopsAndRestartsARunningUpdateThread) {
  const Bytes& file = fixtureBytes("transforms_plain.kwm");
  World world;
  // The thread has to be running before the install, since a stopped one would not exercise the
  // stop and restart.
  ASSERT_TRUE(world.updateThread().start());
  {
    HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
    ASSERT_TRUE(decoder.consume(file));
    ASSERT_TRUE(decoder.finish());
    EXPECT_TRUE(decoder.installed());
  }
  EXPECT_TRUE(world.updateThread().isRunning());
  // Switching updates on again is the host's, at its world switch.
  EXPECT_TRUE(world.updatesDisabled());
  // The update clock is back at 0 after the install, so the new world's time does not go on from
  // the old one.
  EXPECT_EQ(world.timeLastUpdate(), 0.0f);
  // Stopped by hand so that the thread has ended before the world it updates goes out of scope.
  world.updateThread().stop();
}

TEST_F(DecoderTest, ClipartDecoderInstallsAtFinishAndStartsEveryDownload) {
  WorldRecord rec;
  rec.images = {1, 2, 3, 4};
  const Bytes file =
      concat({header(), record(tagOf(ObjectKind::imageUrl), u"u1", downloadPayload(false, "a")),
              record(tagOf(ObjectKind::imageUrl), u"i1", downloadPayload(true, "b")),
              record(tagOf(ObjectKind::imageUrl), u"u2", downloadPayload(false, "c")),
              record(tagOf(ObjectKind::imageUrl), u"i2", downloadPayload(true, "d")), endRecord(rec)});
  World world;
  // A tracker of its own in place of the world's. It is declared before the decoder, so it is
  // destroyed after it and stays valid for the decoder's whole life.
  scene::DownloadTracker clipartTracker;
  ClipartWorldDecoder decoder(world, clipartTracker, fixtureFactory());
  ASSERT_TRUE(decoder.consume(file));
  ASSERT_TRUE(decoder.finish());
  EXPECT_TRUE(decoder.installed());
  ASSERT_EQ(world.imageCount(), 4);
  std::vector<WideString> started;
  for (DownloadRecord* d : DownloadRecord::startLog()) started.push_back(d->name());
  // Downloads whose payload flag is true start first, and within each group the order is the
  // reverse of the file: i1 and i2 give i2, i1, then u1 and u2 give u2, u1.
  EXPECT_EQ(started, (std::vector<WideString>{W("i2"), W("i1"), W("u2"), W("u1")}));
}

// --- References -------------------------------------------------------------------

// Records: 1 an empty record, 2 a transform, 3 a group naming (child refs), 4 a
// billboard aiming at `target`.
struct RefCase {
  const char* what;
  // Refs written as the group's child list, in this order.
  std::vector<int32_t> children;
  int32_t billboardTarget;
  // Children the scene root must end up with; refs that resolve to nothing add none and leave no
  // gap.
  int expectedChildren;
  bool expectTarget;
};

class RefTest : public DecoderTest, public ::testing::WithParamInterface<RefCase> {};

TEST_P(RefTest, BadRefsReadAsNone) {
  const RefCase& c = GetParam();
  // The payload is assembled by hand because the refs under test must be written as raw numbers,
  // including ones no real world could produce.
  PayloadWriter group;
  group.writeFloat32(1);
  group.writeInt32(static_cast<int32_t>(c.children.size()));
  for (int32_t r : c.children) group.writeRef(r);
  // A default payload starts with a 4-byte float and a 4-byte child count of 0, so its other
  // fields begin at offset 8. They are reused for both nodes, each behind its own prefix.
  const Bytes rest = transformPayload({});
  // The transform fields after the (empty) child list of a default payload.
  const Bytes fields(rest.begin() + 8, rest.end());
  Bytes groupPayload = payloadOf(group);
  groupPayload.insert(groupPayload.end(), fields.begin(), fields.end());
  // The billboard is a transform without children, followed by the fields of its own class, of
  // which the target ref comes first.
  PayloadWriter board;
  board.writeFloat32(1);
  board.writeInt32(0);
  Bytes boardPayload = payloadOf(board);
  boardPayload.insert(boardPayload.end(), fields.begin(), fields.end());
  PayloadWriter tail;
  tail.writeRef(c.billboardTarget);
  tail.writeInt32(0);
  tail.writeInt32(0);
  tail.writeBool(false);
  tail.writeString(W(""));
  tail.writeFloat32(0);
  const Bytes tailBytes = payloadOf(tail);
  boardPayload.insert(boardPayload.end(), tailBytes.begin(), tailBytes.end());

  WorldRecord rec;
  // The two nodes under test become the two roots, so their children and target can be read from
  // the world after finish.
  rec.sceneRoot = 3;
  rec.backgroundRoot = 4;
  // The order matters: refs are resolved as each record is read. When the group is built the table
  // holds only records 1 and 2, so ref 4 is none for it even though the billboard follows.
  const Bytes file =
      concat({header(), record(tagOf(ObjectKind::imageCapture), u"plain", {}),
              record(tagOf(ObjectKind::generalTransform), u"node", transformPayload({})),
              record(tagOf(ObjectKind::generalTransform), u"group", groupPayload),
              record(tagOf(ObjectKind::billboardTransform), u"board", boardPayload), endRecord(rec)});
  World world;
  HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
  ASSERT_TRUE(decoder.consume(file)) << c.what;
  ASSERT_TRUE(decoder.finish()) << c.what;
  ASSERT_NE(world.sceneRoot(), nullptr);
  EXPECT_EQ(world.sceneRoot()->childCount(), c.expectedChildren) << c.what;
  auto* bb = dynamic_cast<scene::BillBoardTransform*>(world.backgroundRoot());
  ASSERT_NE(bb, nullptr);
  // A bad target leaves the pointer null and does not fail the decode; the billboard itself is
  // kept.
  EXPECT_EQ(bb->target() != nullptr, c.expectTarget) << c.what;
}

// In the first case the same node is both child and target: aiming at a node does not adopt it. In
// the last, {2, 2} gives one child, as the first ref has already taken the node.
INSTANTIATE_TEST_SUITE_P(Refs, RefTest,
                         ::testing::Values(RefCase{"a good child and target", {2}, 2, 1, true},
                                           RefCase{"none", {0}, 0, 0, false},
                                           RefCase{"the record itself", {3}, 0, 0, false},
                                           RefCase{"a record not read yet", {4, 5}, 5, 0, false},
                                           RefCase{"far beyond the table", {1000000}, 1000000, 0, false},
                                           RefCase{"negative", {-1}, -2, 0, false},
                                           RefCase{"an object of another class", {1}, 1, 0, false},
                                           RefCase{"the same child twice", {2, 2}, 2, 1, true}));

TEST_F(DecoderTest, TypedLookupReadsAWrongClassAsNone) {
  ObjectTable table;
  // append returns the ref of the new entry, which is the number the later lookups and the file's
  // refs use.
  const int32_t empty = table.append(fixtureFactory().create(ObjectKind::imageCapture, W("e"), nullptr));
  const int32_t node = table.append(fixtureFactory().create(ObjectKind::generalTransform, W("n"), nullptr));
  EXPECT_EQ(table.objectAs<scene::SceneNode>(empty), nullptr);
  EXPECT_NE(table.objectAs<EmptyRecord>(empty), nullptr);
  EXPECT_NE(table.objectAs<scene::SceneNode>(node), nullptr);
  // One past the last entry stands for any ref beyond the table; like ref 0 in the next check, it
  // reads as none.
  EXPECT_EQ(table.objectAs<scene::SceneNode>(node + 1), nullptr);
  EXPECT_EQ(table.objectAs<scene::SceneNode>(0), nullptr);
  // A node named twice is handed over once.
  EXPECT_NE(table.adoptNode(node), nullptr);
  // The first call marked the node as handed over. Giving it out again would let two parents own
  // one node.
  EXPECT_EQ(table.adoptNode(node), nullptr);
}

TEST_F(DecoderTest, WorldRecordFilesOnlyObjectsOfTheKindItsListExpects) {
  WorldRecord rec;
  // 1 empty image, 2 transform, 3 camera, 4 transform adopted by 5.
  rec.images = {1, 2, 1, 99, -3};
  // The images list above it yields one image: 1 is filed, 2 is a transform, the second 1 is
  // already filed, 99 lies beyond the table and -3 is negative. For materials and animations both
  // 1 and 2 are of the wrong kind.
  rec.materials = {1, 2};
  rec.animations = {1, 2};
  rec.backgroundRoot = 1;
  rec.sceneRoot = 4;
  // A transform named as the camera. It is a scene node but not a camera, so the world is left
  // without a current one.
  rec.camera = 2;
  const Bytes cam = defaultPayload(ObjectKind::camera);
  const Bytes file = concat({header(), record(tagOf(ObjectKind::imageCapture), u"img", {}),
                             record(tagOf(ObjectKind::generalTransform), u"t", transformPayload({})),
                             record(tagOf(ObjectKind::camera), u"cam", cam),
                             record(tagOf(ObjectKind::generalTransform), u"child", transformPayload({})),
                             record(tagOf(ObjectKind::generalTransform), u"parent", transformPayload({4, 3})),
                             endRecord(rec)});
  World world;
  HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
  ASSERT_TRUE(decoder.consume(file));
  ASSERT_TRUE(decoder.finish());
  // A wrong entry is dropped without failing the decode, so the list closes up and the one good
  // image has index 0.
  ASSERT_EQ(world.imageCount(), 1);
  EXPECT_EQ(world.image(0)->name(), W("img"));
  EXPECT_EQ(world.materialCount(), 0);
  EXPECT_EQ(world.animationCount(), 0);
  EXPECT_EQ(world.backgroundRoot(), nullptr);
  // Already a child of "parent": not a root.
  EXPECT_EQ(world.sceneRoot(), nullptr);
  EXPECT_EQ(world.currentCameraNode(), nullptr);
}

TEST_F(DecoderTest, CameraRefNamesTheCurrentCamera) {
  WorldRecord rec;
  rec.sceneRoot = 2;
  rec.camera = 1;
  const Bytes cam = defaultPayload(ObjectKind::camera);
  const Bytes file =
      concat({header(), record(tagOf(ObjectKind::camera), u"cam", cam),
              record(tagOf(ObjectKind::generalTransform), u"root", transformPayload({1})), endRecord(rec)});
  World world;
  {
    HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
    ASSERT_TRUE(decoder.consume(file));
    ASSERT_TRUE(decoder.finish());
  }
  ASSERT_NE(world.currentCameraNode(), nullptr);
  EXPECT_EQ(world.currentCameraNode()->name(), W("cam"));
}

// --- Tags -------------------------------------------------------------------------

TEST_F(DecoderTest, EveryTagIsAcceptedExactlyWhenTheFactoryHasItsClass) {
  // With no classes registered, only the end record's tag can be accepted, which shows that the
  // verdict comes from the factory given and not from a fixed list.
  const scene::ObjectFactory empty;
  for (const scene::ObjectFactory* factory : {&fixtureFactory(), &empty}) {
    for (int tag = 0; tag <= 255; ++tag) {
      World world;
      HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, *factory);
      // The stream stops right behind the tag, so the verdict must fall on that byte, before a
      // name or payload length has been read.
      const Bytes start = concat({header(), Bytes{kLeadingByte, static_cast<uint8_t>(tag)}});
      const bool expected = tag == kEndRecordTag || factory->has(static_cast<ObjectKind>(tag));
      EXPECT_EQ(decoder.consume(start), expected) << tag;
      // These 16 tags must be without a class in the fixture factory too. Registering one would
      // turn `expected` true and fail here even though decoder and factory agree.
      if (tag >= 11 && tag <= 26) {
        EXPECT_FALSE(expected) << tag;
      }
      if (!expected) {
        EXPECT_EQ(decoder.mode(), DecoderMode::tagWithoutClass);
        EXPECT_EQ(decoder.error(), DecodeError::tagWithoutClass);
      }
    }
  }
}

// --- Failures ---------------------------------------------------------------------

struct Failure {
  const char* what;
  // A function rather than finished bytes, so the file is built while its test runs. That matters
  // for builders such as withTrailingByte, whose EXPECT should be reported by the running test.
  std::function<Bytes()> file;
  DecodeError error;
  // The call that reports it: consume, else finish.
  bool atConsume;
};

Bytes withTrailingByte(const char* fixture) {
  Bytes f = fixtureBytes(fixture);
  // A plain stream has no end but its end record, so a byte appended to the file directly follows
  // that record.
  if (f[6] == 0) {
    f.push_back(0);
    return f;
  }
  // Compressed: the extra byte goes inside the zlib body.
  World world;
  // The world is built again and not inflated from the fixture, so in the compressed case only the
  // flag of the fixture's bytes is used.
  buildTransformWorld(world);
  Bytes plain = writeWorld(world);
  plain.push_back(0);
  Bytes body(plain.begin() + kContainerHeaderSize, plain.end());
  // compressBound gives the largest size the result can have. compress then puts the real size
  // into `size`, and the buffer is cut to it so that no zero bytes trail the zlib stream.
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  Bytes z(size);
  EXPECT_EQ(compress(z.data(), &size, body.data(), static_cast<uLong>(body.size())), Z_OK);
  z.resize(size);
  return concat({header(1), z});
}

std::vector<Failure> failures() {
  std::vector<Failure> all;
  // One case for each magic byte, all under the same text; the index that the suite's naming adds
  // keeps the test names apart.
  for (std::size_t i = 0; i < kContainerMagic.size(); ++i) {
    all.push_back({"bad magic byte",
                   [i] {
                     Bytes f = fixtureBytes("transforms_plain.kwm");
                     // Flipping one bit always gives a different byte, whatever the magic holds at
                     // this position.
                     f[i] ^= 0x20;
                     return f;
                   },
                   DecodeError::badMagic, true});
  }
  all.push_back({"tag without a class (11)",
                 [] {
                   return concat({header(), record(11, u"x", {}), endRecord({})});
                 },
                 DecodeError::tagWithoutClass, true});
  all.push_back({"tag without a class (71)",
                 [] {
                   return concat({header(), record(71, u"x", {}), endRecord({})});
                 },
                 DecodeError::tagWithoutClass, true});
  // Here objects already exist when the stream is refused, so this case also checks that they are
  // released.
  all.push_back({"tag without a class after objects",
                 [] {
                   return concat({header(), record(tagOf(ObjectKind::imageCapture), u"e", {}),
                                  record(tagOf(ObjectKind::generalTransform), u"t", transformPayload({})),
                                  record(26, u"x", {}), endRecord({})});
                 },
                 DecodeError::tagWithoutClass, true});
  all.push_back({"a byte after the end record (plain)",
                 [] { return withTrailingByte("transforms_plain.kwm"); }, DecodeError::dataAfterEnd, true});
  all.push_back({"a byte after the end record (inside the zlib body)",
                 [] { return withTrailingByte("transforms_deflate.kwm"); }, DecodeError::dataAfterEnd, true});
  all.push_back({"corrupt zlib header",
                 [] {
                   Bytes f = fixtureBytes("transforms_deflate.kwm");
                   // The low four bits of a zlib stream's first byte name the method and must be 8
                   // for deflate. With 0 the header is refused before any data is produced.
                   f[kContainerHeaderSize] = 0;
                   return f;
                 },
                 DecodeError::inflate, true});
  all.push_back({"plain file flagged compressed",
                 [] {
                   Bytes f = fixtureBytes("transforms_plain.kwm");
                   f[6] = 1;
                   return f;
                 },
                 DecodeError::inflate, true});
  // A count of 1000 with no refs behind it is an error, in contrast to a payload that simply ends
  // early, whose remaining fields take their defaults.
  all.push_back({"transform child count beyond its payload",
                 [] {
                   PayloadWriter w;
                   w.writeFloat32(1.0f);
                   w.writeInt32(1000);
                   return concat({header(), record(tagOf(ObjectKind::generalTransform), u"t", payloadOf(w)),
                                  endRecord({})});
                 },
                 DecodeError::badPayload, true});
  all.push_back({"short world record",
                 [] {
                   Bytes e = endRecord({});
                   // Skips the 8 bytes before the payload of a nameless record and drops the
                   // payload's last byte. The world record has to be complete; the leniency that
                   // other records get for a cut last field does not extend to it.
                   Bytes p(e.begin() + 8, e.end() - 1);
                   return concat({header(), record(kEndRecordTag, u"", p)});
                 },
                 DecodeError::badPayload, true});
  all.push_back({"world record count beyond its payload",
                 [] {
                   PayloadWriter w;
                   w.writeInt32(1000);
                   return concat({header(), record(kEndRecordTag, u"", payloadOf(w))});
                 },
                 DecodeError::badPayload, true});
  // In this and the next two cases every byte fed is acceptable so far. Only finish can tell that
  // nothing more will come, hence atConsume is false.
  all.push_back({"stream without records", [] { return header(); }, DecodeError::endMissing, false});
  all.push_back({"empty stream", [] { return Bytes{}; }, DecodeError::endMissing, false});
  all.push_back({"payload length beyond the stream",
                 [] {
                   // The length claims 0xFFFFFFF0 bytes and none follow, so the decoder stays
                   // inside the payload until the stream is closed.
                   return concat({header(), record(tagOf(ObjectKind::imageCapture), u"e", {}, 0xFFFFFFF0u)});
                 },
                 DecodeError::endMissing, false});
  return all;
}

class FailureTest : public DecoderTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailureTest, RefusesTheStreamBuildsNothingFurtherAndLeaksNothing) {
  const Failure& f = GetParam();
  const Bytes file = f.file();
  for (std::size_t chunk : {0, 1, 7}) {
    for (bool fast : {true, false}) {
      World world;
      RecordingListener listener;
      {
        HostWorldDecoder decoder(world, world.downloadTracker(), false, &listener, fixtureFactory());
        decoder.setFastPath(fast);
        const bool consumed = feed(decoder, file, chunk);
        EXPECT_EQ(consumed, !f.atConsume) << f.what << " chunk " << chunk;
        // Taken after the failing feed, so objects built before the failure are included and only
        // growth from here on counts as a fault.
        const std::size_t objects = decoder.state().objectTable.size();
        // Sticky: a good record more is refused and builds nothing.
        const Bytes more = record(tagOf(ObjectKind::imageCapture), u"late", {});
        // Only for streams already refused. One that merely ended early is still open, and these
        // bytes would be read as its continuation, changing the state before finish is checked.
        if (f.atConsume) {
          EXPECT_FALSE(decoder.consume(more)) << f.what;
          EXPECT_EQ(decoder.state().objectTable.size(), objects) << f.what;
        }
        // After this call the decoder has failed in both kinds of case, so the refusal of `more`
        // on the next line holds for all of them.
        EXPECT_FALSE(decoder.finish()) << f.what;
        EXPECT_FALSE(decoder.consume(more)) << f.what;
        // Read last, after several refused calls: the error must still be the first cause and not
        // one set by a later call.
        EXPECT_EQ(decoder.error(), f.error) << f.what << " chunk " << chunk;
        EXPECT_FALSE(decoder.installed());
      }
      // Checked with the decoder destroyed, since the destructor could still notify the listener
      // or release objects.
      EXPECT_TRUE(listener.heard.empty()) << f.what;
      EXPECT_EQ(world.sceneRoot(), nullptr) << f.what;
      EXPECT_EQ(world.imageCount(), 0) << f.what;
      EXPECT_EQ(liveFixtureObjects(), 0) << f.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, FailureTest, ::testing::ValuesIn(failures()), [](const auto& test) {
  std::string n;
  // The cast is needed because isalnum is undefined for negative values, which a plain char may
  // have.
  for (const char* c = test.param.what; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  // The index makes repeated texts unique: the first two magic cases become "bad_magic_byte_0" and
  // "bad_magic_byte_1".
  return n + "_" + std::to_string(test.index);
});

TEST_F(DecoderTest, StreamCutAnywhereBeforeItsEndFailsAtFinish) {
  for (const char* name : {"transforms_plain.kwm", "transforms_deflate.kwm"}) {
    const Bytes& file = fixtureBytes(name);
    // Runs from an empty stream to one byte short of the whole file, so the full file itself is
    // left out.
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
      bool complete = false;
      {
        World world;
        HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
        decoder.consume(file.data(), cut);
        // A deflate stream may hold the end record before its last bytes;
        // then the cut stream is complete as far as records go.
        complete = decoder.mode() == DecoderMode::end;
        // The mode is read before finish, which may change it. A zlib stream ends in a 4-byte
        // checksum, so a cut inside that can leave every record already decoded, and finish must
        // then succeed.
        EXPECT_EQ(decoder.finish(), complete) << name << " cut " << cut;
        if (!complete) {
          EXPECT_EQ(decoder.error(), DecodeError::endMissing) << name << " cut " << cut;
          EXPECT_EQ(world.sceneRoot(), nullptr);
        }
      }
      EXPECT_EQ(liveFixtureObjects(), 0);
      // The plain file's last byte belongs to the end record, so no shorter prefix may count as
      // complete.
      if (std::string(name) == "transforms_plain.kwm") {
        EXPECT_FALSE(complete) << cut;
      }
    }
  }
}

TEST_F(DecoderTest, DataAfterTheEndClearsTheWorldWhenTheDecoderGoes) {
  World world;
  // The world starts with a root of its own, which makes the clearing visible: a null root at the
  // end cannot just mean that none was ever set.
  world.setSceneRoot(node<scene::GeneralTransform>("earlier", world));
  {
    HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
    EXPECT_FALSE(decoder.consume(withTrailingByte("transforms_plain.kwm")));
    EXPECT_EQ(decoder.mode(), DecoderMode::dataAfterEnd);
    // The refusal alone leaves a root in place. The world is cleared only when the decoder is
    // destroyed, so code that looks at it in between still finds a scene.
    EXPECT_NE(world.sceneRoot(), nullptr);
  }
  EXPECT_EQ(world.sceneRoot(), nullptr);
}

// --- Short payloads -------------------------------------------------------------

// Decodes `records` with the module's classes and gives the decoder's verdict
// and the first object's payload as the state writer writes it again.
struct ShortRead {
  bool finished = false;
  DecodeError error = DecodeError::none;
  // Holds its initial value until an object has been read; decodeOne overwrites it from the
  // object.
  ObjectKind kind = ObjectKind::camera;
  Bytes rewritten;
};

ShortRead decodeOne(const Bytes& file, bool fastPath) {
  ShortRead r;
  World world;
  HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, moduleFactory());
  decoder.setFastPath(fastPath);
  decoder.consume(file);
  // Taken before finish, so it is the verdict on the records alone; whether the stream closed
  // properly is reported by `finished`.
  r.error = decoder.error();
  // The object is written out before finish is called, while the decoder still holds it. With one
  // object record in the file, the last object is also the first.
  if (const scene::WorldObject* o = decoder.state().lastObject) {
    r.kind = o->kind();
    PayloadWriter w;
    o->writePayload(w, NoNumbering());
    r.rewritten = payloadOf(w);
  }
  r.finished = decoder.finish();
  return r;
}

TEST_F(DecoderTest, EveryClassCutInsideItsLastFieldKeepsItsObjectAndTheWorldLoads) {
  int kinds = 0;
  for (int tag = 0; tag < 71; ++tag) {
    const auto kind = static_cast<ObjectKind>(tag);
    const Bytes full = defaultPayload(kind);
    // A kind without payload bytes has no field to cut and is left out of the count.
    if (full.empty()) continue;
    ++kinds;
    for (bool fast : {true, false}) {
      // One byte less leaves the last field incomplete. If that field is a 4-byte float, 3 bytes
      // remain, and the expected result is the default value and not one pieced together from
      // them.
      const Bytes cut(full.begin(), full.end() - 1);
      const ShortRead r =
          decodeOne(concat({header(), record(static_cast<uint8_t>(tag), u"o", cut), endRecord({})}), fast);
      EXPECT_TRUE(r.finished) << "tag " << tag;
      EXPECT_EQ(r.error, DecodeError::none) << "tag " << tag;
      EXPECT_EQ(r.kind, kind) << "tag " << tag;
      // The field that was cut keeps its default, so the object writes what
      // its class writes untouched.
      EXPECT_EQ(r.rewritten, full) << "tag " << tag;
    }
  }
  // Guards against an empty pass: if defaultPayload gave nothing for most kinds, the loop would
  // skip them and prove nothing. Each kind counts once, not once per path.
  EXPECT_GT(kinds, 30);
}

TEST_F(DecoderTest, ShortMaterialAndCameraKeepWhatWasReadAndDefaultTheRest) {
  // Each object gets one value that lies before the cut and one that is the last float, all set by
  // hand, so kept and defaulted fields can be told apart.
  scene::Material red;
  red.setDiffuseColor({1, 0, 0});
  red.setSharpEdgeCreaseAngle(30.0f);
  scene::Camera camera;
  camera.setZoom(2.5f);
  camera.setEnvEffectFar(40.0f);
  struct Case {
    const char* what;
    // A reference to one of the two locals above, which outlive the loop.
    const scene::WorldObject& object;
  };
  for (const Case& c :
       {Case{"material without its crease angle", red}, Case{"camera without its far", camera}}) {
    PayloadWriter w;
    c.object.writePayload(w, NoNumbering());
    const Bytes full = payloadOf(w);
    // Drops exactly the last float: the material loses its crease angle of 30 and keeps its
    // colour, the camera loses its far of 40 and keeps its zoom of 2.5.
    const Bytes cut(full.begin(), full.end() - 4);
    const ShortRead r =
        decodeOne(concat({header(), record(tagOf(c.object.kind()), u"o", cut), endRecord({})}), true);
    ASSERT_TRUE(r.finished) << c.what;
    ASSERT_EQ(r.kind, c.object.kind()) << c.what;
    // Needed before the comparison below, because std::equal with three iterators reads as many
    // bytes from the second range as the first one holds.
    ASSERT_EQ(r.rewritten.size(), full.size()) << c.what;
    // Everything before the last float as written; the last one the default.
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), r.rewritten.begin())) << c.what;
    const Bytes defaults = defaultPayload(c.object.kind());
    EXPECT_EQ(Bytes(r.rewritten.end() - 4, r.rewritten.end()), Bytes(defaults.end() - 4, defaults.end()))
        << c.what;
  }
}

// zlib's allocations through a counter that refuses from the n-th on.
struct FailingAllocator {
  // Allocations still to be granted. With 1, the first call sees 1 and gets memory, the second
  // sees 0 and is refused, and so are all later ones.
  int allowed;
  static voidpf alloc(voidpf opaque, uInt items, uInt size) {
    auto* self = static_cast<FailingAllocator*>(opaque);
    if (self->allowed-- <= 0) return Z_NULL;
    return std::calloc(items, size);
  }
  static void release(voidpf, voidpf address) { std::free(address); }
};

TEST_F(DecoderTest, AllocationFailureInZlibIsAnInflateError) {
  const Bytes& file = fixtureBytes("transforms_deflate.kwm");
  // zlib allocates its state in inflateInit and its window only later, during inflate. Granting 0
  // therefore fails the initialisation, while granting 1 lets it pass and fails the first inflate
  // that needs the window.
  for (auto [allowed, error] : {std::pair{0, DecodeError::inflateInit}, std::pair{1, DecodeError::inflate}}) {
    FailingAllocator failing{allowed};
    World world;
    HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
    // Set before any byte is fed, since zlib takes its allocator when it is initialised. The
    // counter is declared before the decoder and so outlives the stream that points to it.
    decoder.setInflateAllocator({&FailingAllocator::alloc, &FailingAllocator::release, &failing});
    EXPECT_FALSE(feed(decoder, file, 0));
    EXPECT_EQ(decoder.error(), error);
    EXPECT_FALSE(decoder.finish());
  }
}

TEST_F(DecoderTest, HugePayloadLengthReservesOnlyWhatArrives) {
  World world;
  HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
  const Bytes start = record(tagOf(ObjectKind::imageCapture), u"e", {}, 0xFFFFFFFFu);
  ASSERT_TRUE(decoder.consume(concat({header(), start, Bytes(100, 1)})));
  // The 100 bytes are far from the claimed length, so the decoder is still waiting for payload and
  // has built no object.
  EXPECT_EQ(decoder.mode(), DecoderMode::payload);
  // The length in the file is only a claim. Reserving by it would ask for nearly 4 GiB on the
  // strength of a few bytes.
  EXPECT_LE(decoder.state().payload.capacity(), kPayloadReserveLimit);
  // 4294967295 claimed less 100 received leaves 4294967195, which also shows that the count is not
  // narrowed or wrapped.
  EXPECT_EQ(decoder.state().remaining, 0xFFFFFFFFu - 100);
}

}  // namespace
}  // namespace kwm::loader::testing

namespace kwm::loader::testing {
namespace {

// A chain of `nodes` general transforms, each record adopting the one before
// it, the last the scene root.
Bytes chainFile(int nodes) {
  // For 3 nodes the file holds record 1 as a leaf, record 2 with child ref 1, record 3 with child
  // ref 2, and an end record with scene root 3. `nodes` must be at least 1, as the leaf is always
  // written.
  Bytes file = header();
  const Bytes leaf = transformPayload({});
  Bytes body = record(tagOf(ObjectKind::generalTransform), u"", leaf);
  file.insert(file.end(), body.begin(), body.end());
  for (int32_t ref = 1; ref < nodes; ++ref) {
    body = record(tagOf(ObjectKind::generalTransform), u"", transformPayload({ref}));
    file.insert(file.end(), body.begin(), body.end());
  }
  WorldRecord rec;
  rec.sceneRoot = nodes;
  const Bytes end = endRecord(rec);
  file.insert(file.end(), end.begin(), end.end());
  return file;
}

TEST_F(DecoderTest, TreeDeeperThanTheBoundIsRefused) {
  // The first two cases sit on either side of the bound. The long chain shows that the place of
  // the refusal does not depend on how much of the file follows.
  const struct {
    int nodes;
    bool refused;
  } cases[] = {
      {scene::kMaxTreeDepth, false},
      {scene::kMaxTreeDepth + 1, true},
      {14000, true},
  };
  for (const auto& c : cases) {
    const Bytes file = chainFile(c.nodes);
    for (bool fast : {true, false}) {
      World world;
      {
        HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
        decoder.setFastPath(fast);
        EXPECT_EQ(decoder.consume(file), !c.refused) << c.nodes;
        EXPECT_EQ(decoder.finish(), !c.refused) << c.nodes;
        EXPECT_EQ(decoder.error(), c.refused ? DecodeError::treeTooDeep : DecodeError::none) << c.nodes;
        // The refusal comes at the record that would have gone one level too
        // deep: nothing after it is read.
        if (c.refused) {
          // The same size for both refused lengths: kMaxTreeDepth + 1 records have reached the
          // table, and one more entry fits refs that count from 1 with 0 as none.
          EXPECT_EQ(decoder.state().objectTable.size(), std::size_t{scene::kMaxTreeDepth} + 2);
        }
      }
      if (c.refused) {
        EXPECT_EQ(world.sceneRoot(), nullptr);
      } else {
        ASSERT_NE(world.sceneRoot(), nullptr);
        // A chain of kMaxTreeDepth nodes has one level fewer below its root: 3 nodes would give a
        // height of 2.
        EXPECT_EQ(world.sceneRoot()->heightBelow(), scene::kMaxTreeDepth - 1);
      }
      EXPECT_EQ(liveFixtureObjects(), 0);
    }
  }
}

}  // namespace
}  // namespace kwm::loader::testing
