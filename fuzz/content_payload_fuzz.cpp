// Reads the payload of a material, camera, light, ambient light, fog,
// user-defined node, animation, streamed animation or animation channel from
// the input, against an object table holding one object of each class that
// those payloads refer to (images of a map kind and of the text kind, a
// material, a light, a camera, a transform, a mesh, channels to adopt).
//
// Input: byte 0 selects the kind; the rest is the payload, copied to a heap
// block of exactly its size so that any overread is caught. Checked: reading
// never follows a ref to an object of the wrong class, an animation adopts a
// channel at most once, and what was read writes a payload that reads back to
// its end into an object writing a payload of the same size (the same bytes,
// for payloads without quantised arrays). The result is then played: the
// animation started and updated, the channel applied, on whatever values came
// in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "ref_table.h"
#include "scene/animation.h"
#include "scene/camera.h"
#include "scene/channel.h"
#include "scene/channel_vertex_target.h"
#include "scene/general_transform.h"
#include "scene/image.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/object_factory.h"

namespace {

using namespace kwm;
using namespace kwm::scene;

void check(bool ok) {
  if (!ok) std::abort();
}

class FuzzImage final : public Image {
 public:
  explicit FuzzImage(ObjectKind kind) : kind_(kind) {}
  ObjectKind kind() const override { return kind_; }

 private:
  ObjectKind kind_;
};

class FuzzMesh final : public SceneNode, public BaseVertexTarget {
 public:
  int baseVertexCount() const override { return static_cast<int>(positions_.size()); }
  void setBaseVertexPosition(int index, Vec3 p) override { positions_.at(static_cast<size_t>(index)) = p; }
  void baseVerticesChanged() override {}

 private:
  std::vector<Vec3> positions_ = std::vector<Vec3>(4);
};

using Table = kwm::scene::testing::RefTable;

constexpr ObjectKind kKinds[] = {
    ObjectKind::material,    ObjectKind::camera,
    ObjectKind::light,       ObjectKind::ambientLight,
    ObjectKind::fog,         ObjectKind::userDefinedNode,
    ObjectKind::animation,   ObjectKind::animationUrl,
    ObjectKind::pathChannel, ObjectKind::pathRotationChannel,
};

ObjectKind kindOf(uint8_t selector) {
  constexpr int kFixed = static_cast<int>(std::size(kKinds));
  // 27 channel kinds (27..54 without 46) after the fixed ones.
  const int i = selector % (kFixed + 27);
  if (i < kFixed) return kKinds[i];
  const int channel = 27 + (i - kFixed);
  return static_cast<ObjectKind>(channel >= 46 ? channel + 1 : channel);
}

bool hasQuantisedArrays(ObjectKind kind) {
  const auto k = static_cast<int>(kind);
  return (k >= 27 && k <= 54 && k != 46) || k == 69 || k == 70;
}

std::vector<uint8_t> written(const WorldObject& o, const RefNumbering& refs) {
  PayloadWriter w;
  o.writePayload(w, refs);
  return w.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool registered = (registerSceneClasses(), true);
  static_cast<void>(registered);
  const ObjectKind kind = kindOf(data[0]);
  const std::vector<uint8_t> payload(data + 1, data + size);

  // Refs 1..9: the objects payloads may name; 10 and 11 channels to adopt.
  Table table;
  table.add(std::make_unique<FuzzImage>(ObjectKind::imageUrl));
  table.add(std::make_unique<FuzzImage>(ObjectKind::imageText));
  table.add(std::make_unique<FuzzImage>(ObjectKind::imagePlasma));
  table.add(std::make_unique<Material>());
  table.add(std::make_unique<Light>());
  table.add(std::make_unique<Camera>());
  table.add(std::make_unique<GeneralTransform>());
  table.add(std::make_unique<FuzzMesh>());
  table.add(objectFactory().create(ObjectKind::positionChannel, {}, nullptr));
  table.add(objectFactory().create(ObjectKind::vertexChannel33, {}, nullptr));
  table.add(objectFactory().create(ObjectKind::opacityChannel, {}, nullptr));
  const int32_t self = table.add(objectFactory().create(kind, {}, nullptr));
  WorldObject* object = table.object(self);
  check(object != nullptr);
  PayloadReader in(payload);
  object->readPayload(in, table);

  const std::vector<uint8_t> first = written(*object, table);
  const int32_t copyIndex = table.add(objectFactory().create(kind, {}, nullptr));
  PayloadReader again(first);
  Table empty;
  table.object(copyIndex)->readPayload(again, empty);
  check(again.atEnd() && !again.failed());
  const std::vector<uint8_t> second = written(*table.object(copyIndex), empty);
  PayloadReader third(second);
  const int32_t thirdIndex = table.add(objectFactory().create(kind, {}, nullptr));
  table.object(thirdIndex)->readPayload(third, empty);
  check(third.atEnd() && !third.failed());
  const std::vector<uint8_t> fourth = written(*table.object(thirdIndex), empty);
  check(fourth.size() == second.size());
  if (!hasQuantisedArrays(kind)) check(fourth == second);

  if (auto* animation = dynamic_cast<Animation*>(object)) {
    for (int i = 0; i < animation->channelCount(); ++i)
      for (int j = i + 1; j < animation->channelCount(); ++j)
        check(animation->channel(i) != animation->channel(j));
    animation->setAutoStart(true);
    for (float t : {0.0f, 0.5f, 1.0f, 7.5f, 1.0e6f}) {
      animation->update(t);
      animation->fireEvents(t);
    }
    animation->start(2.0f);
    animation->setUpdateTime(3.0f, 2.5f);
    for (float t : {2.5f, 3.0f, 40.0f}) {
      animation->update(t);
      animation->fireEvents(t);
    }
    animation->stop(50.0f);
  }
  if (auto* channel = dynamic_cast<AnimationChannel*>(object)) {
    for (float t : {-1.0e30f, 0.0f, 0.5f, 3.0f, 1.0e30f}) channel->apply(t);
    Vec3 p;
    channel->elementPosition(0.5f, 0, p);
  }
  if (auto* camera = dynamic_cast<Camera*>(object)) camera->projectWorldPoint({1, 2, -3}, 640, 480);
  return 0;
}
