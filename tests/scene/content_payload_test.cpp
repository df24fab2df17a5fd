// Payloads of the content classes: file order, conditional fields, and round
// trips through the writer and the reader.
#include <gtest/gtest.h>

#include <vector>

#include "content_test_support.h"
#include "scene/ambient_light.h"
#include "scene/animation.h"
#include "scene/animation_url.h"
#include "scene/camera.h"
#include "scene/channel_kinds.h"
#include "scene/fog.h"
#include "scene/general_transform.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/user_defined_node.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

using content::bytesOf;
using content::readBack;
using content::Table;
using content::TestImage;
using content::TestMesh;
using content::W;

// Fixture with a world and two object tables. `written_` turns objects into indices for the
// writer, and `read_` turns indices back into objects for the reader. An index means the same
// object on both sides only while the two tables grow in step. googletest builds a new fixture for
// each test, so the numbering starts afresh.
class ContentPayloadTest : public ::testing::Test {
 protected:
  // `readBack` makes its copies through the object factory, so the classes have to be registered
  // first. This runs before each test, so registration must bear being repeated within one
  // process.
  void SetUp() override { registerSceneClasses(); }

  // Writes `original`, reads it back and checks that the copy writes the same
  // bytes again.
  template <class T>
  T* roundTrip(const T& original) {
    // The original takes its index here and `readBack` adds the copy to `read_`, so a call
    // lengthens both tables by one and later shared objects still line up.
    written_.addBorrowed(&original);
    T* copy = readBack(original, written_, read_, &world_);
    // Comparing bytes covers written fields that no getter check names: one the reader skips or
    // swaps makes the copy write something else. A field missing from both writer and reader goes
    // unnoticed here.
    if (copy) {
      EXPECT_EQ(bytesOf(*copy, read_), bytesOf(original, written_)) << static_cast<int>(original.kind());
    }
    return copy;
  }
  // Puts an object at the same index in both tables (the images maps refer to).
  int32_t share(WorldObject& o) {
    // The indices match only if both tables have the same length at this point, so don't add to
    // one table alone before calling it.
    read_.addBorrowed(&o);
    return written_.addBorrowed(&o);
  }

  // Declared before the tables and so destroyed after them: `read_` owns copies that were created
  // with a pointer to this world.
  World world_;
  // Holds borrowed objects, mostly locals of a test, which are gone before the fixture is. The
  // tables must not delete them.
  Table written_;
  Table read_;
};

