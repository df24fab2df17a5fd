// The host's renderer selection: requested feature words switching between the
// software and the device renderer, rejected requests and the fall-back, on
// the simulated device.
#include <gtest/gtest.h>

#include <memory>

#include "device/simulated_device.h"
#include "host_test_support.h"
#include "platform/timer.h"
#include "plugin_instance.h"
#include "renderer/renderer.h"

namespace kwm::host {
namespace {

using testing::HostTest;

class RendererSelect : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    plat::useVirtualClock(true);
    owned_ = std::make_unique<PluginInstance>(&npp_);
    config_ = std::make_shared<device::SimulatedDeviceConfig>(device::commonDeviceConfig());
    owned_->setDevicePlatformFactory([this] { return std::make_unique<device::SimulatedDevice>(config_); });
    // The instance keeps the window's address, as a browser's stays valid.
    window_.width = 64;
    window_.height = 48;
    window_.type = NPWindowTypeDrawable;
    owned_->setWindow(&window_);
  }
  void TearDown() override {
    owned_.reset();
    plat::useVirtualClock(false);
    HostTest::TearDown();
  }
  bool onDevice() const { return owned_->renderer() && owned_->renderer()->isHardware(); }

  NPP_t npp_{};
  NPWindow window_{};
  std::unique_ptr<PluginInstance> owned_;
  std::shared_ptr<device::SimulatedDeviceConfig> config_;
};

TEST_F(RendererSelect, RequestsSwitchRejectAndKeep) {
  // The simulated device has no sort-independent antialiasing.
  struct Step {
    uint32_t request;
    bool device;  // the renderer afterwards
  };
  const Step steps[] = {
      {0x0004, true},            // the device, nothing required
      {0x0004 | 0x0001, false},  // 0x1 wins: software
      {0x0002 | 0x0080, false},  // edge antialiasing required, not offered: rejected
      {0x0004 | 0x0080, true},   // 0x4 requires nothing
      {0x0000, false},           // no kind bit: software
      {0x0008 | 0x0010, false},  // 0x10 only the software renderer offers
      {0x0002 | 0x0400, false},  // likewise 0x400
      {0x0008 | 0x0100 | 0x0200, true},
      {0x0002, true},  // already the device: kept
  };
  for (const Step& s : steps) {
    owned_->setRendererFeatures(static_cast<int32_t>(s.request));
    EXPECT_EQ(onDevice(), s.device) << std::hex << s.request;
    EXPECT_EQ(owned_->getRendererFeatures(), static_cast<int32_t>(s.request)) << "the request is kept";
    ASSERT_NE(owned_->renderer(), nullptr);
    EXPECT_EQ(owned_->renderer()->width(), 64) << "the size carries over";
    EXPECT_EQ(owned_->renderer()->height(), 48);
    EXPECT_FALSE(owned_->currentWorld()->updatesDisabled());
  }
}

TEST_F(RendererSelect, WithoutAHardwareDeviceTheWorldStaysOnSoftware) {
  config_->types = {false, false, true, true};
  for (uint32_t request : {0x0004u, 0x0002u, 0x0008u}) {
    owned_->setRendererFeatures(static_cast<int32_t>(request));
    EXPECT_FALSE(onDevice()) << std::hex << request;
    EXPECT_EQ(owned_->getRendererFeatures(), static_cast<int32_t>(request));
  }
}

TEST_F(RendererSelect, AnAntialiasedRendererMakesTheHardwareRequestAskForEdgeAntialiasing) {
  owned_->setRendererQuality(true, std::nullopt);
  owned_->setRendererFeatures(0x0002);
  EXPECT_FALSE(onDevice());
  owned_->setRendererFeatures(0x0008);
  EXPECT_TRUE(onDevice()) << "0x8 adds nothing";
  EXPECT_TRUE(owned_->renderer()->isAntialiased()) << "the setting carries over";
}

}  // namespace
}  // namespace kwm::host
