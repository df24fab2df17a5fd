// Record classes and worlds for the loader's tests, benchmark, fuzz corpus.
//
// The fixture classes are registered in a factory of their own, over the
// module's classes, at image kinds whose real classes do not exist yet: a
// download item (7), a record that queues a post-install action (8), a record
// without fields (9).
// Worlds are built in code and written by WorldStateWriter, so every fixture
// is made by the project's own writer.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "loader/object_table.h"
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "loop/locks.h"
#include "scene/animation.h"
#include "scene/billboard_transform.h"
#include "scene/channel.h"
#include "scene/download_tracker.h"
#include "scene/general_transform.h"
#include "scene/lod_transform.h"
#include "scene/object_factory.h"
#include "scene/world.h"

namespace kwm::loader::fixtures {

inline WideString W(const char* s) { return WideString::fromUtf8(s); }

// Objects of the fixture classes alive now, so tests can see what a decoder
// released.
inline int& liveFixtureObjects() {
  static int count = 0;
  return count;
}

template <class Base>
class Counted : public Base {
 public:
  Counted() { ++liveFixtureObjects(); }
  ~Counted() override { --liveFixtureObjects(); }
};

// An image-kind object with a download: bool important, string URL. Reading
// registers it with the loading tracker; the test finishes it.
class DownloadRecord final : public Counted<scene::WorldObject>, public scene::DownloadItem {
 public:
  scene::ObjectKind kind() const override { return scene::ObjectKind::imageUrl; }

  // Every start of any DownloadRecord, in order.
  static std::vector<DownloadRecord*>& startLog() {
    static std::vector<DownloadRecord*> log;
    return log;
  }

  int starts = 0;
  int releases = 0;
  bool finished = false;

  void startDownload() override {
    ++starts;
    startLog().push_back(this);
  }
  void releaseDownload() override { ++releases; }
  bool ready() const override { return finished; }
  bool available() const override { return finished; }

  // The transfer ends: both reports, in the order items make them.
  void finishDownload() {
    finished = true;
    scene::DownloadTracker* t = tracker();
    if (!t) return;
    t->importantDone(*this);
    t->itemDone(*this);
  }

  bool readPayload(PayloadReader& in, scene::ObjectRefs& refs) override {
    bool important = false;
    WideString url;
    in.readBool(important);
    in.readString(url);
    setImportant(important);
    setUrl(std::move(url));
    if (scene::DownloadTracker* t = refs.downloadTracker()) t->registerItem(*this);
    return !in.failed();
  }
  void writePayload(PayloadWriter& out, const scene::RefNumbering&) const override {
    out.writeBool(important());
    out.writeString(url());
  }
};

// An image-kind object that queues a post-install action appending its value
// to actionLog().
class ActionRecord final : public Counted<scene::WorldObject> {
 public:
  scene::ObjectKind kind() const override { return scene::ObjectKind::imagePlasma; }

  static std::vector<int32_t>& actionLog() {
    static std::vector<int32_t> log;
    return log;
  }

  int32_t value = 0;

