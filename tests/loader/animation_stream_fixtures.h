// The streamed animation fixtures, written by the project's own writer
// (loader/animation_stream_format.h) from ordinary animations built in a
// small world, and an exact listing of what a stream put into an animation.
// Shared by the tests, the seed corpus of fuzz/animation_stream_fuzz and the
// fuzz target itself.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "images/register.h"
#include "loader/animation_stream_decoder.h"
#include "loader/animation_stream_format.h"
#include "loader/record_factory.h"
#include "scene/animation_url.h"
#include "scene/channel.h"
#include "scene/channel_kinds.h"
#include "scene/general_transform.h"
#include "scene/world.h"

namespace kwm::loader::fixtures {

using Bytes = std::vector<uint8_t>;
using scene::AnimationChannel;
using scene::AnimationURL;
using scene::ObjectKind;

inline WideString Wide(const char* s) { return WideString::fromUtf8(s); }

// The module's classes and its animation stream loader, once.
inline void registerModuleClasses() {
  static const bool done = [] {
    registerRecordClasses();
    images::registerImageClasses();
    installAnimationStreamLoader();
    return true;
  }();
  static_cast<void>(done);
}

template <class T>
inline std::unique_ptr<T> make(ObjectKind kind, const char* name, scene::World& world) {
  std::unique_ptr<scene::WorldObject> object = world.createObject(kind, Wide(name));
  return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

inline Bytes bytesOf(const PayloadWriter& w) { return Bytes(w.bytes().begin(), w.bytes().end()); }

inline Bytes vec3Value(float x, float y, float z) {
  PayloadWriter w;
  w.writeVec3({x, y, z});
  return bytesOf(w);
}

inline Bytes floatValue(float f) {
  PayloadWriter w;
  w.writeFloat32(f);
  return bytesOf(w);
}

// The fixtures' keys are well formed; a refused one would show as a
// missing key in every comparison.
inline void insert(AnimationChannel& c, float t, const Bytes& value) {
  PayloadReader in(value);
  static_cast<void>(c.insertKey(t, in));
}

// A world with a scene root holding the general transform "box", and the
// material "paint": the targets the fixtures name.
struct Stage {
  Stage() {
    registerModuleClasses();
    auto root = make<scene::GeneralTransform>(ObjectKind::generalTransform, "root", world);
    auto b = make<scene::GeneralTransform>(ObjectKind::generalTransform, "box", world);
    box = b.get();
    root->addChild(std::move(b));
    world.setSceneRoot(std::move(root));
    auto m = make<scene::WorldObject>(ObjectKind::material, "paint", world);
    paint = m.get();
    world.materials().push_back(std::move(m));
  }
  // A streamed animation of this world (not in its list: the test owns it).
  std::unique_ptr<AnimationURL> animation(const char* name = "walk") {
    return make<AnimationURL>(ObjectKind::animationUrl, name, world);
  }

  scene::World world;
  // Objects the source animations name that the world does not hold.
  std::vector<std::unique_ptr<scene::WorldObject>> extras;
  scene::WorldObject* box = nullptr;
  scene::WorldObject* paint = nullptr;
};

// What a fixture is made of.
enum class Content { moves, manyKinds, noKeys, noChannels, loopsOne, preload };

// The source animation of a fixture: an ordinary animation whose channels
// the writer streams.
inline std::unique_ptr<scene::Animation> source(Stage& stage, Content content) {
  auto a = make<scene::Animation>(ObjectKind::animation, "src", stage.world);
  a->setAutoStart(true);
  a->setAnimStartTime(0.25f);
  a->setLoops(content == Content::loopsOne ? 1 : 3);
  a->setBounce(true);
  if (content == Content::noChannels) return a;
  a->addEvent(Wide("step"), 0.5f);
  a->addEvent(Wide("~"), 1.5f);

  auto position = make<AnimationChannel>(ObjectKind::positionChannel, "move", stage.world);
  position->addTarget(stage.box);
  auto opacity = make<AnimationChannel>(ObjectKind::opacityChannel, "fade", stage.world);
  opacity->addTarget(stage.paint);
  if (content != Content::noKeys) {
    for (int k = 0; k < 5; ++k) {
      const float t = 0.5f * static_cast<float>(k);
      insert(*position, t, vec3Value(static_cast<float>(k), 2.0f * static_cast<float>(k), -1.0f));
      insert(*opacity, 0.1f + 0.4f * static_cast<float>(k), floatValue(0.2f * static_cast<float>(k)));
    }
  }
  a->addChannel(std::move(position));
  a->addChannel(std::move(opacity));
  if (content != Content::manyKinds) return a;

  // A vertex channel with its index list, an orientation channel, a path
  // following the position channel, a colour in hue; one target that the
  // world does not have.
  auto vertices = make<AnimationChannel>(ObjectKind::vertexChannel33, "bend", stage.world);
  PayloadWriter indices;
  indices.writeIntArray(std::vector<int32_t>{0, 2, 5});
  PayloadReader indexReader(indices.bytes());
  static_cast<void>(vertices->readStreamDescription(indexReader));
  PayloadWriter set;
  set.writeVec3Array(std::vector<Float4>{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
  insert(*vertices, 0.0f, bytesOf(set));
  insert(*vertices, 2.0f, bytesOf(set));
  auto turn = make<AnimationChannel>(ObjectKind::orientationChannel, "turn", stage.world);
  turn->addTarget(stage.box);
  PayloadWriter axis;
  for (float f : {0.0f, 1.0f, 0.0f, 90.0f}) axis.writeFloat32(f);
  insert(*turn, 1.0f, bytesOf(axis));
  auto path = make<scene::PathChannel>(ObjectKind::pathChannel, "follow", stage.world);
  path->setReference(0, 0);
  auto ghost = make<scene::GeneralTransform>(ObjectKind::generalTransform, "ghost", stage.world);
  path->addTarget(ghost.get());
  insert(*path, 0.75f, vec3Value(0.0f, 0.5f, 0.0f));
  auto hue = make<AnimationChannel>(ObjectKind::diffuseHsvChannel, "glow", stage.world);
  hue->addTarget(stage.paint);
  PayloadWriter rgb;
  rgb.writeRgb(ColorRGB{1.0f, 0.0f, 0.0f});
  insert(*hue, 0.0f, bytesOf(rgb));
  a->addChannel(std::move(vertices));
  a->addChannel(std::move(turn));
  a->addChannel(std::move(path));
  a->addChannel(std::move(hue));
  // Outside the world's tree: the stream's reader makes a transform of that
  // name.
  stage.extras.push_back(std::move(ghost));
  return a;
}

inline Bytes fixture(Content content, Compression compression) {
  Stage stage;
  const auto a = source(stage, content);
  return writeAnimationStream(*a, {content == Content::preload ? 1.2f : 0.0f, compression});
}

// Everything the stream put into an animation, exactly (times in hex).
inline std::string dump(const AnimationURL& a) {
  std::ostringstream o;
  o << std::hexfloat << "header " << a.headerReady() << " auto " << a.autoStart() << " start "
    << a.animStartTime() << " loops " << a.loops() << " bounce " << a.bounce() << " preload " << a.preload()
    << " ready " << a.isReady() << "\n";
  for (const auto& e : a.events()) o << "event " << e.name.toUtf8() << " " << e.time << "\n";
  for (int i = 0; i < a.channelCount(); ++i) {
    const AnimationChannel& c = *a.channel(i);
    const AnimationURL::StreamChannel* info = a.streamChannel(i);
    o << "channel " << static_cast<int>(c.kind()) << " " << c.name().toUtf8() << " total " << info->totalKeys
      << " range " << info->rangeStart << " " << info->rangeEnd << " targets";
    for (int t = 0; t < c.targetCount(); ++t) o << " " << (c.target(t) ? c.target(t)->name().toUtf8() : "-");
    PayloadWriter extra;
    c.writeStreamDescription(extra);
    o << " extra " << extra.size() << "\n";
    for (int k = 0; k < c.keyCount(); ++k) {
      PayloadWriter v;
      c.writeStreamKey(k, v);
      o << "  key " << c.keyTimes()[static_cast<size_t>(k)];
      for (uint8_t b : v.bytes()) o << " " << static_cast<int>(b);
      o << "\n";
    }
  }
  return o.str();
}

struct FixtureCase {
  const char* name;
  Content content;
  Compression compression;
};

inline const FixtureCase kFixtures[] = {
    {"moves, deflated", Content::moves, Compression::deflate},
    {"moves, plain", Content::moves, Compression::none},
    {"many kinds", Content::manyKinds, Compression::deflate},
    {"no keys", Content::noKeys, Compression::deflate},
    {"no channels", Content::noChannels, Compression::none},
    {"loops 1", Content::loopsOne, Compression::none},
    {"preload", Content::preload, Compression::deflate},
};

// Every fixture, named, for a seed corpus.
inline std::vector<std::pair<std::string, Bytes>> animationStreamFixtures() {
  std::vector<std::pair<std::string, Bytes>> out;
  for (const FixtureCase& f : kFixtures) {
    std::string name = f.name;
    for (char& ch : name)
      if (ch == ' ' || ch == ',') ch = '-';
    out.emplace_back(name + ".kwa", fixture(f.content, f.compression));
  }
  return out;
}

}  // namespace kwm::loader::fixtures
