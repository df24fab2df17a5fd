// WorldStateWriter and the world record: writing order, refs that point
// backwards only, what is left out, both compressions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "codec/payload_reader.h"
#include "geometry/triangle_mesh.h"
#include "loader/host_world_decoder.h"
#include "loader/world_record.h"
#include "loader/world_state_writer.h"
#include "loader_test_support.h"
#include "scene/billboard_transform.h"
#include "scene/general_transform.h"
#include "scene/image.h"
#include "scene/label.h"

namespace kwm::loader::testing {
namespace {

using scene::ObjectKind;
using scene::World;

// Each test builds its objects in world, writes them with writeWorld() and checks either the
// parsed records or a second world decoded from the bytes. The two worlds are separate, so
// whatever is found in restored can have come only through the file.
class WriterTest : public ::testing::Test {
 protected:
  // The worlds are members and outlive TearDown(), so they have to be emptied here, each under its
  // own lock, before the live fixture objects are counted. Objects held by a test's local
  // variables are already gone by then.
  void TearDown() override {
    for (World* w : {&world, &restored}) {
      loop::WorldLock lock(w->lockHandle());
      w->clear();
    }
    EXPECT_EQ(liveFixtureObjects(), 0);
  }

  // The decoder takes the whole file in one call, and finish() has to follow. A failed ASSERT
  // leaves only this helper, not the test that called it. Nothing clears restored first, so a test
  // calls this at most once.
  void restore(const Bytes& file) {
    HostWorldDecoder decoder(restored, restored.downloadTracker(), false, nullptr, fixtureFactory());
    ASSERT_TRUE(decoder.consume(file));
    ASSERT_TRUE(decoder.finish());
  }

  static std::vector<uint8_t> tags(const std::vector<RawRecord>& records) {
    std::vector<uint8_t> out;
    for (const RawRecord& r : records) out.push_back(r.tag);
    return out;
  }

