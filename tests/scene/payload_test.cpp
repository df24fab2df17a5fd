/*
 * Tests how transforms, LOD groups and billboards are read from and written to binary payloads.
 * Some payloads are written by hand, field by field, to pin the layout; others come from the
 * objects' own writePayload through testing::roundTrip. References between objects are table
 * indices, resolved by a TestTable that owns each object until a group adopts it. An object must
 * therefore be in the table before a payload that names it is read, which is why children come
 * before their groups.
 */
#include <gtest/gtest.h>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/billboard_transform.h"
#include "scene/general_transform.h"
#include "scene/lod_transform.h"
#include "scene/object_factory.h"
#include "scene/world.h"
#include "scene_test_support.h"

namespace kwm::scene {
namespace {

using testing::addTo;
using testing::BoxLeaf;
using testing::TestTable;
using testing::W;

class PayloadTest : public ::testing::Test {
 protected:
  // roundTrip makes its objects through the process-wide factory, which has no constructors for
  // these classes until this call.
  void SetUp() override { registerSceneClasses(); }

  // The values differ from field to field and from the defaults, so two fields read in swapped
  // order, or one not read at all, break the comparison. The orientation axis has length 2, so
  // equality also shows that it is stored as given and not normalised.
  static TransformFields someFields() {
    TransformFields f;
    f.position = {1, 2, 3};
    f.orientationCenter = {4, 5, 6};
    f.orientationAxis = {0, 0, 2};
    f.orientationAngle = 0.75f;
    f.pivotCenter = {-1, -2, -3};
    f.pivotAxis = {1, 0, 0};
    f.pivotAngle = -0.5f;
    f.scale = {2, 3, 4};
    return f;
  }
  template <class T>
  static T* as(TestTable& table, int32_t ref) {
    // Gives null for a ref outside the table as well as for an object of another class, so callers
    // check one condition.
    return dynamic_cast<T*>(table.object(ref));
  }
};

// The general-transform payload written field by field in file order.
void writeTransformPayload(PayloadWriter& out, float visibility, std::initializer_list<int32_t> children,
                           const TransformFields& f) {
  out.writeFloat32(visibility);
  // The child count precedes the refs, and the reader needs it to find where the position begins.
  // Each ref adds 4 bytes to the fixed 88.
  out.writeInt32(static_cast<int32_t>(children.size()));
  for (int32_t c : children) out.writeRef(c);
  out.writeVec3(f.position);
  out.writeVec3(f.orientationCenter);
  out.writeVec3(f.orientationAxis);
  out.writeFloat32(f.orientationAngle);
  out.writeVec3(f.pivotCenter);
  out.writeVec3(f.pivotAxis);
  out.writeFloat32(f.pivotAngle);
  out.writeVec3(f.scale);
}

TEST_F(PayloadTest, TransformFieldsAreReadInFileOrder) {
  TestTable table;
  const int32_t child = table.add(std::make_unique<GeneralTransform>());
  PayloadWriter out;
  writeTransformPayload(out, 0.5f, {child}, someFields());
  // 4 for visibility, 4 for the count, 4 for the one child ref, then six vectors of 12 and two
  // angles of 4: 12 + 72 + 8 = 92.
  EXPECT_EQ(out.size(), 92u);
  GeneralTransform t;
  PayloadReader in(out.bytes());
  ASSERT_TRUE(t.readPayload(in, table));
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(t.visibility(), 0.5f);
  EXPECT_EQ(t.fields(), someFields());
  // The matrices are not part of the payload, so reading has to rebuild them from the fields.
  EXPECT_EQ(t.localMatrix(), composeLocalMatrix(someFields()));
  EXPECT_EQ(t.inverseMatrix(), composeInverseMatrix(someFields()));
  ASSERT_EQ(t.childCount(), 1);
  // The table keeps its plain pointer after giving up ownership, so the lookup still works once
  // the child has been adopted.
  EXPECT_EQ(t.child(0), table.object(child));
  EXPECT_EQ(t.child(0)->parent(), &t);
}

TEST_F(PayloadTest, TreeOfTransformsSurvivesARoundTrip) {
  World world;
  GeneralTransform root;
  root.setName(W("root"));
  root.setVisibility(0.75f);
  root.setFields(someFields());
  LODGeneralTransform& lod = addTo(root, std::make_unique<LODGeneralTransform>());
  lod.setName(W("lod"));
  lod.addRange(0, 10, true);
  lod.addRange(10, 100, false);
  GeneralTransform& near = addTo(lod, std::make_unique<GeneralTransform>());
  near.setPosition({0, 0, 1});
  GeneralTransform& far = addTo(lod, std::make_unique<GeneralTransform>());
  far.setScale({0.5f, 0.5f, 0.5f});
  BillBoardTransform& sign = addTo(root, std::make_unique<BillBoardTransform>());
  sign.setName(W("sign"));
  // The target is a plain reference to a node in another branch. It is written as a table index,
  // so near has to be numbered before sign is written; an unnumbered object would be written as 0,
  // which means none.
  sign.setTarget(&near);
  sign.setBBType(1);
  sign.setAxis(2);
  sign.setFlip(true);
  sign.setTargetName(W("camera stand"));
  sign.setRoll(0.25f);
  sign.setPosition({7, 8, 9});

  TestTable read;
  testing::roundTrip({&near, &far, &lod, &sign, &root}, read, &world);
  // Slot 0 is the null entry, so the five objects take indices 1 to 5 in the order given and the
  // root, written last, is 5.
  auto* r = as<GeneralTransform>(read, 5);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name(), W("root"));
  EXPECT_EQ(r->world(), &world);
  EXPECT_EQ(r->visibility(), 0.75f);
  EXPECT_EQ(r->fields(), someFields());
  ASSERT_EQ(r->childCount(), 2);

