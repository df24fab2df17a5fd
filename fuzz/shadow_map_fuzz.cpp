// A shadow map's record payload, and the shadow pass it then runs in a small
// world: a floor with the shadow plane, a caster, and a shadow-casting light
// at a position the input gives (any floats, NaN and infinities included).
//
// Input: 12 bytes, the light's x, y, z (float32, little-endian); the rest is
// the payload, copied to a heap block of exactly its size. Checked: a payload
// read writes one that reads back into a map writing the same bytes; when the
// map is small enough to draw quickly (at most 48 x 48, blur at most 40), the
// pass runs, leaves black pixels of the map's size, and the world's state as
// the state writer writes it is the same before and after the pass.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "fuzz_check.h"
#include "geometry/primitives.h"
#include "geometry/shadow_plane.h"
#include "images/image_shadow_map.h"
#include "images/register.h"
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "loop/locks.h"
#include "renderer/offscreen.h"
#include "scene/camera.h"
#include "scene/general_transform.h"
#include "scene/group_node.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/world.h"

namespace {

using namespace kwm;

class NoRefs final : public scene::ObjectRefs {
 public:
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
};

class NoNumbering final : public scene::RefNumbering {
 public:
  int32_t indexOf(const scene::WorldObject*) const override { return 0; }
};

template <class T>
T& adopt(scene::GroupNode& parent, std::unique_ptr<T> node, scene::World& world) {
  T& ref = *node;
  node->attach(&world);
  check(parent.addChild(std::move(node)));
  return ref;
}

scene::GeneralTransform& place(scene::GroupNode& parent, Vec3 at, Vec3 scale, scene::World& world) {
  auto t = std::make_unique<scene::GeneralTransform>();
  t->setPosition(at);
  t->setScale(scale);
  return adopt(parent, std::move(t), world);
}

std::vector<uint8_t> written(const images::ImageShadowMap& map) {
  PayloadWriter w;
  map.writePayload(w, NoNumbering());
  return w.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool registered = (loader::registerRecordClasses(), images::registerImageClasses(),
                                  renderer::installOffscreenRenderers(), true);
  static_cast<void>(registered);
  if (size < 12) return 0;
  float at[3];
  std::memcpy(at, data, sizeof at);
  const std::vector<uint8_t> payload(data + 12, data + size);

  scene::World world;
  loop::WorldLock lock(world.lockHandle());
  auto rootNode = std::make_unique<scene::GroupNode>();
  rootNode->attach(&world);
  scene::GroupNode& root = *rootNode;
  world.setSceneRoot(std::move(rootNode));

  auto made = std::make_unique<images::ImageShadowMap>();
  made->attach(&world);
  images::ImageShadowMap& map = *made;
  world.images().push_back(std::move(made));
  {
    PayloadReader in(payload);
    NoRefs none;
    map.readPayload(in, none);
  }
  const std::vector<uint8_t> once = written(map);
  {
    images::ImageShadowMap again;
    PayloadReader in(once);
    NoRefs none;
    check(again.readPayload(in, none) && in.atEnd());
    check(written(again) == once);
  }

  auto& cameraPlace = place(root, {0, 0, 6}, {1, 1, 1}, world);
  auto& camera = adopt(cameraPlace, std::make_unique<scene::Camera>(), world);
  world.setCurrentCamera(&camera);
  auto m = std::make_unique<scene::Material>();
  m->attach(&world);
  m->setColorMap(&map);
  scene::Material& floorMaterial = *m;
  world.materials().push_back(std::move(m));
  auto& floor = place(root, {0, 0, 0}, {4, 4, 1}, world);
  auto& plane = adopt(floor, std::make_unique<geometry::ShadowPlane>(), world);
  check(plane.setPlaneMaterial(&floorMaterial));
  auto& casterPlace = place(root, {0.5f, 0, 1}, {2, 2, 0.2f}, world);
  auto box = std::make_unique<geometry::BoxPrimitive>();
  box->setMaterial(0, &floorMaterial);
  adopt(casterPlace, std::move(box), world);
  auto& lightPlace = place(root, {at[0], at[1], at[2]}, {1, 1, 1}, world);
  auto light = std::make_unique<scene::Light>();
  light->setShadowCaster(true);
  adopt(lightPlace, std::move(light), world);

  const bool small = map.mapWidth() <= 48 && map.mapHeight() <= 48 && map.blur() <= 40;
  if (!small) return 0;
  const std::vector<uint8_t> before = loader::WorldStateWriter(world).write();
  check(map.refresh());
  check(map.width() == map.mapWidth() && map.height() == map.mapHeight());
  const auto px = map.pixels();
  for (std::size_t i = 0; i < px.size(); i += 4) check((px[i] | px[i + 1] | px[i + 2]) == 0);
  check(loader::WorldStateWriter(world).write() == before);
  check(world.currentCameraNode() == &camera);
  return 0;
}
