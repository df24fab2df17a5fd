// The host asks the world's shadow maps to refresh when the plug-in is sized
// and after every world update, before the frame is drawn.

#include <gtest/gtest.h>

#include <memory>

#include "../loop/loop_probe.h"
#include "geometry/shadow_plane.h"
#include "host_test_support.h"
#include "images/image_shadow_map.h"
#include "loop/locks.h"
#include "npp_functions.h"
#include "platform/gdi.h"
#include "platform/timer.h"
#include "plugin_instance.h"
#include "scene/group_node.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::host {
namespace {

using testing::HostTest;
using testing::pumpUntil;

class ShadowRefresh : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    plat::useVirtualClock(true);
    ASSERT_EQ(NPP_New(nullptr, &npp_, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
    plugin_ = pluginInstanceOf(&npp_);
    dc_ = plat::createSurfaceDC(80, 60, 32, plat::DT_RASDISPLAY);
  }
  void TearDown() override {
    probe_.setHold(false);
    NPP_Destroy(&npp_, nullptr);
    plat::DeleteDC(dc_);
    plat::useVirtualClock(false);
    HostTest::TearDown();
  }

  // A shadow map on a plane under the shown world's scene root (one is made
  // when the world has none: the tests attach the module without the
  // progress world's resource).
  images::ImageShadowMap* addShadowMap(scene::World& world) {
    loop::WorldLock lock(world.lockHandle());
    if (!world.sceneRoot()) {
      auto made = std::make_unique<scene::GroupNode>();
      made->attach(&world);
      world.setSceneRoot(std::move(made));
    }
    auto* root = dynamic_cast<scene::GroupNode*>(world.sceneRoot());
    if (!root) return nullptr;
    auto map = std::make_unique<images::ImageShadowMap>();
    map->attach(&world);
    map->setMapWidth(8);
    map->setMapHeight(8);
    images::ImageShadowMap* m = map.get();
    world.images().push_back(std::move(map));
    auto material = std::make_unique<scene::Material>();
    material->attach(&world);
    material->setColorMap(m);
    auto plane = std::make_unique<geometry::ShadowPlane>();
    plane->attach(&world);
    plane->setPlaneMaterial(material.get());
    world.materials().push_back(std::move(material));
    if (!root->addChild(std::move(plane))) return nullptr;
    m->update();
    return m;
  }

  bool pending(scene::World& world, const images::ImageShadowMap& map) {
    loop::WorldLock lock(world.lockHandle());
    return map.updatePending();
  }

  NPP_t npp_{};
  PluginInstance* plugin_ = nullptr;
  plat::HDC dc_ = nullptr;
  loop::testing::LoopProbe probe_;
};

TEST_F(ShadowRefresh, OnSizingAndAfterEveryUpdate) {
  scene::World* world = plugin_->currentWorld();
  ASSERT_NE(world, nullptr);
  images::ImageShadowMap* map = addShadowMap(*world);
  ASSERT_NE(map, nullptr);
  world->updateThread().setObserver(&probe_);
  probe_.setHold(true);
  NPWindow description{};
  description.window = dc_;
  description.width = 64;
  description.height = 48;
  description.type = NPWindowTypeDrawable;
  NPP_SetWindow(&npp_, &description);
  EXPECT_FALSE(pending(*world, *map)) << "refreshed by the sizing step";
  {
    loop::WorldLock lock(world->lockHandle());
    EXPECT_TRUE(map->isAvailable());
    map->update();
  }
  // The loop parks before its first update; once let through, the update
  // ends with the frame, which refreshes the map before it is drawn.
  probe_.awaitWaiting(1);
  probe_.release();
  ASSERT_TRUE(pumpUntil([&] { return !browser().invalidations.empty(); }));
  EXPECT_FALSE(pending(*world, *map)) << "refreshed after the update";
}

}  // namespace
}  // namespace kwm::host
