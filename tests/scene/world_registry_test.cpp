/*
 * Checks what a world keeps besides its update loop: node lookup by name and id, the lists of
 * images, materials and animations, the current camera, scalar settings, the base path, the
 * content stamp and picking through a host view. Small recording classes write into a shared
 * journal when they are detached or destroyed, which makes the order of a clear() visible. The
 * lookup tests share one fixture tree with repeated and empty names; the others build their own
 * world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/general_transform.h"
#include "scene/host_view.h"
#include "scene/world.h"
#include "scene_test_support.h"

namespace kwm::scene {
namespace {

using testing::addTo;
using testing::CameraNode;
using testing::W;

// Objects of the three lists that note when they are detached and destroyed.
class Recorded {
 public:
  // Keeps a reference to the journal, which therefore has to outlive the recorded object. The
  // tests declare the journal before the world for this reason.
  Recorded(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void note(const char* what) { journal_.push_back(name_ + " " + what); }

 private:
  std::vector<std::string>& journal_;
  std::string name_;
};

// One class stands in for images and materials alike, since the kind is passed in.
class ListEntry final : public WorldObject, Recorded {
 public:
  ListEntry(ObjectKind kind, std::vector<std::string>& journal, const char* name)
      : Recorded(journal, name), kind_(kind) {
    setName(W(name));
  }
  // The destructor body runs before the Recorded base is destroyed, so the name and the journal
  // reference can still be used here.
  ~ListEntry() override { note("released"); }
  ObjectKind kind() const override { return kind_; }
  void detach() override { note("detached"); }

 private:
  ObjectKind kind_;
};

class RecordedAnimation final : public Animation, Recorded {
 public:
  RecordedAnimation(std::vector<std::string>& journal, const char* name) : Recorded(journal, name) {
    setName(W(name));
  }
  ~RecordedAnimation() override { note("released"); }
  void update(float) override {}
  void fireEvents(float) override {}
};

class RecordedNode final : public GroupNode, Recorded {
 public:
  // The name goes to the journal entries and, separately, to the node itself, where lookups see
  // it.
  RecordedNode(std::vector<std::string>& journal, const char* name) : Recorded(journal, name) {
    setName(W(name));
  }
  ~RecordedNode() override { note("released"); }
};

std::unique_ptr<GeneralTransform> named(const char* name) {
  auto t = std::make_unique<GeneralTransform>();
  t->setName(W(name));
  return t;
}

// scene: "root" { "twin" { "twin", "" }, "b" { "c" } }; background: "sky" { "b" }.
class WorldLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto root = named("root");
    twin_ = &addTo(*root, named("twin"));
    // Has the same name as its parent, so a lookup shows which of the two is visited first.
    innerTwin_ = &addTo(*twin_, named("twin"));
    unnamed_ = &addTo(*twin_, named(""));
    b_ = &addTo(*root, named("b"));
    c_ = &addTo(*b_, named("c"));
    // From here on the world owns the tree; the pointers collected above stay valid because the
    // nodes themselves do not move.
    world_.setSceneRoot(std::move(root));
    auto sky = named("sky");
    skyB_ = &addTo(*sky, named("b"));
    world_.setBackgroundRoot(std::move(sky));
  }

  World world_;
  GeneralTransform* twin_;
  GeneralTransform* innerTwin_;
  GeneralTransform* unnamed_;
  GeneralTransform* b_;
  GeneralTransform* c_;
  GeneralTransform* skyB_;
};

TEST_F(WorldLookupTest, NamesFindTheFirstNodeInPreOrder) {
  struct Case {
    const char* name;
    const SceneNode* scene;
    const SceneNode* background;
  };
  // Pre-order visits a parent before its children, and matching is exact. The name "b" exists in
  // both trees, which shows that each lookup stays within its own tree.
  const Case cases[] = {
      {"twin", twin_, nullptr},  // the parent, not its namesake child
      {"", unnamed_, nullptr},   // an empty name finds the first unnamed node
      {"c", c_, nullptr},          {"b", b_, skyB_}, {"root", world_.sceneRoot(), nullptr},
      {"Twin", nullptr, nullptr},   // no case folding
      {"twin ", nullptr, nullptr},  // no trimming
  };
  for (const Case& c : cases) {
    EXPECT_EQ(world_.findSceneNode(W(c.name)), c.scene) << c.name;
    EXPECT_EQ(world_.findBackgroundNode(W(c.name)), c.background) << c.name;
  }
}

// The start node itself is a candidate, and the search goes down only: b is the parent of c and is
// not found from there. A null start finds nothing.
TEST_F(WorldLookupTest, FindUnderStartsAtTheStartNode) {
  EXPECT_EQ(World::findNodeUnder(innerTwin_, W("twin")), innerTwin_);
  EXPECT_EQ(World::findNodeUnder(twin_, W("twin")), twin_);
  EXPECT_EQ(World::findNodeUnder(b_, W("c")), c_);
  EXPECT_EQ(World::findNodeUnder(c_, W("b")), nullptr);
  EXPECT_EQ(World::findNodeUnder(nullptr, W("b")), nullptr);
}

TEST_F(WorldLookupTest, IdsFindSceneNodesOnly) {
  EXPECT_EQ(world_.findSceneNodeById(c_->id()), c_);
  EXPECT_EQ(world_.findSceneNodeById(world_.sceneRoot()->id()), world_.sceneRoot());
  // The node exists and has an id, but hangs in the background tree, which the id lookup does not
  // cover.
  EXPECT_EQ(world_.findSceneNodeById(skyB_->id()), nullptr);
  EXPECT_EQ(world_.findSceneNodeById(-1), nullptr);
}

TEST(WorldListsTest, EntriesCountsAndNames) {
  // Must come before the world: the entries still in the lists when the world is destroyed write
  // their release into it.
  std::vector<std::string> journal;
  World world;
  world.images().push_back(std::make_unique<ListEntry>(ObjectKind::imageUrl, journal, "sky"));
  // A second entry with the same name but another kind; the lookup below returns the first one in
  // list order.
  world.images().push_back(std::make_unique<ListEntry>(ObjectKind::imagePlasma, journal, "sky"));
  world.materials().push_back(std::make_unique<ListEntry>(ObjectKind::material, journal, "wood"));
  world.animations().push_back(std::make_unique<RecordedAnimation>(journal, "spin"));
  world.animations().push_back(std::make_unique<RecordedAnimation>(journal, ""));

  EXPECT_EQ(world.imageCount(), 2);
  EXPECT_EQ(world.materialCount(), 1);
  EXPECT_EQ(world.animationCount(), 2);
  EXPECT_EQ(world.findImage(W("sky")), world.image(0));
  EXPECT_EQ(world.findMaterial(W("wood")), world.material(0));
  EXPECT_EQ(world.findAnimation(W("spin")), world.animation(0));
  // An empty name is matched like any other and finds the unnamed entry instead of failing.
  EXPECT_EQ(world.findAnimation(W("")), world.animation(1));
  // The name exists among the images only, so the lists are searched separately.
  EXPECT_EQ(world.findMaterial(W("sky")), nullptr);
  // The indices just outside the list on both sides, -1 and the count, give null.
  for (int i : {-1, 2}) EXPECT_EQ(world.image(i), nullptr) << i;
  for (int i : {-1, 1}) EXPECT_EQ(world.material(i), nullptr) << i;
  for (int i : {-1, 2}) EXPECT_EQ(world.animation(i), nullptr) << i;
}

TEST(WorldListsTest, ClearReleasesEverythingInItsOrder) {
  std::vector<std::string> journal;
  World world;
  CameraNode* camera = nullptr;
  {
    auto scene = std::make_unique<RecordedNode>(journal, "scene");
    // The pointer is kept to make the camera current later; the scene tree owns the node.
    camera = &addTo(*scene, std::make_unique<CameraNode>());
    world.setSceneRoot(std::move(scene));
  }
  ASSERT_TRUE(world.setCurrentCamera(camera));
  world.setBackgroundRoot(std::make_unique<RecordedNode>(journal, "background"));
  world.images().push_back(std::make_unique<ListEntry>(ObjectKind::imageUrl, journal, "image1"));
  world.images().push_back(std::make_unique<ListEntry>(ObjectKind::imageText, journal, "image2"));
  world.materials().push_back(std::make_unique<ListEntry>(ObjectKind::material, journal, "material"));
  world.animations().push_back(std::make_unique<RecordedAnimation>(journal, "animation"));
  // Whatever its wording, this entry does not survive: clear() empties the texts too, as checked
  // at the end.
  world.texts().push_back(W("kept"));

  world.clear();
  // Each image is detached right before its own release, not all of them first. The material could
  // have noted a detach as well but only notes its release, so materials are dropped without that
  // call.
  EXPECT_EQ(journal, (std::vector<std::string>{"background released", "scene released", "image1 detached",
                                               "image1 released", "image2 detached", "image2 released",
                                               "material released", "animation released"}));
  // The camera node died with the scene, so the world must have let go of it instead of keeping a
  // dangling pointer.
  EXPECT_EQ(world.currentCameraNode(), nullptr);
  EXPECT_EQ(world.sceneRoot(), nullptr);
  EXPECT_EQ(world.backgroundRoot(), nullptr);
  EXPECT_EQ(world.imageCount() + world.materialCount() + world.animationCount(), 0);
  EXPECT_TRUE(world.texts().empty());
}

TEST(WorldCameraTest, OnlyCamerasAndTheReferenceDiesWithItsNode) {
  World world;
  auto root = named("root");
  CameraNode& camera = addTo(*root, std::make_unique<CameraNode>());
  GeneralTransform& other = addTo(*root, named("other"));
  world.setSceneRoot(std::move(root));
  EXPECT_EQ(world.currentCameraNode(), nullptr);
  // A node that is no camera is refused, and the current camera stays as it was.
  EXPECT_FALSE(world.setCurrentCamera(&other));
  EXPECT_EQ(world.currentCameraNode(), nullptr);
  EXPECT_TRUE(world.setCurrentCamera(&camera));
  EXPECT_EQ(world.currentCameraNode(), &camera);
  // A new scene tree releases the old one and with it the camera node.
  world.setSceneRoot(named("new root"));
  EXPECT_EQ(world.currentCameraNode(), nullptr);
  // Null is a valid argument and is reported as success, unlike a node of the wrong type.
  EXPECT_TRUE(world.setCurrentCamera(nullptr));
}

TEST(WorldSettingsTest, MaximumFrameRateFromScriptsRejectsNegativeRates) {
  struct Case {
    float rate;
    bool accepted;
    float stored;
    float perFrame;
  };
  // The frame time is 1 / rate above a rate of 0.01 and 0 otherwise: 25 gives 0.04 and 0.02 gives
  // 50, but 0.01 gives 0, not 100. A refused rate leaves both values alone, which is why the last
  // row repeats the 0.02 and 50 of the row before.
  const Case cases[] = {{25, true, 25, 0.04f}, {0.01f, true, 0.01f, 0},  {0, true, 0, 0},
                        {-1, false, 0, 0},     {0.02f, true, 0.02f, 50}, {-0.001f, false, 0.02f, 50}};
  // One world for all rows, so the order of the table matters: a refused row expects what the
  // previous one stored.
  World world;
  for (const Case& c : cases) {
    EXPECT_EQ(world.setMaxFrameRateChecked(c.rate), c.accepted) << c.rate;
    EXPECT_EQ(world.maxFrameRate(), c.stored) << c.rate;
    EXPECT_EQ(world.timePerFrame(), c.perFrame) << c.rate;
  }
}

TEST(WorldSettingsTest, DefaultsAndUncheckedValues) {
  World world;
  EXPECT_EQ(world.lodScale(), 1.0f);
  EXPECT_EQ(world.contentStamp(), 0u);
  EXPECT_EQ(world.rendererFeatures(), 0);
  EXPECT_TRUE(world.basePath().empty());
  world.setLodScale(-3);
  // Stored as given; this setter has no range check, in contrast to the checked frame rate.
  EXPECT_EQ(world.lodScale(), -3.0f);
}

TEST(WorldSettingsTest, BasePathIsTheUrlUpToItsLastSeparator) {
  struct Case {
    const char* url;
    const char* base;  // after the URL is set on a world whose base is "old/"
  };
  // Slash and backslash both count, and the later of them ends the base, which includes it. A URL
  // without a separator, or with one at index 0 only, leaves the old base in place.
  const Case cases[] = {
      {"http://host/dir/world.kwm", "http://host/dir/"},
      {"C:\\worlds\\a\\b.kwm", "C:\\worlds\\a\\"},
      {"dir/sub\\file", "dir/sub\\"},
      {"dir/", "dir/"},
      {"world.kwm", "old/"},   // no separator
      {"/world.kwm", "old/"},  // only at index 0
      {"", "old/"},
  };
  for (const Case& c : cases) {
    World world;
    // Gives the world the base "old/", so that a URL that changes nothing can be told from one
    // that clears the base.
    world.setBasePathFromUrl(W("old/x"));
    world.setBasePathFromUrl(W(c.url));
    EXPECT_EQ(world.basePath(), W(c.base)) << c.url;
  }
}

// For i from 0 to 31 the stamp is shifted left by one and the byte at i * size / 32 is ORed in.
// Short inputs are therefore sampled repeatedly, and long ones have bytes that never count. Empty
// input gives 0.
TEST(WorldSettingsTest, ContentStampSamplesThirtyTwoBytes) {
  EXPECT_EQ(World::computeContentStamp({}), 0u);
  const std::vector<uint8_t> one{1};
  EXPECT_EQ(World::computeContentStamp(one), 0xFFFFFFFFu);  // 32 shifts of h | 1
  std::vector<uint8_t> bytes(64, 0);
  bytes[62] = 1;  // sampled by i = 31 (31 * 64 / 32 = 62)
  EXPECT_EQ(World::computeContentStamp(bytes), 1u);
  bytes[62] = 0;
  bytes[0] = 1;  // i = 0, shifted 31 times
  EXPECT_EQ(World::computeContentStamp(bytes), 0x80000000u);
  bytes[1] = 0xFF;  // sampled by nobody
  EXPECT_EQ(World::computeContentStamp(bytes), 0x80000000u);
  // Whole bytes are ORed in, so high bits smear into later positions.
  const std::vector<uint8_t> wide(32, 0x80);
  // The byte for i puts its top bit at position 7 + 31 - i. Positions above 31 are lost, so bits 7
  // to 31 end up set and the low seven stay clear.
  EXPECT_EQ(World::computeContentStamp(wide), 0xFFFFFF80u);
}

// A view that answers a fixed hit for the one world it shows.
class FixedView final : public HostView {
 public:
  World* shown = nullptr;
  HitRecord answer;
  int calls = 0;
  int32_t lastX = 0, lastY = 0;

  int32_t viewWidth() const override { return 160; }
  int32_t viewHeight() const override { return 120; }
  bool pickInView(World& world, int32_t x, int32_t y, HitRecord& hit) override {
    // Counted and noted before the world is compared, so refused picks show up as well.
    ++calls;
    lastX = x;
    lastY = y;
    if (&world != shown) return false;
    hit = answer;
    return true;
  }
};

TEST(WorldSettingsTest, FireRayAsksTheViewThatShowsTheWorld) {
  World world;
  // No view: an empty record, and no view size.
  HitRecord none = world.fireRay(3, 4);
  EXPECT_EQ(none.node, nullptr);
  // The distance of a record without a hit, far larger than that of a real one in this test.
  EXPECT_EQ(none.distance, 1.0e30f);
  EXPECT_EQ(world.viewWidth(), 0);
  EXPECT_EQ(world.viewHeight(), 0);

  auto root = std::make_unique<GeneralTransform>();
  root->attach(&world);
  SceneNode* node = root.get();
  world.setSceneRoot(std::move(root));
  FixedView view;
  view.answer.distance = 0.25f;
  view.answer.node = node;
  view.answer.point = Vec3{1, 2, 3};
  view.answer.facetList = 2;
  view.answer.u = 0.5f;
  view.answer.v = 0.75f;
  world.setHostView(&view);
  EXPECT_EQ(world.viewWidth(), 160);
  EXPECT_EQ(world.viewHeight(), 120);

  // A view that shows another world picks nothing for this one.
  World other;
  view.shown = &other;
  // Coordinates outside the 160 x 120 view are passed on as they are, neither clipped nor
  // rejected.
  EXPECT_EQ(world.fireRay(-7, 300).node, nullptr);
  EXPECT_EQ(view.lastX, -7);
  EXPECT_EQ(view.lastY, 300);

  view.shown = &world;
  const HitRecord hit = world.fireRay(10, 20);
  EXPECT_EQ(hit.node, node);
  EXPECT_EQ(hit.point, (Vec3{1, 2, 3}));
  EXPECT_EQ(hit.facetList, 2);
  EXPECT_EQ(hit.u, 0.5f);
  EXPECT_EQ(hit.v, 0.75f);
  // The very first fireRay() had no view to ask and does not count.
  EXPECT_EQ(view.calls, 2);
  // The view is declared after the world and so is destroyed first; without this the world would
  // be left with a pointer to a dead view.
  world.setHostView(nullptr);
}

}  // namespace
}  // namespace kwm::scene
