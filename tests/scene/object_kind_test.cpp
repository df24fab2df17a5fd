/*
 * Checks the table that describes object kinds, then the factory that turns a kind into an object,
 * then the counter behind object ids. The table tests compare rows against rules and against
 * hand-written expectations, so a changed row has to be changed here too. FactoryTest fills a
 * factory of its own through registerSceneClasses, while WorldFactoryTest uses the call without an
 * argument, whose registrations World::createObject finds. Kinds 11 to 26 appear in both halves:
 * the table marks them as having no class, and the factory must refuse them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "scene/billboard_transform.h"
#include "scene/general_transform.h"
#include "scene/lod_transform.h"
#include "scene/object_factory.h"
#include "scene/object_kind.h"
#include "scene/world.h"
#include "scene_test_support.h"

namespace kwm::scene {
namespace {

using testing::W;

TEST(KindTable, EveryFileKindHasItsRow) {
  ASSERT_EQ(kindTable().size(), 71u);
  for (int k = 0; k <= kMaxFileKind; ++k) {
    // The row is asserted before use because the checks below dereference it. Its position and its
    // kind field must agree, so a row inserted or removed in the middle shows up at the first
    // shifted k.
    const KindInfo* info = kindInfo(static_cast<ObjectKind>(k));
    ASSERT_NE(info, nullptr) << k;
    EXPECT_EQ(static_cast<int>(info->kind), k);
    // Kinds 11 to 26 have no class: 10 and 27 must report one, 11 and 26 must not.
    // KindsWithoutConstructorYieldNull runs over the same range, so the two bounds have to change
    // together.
    EXPECT_EQ(info->hasClass, k < 11 || k > 26) << k;
    // A wrapper exactly where scripts see a type code, Material apart.
    const bool wrapped = info->wrapper != WrapperClass::none;
    EXPECT_EQ(wrapped, info->type != NodeType::none || info->kind == ObjectKind::material) << k;
    EXPECT_EQ(wrapperClassName(info->wrapper) != nullptr, wrapped) << k;
    // The rule runs one way: having children implies being a node, but a node such as the camera
    // may have none.
    if (info->hasChildren) {
      EXPECT_TRUE(info->isNode) << k;
    }
  }
  // 71 is the first value past the last row. 256 would turn into 0, a valid kind, if the lookup
  // cut its argument to eight bits, so it must give null as well.
  for (int k : {-2, -1, 71, 254, 255, 256}) EXPECT_EQ(kindInfo(static_cast<ObjectKind>(k)), nullptr) << k;
}

TEST(KindTable, NodeKindsTypesAndWrappers) {
  struct Case {
    ObjectKind kind;
    NodeType type;
    const char* wrapper;
    bool children;
  };
  const Case cases[] = {
      {ObjectKind::camera, NodeType::camera, "Camera", false},
      {ObjectKind::light, NodeType::light, "Light", false},
      {ObjectKind::triangleMesh, NodeType::geometry, "Geometry", false},
      {ObjectKind::subdivisionSurface, NodeType::geometry, "Geometry", false},
      {ObjectKind::spherePrimitive, NodeType::geometry, "Geometry", false},
      {ObjectKind::boxPrimitive, NodeType::geometry, "Geometry", false},
      {ObjectKind::meshInstance, NodeType::geometry, "Geometry", false},
      {ObjectKind::shadowPlane, NodeType::geometry, "Geometry", false},
      {ObjectKind::ambientLight, NodeType::ambientLight, "AmbientLight", false},
      {ObjectKind::generalTransform, NodeType::generalTransform, "GeneralTransform", true},
      {ObjectKind::lodTransform, NodeType::lodTransform, "LODGeneralTransform", true},
      {ObjectKind::clipart, NodeType::clipart, "Clipart", true},
      {ObjectKind::fog, NodeType::fog, "Fog", false},
      {ObjectKind::userDefinedNode, NodeType::userDefinedNode, "UserDefinedNode", false},
      {ObjectKind::billboardTransform, NodeType::billboardTransform, "BillBoardTransform", true},
      {ObjectKind::label, NodeType::label, "Label", false},
  };
  // Collects the kinds listed above so that the last loop can test isNode in both directions: a
  // listed kind must be a node, and an unlisted one must not.
  std::set<int> nodeKinds;
  for (const Case& c : cases) {
    const KindInfo* info = kindInfo(c.kind);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isNode) << info->name;
    EXPECT_EQ(info->type, c.type) << info->name;
    // EXPECT_STREQ accepts a null pointer, so a missing wrapper name fails this check instead of
    // crashing the test.
    EXPECT_STREQ(wrapperClassName(info->wrapper), c.wrapper);
    EXPECT_EQ(info->hasChildren, c.children) << info->name;
    nodeKinds.insert(static_cast<int>(c.kind));
  }
  // Nothing else is a node.
  for (const KindInfo& info : kindTable())
    EXPECT_EQ(info.isNode, nodeKinds.count(static_cast<int>(info.kind)) == 1) << info.name;
}

TEST(KindTable, OtherObjectsTypesAndLists) {
  struct Case {
    ObjectKind kind;
    NodeType type;
    WorldList list;
  };
  const Case cases[] = {
      {ObjectKind::material, NodeType::none, WorldList::materials},
      {ObjectKind::imageUrl, NodeType::imageUrl, WorldList::images},
      {ObjectKind::imagePlasma, NodeType::imagePlasma, WorldList::images},
      {ObjectKind::imageCapture, NodeType::imageCapture, WorldList::images},
      {ObjectKind::videoUrl, NodeType::videoUrl, WorldList::images},
      {ObjectKind::imageShadowMap, NodeType::imageShadowMap, WorldList::images},
      {ObjectKind::imageText, NodeType::imageText, WorldList::images},
      {ObjectKind::animation, NodeType::animation, WorldList::animations},
      {ObjectKind::animationUrl, NodeType::animationUrl, WorldList::animations},
      {ObjectKind::camera, NodeType::camera, WorldList::cameraReference},
      {ObjectKind::generalTransform, NodeType::generalTransform, WorldList::roots},
      {ObjectKind::scaleChannel, NodeType::none, WorldList::none},
      {ObjectKind::pathRotationChannel, NodeType::none, WorldList::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nodeTypeOf(c.kind), c.type) << kindInfo(c.kind)->name;
    EXPECT_EQ(kindInfo(c.kind)->list, c.list) << kindInfo(c.kind)->name;
  }
  // These two kinds have no script type, and nodeTypeOf has to answer NodeType::none for them.
  EXPECT_EQ(nodeTypeOf(ObjectKind::none), NodeType::none);
  EXPECT_EQ(nodeTypeOf(ObjectKind::world), NodeType::none);
  EXPECT_EQ(World::kind(), ObjectKind::world);
}

// GoogleTest builds a new fixture for each test, so kinds registered in one test's factory_ do not
// reach the next.
class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { registerSceneClasses(factory_); }
  ObjectFactory factory_;
};

TEST_F(FactoryTest, MakesTheSceneClassesNamedAndAttached) {
  World world;
  for (ObjectKind kind :
       {ObjectKind::generalTransform, ObjectKind::lodTransform, ObjectKind::billboardTransform}) {
    std::unique_ptr<WorldObject> o = factory_.create(kind, W("made"), &world);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind(), kind);
    EXPECT_EQ(o->name(), W("made"));
    EXPECT_EQ(o->world(), &world);
    auto* node = dynamic_cast<SceneNode*>(o.get());
    ASSERT_NE(node, nullptr);
    // The factory sets name and world but links no parent; the caller owns the node until a group
    // takes it.
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_EQ(node->type(), kindInfo(kind)->type);
  }
  // A null world is accepted and leaves the object unattached.
  EXPECT_EQ(factory_.create(ObjectKind::generalTransform, W(""), nullptr)->world(), nullptr);
}

TEST(WorldFactoryTest, WorldsCreateThroughTheModuleTable) {
  registerSceneClasses();
  World world;
  std::unique_ptr<WorldObject> o = world.createObject(ObjectKind::lodTransform, W("lod"));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->world(), &world);
  EXPECT_EQ(o->name(), W("lod"));
  EXPECT_NE(dynamic_cast<LODGeneralTransform*>(o.get()), nullptr);
  // 20 lies in the classless range 11 to 26, so the world hands back null.
  EXPECT_EQ(world.createObject(static_cast<ObjectKind>(20), W("x")), nullptr);
  // Creating an object does not enter it into the world's lists or make it the root; the returned
  // pointer is its owner.
  EXPECT_EQ(world.imageCount() + world.materialCount() + world.animationCount(), 0);
  EXPECT_EQ(world.sceneRoot(), nullptr);
}

TEST_F(FactoryTest, KindsWithoutConstructorYieldNull) {
  for (int k = 11; k <= 26; ++k) {
    // The maker passed in would build a valid object, so the refusal must come from the kind
    // itself.
    EXPECT_FALSE(factory_.registerKind(static_cast<ObjectKind>(k), [] {
      return std::unique_ptr<WorldObject>(new GeneralTransform);
    })) << k;
    EXPECT_FALSE(factory_.has(static_cast<ObjectKind>(k)));
    EXPECT_EQ(factory_.create(static_cast<ObjectKind>(k), W("x"), nullptr), nullptr);
  }
  for (ObjectKind k : {ObjectKind::none, ObjectKind::world, static_cast<ObjectKind>(71)}) {
    EXPECT_FALSE(factory_.registerKind(k, [] { return std::unique_ptr<WorldObject>(new GeneralTransform); }));
    EXPECT_EQ(factory_.create(k, W("x"), nullptr), nullptr);
  }
  // Classes of other directories register themselves later.
  EXPECT_FALSE(factory_.has(ObjectKind::triangleMesh));
  // The table says this kind has a class, yet no constructor is registered here. Having a class
  // and being constructible are separate conditions, and create returns null when the second
  // fails.
  EXPECT_EQ(factory_.create(ObjectKind::triangleMesh, W("c"), nullptr), nullptr);
}

TEST(ObjectIds, OneProcessWideCounterIncreasingByOne) {
  World a, b;
  // The worlds are built before this peek, so ids they might use cannot shift the expected values.
  // Peeking does not consume an id: x still receives the value seen here.
  const int32_t first = peekNextObjectId();
  GeneralTransform x;
  LODGeneralTransform y;
  x.attach(&a);
  y.attach(&b);
  GeneralTransform z;
  EXPECT_EQ(x.id(), first);
  EXPECT_EQ(y.id(), first + 1);
  // z is attached to no world and still gets the next number, and attaching x and y to different
  // worlds starts no separate count.
  EXPECT_EQ(z.id(), first + 2);
  EXPECT_EQ(peekNextObjectId(), first + 3);
  EXPECT_TRUE(x.isSame(&x));
  EXPECT_FALSE(x.isSame(&y));
  EXPECT_FALSE(x.isSame(nullptr));
}

}  // namespace
}  // namespace kwm::scene
