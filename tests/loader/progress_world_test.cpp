// The built-in progress world as the build packs it, and the operations the
// instance drives it with.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "images/image_plasma.h"
#include "images/image_text.h"
#include "images/register.h"
#include "loader/progress_world.h"
#include "loader/record_factory.h"
#include "loop/locks.h"
#include "scene/animation.h"
#include "scene/label.h"
#include "scene/material.h"
#include "scene/world.h"

namespace {

using namespace kwm;

// Loads the packed progress world from the file at KWM_PROGRESS_WORLD_PATH into a fresh world for
// each test, then checks what it holds and drives it through a ProgressDisplay bound to that
// world. The fixture registers the record and image classes before it decodes, and a failed load
// in SetUp keeps the test body from running. The display tests hold the world lock while they call
// the display, then look nodes and animations up by name to read back visibility and running
// state.
std::vector<uint8_t> resourceBytes() {
  std::ifstream in(KWM_PROGRESS_WORLD_PATH, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ProgressWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The comma expression runs both registrations, and the static makes that happen once per
    // process however many tests the fixture sets up.
    static const bool registered = (loader::registerRecordClasses(), images::registerImageClasses(), true);
    static_cast<void>(registered);
    ASSERT_TRUE(loader::loadProgressWorld(world, resourceBytes()));
  }
  scene::SceneNode* node(const char* name) { return world.findSceneNode(WideString::fromUtf8(name)); }
  scene::Animation* animation(const char* name) { return world.findAnimation(WideString::fromUtf8(name)); }
  // The key time "Progress" shows after the next update.
  float shownProgress() {
    // The lookup is used unchecked, so the world must hold this animation. Updating at the world's
    // current time applies what the display last set before the key time is read.
    scene::Animation* p = animation("Progress");
    p->update(world.time());
    return p->updateTime();
  }

  scene::World world;
  // Declared after the world it refers to, so it is built later and destroyed earlier.
  loader::ProgressDisplay display{world};
};

TEST_F(ProgressWorldTest, HoldsTheNamedObjectsAndSettings) {
  for (const char* name :
       {"RootPosition", "ProgressBarTransform", "ErrorTransform", "Camera", "Block_1", "Block_16", "Block_30",
        "HeaderInfoProperty", "Curve_1", "Curve_2", "ErrorNGon", "Rectangle"})
    EXPECT_NE(node(name), nullptr) << name;
  EXPECT_NE(world.findBackgroundNode(WideString::fromUtf8("Background")), nullptr);
  EXPECT_NE(world.findMaterial(WideString::fromUtf8("BackgroundMaterial")), nullptr);
  // The trailing space is part of the object's name; the plasma test below looks it up the same
  // way.
  EXPECT_NE(world.findMaterial(WideString::fromUtf8("Progress Bar Material ")), nullptr);
  // No "ForegroundMaterial": a foreground colour has nothing to change here.
  EXPECT_EQ(world.findMaterial(WideString::fromUtf8("ForegroundMaterial")), nullptr);
  for (const char* name : {"AutoAnimation", "Progress", "Error"}) EXPECT_NE(animation(name), nullptr) << name;
  EXPECT_EQ(animation("Progress")->channelCount(), 30);
  EXPECT_FLOAT_EQ(world.maxFrameRate(), 8.0f);
  EXPECT_EQ(world.rendererFeatures(), 1);
}

TEST_F(ProgressWorldTest, ThePlasmaPicturesAreTheCurveAndBarMaps) {
  for (const auto& [image, material] : {std::pair{"curve plasma", "Curve Material"},
                                        std::pair{"Progress plasma", "Progress Bar Material "}}) {
    SCOPED_TRACE(image);
    auto* plasma = dynamic_cast<images::ImagePlasma*>(world.findImage(WideString::fromUtf8(image)));
    ASSERT_NE(plasma, nullptr);
    auto* m = dynamic_cast<scene::Material*>(world.findMaterial(WideString::fromUtf8(material)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->colorMap(), plasma);
    // The lock lives for one pass of the loop and covers the pixel preparation and the reads after
    // it.
    loop::WorldLock lock(world.lockHandle());
    plasma->preparePixels();
    EXPECT_TRUE(plasma->isAvailable());
    EXPECT_EQ(plasma->width(), 64);
  }
}

// The name over the bar is a text image a label shows, rendered when read.
TEST_F(ProgressWorldTest, TheTextMapIsRenderedAndShown) {
  auto* map = dynamic_cast<images::ImageText*>(world.findImage(WideString::fromUtf8("KwM Text Map")));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->text(), WideString::fromUtf8("TALVORA"));
  EXPECT_EQ(map->fontName(), WideString::fromUtf8("Arial"));
  EXPECT_TRUE(map->isAvailable());
  // Seven letters on one line come out wider than tall in an ordinary font, so this holds without
  // fixing exact pixel sizes.
  EXPECT_GT(map->width(), map->height());
  auto* label = dynamic_cast<scene::Label*>(node("TextLabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->image(), map);
}

// Covers both overloads, the byte span and the resource table. The same world goes through both
// failed loads and must still have no scene root.
TEST_F(ProgressWorldTest, MissingOrBadResourceLeavesAnEmptyWorld) {
  scene::World empty;
  EXPECT_FALSE(loader::loadProgressWorld(empty, std::span<const uint8_t>()));
  const plat::ResourceTable none{nullptr, 0};
  EXPECT_FALSE(loader::loadProgressWorld(empty, none));
  EXPECT_EQ(empty.sceneRoot(), nullptr);
}

// With a total of 0 there is no fraction to show, so the later 1000 bytes must neither reveal the
// bar nor start its animation.
TEST_F(ProgressWorldTest, ZeroDownloadSizeShowsNoBar) {
  loop::WorldLock lock(world.lockHandle());
  display.setDownloadSize(0);
  display.showProgress(1000);
  EXPECT_EQ(node("ProgressBarTransform")->visibility(), 0.0f);
  EXPECT_FALSE(animation("Progress")->isRunning());
}

// 500 of 1000 bytes gives key time 0.5. 5000 of 1000 would give 5, so the display must hold it at
// the animation's end time. The animation stays paused, so byte counts move it and passing time
// does not.
TEST_F(ProgressWorldTest, BarFollowsBytesAndStopsAtItsEnd) {
  loop::WorldLock lock(world.lockHandle());
  display.setDownloadSize(1000);
  EXPECT_EQ(node("ProgressBarTransform")->visibility(), 1.0f);
  EXPECT_TRUE(animation("Progress")->isPaused());
  display.showProgress(500);
  EXPECT_FLOAT_EQ(shownProgress(), 0.5f);
  display.showProgress(5000);
  EXPECT_FLOAT_EQ(shownProgress(), animation("Progress")->animEndTime());
}

// The bar is in use first, so the error has something to undo: it hides the bar and stops both
// other animations before its own is seen running.
TEST_F(ProgressWorldTest, ErrorAfterTheBarHidesItAndRunsError) {
  loop::WorldLock lock(world.lockHandle());
  display.setDownloadSize(1000);
  display.showProgress(300);
  display.showError();
  EXPECT_EQ(node("ProgressBarTransform")->visibility(), 0.0f);
  EXPECT_FALSE(animation("Progress")->isRunning());
  EXPECT_FALSE(animation("AutoAnimation")->isRunning());
  EXPECT_TRUE(animation("Error")->isRunning());
}

}  // namespace