TEST_F(ContentPayloadTest, NodesRoundTrip) {
  Camera camera;
  camera.setVisibility(0.5f);
  camera.setZoom(2);
  camera.setFront(0.5f);
  camera.setBack(80);
  camera.setEnvEffectNear(3);
  camera.setEnvEffectFar(30);
  const Camera* c = roundTrip(camera);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->visibility(), 0.5f);
  EXPECT_EQ(c->back(), 80.0f);
  EXPECT_EQ(c->envEffectFar(), 30.0f);
  // The 4-byte node header plus five floats (zoom, front, back, and the two effect distances): 4 +
  // 20 = 24.
  EXPECT_EQ(bytesOf(camera, written_).size(), 24u);

  Light light;
  light.setParallel(true);
  light.setColor({1, 0, 0});
  light.setBrightness(2);
  light.setBeamWidth(45);
  light.setInnerBeamWidth(30);
  light.setDecay(2);
  light.setDecayStart(4);
  light.setSpecular(false);
  const size_t withoutNames = bytesOf(light, written_).size();
  // node header 4, flags 1, rgb 4, three floats 12, decay 1, float 4, flags 1, count 4: no exclude flag.
  EXPECT_EQ(withoutNames, 31u);
  light.setNodeNames({W("a"), W("bc")});
  light.setExclude(false);
  // Each name takes two bytes plus two per character: 4 for "a" and 6 for "bc". The last byte is
  // the exclude flag, which is written only when there are names: 31 + 11 = 42.
  EXPECT_EQ(bytesOf(light, written_).size(), withoutNames + 4 + 6 + 1);
  const Light* l = roundTrip(light);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->parallel());
  EXPECT_FALSE(l->specular());
  EXPECT_FALSE(l->exclude());
  EXPECT_EQ(l->nodeNames(), (std::vector<WideString>{W("a"), W("bc")}));
  EXPECT_EQ(l->decay(), 2);

  AmbientLight ambient;
  ambient.setColor({0, 0.2f, 1});
  // A colour is stored as one 4-byte word, so 0.2 need not come back as the same float. The
  // expected value goes through the same packing.
  EXPECT_EQ(roundTrip(ambient)->color(), ColorRGB::fromFileWord(ambient.color().toFileWord()));

  Fog fog;
  PayloadWriter f;
  // Fog is read from bytes built by hand in file order: the header float, three flags, the colour
  // and two levels. The middle flag differs from its neighbours, so a shifted flag shows.
  f.writeFloat32(1);
  f.writeBool(true);
  f.writeBool(false);
  f.writeBool(true);
  f.writeRgb({1, 1, 1});
  f.writeFloat32(0.25f);
  // Deliberately above the range: the far level is expected to come out as 1, so the reader limits
  // what it takes from the file.
  f.writeFloat32(2.0f);
  PayloadReader in(f.bytes());
  Table none;
  ASSERT_TRUE(fog.readPayload(in, none));
  EXPECT_TRUE(fog.keptFlag1());
  EXPECT_FALSE(fog.fogsBackground());
  EXPECT_TRUE(fog.keptFlag2());
  EXPECT_EQ(fog.farLevel(), 1.0f);
  const Fog* fogCopy = roundTrip(fog);
  EXPECT_TRUE(fogCopy->keptFlag1() && fogCopy->keptFlag2());

  UserDefinedNode udn;
  udn.add(W("k"), W("v"));
  // The key repeats on purpose. Pairs are kept in order and a duplicate doesn't replace the first,
  // so `valueAt(1)` must give "w".
  udn.add(W("k"), W("w"));
  // No node header: the count comes first.
  const std::vector<uint8_t> bytes = bytesOf(udn, written_);
  // The low byte of the count comes first, so two pairs give 2 here. Four one-character strings of
  // 4 bytes then follow, 20 bytes in total.
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes.size(), 4u + 4 * 4);
  EXPECT_EQ(roundTrip(udn)->valueAt(1), W("w"));
}

