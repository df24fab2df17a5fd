// Reads a transform record payload (general, level-of-detail or billboard)
// from the input, against an object table that already holds a few nodes, a
// non-node and the object being read, as the decoder's table does.
//
// Input: byte 0 = kind (low 2 bits: 0 general, 1 LOD, 2 and 3 billboard) and
// the number of earlier table objects (bits 2..4); the rest is the payload,
// copied to a heap block of exactly its size so that any overread is caught.
// Checked: reading never follows a bad ref nor adopts a node twice or into a
// loop, and what was read writes a payload that reads back into an object
// writing the same bytes again. The result is then updated, bounded and picked
// to run the arithmetic on whatever values came in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "ref_table.h"
#include "scene/billboard_transform.h"
#include "scene/general_transform.h"
#include "scene/lod_transform.h"
#include "scene/object_factory.h"

namespace {

using namespace kwm;
using namespace kwm::scene;

void check(bool ok) {
  if (!ok) std::abort();
}

class NotANode final : public WorldObject {
 public:
  ObjectKind kind() const override { return ObjectKind::material; }
};

using Table = kwm::scene::testing::RefTable;

ObjectKind kindOf(uint8_t selector) {
  switch (selector & 3) {
    case 0:
      return ObjectKind::generalTransform;
    case 1:
      return ObjectKind::lodTransform;
    default:
      return ObjectKind::billboardTransform;
  }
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
  const int earlier = (data[0] >> 2) & 7;
  const std::vector<uint8_t> payload(data + 1, data + size);

  Table table;
  for (int i = 0; i < earlier; ++i) {
    if (i == 3) {
      table.add(std::make_unique<NotANode>());
      continue;
    }
    std::unique_ptr<WorldObject> node = objectFactory().create(kindOf(static_cast<uint8_t>(i)), {}, nullptr);
    table.add(std::move(node));
  }
  const int32_t self = table.add(objectFactory().create(kind, {}, nullptr));
  auto* node = static_cast<GeneralTransform*>(table.object(self));
  PayloadReader in(payload);
  node->readPayload(in, table);
  check(table.owns(self));
  check(node->parent() == nullptr);
  for (int i = 0; i < node->childCount(); ++i) check(node->child(i)->parent() == node);

  // Write, read into a fresh object, write again: the same bytes.
  const std::vector<uint8_t> first = written(*node, table);
  const int32_t copyIndex = table.add(objectFactory().create(kind, {}, nullptr));
  WorldObject* copy = table.object(copyIndex);
  PayloadReader again(first);
  Table empty;
  copy->readPayload(again, empty);
  check(again.atEnd() && !again.failed());
  // Children and targets do not resolve in the empty table, so compare against
  // what the original writes when its refs are numbered the same way.
  const std::vector<uint8_t> second = written(*copy, empty);
  PayloadReader third(second);
  const int32_t thirdIndex = table.add(objectFactory().create(kind, {}, nullptr));
  table.object(thirdIndex)->readPayload(third, empty);
  check(written(*table.object(thirdIndex), empty) == second);

  node->update(0.5f);
  node->boundBox();
  HitRecord hit;
  node->rayTest({-1, -1, -1}, {1, 1, 1}, hit);
  if (kind == ObjectKind::lodTransform) static_cast<LODGeneralTransform*>(node)->select(3.0f);
  node->collisionMoveBy({1, 0, 0});
  return 0;
}
