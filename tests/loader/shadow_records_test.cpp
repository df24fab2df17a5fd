// The shadow map (tag 63) and capture (tag 9) records: what a world file
// gives them, how a shadow plane links its map, and what the state writer
// writes back; bad and short payloads.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "geometry/shadow_plane.h"
#include "images/image_capture.h"
#include "images/image_shadow_map.h"
#include "images/register.h"
#include "loader/host_world_decoder.h"
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "loader_test_support.h"
#include "loop/locks.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::loader {
namespace {

using namespace kwm::loader::testing;
using images::ImageCapture;
using images::ImageShadowMap;
using scene::ObjectKind;

// Builds a small world file in memory, decodes it, checks the fields and links of the shadow map
// and capture, and expects the state writer to give back the same bytes. A second test skips the
// container and reads whole, cut and negative payloads straight into a shadow map. Both go through
// this registration before they create objects by kind. Numbering supplies record numbers when
// payloads are written, and NoRefs answers reference lookups when one is read alone.
void setUpModule() {
  static const bool done = (registerRecordClasses(), images::registerImageClasses(), true);
  static_cast<void>(done);
}

// Field order matters to the cut payloads below: each integer takes four bytes, so the first 8
// bytes hold exactly width and height.
Bytes shadowPayload(int32_t width, int32_t height, int32_t blur, bool autoUpdate) {
  PayloadWriter w;
  w.writeInt32(width);
  w.writeInt32(height);
  w.writeInt32(blur);
  w.writeBool(autoUpdate);
  return payloadOf(w);
}

// Numbers objects by their place in a list (1 first), as the records below
// are laid out.
class Numbering final : public scene::RefNumbering {
 public:
  explicit Numbering(std::vector<const scene::WorldObject*> objects) : objects_(std::move(objects)) {}
  int32_t indexOf(const scene::WorldObject* object) const override {
    // The null check keeps a null object from matching the empty slot in the list: without it, a
    // null reference would be written as 2 instead of 0, which stands for no object.
    for (size_t i = 0; i < objects_.size(); ++i)
      if (object && objects_[i] == object) return static_cast<int32_t>(i + 1);
    return 0;
  }

 private:
  std::vector<const scene::WorldObject*> objects_;
};

// 1 the shadow map, 2 a capture, 3 the plane's material (colour map: 1),
// 4 the shadow plane, 5 the scene root holding it.
Bytes worldFile() {
  setUpModule();
  ImageShadowMap map;
  scene::Material material;
  material.setColorMap(&map);
  geometry::ShadowPlane plane;
  plane.setMaterial(0, &material);
  // The null holds place 2 for the capture, which none of these payloads refers to. It keeps the
  // material at 3 and the plane at 4, matching the record order below.
  const Numbering numbers({&map, nullptr, &material, &plane});
  PayloadWriter materialPayload, planePayload;
  material.writePayload(materialPayload, numbers);
  plane.writePayload(planePayload, numbers);
  // These numbers must follow the order of the records in the concat call. The plane is in no list
  // here; it is reached as child 4 of the root.
  WorldRecord end;
  end.images = {1, 2};
  end.materials = {3};
  end.sceneRoot = 5;
  return concat(
      {header(), record(tagOf(ObjectKind::imageShadowMap), u"Shadow", shadowPayload(64, 32, 3, true)),
       record(tagOf(ObjectKind::imageCapture), u"Screen", {}),
       record(tagOf(ObjectKind::material), u"Floor", payloadOf(materialPayload)),
       record(tagOf(ObjectKind::shadowPlane), u"Plane", payloadOf(planePayload)),
       record(tagOf(ObjectKind::generalTransform), u"Root", transformPayload({4})), endRecord(end)});
}

TEST(ShadowRecords, AWorldFileGivesTheMapItsFieldsAndItsPlane) {
  const Bytes file = worldFile();
  // 0 feeds the file whole, 1 splits every multi-byte field, and 5 puts the cuts at shifting
  // places within the four-byte fields.
  for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
    SCOPED_TRACE(chunk);
    scene::World world;
    RecordingListener listener;
    HostWorldDecoder decoder(world, world.downloadTracker(), false, &listener);
    ASSERT_TRUE(feed(decoder, file, chunk)) << static_cast<int>(decoder.error());
    ASSERT_TRUE(decoder.finish()) << static_cast<int>(decoder.error());

    loop::WorldLock lock(world.lockHandle());
    auto* map = dynamic_cast<ImageShadowMap*>(world.findImage(W("Shadow")));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->mapWidth(), 64);
    EXPECT_EQ(map->mapHeight(), 32);
    EXPECT_EQ(map->blur(), 3);
    EXPECT_TRUE(map->autoUpdate());
    EXPECT_TRUE(map->updatePending()) << "reading asks for a render";
    EXPECT_FALSE(map->isAvailable()) << "nothing rendered yet";
    // The map's own payload does not name a plane. The link comes the other way, from the plane
    // through its material, whose colour map is this image.
    EXPECT_EQ(map->shadowPlane(), world.findSceneNode(W("Plane")));
    auto* capture = dynamic_cast<ImageCapture*>(world.findImage(W("Screen")));
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->width(), 0) << "a capture's record gives it no size";
    EXPECT_EQ(capture->camera(), nullptr);

    // Byte equality also covers record order, numbering and names, so worldFile must lay records
    // out as the writer does.
    EXPECT_EQ(WorldStateWriter(world).write(), file);
  }
}

