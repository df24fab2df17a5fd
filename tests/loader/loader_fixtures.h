// Record classes and worlds for the loader's tests, benchmark, fuzz corpus.
//
// The fixture classes are registered in a factory of their own, over the
// module's classes, at kinds whose real classes live elsewhere or do not exist
// yet: a camera with only the node header (kind 0), a mesh-like node with
// quantised arrays (2), a material with one field (6), a download item (7), a
// record that queues a post-install action (8), a record without fields (9).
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
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "loop/locks.h"
#include "scene/billboard_transform.h"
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

// A leaf shaped like a mesh record: node header, vec3array positions,
// vec3array normals, vec2array texture coordinates, intarray indices.
class MeshRecord final : public Counted<scene::SceneNode> {
 public:
  scene::ObjectKind kind() const override { return scene::ObjectKind::triangleMesh; }

  std::vector<Float4> positions;
  std::vector<Float4> normals;
  std::vector<Float2> uvs;
  std::vector<int32_t> indices;

  bool readPayload(PayloadReader& in, scene::ObjectRefs& refs) override {
    SceneNode::readPayload(in, refs);
    in.readVec3Array(positions);
    in.readVec3Array(normals);
    in.readVec2Array(uvs);
    in.readIntArray(indices);
    return !in.failed();
  }
  void writePayload(PayloadWriter& out, const scene::RefNumbering& refs) const override {
    SceneNode::writePayload(out, refs);
    out.writeVec3Array(positions);
    out.writeVec3Array(normals);
    out.writeVec2Array(uvs);
    out.writeIntArray(indices);
  }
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

// A camera-kind node with only the node header, for the world record's
// camera reference.
class CameraRecord final : public Counted<scene::SceneNode> {
 public:
  scene::ObjectKind kind() const override { return scene::ObjectKind::camera; }
};

// A material-kind object with one float field.
class MaterialRecord final : public Counted<scene::WorldObject> {
 public:
  scene::ObjectKind kind() const override { return scene::ObjectKind::material; }
  float shininess = 0.0f;
  bool readPayload(PayloadReader& in, scene::ObjectRefs&) override { return in.readFloat32(shininess); }
  void writePayload(PayloadWriter& out, const scene::RefNumbering&) const override { out.writeFloat32(shininess); }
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
    factory.registerKind(scene::ObjectKind::camera, &make<CameraRecord>);
    factory.registerKind(scene::ObjectKind::triangleMesh, &make<MeshRecord>);
    factory.registerKind(scene::ObjectKind::material, &make<MaterialRecord>);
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

// A mesh-like leaf with n vertices (quantised arrays) and 3n indices.
inline std::unique_ptr<MeshRecord> meshNode(const char* name, scene::World& world, int vertices, int seed) {
  auto mesh = node<MeshRecord>(name, world);
  for (int i = 0; i < vertices; ++i) {
    const float a = 0.001f * static_cast<float>(i + seed);
    mesh->positions.push_back({std::sin(a) * 10.0f, std::cos(a * 1.3f) * 10.0f, a, 0.0f});
    mesh->normals.push_back({std::cos(a), std::sin(a), 0.0f, 0.0f});
    mesh->uvs.push_back({std::fmod(a, 1.0f), std::fmod(a * 0.5f, 1.0f)});
  }
  for (int i = 0; i < 3 * vertices; ++i) mesh->indices.push_back((i * 7 + seed) % vertices);
  return mesh;
}

// A scene of `meshes` mesh leaves of `vertices` vertices each, two per
// transform.
inline void buildMeshWorld(scene::World& world, int meshes, int vertices) {
  using namespace scene;
  auto root = node<GeneralTransform>("root", world);
  for (int m = 0; m < meshes; m += 2) {
    auto group = node<GeneralTransform>(("group" + std::to_string(m)).c_str(), world);
    group->setPosition({static_cast<float>(m), 0, 0});
    for (int k = m; k < meshes && k < m + 2; ++k)
      group->addChild(meshNode(("mesh" + std::to_string(k)).c_str(), world, vertices, k));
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
    set.emplace_back("empty_plain.kwm", writeWorld(world));
  }
  return set;
}

}  // namespace kwm::loader::fixtures