  auto* l = dynamic_cast<LODGeneralTransform*>(r->child(0));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->ranges(), lod.ranges());
  // The selected level is run-time state: a freshly read group has chosen none, shown as -1.
  EXPECT_EQ(l->currentRange(), -1);
  ASSERT_EQ(l->childCount(), 2);
  EXPECT_EQ(dynamic_cast<GeneralTransform*>(l->child(0))->position(), (Vec3{0, 0, 1}));
  EXPECT_EQ(dynamic_cast<GeneralTransform*>(l->child(1))->scale(), (Vec3{0.5f, 0.5f, 0.5f}));

  auto* b = dynamic_cast<BillBoardTransform*>(r->child(1));
  ASSERT_NE(b, nullptr);
  // The target must be the very node that the LOD group now owns, not a second copy.
  EXPECT_EQ(b->target(), l->child(0));
  EXPECT_EQ(b->bbType(), 1);
  EXPECT_EQ(b->axis(), 2);
  EXPECT_TRUE(b->flip());
  EXPECT_EQ(b->targetName(), W("camera stand"));
  EXPECT_EQ(b->roll(), 0.25f);
  EXPECT_EQ(b->position(), (Vec3{7, 8, 9}));

  // Written again, the copy gives the same bytes.
  TestTable numberingA, numberingB;
  for (const WorldObject* o : {static_cast<const WorldObject*>(&near), static_cast<const WorldObject*>(&far),
                               static_cast<const WorldObject*>(&lod), static_cast<const WorldObject*>(&sign)})
    numberingA.addBorrowed(o);
  // The copies get the same indices 1 to 4 as their originals in numberingA. Without that, the
  // target ref alone would make the bytes differ.
  for (int i = 1; i <= 4; ++i) numberingB.addBorrowed(read.object(i));
  PayloadWriter a, c;
  sign.writePayload(a, numberingA);
  b->writePayload(c, numberingB);
  EXPECT_EQ(std::vector<uint8_t>(a.bytes().begin(), a.bytes().end()),
            std::vector<uint8_t>(c.bytes().begin(), c.bytes().end()));
}

TEST_F(PayloadTest, ACutPayloadKeepsTheDefaultsOfTheFieldsAfterTheCut) {
  PayloadWriter out;
  writeTransformPayload(out, 1.0f, {}, someFields());
  // With no children the payload is 88 bytes, so the last case below is the complete one and the
  // others are prefixes of it.
  const std::vector<uint8_t> whole = out.take();
  struct Case {
    size_t length;
    bool positionRead;
    bool scaleRead;
  };
  // visibility 4, count 4, position 12, ... scale 12, ending at 88.
  for (const Case c : {Case{0, false, false}, Case{10, false, false}, Case{20, true, false},
                       Case{87, true, false}, Case{88, true, true}}) {
    TestTable table;
    GeneralTransform t;
    // At length 10 only two bytes of the position are left, so the whole vector keeps its default.
    // At 20 it is just complete. At 87 the scale lacks one byte and stays at 1, 1, 1.
    PayloadReader in(std::span<const uint8_t>(whole.data(), c.length));
    EXPECT_EQ(t.readPayload(in, table), c.length == whole.size()) << c.length;
    EXPECT_EQ(t.position(), c.positionRead ? someFields().position : Vec3{}) << c.length;
    EXPECT_EQ(t.scale(), c.scaleRead ? someFields().scale : (Vec3{1, 1, 1})) << c.length;
    // A failed read must still leave the matrices in step with the fields that were kept.
    EXPECT_EQ(t.localMatrix(), composeLocalMatrix(t.fields())) << c.length;
  }
}