  bool readPayload(PayloadReader& in, scene::ObjectRefs& refs) override {
    in.readInt32(value);
    const int32_t v = value;
    refs.addPostInstall([v] { actionLog().push_back(v); });
    return !in.failed();
  }
  void writePayload(PayloadWriter& out, const scene::RefNumbering&) const override { out.writeInt32(value); }
};

// A class without fields: its records have payload length 0.
class EmptyRecord final : public Counted<scene::WorldObject> {
 public:
  scene::ObjectKind kind() const override { return scene::ObjectKind::imageCapture; }
};

template <class T>
std::unique_ptr<scene::WorldObject> make() {
  return std::make_unique<T>();
}

// The module's classes with the fixture classes over them.
inline const scene::ObjectFactory& fixtureFactory() {
  static scene::ObjectFactory factory;
  static const bool filled = [] {
    registerRecordClasses(factory);
    factory.registerKind(scene::ObjectKind::imageUrl, &make<DownloadRecord>);
    factory.registerKind(scene::ObjectKind::imagePlasma, &make<ActionRecord>);
    factory.registerKind(scene::ObjectKind::imageCapture, &make<EmptyRecord>);
    return true;
  }();
  static_cast<void>(filled);
  return factory;
}

// Worlds are built directly; only the decoder must go through the factory.
template <class T>
std::unique_ptr<T> node(const char* name, scene::World& world) {
  auto object = std::make_unique<T>();
  object->setName(W(name));
  object->attach(&world);
  return object;
}

template <class T>
T* makeNode(const char* name, scene::World& world) {
  return node<T>(name, world).release();
}

// A small world of transforms with every world-record field used: a scene
// tree of general, level-of-detail and billboard transforms (one unnamed,
// one billboard aiming at an earlier node), a background tree, an image
// without download, a record of payload length 0, texts, frame rate and
// renderer flags. Caller holds no lock; the world is fresh.
inline void buildTransformWorld(scene::World& world) {
  using namespace scene;
  auto root = node<GeneralTransform>("root", world);
  root->setPosition({1, 2, 3});
  auto arm = node<GeneralTransform>("arm", world);
  arm->setScale({2, 2, 2});
  arm->setOrientationAxis({0, 0, 1});
  arm->setOrientationAngle(0.5f);
  auto hand = node<GeneralTransform>("", world);
  hand->setVisibility(0.25f);
  GeneralTransform* handPtr = hand.get();
  arm->addChild(std::move(hand));
  auto lod = node<LODGeneralTransform>("lod", world);
  lod->addChild(node<GeneralTransform>("near", world));
  lod->addChild(node<GeneralTransform>("far", world));
  auto board = node<BillBoardTransform>("board", world);
  board->setTarget(handPtr);
  board->setTargetName(W("hand"));
  board->setRoll(0.125f);
  root->addChild(std::move(arm));
  root->addChild(std::move(lod));
  root->addChild(std::move(board));
  world.setSceneRoot(std::move(root));

  auto sky = node<GeneralTransform>("sky", world);
  sky->addChild(node<GeneralTransform>("stars", world));
  world.setBackgroundRoot(std::move(sky));

  world.images().push_back(std::unique_ptr<WorldObject>(makeNode<EmptyRecord>("capture", world)));
  auto action = std::unique_ptr<ActionRecord>(makeNode<ActionRecord>("act", world));
  action->value = 7;
  world.images().push_back(std::move(action));
  world.texts().push_back(W("first"));
  world.texts().push_back(W(""));
  world.setMaxFrameRate(25.0f);
  world.setRendererFeatures(0x1234);
}

// Numbers nothing: for payloads written outside a world.
class NoNumbering final : public scene::RefNumbering {
 public:
  int32_t indexOf(const scene::WorldObject*) const override { return 0; }
};

// The module's table with every class registered.
inline const scene::ObjectFactory& moduleFactory() {
  static const bool registered = (registerRecordClasses(), true);
  static_cast<void>(registered);
  return scene::objectFactory();
}

// The payload an object of the kind writes with its defaults, as the module's
// class makes it.
inline std::vector<uint8_t> defaultPayload(scene::ObjectKind kind) {
  std::unique_ptr<scene::WorldObject> o = moduleFactory().create(kind, {}, nullptr);
  PayloadWriter w;
  if (o) o->writePayload(w, NoNumbering());
  return w.take();
}

// A module object of the kind, named and attached, with its fields read from
// `payload` (refs in it read as none). Null when the kind has no class or the
// payload does not read.
inline std::unique_ptr<scene::WorldObject> readObject(scene::ObjectKind kind, const char* name,
                                                      scene::World& world,
                                                      const std::vector<uint8_t>& payload) {
  std::unique_ptr<scene::WorldObject> o = moduleFactory().create(kind, W(name), &world);
  ObjectTable none;
  PayloadReader in(payload);
  if (!o || !o->readPayload(in, none)) return nullptr;
  return o;
}

template <class T>
std::unique_ptr<T> readAs(scene::ObjectKind kind, const char* name, scene::World& world,
                          const std::vector<uint8_t>& payload) {
  std::unique_ptr<scene::WorldObject> o = readObject(kind, name, world, payload);
  if (!dynamic_cast<T*>(o.get())) return nullptr;
  return std::unique_ptr<T>(static_cast<T*>(o.release()));
}

// The module's indexed triangle mesh with n vertices on a strip of 2(n/2 - 1)
// faces: quantised positions, normals and texture coordinates, varint face
// indices, one facet list without material, no projection.
inline std::unique_ptr<scene::SceneNode> realMesh(const char* name, scene::World& world, int vertices,
                                                  int seed) {
  const int n = vertices - vertices % 2;
  std::vector<Float4> positions, normals, uvs;
  for (int i = 0; i < n; ++i) {
    const float a = 0.001f * static_cast<float>(i / 2 + seed);
    const float side = static_cast<float>(i % 2);
    positions.push_back({std::sin(a) * 10.0f, std::cos(a * 1.3f) * 10.0f + side, a, 0.0f});
    normals.push_back({std::cos(a), std::sin(a), 0.0f, 0.0f});
    uvs.push_back({std::fmod(a, 1.0f), side, 0.0f, 0.0f});
  }
  PayloadWriter w;
  w.writeFloat32(1.0f);
  w.writeVec3Array(positions);
  w.writeVec3Array(normals);
  w.writeVec3Array(uvs);
  w.writeIntArray({});
  w.writeBool(false);
  w.writeInt32(1);
  w.writeRef(0);
  const int faces = n >= 4 ? n - 2 : 0;
  w.writeInt32(faces);
  for (int f = 0; f < faces; ++f) {
    const uint32_t v[3] = {static_cast<uint32_t>(f), static_cast<uint32_t>(f + 1),
                           static_cast<uint32_t>(f + 2)};
    for (int pass = 0; pass < 3; ++pass)
      for (uint32_t i : v) w.writeVarint(i);
  }
  w.writeUint8(0);
  return readAs<scene::SceneNode>(scene::ObjectKind::triangleMesh, name, world, w.take());
}

// A world of the module's content classes: a camera (the current one), a
// light, an ambient light, fog, a user-defined node, a label, a sphere, a box
// and an indexed mesh under a transform; two materials; an animation whose
// position, visibility and diffuse channels drive a transform, the sphere and
// a material.
inline void buildContentWorld(scene::World& world) {
  using namespace scene;
  using K = ObjectKind;
  auto root = node<GeneralTransform>("root", world);
  auto mover = node<GeneralTransform>("mover", world);
  GeneralTransform* moverPtr = mover.get();
  auto camera = readAs<SceneNode>(K::camera, "camera", world, defaultPayload(K::camera));
  SceneNode* cameraPtr = camera.get();
  mover->addChild(std::move(camera));
  root->addChild(std::move(mover));
  for (auto [kind, name] : {std::pair{K::light, "light"}, std::pair{K::ambientLight, "ambient"},
                            std::pair{K::fog, "fog"}, std::pair{K::userDefinedNode, "props"},
                            std::pair{K::boxPrimitive, "box"}, std::pair{K::label, "label"}}) {
    auto leaf = readAs<SceneNode>(kind, name, world, defaultPayload(kind));
    if (leaf) root->addChild(std::move(leaf));
  }
  auto sphere = readAs<SceneNode>(K::spherePrimitive, "sphere", world, defaultPayload(K::spherePrimitive));
  SceneNode* spherePtr = sphere.get();
  if (sphere) root->addChild(std::move(sphere));
  root->addChild(realMesh("strip", world, 12, 3));
  world.setSceneRoot(std::move(root));
  world.setCurrentCamera(cameraPtr);

  auto paint = readObject(K::material, "paint", world, defaultPayload(K::material));
  WorldObject* paintPtr = paint.get();
  world.materials().push_back(std::move(paint));
  world.materials().push_back(readObject(K::material, "chrome", world, defaultPayload(K::material)));

  auto animation = readAs<Animation>(K::animation, "anim", world, defaultPayload(K::animation));
  auto channel = [&](K kind, WorldObject* target, auto writeValues) {
    PayloadWriter w;
    w.writeInt32(0);
    w.writeFloatArray(std::vector<float>{0.0f, 1.0f, 2.5f});
    writeValues(w);
    auto c = readAs<AnimationChannel>(kind, "", world, w.take());
    if (c && target) c->addTarget(target);
    return c;
  };
  animation->addChannel(channel(K::positionChannel, moverPtr, [](PayloadWriter& w) {
    w.writeVec3Array(std::vector<Float4>{{0, 0, 0, 0}, {1, 2, 3, 0}, {4, 5, 6, 0}});
  }));
  animation->addChannel(channel(K::visibilityChannel, spherePtr, [](PayloadWriter& w) {
    w.writeFloatArray(std::vector<float>{1.0f, 0.5f, 0.0f});
  }));
  animation->addChannel(channel(K::diffuseChannel, paintPtr, [](PayloadWriter& w) {
    w.writeRgbArray(std::vector<ColorRGB>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  }));
  world.animations().push_back(std::move(animation));
}

// A scene of `meshes` of the module's indexed meshes of `vertices` vertices
// each, two per transform.
inline void buildMeshWorld(scene::World& world, int meshes, int vertices) {
  using namespace scene;
  auto root = node<GeneralTransform>("root", world);
  for (int m = 0; m < meshes; m += 2) {
    auto group = node<GeneralTransform>(("group" + std::to_string(m)).c_str(), world);
    group->setPosition({static_cast<float>(m), 0, 0});
    for (int k = m; k < meshes && k < m + 2; ++k)
      group->addChild(realMesh(("mesh" + std::to_string(k)).c_str(), world, vertices, k));
    root->addChild(std::move(group));
  }
  world.setSceneRoot(std::move(root));
  world.setMaxFrameRate(30.0f);
}

inline std::vector<uint8_t> writeWorld(scene::World& world, Compression compression = Compression::none) {
  loop::WorldLock lock(world.lockHandle());
  return WorldStateWriter(world).write(compression);
}

// Named fixtures for the seed corpus and the replay tests.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> fixtureSet() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> set;
  {
    scene::World world;
    buildTransformWorld(world);
    set.emplace_back("transforms_plain.kwm", writeWorld(world));
    set.emplace_back("transforms_deflate.kwm", writeWorld(world, Compression::deflate));
  }
  {
    scene::World world;
    buildMeshWorld(world, 3, 40);
    set.emplace_back("meshes_plain.kwm", writeWorld(world));
    set.emplace_back("meshes_deflate.kwm", writeWorld(world, Compression::deflate));
  }
  {
    scene::World world;
    buildContentWorld(world);
    set.emplace_back("content_plain.kwm", writeWorld(world));
    set.emplace_back("content_deflate.kwm", writeWorld(world, Compression::deflate));
  }
  {
    scene::World world;
    set.emplace_back("empty_plain.kwm", writeWorld(world));
  }
  return set;
}

}  // namespace kwm::loader::fixtures