TEST_F(ContentPayloadTest, MaterialFieldsFollowTheirMaps) {
  Material plain;
  plain.setDiffuseColor({1, 0, 0});
  plain.setShininess(0.5f);
  plain.setShader(3);
  plain.setTransparencyType(2);
  plain.setDoubleSided(true);
  plain.setColorMapFilter(true);
  plain.setSilhouetteEdgeThickness(4);
  plain.setSharpEdgeCreaseAngle(45);
  // Without maps: three colours, six floats, flags, four refs, three
  // thicknesses, three colours, the crease angle.
  EXPECT_EQ(bytesOf(plain, written_).size(), 12u + 24 + 1 + 16 + 3 + 12 + 4);
  Material* p = roundTrip(plain);
  ASSERT_NE(p, nullptr);
  // Shininess 0.5 goes with the power 2^(10 * 0.5) = 32. The reader has to leave the two in
  // agreement, not leave the power at its default of 1.
  EXPECT_EQ(p->specularPower(), 32.0f);
  EXPECT_EQ(p->shader(), 3);
  EXPECT_EQ(p->transparencyType(), 2);
  // The setter took a bool, but the getter shows three bits set. The reflection map's flags are
  // separate and stay 0.
  EXPECT_EQ(p->colorMapFilteringFlags(), 7);
  EXPECT_EQ(p->reflectionMapFilteringFlags(), 0);
  // The counter stands at 1 after the whole read, however many fields came in; it doesn't step
  // once per field.
  EXPECT_EQ(p->changeCount(), 1u);

  // Four separate objects of four kinds, so a reader that mixes up the order of the map references
  // fails the pointer checks below.
  TestImage colour(ObjectKind::imageUrl), reflection(ObjectKind::imagePlasma), bump(ObjectKind::imageCapture),
      opacity(ObjectKind::videoUrl);
  // The payload holds a map as an index. With the images at equal indices in both tables, the copy
  // must point to these very objects.
  share(colour);
  share(reflection);
  share(bump);
  share(opacity);
  Material mapped;
  mapped.setColorMap(&colour);
  mapped.setReflectionMap(&reflection);
  mapped.setBumpMap(&bump);
  mapped.setOpacityMap(&opacity);
  // The four strengths differ from one another and from their defaults. Most have no getter check
  // below; the byte comparison in `roundTrip` is what catches a lost or swapped one.
  mapped.setColorMapStrength(0.5f);
  mapped.setBumpMapStrength(0.25f);
  mapped.setOpacityMapStrength(0.75f);
  mapped.setOpacityFromAlpha(true);
  mapped.setTexCoordMode(2);
  mapped.setOffset(0.25f, 0.5f);
  mapped.setScale(2, 3);
  mapped.setAngle(30);
  mapped.setColorMapMode(3);
  mapped.setReflectionMapStrength(0.125f);
  mapped.setReflectionOffset(1, 2);
  mapped.setReflectionScale(4, 5);
  mapped.setReflectionAngle(60);
  mapped.setReflectionMapMode(2);
  Material* m = roundTrip(mapped);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->colorMap(), &colour);
  EXPECT_EQ(m->reflectionMap(), &reflection);
  EXPECT_EQ(m->bumpMap(), &bump);
  EXPECT_EQ(m->opacityMap(), &opacity);
  EXPECT_EQ(m->colorTransform(), mapped.colorTransform());
  EXPECT_EQ(m->texCoordMode(), 2);
  // The transform setters change the matrices too, so the reader has to bring them up to date as
  // well as the fields behind them.
  EXPECT_EQ(m->colorTextureMatrix(), mapped.colorTextureMatrix());
  EXPECT_EQ(m->reflectionTextureMatrix(), mapped.reflectionTextureMatrix());
  EXPECT_EQ(m->reflectionMapMode(), 2);
  EXPECT_TRUE(m->opacityFromAlpha());
}

TEST_F(ContentPayloadTest, AMapRefToAnImageOfTheWrongKindStillReadsItsFields) {
  TestImage text(ObjectKind::imageText);
  TestImage url(ObjectKind::imageUrl);
  const int32_t textRef = share(text);
  Material source;
  source.setColorMap(&url);
  source.setColorMapStrength(0.5f);
  source.setSharpEdgeCreaseAngle(10);
  // Indices are looked up when the payload is written, so adding the image after `setColorMap` is
  // early enough. In `written_` the text image now comes first and the URL image second; `read`
  // below has them the other way round.
  written_.addBorrowed(&url);
  // Written with the URL image's index, read where that index is a text image.
  Table read;
  read.addBorrowed(&url);
  read.addBorrowed(&text);
  static_cast<void>(textRef);
  PayloadWriter out;
  source.writePayload(out, written_);
  Material m;
  PayloadReader in(out.bytes());
  ASSERT_TRUE(m.readPayload(in, read));
  // The file's reference isn't null, so the map's fields are present even though the image is
  // refused. A reader that skipped them would take later fields from the wrong place and leave
  // bytes over.
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(m.colorMap(), nullptr);
  EXPECT_EQ(m.colorMapStrength(), 0.5f);
  // The crease angle is the last field, so its right value shows that the reader stayed aligned.
  EXPECT_EQ(m.sharpEdgeCreaseAngle(), 10.0f);
}