// Resolves every reference to null, which is enough here because a shadow map's payload holds
// three integers and a bool but no references.
class NoRefs final : public scene::ObjectRefs {
 public:
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
};

// The values after the payload are what the map must hold once it has been read.
struct PayloadCase {
  const char* what;
  Bytes payload;
  int32_t width, height, blur;
  bool autoUpdate;
};

// Fields are taken in order, and a cut costs only the fields it reaches. Cut at 8 bytes, the map
// has 16 by 8 but blur 0; cut at 3, even the width is incomplete and stays 0.
TEST(ShadowRecords, BadAndShortPayloadsKeepTheirDefaults) {
  setUpModule();
  const Bytes full = shadowPayload(16, 8, 2, true);
  const PayloadCase cases[] = {
      {"whole", full, 16, 8, 2, true},
      {"cut after the height", Bytes(full.begin(), full.begin() + 8), 16, 8, 0, false},
      {"cut inside the width", Bytes(full.begin(), full.begin() + 3), 0, 0, 0, false},
      {"empty", {}, 0, 0, 0, false},
      {"negative sizes and blur are not taken", shadowPayload(-4, -1, -9, false), 0, 0, 0, false},
  };
  for (const PayloadCase& c : cases) {
    SCOPED_TRACE(c.what);
    scene::World world;
    loop::WorldLock lock(world.lockHandle());
    // Declared after the lock, so the object, like the copy made later, is destroyed while the
    // lock is still held.
    std::unique_ptr<scene::WorldObject> made = world.createObject(ObjectKind::imageShadowMap, W("m"));
    auto* map = dynamic_cast<ImageShadowMap*>(made.get());
    ASSERT_NE(map, nullptr);
    PayloadReader in(c.payload);
    NoRefs none;
    map->readPayload(in, none);
    EXPECT_EQ(map->mapWidth(), c.width);
    EXPECT_EQ(map->mapHeight(), c.height);
    EXPECT_EQ(map->blur(), c.blur);
    EXPECT_EQ(map->autoUpdate(), c.autoUpdate);
    // A copy keeps the fields and asks for its own render.
    auto copy = made->clone();
    auto* copied = dynamic_cast<ImageShadowMap*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->mapWidth(), c.width);
    EXPECT_EQ(copied->blur(), c.blur);
    // Expected in each case, even for the empty payload, so the request does not depend on the
    // fields read.
    EXPECT_TRUE(copied->updatePending());
  }
}

}  // namespace
}  // namespace kwm::loader
