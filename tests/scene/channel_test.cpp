/*
 * Checks the animation channels: the search for the two keys around a time, the interpolation
 * between them, and the rule by which each kind writes the result to its targets. A channel is
 * filled through its payload or key by key, is given targets, and writes to them when apply is
 * called with a key time. The later tests put channels into an animation, which hears when they
 * reach their end, refuses new targets while it runs and lets a path channel read another channel
 * by its index. The last one inserts keys on one thread while a second thread plays.
 */
#include "scene/channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "content_test_support.h"
#include "scene/animation.h"
#include "scene/animation_url.h"
#include "scene/camera.h"
#include "scene/channel_kinds.h"
#include "scene/general_transform.h"
#include "scene/light.h"
#include "scene/material.h"

namespace kwm::scene {
namespace {

using content::Table;
using content::TestMesh;
using content::W;

constexpr float kPi = std::numbers::pi_v<float>;

// Fills a channel through its payload: no targets, the key times, then the
// values that `writeValues` writes.
template <class C, class F>
std::unique_ptr<C> channelWith(std::unique_ptr<C> channel, const std::vector<float>& times, F writeValues) {
  PayloadWriter out;
  out.writeInt32(0);
  out.writeFloatArray(times);
  writeValues(out);
  PayloadReader in(out.bytes());
  Table none;
  EXPECT_TRUE(channel->readPayload(in, none));
  // The channel must consume exactly what was written. A value array in the wrong format could
  // otherwise pass unnoticed.
  EXPECT_TRUE(in.atEnd());
  return channel;
}

std::unique_ptr<FloatChannel> floats(ObjectKind kind, const std::vector<float>& times,
                                     const std::vector<float>& v) {
  // The values are captured by reference, which is enough because channelWith writes them before
  // it returns.
  return channelWith(std::make_unique<FloatChannel>(kind), times,
                     [&](PayloadWriter& out) { out.writeFloatArray(v); });
}

std::unique_ptr<ColorChannel> colours(ObjectKind kind, const std::vector<float>& times,
                                      const std::vector<ColorRGB>& v) {
  return channelWith(std::make_unique<ColorChannel>(kind), times,
                     [&](PayloadWriter& out) { out.writeRgbArray(v); });
}

std::unique_ptr<Vec3Channel> vectors(ObjectKind kind, const std::vector<float>& times,
                                     const std::vector<Float4>& v) {
  return channelWith(std::make_unique<Vec3Channel>(kind), times,
                     [&](PayloadWriter& out) { out.writeVec3Array(v); });
}

TEST(KeySegmentTest, SearchTable) {
  const std::vector<float> times = {0, 1, 2, 4};
  struct Case {
    float t;
    KeySegment expected;
  };
  // The first two numbers are the keys on either side, then comes the fraction between them, and
  // the flag says that the last key is reached. For 3 the keys are those at 2 and 4, so the
  // fraction is (3 - 2) / (4 - 2) = 0.5. A time on an inner key starts the segment after it with
  // fraction 0, as 1 does.
  const Case cases[] = {
      {-1, {0, 0, 0, false}}, {0, {0, 0, 0, false}},    {0.5f, {0, 1, 0.5f, false}},
      {1, {1, 2, 0, false}},  {3, {2, 3, 0.5f, false}}, {0.25f, {0, 1, 0.25f, false}},
      {4, {3, 3, 0, true}},   {9, {3, 3, 0, true}},
  };
  // One hint across the table: cases before the remembered segment restart at 0.
  int hint = 0;
  for (const Case& c : cases) EXPECT_EQ(findKeySegment(times, c.t, hint), c.expected) << c.t;

  // Keys of equal time are passed over; one key is both first and last.
  hint = 0;
  // The two keys at 1 span no time, so a fraction between them would divide by zero. The segment
  // used is the one from the second of them to 2, with (1.5 - 1) / (2 - 1) = 0.5.
  EXPECT_EQ(findKeySegment(std::vector<float>{0, 1, 1, 2}, 1.5f, hint), (KeySegment{2, 3, 0.5f, false}));
  hint = 0;
  EXPECT_EQ(findKeySegment(std::vector<float>{3}, 5, hint), (KeySegment{0, 0, 0, true}));
  // NaN times, of a key or asked for, land on an end key.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  hint = 0;
  // Comparisons with NaN are false, so this single key does not count as reached, unlike the key
  // at 3 above.
  EXPECT_EQ(findKeySegment(std::vector<float>{nan}, 1, hint), (KeySegment{0, 0, 0, false}));
  EXPECT_EQ(findKeySegment(std::vector<float>{0, nan}, 1, hint), (KeySegment{1, 1, 0, true}));
  EXPECT_EQ(findKeySegment(times, nan, hint), (KeySegment{0, 0, 0, false}));
  // Times out of order still end inside the array.
  hint = 7;
  // The hint of 7 lies past the four keys and must not be used as an index. Which segment is
  // chosen is left open for unsorted times; only the bounds are checked.
  const KeySegment s = findKeySegment(std::vector<float>{0, 5, 1, 6}, 3, hint);
  EXPECT_LT(s.to, 4);
  EXPECT_GE(s.fraction, 0.0f);
  EXPECT_LE(s.fraction, 1.0f);
}

TEST(ChannelTest, FloatKindsSetTheirPropertyWithItsRule) {
  struct Case {
    ObjectKind kind;
    float key;
    float expected;
  };
  Material m;
  Light l;
  Camera c;
  GeneralTransform node;
  auto read = [&](ObjectKind k) -> float {
    switch (k) {
      case ObjectKind::zoomChannel:
        return c.zoom();
      case ObjectKind::brightnessChannel:
        return l.brightness();
      case ObjectKind::beamWidthChannel:
        return l.beamWidth();
      case ObjectKind::visibilityChannel:
        return node.visibility();
      case ObjectKind::opacityChannel:
        return m.opacity();
      case ObjectKind::shininessChannel:
        return m.shininess();
      case ObjectKind::textureAngleChannel:
        return m.colorTransform().angle;
      case ObjectKind::selfIlluminationChannel:
        return m.selfIllumination();
      case ObjectKind::bumpStrengthChannel:
        return m.bumpMapStrength();
      case ObjectKind::shininessStrengthChannel:
        return m.shininessStrength();
      default:
        // This is no value that the table expects, so a kind added there without a case here
        // fails.
        return -999;
    }
  };
  // Zoom, shininess and texture angle take the key unchanged. Opacity takes one minus the key, 1 -
  // 0.25 = 0.75. The other kinds are given keys outside their range and must clamp them, for
  // example brightness -1 to 0 and visibility 1.5 to 1.
  const Case cases[] = {
      {ObjectKind::zoomChannel, 2.5f, 2.5f},       {ObjectKind::brightnessChannel, -1, 0},
      {ObjectKind::beamWidthChannel, -3, 0},       {ObjectKind::visibilityChannel, 1.5f, 1},
      {ObjectKind::opacityChannel, 0.25f, 0.75f},  {ObjectKind::shininessChannel, 0.5f, 0.5f},
      {ObjectKind::textureAngleChannel, 45, 45},   {ObjectKind::selfIlluminationChannel, 2, 1},
      {ObjectKind::bumpStrengthChannel, -0.5f, 0}, {ObjectKind::shininessStrengthChannel, -2, 0},
  };
  for (const Case& cs : cases) {
    // Both keys hold the same value, so applying halfway gives the key itself and the comparison
    // can be exact.
    auto ch = floats(cs.kind, {0, 1}, {cs.key, cs.key});
    // Each object is offered to the channel, and those of the wrong class are refused, so the
    // count shows how selective the kind is.
    int accepted = 0;
    for (WorldObject* o : std::initializer_list<WorldObject*>{&m, &l, &c, &node})
      accepted += ch->addTarget(o);
    // Cameras and lights are scene nodes too.
    EXPECT_EQ(accepted, cs.kind == ObjectKind::visibilityChannel ? 3 : 1) << static_cast<int>(cs.kind);
    ch->apply(0.5f);
    EXPECT_EQ(read(cs.kind), cs.expected) << static_cast<int>(cs.kind);
  }
}

TEST(ChannelTest, BeforeTheFirstAndAfterTheLastKeyTheEndKeysHold) {
  GeneralTransform t;
  auto ch = vectors(ObjectKind::positionChannel, {1, 2, 3}, {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 20, 0, 0}});
  ASSERT_TRUE(ch->addTarget(&t));
  // Time 0 lies before the first key and 7 after the last, so the end keys are used unchanged. The
  // final 1.25 goes back in time after 7, which checks that the remembered segment does not stick:
  // a quarter of the way to 10 is 2.5.
  for (auto [time, expected] :
       {std::pair{0.0f, Vec3{0, 0, 0}}, std::pair{1.5f, Vec3{5, 0, 0}}, std::pair{2.5f, Vec3{10, 10, 0}},
        std::pair{7.0f, Vec3{10, 20, 0}}, std::pair{1.25f, Vec3{2.5f, 0, 0}}}) {
    ch->apply(time);
    EXPECT_EQ(t.position(), expected) << time;
  }
  auto scale = vectors(ObjectKind::scaleChannel, {0}, {{2, 3, 4, 0}});
  ASSERT_TRUE(scale->addTarget(&t));
  // A single key is first and last at once, and it is still written to the target.
  scale->apply(0);
  EXPECT_EQ(t.scale(), (Vec3{2, 3, 4}));
}

TEST(ChannelTest, HueTakesTheShortWayRound) {
  const ColorRGB from = fromHsv({350, 1, 1});
  const ColorRGB to = fromHsv({10, 1, 1});
  EXPECT_NEAR(toHsv(from).h, 350, 1e-3);
  // Halfway is red, hue 0, not cyan at 180.
  const ColorRGB mid = interpolateHue(from, to, 0.5f);
  EXPECT_NEAR(mid.r, 1, 1e-5);
  EXPECT_NEAR(mid.g, 0, 1e-5);
  EXPECT_NEAR(mid.b, 0, 1e-5);
  // The short way from 350 to 10 is 20 degrees through 0. A quarter of it gives 355, and three
  // quarters give 350 + 15 - 360 = 5.
  EXPECT_NEAR(toHsv(interpolateHue(from, to, 0.25f)).h, 355, 1e-3);
  EXPECT_NEAR(toHsv(interpolateHue(from, to, 0.75f)).h, 5, 1e-3);
  // And back the other way.
  EXPECT_NEAR(toHsv(interpolateHue(to, from, 0.25f)).h, 5, 1e-3);

  // A grey has no hue: fading from it keeps the other colour's hue.
  const ColorRGB grey{0.5f, 0.5f, 0.5f};
  // The saturation still blends from 0 to 1, so halfway it is 0.5 while the hue stays at 120.
  const Hsv half = toHsv(interpolateHue(grey, fromHsv({120, 1, 1}), 0.5f));
  EXPECT_NEAR(half.h, 120, 1e-3);
  EXPECT_NEAR(half.s, 0.5f, 1e-5);
  // A result without saturation is grey.
  EXPECT_EQ(interpolateHue(grey, {1, 1, 1}, 0.5f), (ColorRGB{0.75f, 0.75f, 0.75f}));

  Material m;
  auto ch = colours(ObjectKind::diffuseHsvChannel, {0, 2}, {from, to});
  ASSERT_TRUE(ch->addTarget(&m));
  ch->apply(1);
  EXPECT_NEAR(m.diffuseColor().r, 1, 1e-5);
  // Blending the components would leave about 0.08 of blue, half of what the first key has. Zero
  // shows that this kind goes through the hue.
  EXPECT_NEAR(m.diffuseColor().b, 0, 1e-5);
  // rgb keys are stored as bytes, so 1 and 0.2 (51 / 255) survive exactly.
  auto linear = colours(ObjectKind::lightColorChannel, {0, 2}, {{0, 0, 0}, {1, 0.2f, 0}});
  Light l;
  ASSERT_TRUE(linear->addTarget(&l));
  // This kind blends each component by itself: halfway from 0 to 0.2 is 0.1.
  linear->apply(1);
  EXPECT_FLOAT_EQ(l.color().r, 0.5f);
  EXPECT_FLOAT_EQ(l.color().g, 0.1f);
  EXPECT_EQ(l.color().b, 0.0f);
}

TEST(ChannelTest, OrientationInterpolatesThroughQuaternions) {
  auto ch = channelWith(std::make_unique<OrientationChannel>(), {0, 1}, [](PayloadWriter& out) {
    out.writeVec4Array(std::vector<Float4>{{0, 0, 2, 0}, {0, 0, 1, 90}});
  });
  GeneralTransform t;
  ASSERT_TRUE(ch->addTarget(&t));
  ch->apply(0.5f);
  // The payload gives angles in degrees and the node holds radians, so halfway to 90 degrees is pi
  // / 4. The interpolated axis has unit length although the first key's axis has length 2.
  EXPECT_NEAR(t.orientationAngle(), kPi / 4, 1e-5);
  EXPECT_NEAR(t.orientationAxis().z, 1, 1e-5);
  // An exact key is set as it stands.
  ch->apply(1);
  EXPECT_EQ(t.orientationAxis(), (Vec3{0, 0, 1}));
  EXPECT_FLOAT_EQ(t.orientationAngle(), kPi / 2);
  // Before the first key that key is copied without normalising, so its axis keeps length 2.
  ch->apply(-1);
  EXPECT_EQ(t.orientationAxis(), (Vec3{0, 0, 2}));
  EXPECT_EQ(t.orientationAngle(), 0.0f);
}

TEST(ChannelTest, VertexChannelsWriteBaseVerticesLastTargetFirst) {
  std::vector<std::string> journal;
  TestMesh first(3, &journal, "first");
  TestMesh second(3, &journal, "second");
  auto ch = channelWith(std::make_unique<VertexChannel>(ObjectKind::vertexChannel34), {0, 1},
                        [](PayloadWriter& out) {
                          // The payload holds the number of keys, one array of positions for each
                          // key, and then the vertex that each element belongs to. Element 1
                          // therefore moves vertex 2, not vertex 1.
                          out.writeInt32(2);
                          out.writeVec3Array(std::vector<Float4>{{0, 0, 0, 0}, {1, 1, 1, 0}, {5, 5, 5, 0}});
                          out.writeVec3Array(std::vector<Float4>{{2, 0, 0, 0}, {3, 3, 3, 0}, {7, 7, 7, 0}});
                          // The mesh has no vertex 7.
                          out.writeIntArray(std::vector<int32_t>{0, 2, 7});
                        });
  GeneralTransform notAMesh;
  EXPECT_FALSE(ch->addTarget(&notAMesh));
  ASSERT_TRUE(ch->addTarget(&first));
  ASSERT_TRUE(ch->addTarget(&second));
  ch->apply(0.5f);
  EXPECT_EQ(journal, (std::vector<std::string>{"second", "first"}));
  // Element 0 is halfway from (0, 0, 0) to (2, 0, 0). Vertex 1 is in no element and keeps its
  // position, and the element for vertex 7 is skipped without harm to the others.
  EXPECT_EQ(first.positions[0], (Vec3{1, 0, 0}));
  EXPECT_EQ(first.positions[1], (Vec3{}));
  EXPECT_EQ(first.positions[2], (Vec3{2, 2, 2}));
  // The mesh is rebuilt once for the whole apply, not once for each vertex.
  EXPECT_EQ(first.rebuilds, 1);
  Vec3 p;
  // The second argument counts elements, not vertices: element 1 at time 1 is (3, 3, 3), and with
  // three elements index 3 is out of range.
  EXPECT_TRUE(ch->elementPosition(1, 1, p));
  EXPECT_EQ(p, (Vec3{3, 3, 3}));
  EXPECT_FALSE(ch->elementPosition(1, 3, p));
}

// Records the end notices its channels give.
class EndCountingAnimation final : public Animation {
 public:
  void channelReachedEnd(AnimationChannel& channel) override { ends.push_back(&channel); }
  std::vector<AnimationChannel*> ends;
};

TEST(ChannelTest, TheOwnerHearsWhenTheLastKeyIsReached) {
  EndCountingAnimation a;
  auto owned = floats(ObjectKind::zoomChannel, {0, 1}, {1, 2});
  // The animation takes ownership of the channel, so the test keeps a plain pointer, which is
  // valid for as long as the animation lives.
  AnimationChannel* ch = owned.get();
  ASSERT_TRUE(a.addChannel(std::move(owned)));
  EXPECT_EQ(ch->owner(), &a);
  ch->apply(0.5f);
  EXPECT_TRUE(a.ends.empty());
  ch->apply(1);
  // The notice comes with each apply at or after the last key, not just with the first, so the
  // owner must cope with repeats.
  ch->apply(3);
  EXPECT_EQ(a.ends.size(), 2u);
}

TEST(ChannelTest, TargetsAreRefusedWhileTheAnimationRuns) {
  Animation a;
  auto owned = floats(ObjectKind::zoomChannel, {0}, {1});
  AnimationChannel* ch = owned.get();
  a.addChannel(std::move(owned));
  Camera first, second;
  Material wrongClass;
  EXPECT_FALSE(ch->addTarget(&wrongClass));
  EXPECT_FALSE(ch->addTarget(nullptr));
  EXPECT_TRUE(ch->addTarget(&first));
  a.start(0);
  EXPECT_FALSE(ch->addTarget(&second));
  a.stop(1);
  EXPECT_TRUE(ch->addTarget(&second));
  // The refused objects, of the wrong class, null or offered while running, left no entry behind.
  EXPECT_EQ(ch->targetCount(), 2);
}

TEST(ChannelTest, PathChannelsFollowAnotherChannelsElement) {
  Animation a;
  // Path channels name the channel they follow by its index in the animation, so these two must be
  // added first to become 0 and 1. They have no targets and are never applied here: a path reads
  // their keys directly.
  a.addChannel(vectors(ObjectKind::positionChannel, {0, 2}, {{0, 0, 0, 0}, {10, 0, 0, 0}}));
  a.addChannel(channelWith(std::make_unique<VertexChannel>(ObjectKind::vertexChannel33), {0, 2},
                           [](PayloadWriter& out) {
                             out.writeInt32(2);
                             out.writeVec3Array(std::vector<Float4>{{0, 0, 0, 0}, {0, 4, 0, 0}});
                             out.writeVec3Array(std::vector<Float4>{{0, 0, 0, 0}, {0, 8, 0, 0}});
                             out.writeIntArray(std::vector<int32_t>{3, 9});
                           }));
  auto path = [](ObjectKind kind, int32_t channel, int32_t element) {
    return channelWith(std::make_unique<PathChannel>(kind), {0, 2}, [&](PayloadWriter& out) {
      out.writeInt32(channel);
      out.writeInt32(element);
      // These values are offsets added to the followed position. At time 1 the offset is halfway
      // between its keys, (0, 2, 0).
      out.writeVec3Array(std::vector<Float4>{{0, 1, 0, 0}, {0, 3, 0, 0}});
      if (kind == ObjectKind::pathRotationChannel)
        out.writeVec4Array(std::vector<Float4>{{0, 1, 0, 0}, {0, 1, 0, 180}});
    });
  };
  GeneralTransform onPosition, onVertex, turned, lost;
  auto p1 = path(ObjectKind::pathChannel, 0, 0);
  auto p2 = path(ObjectKind::pathChannel, 1, 1);
  auto p3 = path(ObjectKind::pathRotationChannel, 0, 0);
  auto p4 = path(ObjectKind::pathChannel, 2, 0);  // names a path channel: not followed
  p1->addTarget(&onPosition);
  p2->addTarget(&onVertex);
  p3->addTarget(&turned);
  p4->addTarget(&lost);
  AnimationChannel* channels[] = {p1.get(), p2.get(), p3.get(), p4.get()};
  // An initializer list cannot give up move-only elements, so the pointers are released and
  // wrapped again one by one. The channels become 2 to 5, and the index 2 that the last one names
  // is the first path.
  for (auto* p : {p1.release(), p2.release(), p3.release(), p4.release()})
    a.addChannel(std::unique_ptr<AnimationChannel>(p));
  // A position other than the origin shows that the unfollowed path leaves its target alone and
  // does not write a zero.
  lost.setPosition({7, 7, 7});
  for (AnimationChannel* c : channels) c->apply(1);
  // Channel 0 is at (5, 0, 0) halfway, and the offset makes it (5, 2, 0). Element 1 of the vertex
  // channel is at (0, 6, 0) and ends at (0, 8, 0).
  EXPECT_EQ(onPosition.position(), (Vec3{5, 2, 0}));
  EXPECT_EQ(onVertex.position(), (Vec3{0, 8, 0}));
  EXPECT_EQ(turned.position(), (Vec3{5, 2, 0}));
  EXPECT_NEAR(turned.orientationAngle(), kPi / 2, 1e-5);
  EXPECT_EQ(lost.position(), (Vec3{7, 7, 7}));
}

TEST(ChannelTest, StreamedKeysAreInsertedInTimeOrder) {
  FloatChannel ch(ObjectKind::zoomChannel);
  for (auto [time, value] :
       {std::pair{2.0f, 20.0f}, std::pair{0.0f, 0.0f}, std::pair{1.0f, 10.0f}, std::pair{1.0f, 11.0f}}) {
    PayloadWriter out;
    out.writeFloat32(value);
    PayloadReader in(out.bytes());
    EXPECT_TRUE(ch.insertKey(time, in));
  }
  // Of two keys with the same time, the one that arrived later goes behind the other, so 10 comes
  // before 11.
  EXPECT_EQ(ch.keyTimes(), (std::vector<float>{0, 1, 1, 2}));
  EXPECT_EQ(ch.values(), (std::vector<float>{0, 10, 11, 20}));
  PayloadReader empty;
  // When the value cannot be read the key is refused whole. A time stored without its value would
  // put the two arrays out of step.
  EXPECT_FALSE(ch.insertKey(3, empty));
  EXPECT_EQ(ch.keyCount(), 4);
  EXPECT_EQ(ch.lastKeyTime(), 2.0f);
}

TEST(ChannelTest, StreamedKeysArriveWhilePlaying) {
  // The browser's thread inserts keys while the update thread plays what has
  // arrived; the channel's and the animation's locks keep them apart.
  AnimationURL a;
  a.applyStreamHeader(false, 0, 0, std::nullopt, 0);
  a.setAnimEndTime(10);
  auto owned = std::make_unique<FloatChannel>(ObjectKind::zoomChannel);
  FloatChannel* ch = owned.get();
  a.addStreamChannel(std::move(owned), {400, 0, 10});
  Camera camera;
  ASSERT_TRUE(ch->addTarget(&camera));
  a.start(0);
  constexpr int kKeys = 400;
  std::thread decoder([&] {
    // The keys arrive last first, so each one goes in at the front and shifts all the keys that
    // the player may be reading.
    for (int i = kKeys; i-- > 0;) {
      PayloadWriter out;
      out.writeFloat32(static_cast<float>(i));
      PayloadReader in(out.bytes());
      // Key i has the time i / 40 and the value i, so the value is always 40 times the time.
      ch->insertKey(static_cast<float>(i) / 40.0f, in);
      a.keyArrived();
    }
  });
  std::thread player([&] {
    for (int i = 0; i < 2000; ++i) {
      // The times run from 0 to 9.9 and then jump back, twenty rounds in all, so the player also
      // asks for times whose keys have not arrived yet.
      a.update(static_cast<float>(i % 100) / 10.0f);
      a.fireEvents(static_cast<float>(i % 100) / 10.0f);
    }
  });
  // Both threads are joined first, because the checks below read the key arrays directly while
  // nothing else may change them.
  decoder.join();
  player.join();
  EXPECT_TRUE(a.isReady());
  ASSERT_EQ(ch->keyCount(), kKeys);
  EXPECT_TRUE(std::is_sorted(ch->keyTimes().begin(), ch->keyTimes().end()));
  // Values in order as well as times show that no insertion separated a value from its time.
  EXPECT_TRUE(std::is_sorted(ch->values().begin(), ch->values().end()));
  a.setUpdateTime(5, 0);
  a.update(0);
  // Time 5 falls on key 200, since 200 / 40 = 5.
  EXPECT_FLOAT_EQ(camera.zoom(), 200.0f);
}

}  // namespace
}  // namespace kwm::scene