TEST_F(ContentPayloadTest, AnimationsAdoptTheirChannelsAndRequestAnUpdate) {
  GeneralTransform target;
  share(target);
  auto move = std::make_unique<Vec3Channel>(ObjectKind::positionChannel);
  move->addTarget(&target);
  auto turn = std::make_unique<OrientationChannel>();
  turn->addTarget(&target);
  // The channels must go through both tables before the animation does, because its payload refers
  // to them by index. Moving the unique_ptrs into `a` later leaves the objects at their addresses,
  // so the entries in `written_` still find them.
  roundTrip(*move);
  roundTrip(*turn);
  Animation a;
  a.setAutoStart(true);
  a.setStartTime(1);
  a.setAnimStartTime(0.5f);
  a.setAnimEndTime(3);
  a.setLoops(4);
  a.setSpeed(-2);
  a.setBounce(true);
  a.addEvent(W("go"), 1);
  a.addEvent(W("~"), 2);
  a.addChannel(std::move(move));
  a.addChannel(std::move(turn));
  // Clears the pending update, so that the flag checked after the round trip can only come from
  // reading the animation.
  world_.frameConsumed();
  ASSERT_FALSE(world_.updateFlags().updatePending);
  Animation* copy = roundTrip(a);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(world_.updateFlags().updatePending);
  EXPECT_TRUE(copy->autoStart());
  EXPECT_EQ(copy->speed(), -2.0f);
  EXPECT_EQ(copy->loops(), 4);
  EXPECT_EQ(copy->events(), a.events());
  ASSERT_EQ(copy->channelCount(), 2);
  // The read channels moved from the table into the animation.
  EXPECT_EQ(copy->channel(0), read_.object(2));
  // The target, the position channel and the orientation channel were added in that order and
  // numbering starts at 1, which puts the first channel at 2. The table must give up ownership, or
  // two owners would delete the channel.
  EXPECT_FALSE(read_.owns(2));
  EXPECT_EQ(copy->channel(1)->owner(), copy);
  EXPECT_EQ(copy->channel(0)->target(0), &target);
}

TEST_F(ContentPayloadTest, StreamedAnimationKeepsItsValue) {
  AnimationURL a;
  a.setLoops(0);
  a.setKeptValue(-77);
  a.setImportant(true);
  a.setPreload(1.5f);
  a.setUrl(W("anims/run.kwa"));
  AnimationURL* copy = roundTrip(a);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->keptValue(), -77);
  EXPECT_TRUE(copy->important());
  EXPECT_EQ(copy->preload(), 1.5f);
  EXPECT_EQ(copy->url(), W("anims/run.kwa"));
  // Zero is a stored value like any other and must not be taken for a missing one.
  EXPECT_EQ(copy->loops(), 0);
  // Reading the payload supplies the URL and settings; it doesn't make the streamed header ready.
  EXPECT_FALSE(copy->headerReady());
}

// Key values of channel kind k, n keys, with every component different.
void writeValues(ObjectKind k, int n, PayloadWriter& out) {
  std::vector<float> f;
  std::vector<Float2> v2;
  std::vector<Float4> v3, v4;
  std::vector<ColorRGB> rgb;
  for (int i = 0; i < n; ++i) {
    // For i = 2 this gives the float 0, {2, -2}, {2, 4, 7, 0}, {0, 1, 2, 20} and the colour
    // 0x306090. The last component of a `v3` entry is filler, which `flatten` leaves out.
    const auto x = static_cast<float>(i);
    f.push_back(0.5f * x - 1);
    v2.push_back({x, -x});
    v3.push_back({x, 2 * x, 3 * x + 1, 0});
    v4.push_back({0, 1, x, 10 * x});
    rgb.push_back(ColorRGB::fromScriptInt(0x102030 * (i + 1)));
  }
  switch (k) {
    case ObjectKind::scaleChannel:
    case ObjectKind::positionChannel:
      out.writeVec3Array(v3);
      break;
    case ObjectKind::orientationChannel:
      out.writeVec4Array(v4);
      break;
    case ObjectKind::textureOffsetChannel:
    case ObjectKind::textureScaleChannel:
      out.writeVec2Array(v2);
      break;
    case ObjectKind::lightColorChannel:
    case ObjectKind::diffuseChannel:
    case ObjectKind::ambientChannel:
    case ObjectKind::specularChannel:
    case ObjectKind::lightColorHsvChannel:
    case ObjectKind::diffuseHsvChannel:
    case ObjectKind::ambientHsvChannel:
    case ObjectKind::specularHsvChannel:
      out.writeRgbArray(rgb);
      break;
    case ObjectKind::vertexChannel33:
    case ObjectKind::vertexChannel34:
    case ObjectKind::vertexChannel35:
    case ObjectKind::vertexChannel51:
      // One array of vectors per key, preceded by their number, then a single index list shared by
      // the keys.
      out.writeInt32(n);
      for (int i = 0; i < n; ++i) out.writeVec3Array(v3);
      out.writeIntArray(std::vector<int32_t>{0, 2, 1, 3});
      break;
    case ObjectKind::pathChannel:
    case ObjectKind::pathRotationChannel:
      // Two integers come before the arrays. Rotations follow for the rotation kind alone, so
      // writing them for the plain path kind would leave unread bytes.
      out.writeInt32(1);
      out.writeInt32(2);
      out.writeVec3Array(v3);
      if (k == ObjectKind::pathRotationChannel) out.writeVec4Array(v4);
      break;
    default:
      // Kinds without a case above are written as plain floats. A new kind with another value type
      // needs its own case.
      out.writeFloatArray(f);
      break;
  }
}