  World world;
  World restored;
};

TEST_F(WriterTest, PlainOutputStartsWithTheHeaderAndFlagZero) {
  const Bytes file = writeWorld(world);
  ASSERT_GE(file.size(), kContainerHeaderSize);
  EXPECT_TRUE(std::equal(kContainerMagic.begin(), kContainerMagic.end(), file.begin()));
  // Byte 6 of the header is the compression flag: 0 here, 1 in the deflate test below.
  EXPECT_EQ(file[6], 0);
  const auto records = parseRecords(file);
  // Even an empty world ends in a record: the end record, which carries the world record as its
  // payload and has no name.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tag, kEndRecordTag);
  EXPECT_TRUE(records[0].name.empty());
}

TEST_F(WriterTest, WorldWithoutRootsWritesImagesMaterialsAndTheEndRecord) {
  world.materials().push_back(
      readObject(ObjectKind::material, "m", world, defaultPayload(ObjectKind::material)));
  world.images().push_back(node<EmptyRecord>("i0", world));
  world.images().push_back(node<DownloadRecord>("i1", world));
  const auto records = parseRecords(writeWorld(world));
  // Images come first, in list order, then the materials, although the material was added to the
  // world before them.
  EXPECT_EQ(tags(records), (std::vector<uint8_t>{tagOf(ObjectKind::imageCapture), tagOf(ObjectKind::imageUrl),
                                                 tagOf(ObjectKind::material), kEndRecordTag}));
  // An image capture has no fields.
  EXPECT_TRUE(records[0].payload.empty());
  PayloadReader in(records.back().payload);
  WorldRecord rec;
  ASSERT_TRUE(rec.read(in));
  // Refs count records from 1: i0 is record 1, i1 record 2 and m record 3. That leaves 0 free to
  // mean "none", which is what both roots hold here.
  EXPECT_EQ(rec.images, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(rec.materials, std::vector<int32_t>{3});
  EXPECT_EQ(rec.sceneRoot, 0);
  EXPECT_EQ(rec.backgroundRoot, 0);
}

TEST_F(WriterTest, NodesComeAfterTheirChildrenSoChildRefsPointBackwards) {
  buildTransformWorld(world);
  const auto records = parseRecords(writeWorld(world));
  int groups = 0;
  // The index runs from 1 as the refs do, so it can be compared with them directly: a group that
  // is record 5 may name records 1 to 4 only.
  for (std::size_t index = 1; index <= records.size(); ++index) {
    const RawRecord& r = records[index - 1];
    // Only these three kinds are parsed below, since their payloads open with a visibility, a
    // child count and then that many refs. Other records are passed over because their bytes mean
    // something else.
    if (r.tag != tagOf(ObjectKind::generalTransform) && r.tag != tagOf(ObjectKind::lodTransform) &&
        r.tag != tagOf(ObjectKind::billboardTransform))
      continue;
    ++groups;
    PayloadReader in(r.payload);
    float visibility = 0;
    int32_t count = 0;
    ASSERT_TRUE(in.readFloat32(visibility) && in.readInt32(count));
    for (int32_t c = 0; c < count; ++c) {
      int32_t ref = 0;
      ASSERT_TRUE(in.readRef(ref));
      // Each child in the list must be a real record, so 0 is refused as well as a ref to the
      // group itself or to something after it.
      EXPECT_GT(ref, 0);
      EXPECT_LT(ref, static_cast<int32_t>(index));
    }
  }
  // Without this count the test would also pass if the loop had met no group at all.
  EXPECT_EQ(groups, 9);
  // The background tree before the scene tree; the scene root last of them.
  EXPECT_EQ(records[2].name, u"stars");
  // The very last record is the end record, so the scene root is the one before it.
  EXPECT_EQ(records[records.size() - 2].name, u"root");
}

TEST_F(WriterTest, AnimationChannelsComeRightBeforeTheirAnimation) {
  buildContentWorld(world);
  const auto records = parseRecords(writeWorld(world));
  const std::vector<uint8_t> all = tags(records);
  // Three channels, their animation and the end record make five. The channels come first because
  // the animation refers to them and refs point backwards only.
  const std::vector<uint8_t> last(all.end() - 5, all.end());
  EXPECT_EQ(last, (std::vector<uint8_t>{
                      tagOf(ObjectKind::positionChannel), tagOf(ObjectKind::visibilityChannel),
                      tagOf(ObjectKind::diffuseChannel), tagOf(ObjectKind::animation), kEndRecordTag}));
  restore(writeWorld(world));
  ASSERT_EQ(restored.animationCount(), 1);
  const scene::Animation& animation = *restored.animation(0);
  ASSERT_EQ(animation.channelCount(), 3);
  const scene::AnimationChannel& position = *animation.channel(0);
  ASSERT_EQ(position.targetCount(), 1);
  // Targets are compared with objects looked up in restored, which shows that the refs were
  // resolved to the new objects and not merely that the names agree.
  EXPECT_EQ(position.target(0), restored.findSceneNode(W("mover")));
  EXPECT_EQ(position.keyTimes(), (std::vector<float>{0.0f, 1.0f, 2.5f}));
  EXPECT_EQ(animation.channel(1)->target(0), restored.findSceneNode(W("sphere")));
  EXPECT_EQ(animation.channel(2)->target(0), restored.findMaterial(W("paint")));
  ASSERT_NE(restored.currentCameraNode(), nullptr);
  EXPECT_EQ(restored.currentCameraNode()->name(), W("camera"));
  // Every record but the mesh (its arrays are quantised afresh) writes back
  // as it was read.
  const auto again = parseRecords(writeWorld(restored));
  // This has to stop the test on a mismatch, because the loop below indexes both lists with the
  // same i.
  ASSERT_EQ(again.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(again[i].tag, records[i].tag);
    EXPECT_EQ(again[i].name, records[i].name);
    if (records[i].tag != tagOf(ObjectKind::triangleMesh)) {
      EXPECT_EQ(again[i].payload, records[i].payload) << i;
    }
  }
}

// An image without fields, as the image a label shows.
class PlainImage final : public scene::Image {
 public:
  // The kind decides the tag the image is written under, and the test below registers this class
  // for that same kind, so the decoder builds a PlainImage again.
  ObjectKind kind() const override { return ObjectKind::imageCapture; }
};

TEST_F(WriterTest, LabelsAreWrittenWithTheirCurrentValuesAndTheirImage) {
  // The test needs a factory of its own to have image captures made as PlainImage, an image that a
  // label can point to. Both statics are set up once per process, so running the test repeatedly
  // does not register the classes again.
  static scene::ObjectFactory factory;
  static const bool filled = [] {
    registerRecordClasses(factory);
    factory.registerKind(ObjectKind::imageCapture, &make<PlainImage>);
    return true;
  }();
  static_cast<void>(filled);
  auto image = node<PlainImage>("picture", world);
  // The plain pointer is taken before the move, after which the world owns the image. The label
  // pointer below is kept in the same way.
  PlainImage* picture = image.get();
  world.images().push_back(std::move(image));
  auto root = node<scene::GeneralTransform>("root", world);
  auto label = node<scene::Label>("tag", world);
  scene::Label* l = label.get();
  root->addChild(std::move(label));
  world.setSceneRoot(std::move(root));
  l->setImage(picture);
  l->setAlignment(5);
  l->setOffset3D({1, 2, 3});
  l->setSize({40, 10});
  l->setLineMode(1);
  l->setLineColor(ColorRGBA::fromFileWord(0x40102030u));
  // This first file is written before the last three setters run. The second must differ from it,
  // which it would not if the writer used values captured at an earlier time.
  const Bytes before = writeWorld(world);
  l->setLineWidth(4);
  l->setTargetOffset2D({3, -4});
  l->setAttachMode(2);
  const Bytes file = writeWorld(world);
  EXPECT_NE(file, before) << "the writer takes the values of now";

  // restore() is no use here, since it decodes with the fixture factory and not with the one
  // filled above.
  HostWorldDecoder decoder(restored, restored.downloadTracker(), false, nullptr, factory);
  ASSERT_TRUE(decoder.consume(file));
  ASSERT_TRUE(decoder.finish());
  const auto* r = dynamic_cast<const scene::Label*>(restored.findSceneNode(W("tag")));
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(restored.imageCount(), 1);
  EXPECT_EQ(r->image(), restored.image(0));
  EXPECT_EQ(r->alignment(), 5);
  EXPECT_EQ(r->offset3D(), (Vec3{1, 2, 3}));
  EXPECT_EQ(r->size(), (Float2{40, 10}));
  EXPECT_EQ(r->lineWidth(), 4);
  EXPECT_EQ(r->lineColor().toFileWord(), 0x40102030u);
  EXPECT_EQ(r->targetOffset2D(), (Float2{3, -4}));
  EXPECT_EQ(r->lineMode(), 1);
  EXPECT_EQ(r->attachMode(), 2);
  EXPECT_EQ(parseRecords(writeWorld(restored)).size(), parseRecords(file).size());
  // Writing the restored world must give the same bytes again, which also covers label fields that
  // have no check of their own. The record count is compared first because its failure is easier
  // to read.
  EXPECT_EQ(writeWorld(restored), file);
}

// Children are written in order, so the board becomes record 1, its target record 2 and the root
// record 3. When the board is written its target has no number yet, and the ref is written as
// none. The target itself is still restored; only the link is lost.
TEST_F(WriterTest, RefToAnObjectWrittenLaterBecomesNone) {
  auto root = node<scene::GeneralTransform>("root", world);
  auto board = node<scene::BillBoardTransform>("board", world);
  auto later = node<scene::GeneralTransform>("later", world);
  board->setTarget(later.get());
  root->addChild(std::move(board));
  root->addChild(std::move(later));
  world.setSceneRoot(std::move(root));
  restore(writeWorld(world));
  auto* restoredBoard = dynamic_cast<scene::BillBoardTransform*>(restored.findSceneNode(W("board")));
  ASSERT_NE(restoredBoard, nullptr);
  EXPECT_EQ(restoredBoard->target(), nullptr);
  EXPECT_NE(restored.findSceneNode(W("later")), nullptr);
}

TEST_F(WriterTest, NodesOfNoFileKindAreLeftOut) {
  auto root = node<scene::GeneralTransform>("root", world);
  // A plain SceneNode has no tag to be written under. It must also drop out of its parent's child
  // list, or the count there would promise a child that has no record.
  root->addChild(node<scene::SceneNode>("built by code", world));
  root->addChild(node<scene::GeneralTransform>("kept", world));
  world.setSceneRoot(std::move(root));
  const auto records = parseRecords(writeWorld(world));
  EXPECT_EQ(tags(records), (std::vector<uint8_t>{tagOf(ObjectKind::generalTransform),
                                                 tagOf(ObjectKind::generalTransform), kEndRecordTag}));
  restore(writeWorld(world));
  ASSERT_NE(restored.sceneRoot(), nullptr);
  ASSERT_EQ(restored.sceneRoot()->childCount(), 1);
  EXPECT_EQ(restored.sceneRoot()->child(0)->name(), W("kept"));
}

TEST_F(WriterTest, NameEndsAtItsFirstZeroUnit) {
  // The array has no terminator, so the length must be given. It also takes in the unit after the
  // zero, which must not reach the file.
  const char16_t units[] = {u'a', u'b', 0, u'c'};
  world.images().push_back(node<EmptyRecord>("", world));
  world.images().back()->setName(WideString(units, 4));
  const auto records = parseRecords(writeWorld(world));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, u"ab");
  // Finding the end record next shows that the shortened name did not upset where the following
  // record starts.
  EXPECT_EQ(records[1].tag, kEndRecordTag);
}

TEST_F(WriterTest, CurrentCameraIsWrittenAsARefOnlyWhenItIsWritten) {
  auto root = node<scene::GeneralTransform>("root", world);
  auto cam = readAs<scene::SceneNode>(ObjectKind::camera, "cam", world, defaultPayload(ObjectKind::camera));
  scene::SceneNode* inTree = cam.get();
  root->addChild(std::move(cam));
  world.setSceneRoot(std::move(root));
  // This camera hangs under the root, so it gets a record of its own that the world record can
  // refer to.
  world.setCurrentCamera(inTree);
  restore(writeWorld(world));
  ASSERT_NE(restored.currentCameraNode(), nullptr);
  EXPECT_EQ(restored.currentCameraNode()->name(), W("cam"));

  // This camera belongs to no tree and therefore gets no record. The world record holds 0 for it
  // rather than a ref that leads nowhere.
  auto outside =
      readAs<scene::SceneNode>(ObjectKind::camera, "outside", world, defaultPayload(ObjectKind::camera));
  world.setCurrentCamera(outside.get());
  const auto records = parseRecords(writeWorld(world));
  PayloadReader in(records.back().payload);
  WorldRecord rec;
  ASSERT_TRUE(rec.read(in));
  EXPECT_EQ(rec.camera, 0);
  // The camera is owned by a local variable that dies at the end of the test, while the world
  // lives on, so the world has to let go of it first.
  world.setCurrentCamera(nullptr);
}

TEST_F(WriterTest, CompressedOutputReadsBackAsThePlainOne) {
  buildTransformWorld(world);
  const Bytes plain = writeWorld(world);
  const Bytes deflated = writeWorld(world, Compression::deflate);
  ASSERT_GT(deflated.size(), kContainerHeaderSize);
  EXPECT_EQ(deflated[6], 1);
  EXPECT_TRUE(std::equal(kContainerMagic.begin(), kContainerMagic.end(), deflated.begin()));
  restore(deflated);
  // The restored world is written without compression, so it can be compared byte for byte with
  // the plain file. The deflated bytes themselves are not compared with anything.
  EXPECT_EQ(writeWorld(restored), plain);
}

TEST_F(WriterTest, QuantisedArraysComeBackWithinOneStepOfTheirRange) {
  buildMeshWorld(world, 2, 100);
  restore(writeWorld(world));
  for (const char* name : {"mesh0", "mesh1"}) {
    auto* before = dynamic_cast<geometry::TriangleMesh*>(world.findSceneNode(W(name)));
    auto* after = dynamic_cast<geometry::TriangleMesh*>(restored.findSceneNode(W(name)));
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->vertexCount(), before->vertexCount());
    // The second vector takes its size from the first, which works because declarators are
    // initialised from left to right.
    std::vector<Vec3> was(static_cast<std::size_t>(before->vertexCount())), is(was.size());
    for (int32_t v = 0; v < before->vertexCount(); ++v) {
      ASSERT_TRUE(before->vertexPosition(v, was[static_cast<std::size_t>(v)]));
      ASSERT_TRUE(after->vertexPosition(v, is[static_cast<std::size_t>(v)]));
    }
    for (int c = 0; c < 3; ++c) {
      // The range is taken per axis over the whole mesh, starting from the first vertex, so the
      // mesh must have at least one.
      float lo = was[0][c], hi = lo;
      for (const Vec3& p : was) {
        lo = std::min(lo, p[c]);
        hi = std::max(hi, p[c]);
      }
      // One step, and the float rounding of decoding it.
      const float step = (hi - lo) / 65535.0f;
      for (std::size_t i = 0; i < was.size(); ++i)
        EXPECT_NEAR(is[i][c], was[i][c], step * 1.01f) << name << " " << i;
    }
    // Only the vertex arrays are allowed to drift; the facet lists must match exactly.
    EXPECT_EQ(after->facetLists(), before->facetLists());
  }
}

TEST(WorldRecordTest, ReadsWhatItWritesAndRefusesAShortPayload) {
  WorldRecord rec;
  // Every ref from 1 to 8 is used once, so two fields read in the wrong order could not compare
  // equal. One of the texts is empty to cover a string without characters.
  rec.images = {1, 2};
  rec.materials = {3};
  rec.backgroundRoot = 4;
  rec.sceneRoot = 5;
  rec.animations = {6, 7};
  rec.camera = 8;
  rec.maxFrameRate = 0.005f;
  rec.rendererFeatures = -1;
  rec.texts = {W("a"), W("")};
  PayloadWriter w;
  rec.write(w);
  PayloadReader in(w.bytes());
  WorldRecord back;
  ASSERT_TRUE(back.read(in));
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(back, rec);
  // Each proper prefix, from no bytes up to one byte short, must be refused. This holds because
  // the record has no base path: with one, the prefix that stops right after the texts would be a
  // complete record.
  for (std::size_t cut = 0; cut < w.size(); ++cut) {
    PayloadReader shortIn(w.bytes().first(cut));
    WorldRecord partial;
    EXPECT_FALSE(partial.read(shortIn)) << cut;
  }
}

TEST(WorldRecordTest, TheBasePathIsCarriedOnlyWhenTheWorldHasOne) {
  WorldRecord plain;
  plain.texts = {W("t")};
  PayloadWriter without;
  plain.write(without);
  WorldRecord based = plain;
  based.basePath = W("http://h/worlds/");
  PayloadWriter with;
  based.write(with);
  // One string more, after the texts.
  PayloadWriter base;
  base.writeString(based.basePath);
  // The sizes and the common prefix together show that the base path is purely an addition at the
  // end, so a record without one is unaffected by it.
  ASSERT_EQ(with.size(), without.size() + base.size());
  EXPECT_TRUE(std::equal(without.bytes().begin(), without.bytes().end(), with.bytes().begin()));
  for (const PayloadWriter* written : {&without, &with}) {
    PayloadReader in(written->bytes());
    WorldRecord back;
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back, written == &with ? based : plain);
  }
  // A base cut short is a broken record.
  PayloadReader cut(with.bytes().first(with.size() - 1));
  WorldRecord partial;
  EXPECT_FALSE(partial.read(cut));
}

