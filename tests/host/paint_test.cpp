// Painting: the windowless paint's skip rules, the frame it consumes, and the
// opaque switch of its first paint; the renderer the sizing step sizes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../loop/loop_probe.h"
#include "device/simulated_device.h"
#include "geometry/primitives.h"
#include "host_test_support.h"
#include "loop/locks.h"
#include "npp_functions.h"
#include "platform/gdi.h"
#include "platform/timer.h"
#include "plugin_instance.h"
#include "renderer/renderer.h"
#include "scene/camera.h"
#include "scene/general_transform.h"
#include "scene/group_node.h"
#include "scene/world.h"

namespace kwm::host {
namespace {

using testing::HostTest;
using testing::pumpUntil;
using testing::SetValueCall;

// Drives one plugin instance through the browser entry points with a windowless surface and a
// virtual clock, and checks what a paint event does to the waiting frame. A probe can hold the
// world's update loop at its waits, so a test knows that a finished frame is pending before it
// sends the paint. The signs of a consumed frame are the cleared frame flag and, on the first such
// paint, the recorded switch to opaque. SetUp and TearDown form a pair that can also be run again
// inside a test to get a new instance.
class Paint : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    plat::useVirtualClock(true);
    probe_ = std::make_unique<loop::testing::LoopProbe>();
    ASSERT_EQ(NPP_New(nullptr, &npp_, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
    plugin_ = pluginInstanceOf(&npp_);
    dc_ = plat::createSurfaceDC(80, 60, 32, plat::DT_RASDISPLAY);
    description_.window = dc_;
    description_.width = 64;
    description_.height = 48;
    description_.type = NPWindowTypeDrawable;
  }
  void TearDown() override {
    // The loop may still be parked at a held wait; it is let go before the instance is destroyed
    // and its world stopped.
    probe_->setHold(false);
    NPP_Destroy(&npp_, nullptr);
    plat::DeleteDC(dc_);
    plat::useVirtualClock(false);
    HostTest::TearDown();
  }
  // Attached at (x, y), with the loop held after its first updates, each of
  // which left a frame that nobody consumed.
  scene::World* attachAndSettle(int32_t x, int32_t y) {
    description_.x = x;
    description_.y = y;
    scene::World* world = plugin_->currentWorld();
    // Observer and hold are in place before NPP_SetWindow sets the loop going, so that its first
    // wait is already caught.
    world->updateThread().setObserver(probe_.get());
    probe_->setHold(true);
    NPP_SetWindow(&npp_, &description_);
    probe_->awaitWaiting(1);
    probe_->release();
    EXPECT_TRUE(pumpUntil([&] { return browser().invalidations.size() >= 1; }));
    probe_->awaitWaiting(2);
    probe_->release();
    EXPECT_TRUE(pumpUntil([&] { return browser().invalidations.size() >= 2; }));
    probe_->awaitWaiting(3);
    EXPECT_TRUE(world->updateFlags().frameReady);
    // Calls made while attaching are dropped, so what is recorded afterwards comes from the
    // paints.
    browser().setValues.clear();
    return world;
  }
  // Returns whether the event was handled, not whether a frame was drawn: a skipped paint also
  // gives true. The surface travels in the event's wParam.
  bool paint() {
    NPEvent event{static_cast<uint16_t>(plat::WM_PAINT), reinterpret_cast<uintptr_t>(dc_), 0};
    return NPP_HandleEvent(&npp_, &event) == 1;
  }

  NPP_t npp_{};
  PluginInstance* plugin_ = nullptr;
  plat::HDC dc_ = nullptr;
  // A member rather than a local, because the instance keeps the window's address after
  // NPP_SetWindow.
  NPWindow description_{};
  std::unique_ptr<loop::testing::LoopProbe> probe_;
};

TEST_F(Paint, TheSizingStepSizesTheRenderer) {
  ASSERT_NE(plugin_->renderer(), nullptr);
  // The renderer exists from NPP_New on, but has no size until a window is set.
  EXPECT_EQ(plugin_->rendererWidth(), 0);
  attachAndSettle(8, 8);
  EXPECT_EQ(plugin_->rendererWidth(), 64);
  EXPECT_EQ(plugin_->rendererHeight(), 48);
  EXPECT_EQ(plugin_->renderer()->window(), nullptr) << "windowless: no output window";
}

TEST_F(Paint, AWindowlessPaintConsumesTheFrameAndSwitchesToOpaqueOnce) {
  scene::World* world = attachAndSettle(8, 8);
  EXPECT_TRUE(plugin_->opaqueSwitchPending());
  EXPECT_TRUE(paint());
  EXPECT_FALSE(world->updateFlags().frameReady) << "the next update may start";
  const std::vector<SetValueCall> opaque{{NPPVpluginWindowBool, true}, {NPPVpluginTransparentBool, false}};
  EXPECT_EQ(browser().setValues, opaque);
  EXPECT_FALSE(plugin_->opaqueSwitchPending());
  // No new frame has been made in between, yet the second paint is still handled.
  EXPECT_TRUE(paint());
  EXPECT_EQ(browser().setValues, opaque) << "only the first paint switches";
}

TEST_F(Paint, StatisticsComeFromTheDeviceRendererWhenItDraws) {
  auto config = std::make_shared<device::SimulatedDeviceConfig>(device::commonDeviceConfig());
  // The factory has to be set before the feature request, which creates the device renderer
  // through it.
  plugin_->setDevicePlatformFactory([config] { return std::make_unique<device::SimulatedDevice>(config); });
  plugin_->setRendererFeatures(0x0004);
  const renderer::Renderer* drawing = plugin_->renderer();
  ASSERT_TRUE(drawing != nullptr && drawing->isHardware());
  {
    // Something to draw: a box before a camera.
    scene::World& world = *plugin_->currentWorld();
    // The lock covers the building of the scene and ends with the block; still held, it would
    // block the frames awaited below.
    loop::WorldLock lock(world.lockHandle());
    auto root = std::make_unique<scene::GroupNode>();
    root->attach(&world);
    auto place = std::make_unique<scene::GeneralTransform>();
    place->attach(&world);
    place->setPosition({0.0f, 0.0f, 6.0f});
    auto camera = std::make_unique<scene::Camera>();
    camera->attach(&world);
    // Taken before the move; the node then lives in the tree, so the pointer stays good for
    // setCurrentCamera after the root is handed over.
    scene::Camera* eye = camera.get();
    ASSERT_TRUE(place->addChild(std::move(camera)));
    ASSERT_TRUE(root->addChild(std::move(place)));
    auto box = std::make_unique<geometry::BoxPrimitive>();
    box->attach(&world);
    ASSERT_TRUE(root->addChild(std::move(box)));
    world.setSceneRoot(std::move(root));
    ASSERT_TRUE(world.setCurrentCamera(eye));
  }
  NPP_SetWindow(&npp_, &description_);
  // The poll takes no lock and may succeed in the middle of a frame, so it asks only for a nonzero
  // count.
  ASSERT_TRUE(pumpUntil([&] { return drawing->statistics().totalPolygons() > 0; }));
  {
    // Frames run under the world lock: holding it, the whole frame is seen.
    loop::WorldLock lock(plugin_->currentWorld()->lockHandle());
    ASSERT_EQ(plugin_->renderer(), drawing) << "the device renderer draws the frames";
    EXPECT_GE(drawing->statistics().frameCount(), 1);
    // Six faces of two triangles each make 12.
    EXPECT_EQ(drawing->statistics().totalPolygons(), 12) << "the box's triangles, counted as it drew them";
  }
  EXPECT_TRUE(paint()) << "the device renderer's frame is painted";
}

TEST_F(Paint, ZeroZeroHackSkipsAPaintAtTheOrigin) {
  struct Case {
    bool hack;
    bool byParameter;  // turned off by the embed's "DisableZeroZeroHack"
    int32_t x, y;
    bool consumed;
  };
  // The skip needs both coordinates at zero: (0,0) with the hack on leaves the frame, while (0,8)
  // paints.
  const Case cases[] = {{true, false, 0, 0, false},
                        {true, false, 0, 8, true},
                        {false, false, 0, 0, true},
                        {false, true, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "hack " << c.hack << " at " << c.x << "," << c.y);
    // Each case needs a new instance, since the wait count and the one-time opaque switch start
    // afresh with it. The last one is left to the framework's own TearDown.
    TearDown();
    SetUp();
    if (c.byParameter) {
      // The parameter is given at creation, so the instance is made again with it, and the plugin
      // pointer fetched anew.
      NPP_Destroy(&npp_, nullptr);
      const char* names[] = {"DisableZeroZeroHack"};
      const char* values[] = {"true"};
      ASSERT_EQ(NPP_New(nullptr, &npp_, NP_EMBED, 1, const_cast<char**>(names), const_cast<char**>(values),
                        nullptr),
                NPERR_NO_ERROR);
      plugin_ = pluginInstanceOf(&npp_);
    } else {
      plugin_->setZeroZeroHack(c.hack);
    }
    // In the parameter case `hack` is only the expected result; nothing sets it directly.
    ASSERT_EQ(plugin_->zeroZeroHack(), c.hack);
    scene::World* world = attachAndSettle(c.x, c.y);
    EXPECT_TRUE(paint()) << "handled either way";
    EXPECT_EQ(!world->updateFlags().frameReady, c.consumed);
    EXPECT_EQ(browser().setValues.empty(), !c.consumed);
    // An unpainted frame holds the loop: a request no longer wakes it, so the
    // world stops updating after that one frame.
    world->requestUpdate();
    const scene::UpdateFlags flags = world->updateFlags();
    EXPECT_TRUE(flags.updatePending);
    EXPECT_EQ(flags.frameReady, !c.consumed);
    EXPECT_EQ(probe_->waits(), 3) << "the loop is parked at its third wait either way";
  }
}

TEST_F(Paint, NoPaintWhileTheBrowsersFrameIsMinimised) {
  // The browser's frame, its page window (the one it names), and the hidden
  // child the instance makes there: the paint looks two levels up.
  plat::WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &plat::DefWindowProcA;
  wc.lpszClassName = "PaintTestBrowserWindow";
  plat::WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  // A window class stays registered for the process, so a repeated run of this test finds it and
  // must not register it twice.
  if (!plat::GetClassInfoExA(nullptr, wc.lpszClassName, &existing)) {
    ASSERT_NE(plat::RegisterClassExA(&wc), 0);
  }
  plat::HWND frame = plat::CreateWindowExA(0, wc.lpszClassName, "", plat::WS_OVERLAPPED, 0, 0, 200, 100,
                                           nullptr, nullptr, nullptr, nullptr);
  plat::HWND page = plat::CreateWindowExA(0, wc.lpszClassName, "", plat::WS_CHILD, 0, 0, 200, 100, frame,
                                          nullptr, nullptr, nullptr);
  // Set before attaching, so that the instance's child is made under this page.
  browser().netscapeWindow = page;
  scene::World* world = attachAndSettle(8, 8);
  ASSERT_TRUE(plugin_->windowPart().holdsWindowlessChild());

  plat::ShowWindow(frame, plat::SW_MINIMIZE);
  ASSERT_TRUE(plat::IsIconic(frame));
  EXPECT_TRUE(paint());
  EXPECT_TRUE(world->updateFlags().frameReady) << "skipped, so the frame is not consumed";
  EXPECT_TRUE(browser().setValues.empty());

  plat::ShowWindow(frame, plat::SW_RESTORE);
  // The loop is still held, so this paint consumes the very frame that was skipped before.
  EXPECT_TRUE(paint());
  EXPECT_FALSE(world->updateFlags().frameReady);

  probe_->setHold(false);
  // The instance goes first, while the parent of its child window still exists; destroying the
  // frame then takes the page with it.
  NPP_Destroy(&npp_, nullptr);
  plat::DestroyWindow(frame);
}

}  // namespace
}  // namespace kwm::host
