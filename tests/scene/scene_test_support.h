// Small doubles for the scene tests: a leaf with a box of its own, a node of
// the camera kind, and an object table that plays the decoder's and the state
// writer's parts for payload round trips.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "core/bound_box.h"
#include "ref_table.h"
#include "scene/group_node.h"
#include "scene/object_factory.h"
#include "scene/scene_node.h"

namespace kwm::scene::testing {

inline WideString W(const char* s) { return WideString::fromUtf8(s); }

// A leaf whose extent is set by the test, as a mesh's comes from its vertices.
class BoxLeaf final : public SceneNode {
 public:
  explicit BoxLeaf(BoundBox box = BoundBox::axisAligned({0, 0, 0}, {1, 1, 1}), const char* name = "")
      : box_(box) {
    setName(W(name));
  }
  void setBox(const BoundBox& box) {
    box_ = box;
    markBoundDirty();
  }
  int recomputations = 0;

 protected:
  void recomputeBoundBox() override {
    ++recomputations;
    storeBoundBox(box_);
  }

 private:
  BoundBox box_;
};

// Stands in for a camera wherever only the node and its kind matter.
class CameraNode final : public SceneNode {
 public:
  ObjectKind kind() const override { return ObjectKind::camera; }
};

template <class T>
T& addTo(GroupNode& group, std::unique_ptr<T> node) {
  T& ref = *node;
  EXPECT_TRUE(group.addChild(std::move(node)));
  return ref;
}

using TestTable = RefTable;

// Writes the objects in the given order (children before their groups) and
// reads each back into a fresh object of its kind made by the factory, as the
// state writer and the decoder would. The read objects end up in `read`, at the
// same indices as the written ones.
inline void roundTrip(const std::vector<const WorldObject*>& order, TestTable& read, World* world = nullptr) {
  TestTable written;
  for (const WorldObject* o : order) {
    written.addBorrowed(o);
    PayloadWriter out;
    o->writePayload(out, written);
    const std::vector<uint8_t> bytes = out.take();
    std::unique_ptr<WorldObject> fresh = objectFactory().create(o->kind(), o->name(), world);
    ASSERT_NE(fresh, nullptr) << static_cast<int>(o->kind());
    WorldObject* target = fresh.get();
    read.add(std::move(fresh));
    PayloadReader in(bytes);
    EXPECT_TRUE(target->readPayload(in, read));
    EXPECT_TRUE(in.atEnd());
  }
}

// Both points equal to within a few float steps of their magnitude.
inline void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace kwm::scene::testing