TEST_F(PayloadTest, ChildRefsThatCannotBeAdoptedArePassedOver) {
  TestTable table;
  const int32_t leaf = table.add(std::make_unique<BoxLeaf>());
  const int32_t firstOwner = table.add(std::make_unique<GeneralTransform>());
  const int32_t self = table.add(std::make_unique<GeneralTransform>());
  // The first group adopts the leaf; the second names the leaf again, itself,
  // an index beyond the table, a negative one and none.
  PayloadWriter first;
  // Once adopted, the leaf's slot holds a pointer but no ownership, so a later attempt to adopt it
  // yields nothing.
  writeTransformPayload(first, 1, {leaf}, {});
  PayloadReader firstIn(first.bytes());
  ASSERT_TRUE(table.object(firstOwner)->readPayload(firstIn, table));
  PayloadWriter second;
  // The one usable ref comes last, so the test also shows that the reader goes on after the
  // refused ones. The table has slots 0 to 3, which puts 99 beyond it.
  writeTransformPayload(second, 1, {leaf, self, 99, -1, 0, firstOwner}, {});
  PayloadReader secondIn(second.bytes());
  auto* group = as<GeneralTransform>(table, self);
  ASSERT_TRUE(group->readPayload(secondIn, table));
  // Refused refs still use up their 4 bytes; otherwise every field after the list would be read
  // from the wrong place.
  EXPECT_TRUE(secondIn.atEnd());
  ASSERT_EQ(group->childCount(), 1);
  EXPECT_EQ(group->child(0), table.object(firstOwner));
  EXPECT_EQ(as<GeneralTransform>(table, firstOwner)->child(0), table.object(leaf));
}

TEST_F(PayloadTest, BillboardTargetMustBeASceneNode) {
  struct NotANode final : WorldObject {
    ObjectKind kind() const override { return ObjectKind::material; }
  };
  TestTable table;
  const int32_t material = table.add(std::make_unique<NotANode>());
  PayloadWriter out;
  writeTransformPayload(out, 1, {}, {});
  // After the transform part come target, type, axis, flip, target name and roll.
  out.writeRef(material);
  out.writeInt32(0);
  out.writeInt32(1);
  out.writeBool(false);
  out.writeString(W("t"));
  out.writeFloat32(0);
  BillBoardTransform b;
  PayloadReader in(out.bytes());
  ASSERT_TRUE(b.readPayload(in, table));
  // An object of the wrong class counts as no target and does not fail the read; the fields after
  // it are still taken.
  EXPECT_EQ(b.target(), nullptr);
  EXPECT_EQ(b.axis(), 1);
  EXPECT_EQ(b.targetName(), W("t"));
}

TEST_F(PayloadTest, LodLevelsStartSelectedWhenDisabled) {
  PayloadWriter out;
  writeTransformPayload(out, 1, {}, {});
  out.writeInt32(3);
  for (auto [lo, hi, on] :
       {std::tuple{0.0f, 5.0f, true}, std::tuple{5.0f, 50.0f, false}, std::tuple{50.0f, 500.0f, true}}) {
    // Each level is stored as lower bound, upper bound and flag, after the level count.
    out.writeFloat32(lo);
    out.writeFloat32(hi);
    out.writeBool(on);
  }
  TestTable table;
  LODGeneralTransform lod;
  PayloadReader in(out.bytes());
  ASSERT_TRUE(lod.readPayload(in, table));
  ASSERT_EQ(lod.ranges().size(), 3u);
  // The flag is kept as the last member, and the member before it starts as its opposite: a level
  // written with false begins as true, false.
  EXPECT_EQ(lod.ranges()[1], (LodRange{5, 50, true, false}));
  EXPECT_EQ(lod.ranges()[2], (LodRange{50, 500, false, true}));
  // The payload ends after the levels, so the scale has its default of 1.
  EXPECT_EQ(lod.lodScale(), 1.0f);

  // A level count the payload cannot hold reads no level.
  PayloadWriter bad;
  writeTransformPayload(bad, 1, {}, {});
  // The count promises 1000 levels with no bytes behind it. The reader must report failure without
  // leaving a partly filled or default-filled list.
  bad.writeInt32(1000);
  LODGeneralTransform other;
  PayloadReader badIn(bad.bytes());
  EXPECT_FALSE(other.readPayload(badIn, table));
  EXPECT_TRUE(other.ranges().empty());
}

}  // namespace
}  // namespace kwm::scene