TEST(WorldRecordTest, ACarriedBasePathIsTheWorldsBeforeItsDownloadsStart) {
  // Saved state is read back before any stream names the world's URL; the
  // downloads that finish() starts resolve against the base it carries.
  struct Case {
    const char* saved;
    const char* expected;
  };
  const Case cases[] = {{"http://h/worlds/", "http://h/worlds/"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    World source;
    source.setBasePathFromUrl(W(c.saved));
    // Declared outside the block so that the source's lock is held only while writing and is
    // released before the decoder runs.
    Bytes file;
    {
      loop::WorldLock lock(source.lockHandle());
      file = WorldStateWriter(source).write();
    }
    World world;
    HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
    ASSERT_TRUE(feed(decoder, file, 3));
    // The order matters: the base is checked once all bytes are in but before finish(), because
    // that call starts the downloads which resolve against it.
    EXPECT_EQ(world.basePath(), W(c.expected)) << "at the end record, before finish";
    ASSERT_TRUE(decoder.finish());
    EXPECT_EQ(world.basePath(), W(c.expected));
  }
}

TEST(WorldRecordTest, SlowFrameRateMeansNoFrameLimit) {
  World world;
  WorldRecord rec;
  rec.maxFrameRate = 0.005f;
  PayloadWriter w;
  rec.write(w);
  // The table can stay empty, since the record names no objects.
  ObjectTable table;
  {
    loop::WorldLock lock(world.lockHandle());
    // The raw payload is passed along with the parsed record because the world's content stamp is
    // computed from those bytes.
    applyWorldRecord(rec, w.bytes(), table, world);
  }
  // Taken literally, 0.005 frames per second would be 200 seconds a frame. The rate is kept as
  // given, but the time per frame becomes 0, which means no limit.
  EXPECT_EQ(world.maxFrameRate(), 0.005f);
  EXPECT_EQ(world.timePerFrame(), 0.0f);
  EXPECT_EQ(world.contentStamp(), World::computeContentStamp(w.bytes()));
}

}  // namespace
}  // namespace kwm::loader::testing