// Every float a channel holds, in a fixed order.
std::vector<float> flatten(const AnimationChannel& c) {
  // Key times come first, then whatever the matching class holds. Three keys of a `Vec3Channel`
  // give 3 + 9 = 12 floats. A class with no branch here would have just its key times compared, so
  // a new one needs a branch.
  std::vector<float> out(c.keyTimes().begin(), c.keyTimes().end());
  auto add4 = [&](const std::vector<Float4>& v, int n) {
    for (const Float4& e : v)
      for (int i = 0; i < n; ++i) out.push_back(e[i]);
  };
  if (auto* f = dynamic_cast<const FloatChannel*>(&c))
    out.insert(out.end(), f->values().begin(), f->values().end());
  if (auto* v = dynamic_cast<const Vec3Channel*>(&c)) add4(v->values(), 3);
  if (auto* v = dynamic_cast<const OrientationChannel*>(&c)) add4(v->values(), 4);
  if (auto* v = dynamic_cast<const Vec2Channel*>(&c))
    for (const Float2& e : v->values()) out.insert(out.end(), {e.x, e.y});
  if (auto* v = dynamic_cast<const ColorChannel*>(&c))
    for (const ColorRGB& e : v->values()) out.insert(out.end(), {e.r, e.g, e.b});
  if (auto* v = dynamic_cast<const VertexChannel*>(&c)) {
    for (const auto& set : v->sets()) add4(set, 3);
    // Indices become floats so that one vector can hold everything; numbers this small convert
    // exactly.
    for (int32_t i : v->indices()) out.push_back(static_cast<float>(i));
  }
  if (auto* v = dynamic_cast<const PathChannel*>(&c)) {
    out.push_back(static_cast<float>(v->channelIndex()));
    out.push_back(static_cast<float>(v->elementIndex()));
    add4(v->offsets(), 3);
    add4(v->rotations(), 4);
  }
  return out;
}

std::vector<ObjectKind> channelKinds() {
  std::vector<ObjectKind> kinds;
  // 28 numbers less 46 give 27 kinds, and the two path kinds make 29. The factory must be able to
  // create each of them, or the test below stops.
  for (int k = 27; k <= 54; ++k)
    if (k != 46) kinds.push_back(static_cast<ObjectKind>(k));
  kinds.push_back(ObjectKind::pathChannel);
  kinds.push_back(ObjectKind::pathRotationChannel);
  return kinds;
}

TEST_F(ContentPayloadTest, EveryChannelKindRoundTrips) {
  Material material;
  Light light;
  Camera camera;
  GeneralTransform transform;
  TestMesh mesh(4);
  // One object of each sort that a channel may drive. Every payload lists all five, and the test
  // asks for at least one accepted target, since a kind needn't suit them all.
  WorldObject* candidates[] = {&material, &light, &camera, &transform, &mesh};
  for (WorldObject* o : candidates) share(*o);
  // Three keys are stored as plain arrays and six as quantised ones, so both encodings are
  // covered.
  for (const int keys : {3, 6}) {
    for (ObjectKind kind : channelKinds()) {
      std::unique_ptr<WorldObject> made = objectFactory().create(kind, W("ch"), &world_);
      auto* channel = dynamic_cast<AnimationChannel*>(made.get());
      ASSERT_NE(channel, nullptr) << static_cast<int>(kind);
      ASSERT_EQ(channel->kind(), kind);
      PayloadWriter out;
      out.writeInt32(static_cast<int32_t>(std::size(candidates)));
      for (WorldObject* o : candidates) out.writeRef(written_.indexOf(o));
      std::vector<float> times;
      // Times 0, 0.25, 1, 2.25 and so on: rising but unevenly spaced, so a key's number can't pass
      // for its time.
      for (int i = 0; i < keys; ++i) times.push_back(0.25f * static_cast<float>(i * i));
      out.writeFloatArray(times);
      writeValues(kind, keys, out);
      PayloadReader in(out.bytes());
      ASSERT_TRUE(channel->readPayload(in, read_)) << static_cast<int>(kind);
      EXPECT_TRUE(in.atEnd()) << static_cast<int>(kind);
      EXPECT_GE(channel->targetCount(), 1) << static_cast<int>(kind);
      EXPECT_EQ(channel->keyCount(), keys) << static_cast<int>(kind);

      // Matches the entry `readBack` adds to `read_`, keeping the tables in step across the loop.
      written_.addBorrowed(channel);
      AnimationChannel* copy = readBack(*channel, written_, read_, &world_);
      ASSERT_NE(copy, nullptr);
      // `a` has been through the writer and reader once and `b` twice, so the difference is what
      // one more trip adds.
      const std::vector<float> a = flatten(*channel), b = flatten(*copy);
      // Must stop the test on a mismatch, because the loop below indexes `b` by the size of `a`.
      ASSERT_EQ(a.size(), b.size()) << static_cast<int>(kind);
      // Plain arrays come back exactly; quantised ones within a step of the
      // largest range (the arrays here span at most 0..60).
      const float tolerance = keys <= 3 ? 0.0f : 61.0f / 65535.0f;
      for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << static_cast<int>(kind) << " " << i;
      ASSERT_EQ(copy->targetCount(), channel->targetCount());
      for (int i = 0; i < copy->targetCount(); ++i) EXPECT_EQ(copy->target(i), channel->target(i));
    }
  }
}

TEST_F(ContentPayloadTest, CutPayloadsKeepTheirDefaults) {
  Camera camera;
  camera.setZoom(3);
  const std::vector<uint8_t> whole = bytesOf(camera, written_);
  Camera cut;
  // Six bytes hold the 4-byte header and half of the next float, so reading fails inside the
  // camera's own fields. Zoom must stay at 1, not take the 3 that was written.
  PayloadReader in(std::span<const uint8_t>(whole.data(), 6));
  Table none;
  EXPECT_FALSE(cut.readPayload(in, none));
  EXPECT_EQ(cut.zoom(), 1.0f);
  EXPECT_FLOAT_EQ(cut.back(), 10.1f);

  Material m;
  PayloadReader empty;
  EXPECT_FALSE(m.readPayload(empty, none));
  EXPECT_EQ(m.opacity(), 1.0f);
  EXPECT_EQ(m.changeCount(), 1u);

  // A name count the payload cannot hold reads no name.
  PayloadWriter bad;
  Light().writePayload(bad, written_);
  std::vector<uint8_t> bytes = bad.take();
  // Without names the count is the last four bytes, low byte first, so this claims 64 names with
  // nothing after it.
  bytes[bytes.size() - 4] = 0x40;
  Light l;
  PayloadReader badIn(bytes);
  EXPECT_FALSE(l.readPayload(badIn, none));
  EXPECT_TRUE(l.nodeNames().empty());
}

}  // namespace
}  // namespace kwm::scene
