// The device renderer on the OpenGL device against the software renderer:
// small worlds of each feature drawn by both, compared by peak signal to
// noise and the share of pixels off by more than 16, and the device's
// pictures kept as goldens.
//
// The GL device counts a software rasteriser as an emulated device, which
// the built-in settings never try; these tests try every type, as a build
// with "imaxDevice" raised does. Where no GL context can be made they skip.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "../golden.h"
#include "../scene_support.h"
#include "device/direct3d_renderer.h"
#include "device/gl_device.h"
#include "geometry/primitives.h"
#include "renderer/features.h"

#if defined(__SANITIZE_ADDRESS__)
// The leak checker stays out of this program: llvmpipe's generated code keeps
// blocks for the life of the process, allocated from frames the checker cannot
// attribute, so no suppression can name them. The device renderer's own
// leaks are checked by device_tests, on the simulated device.
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off() { return 1; }
#endif

namespace kwm::device {
namespace {

using renderer::SoftwareRenderer;
using renderer::test::adopt;
using renderer::test::checker;
using renderer::test::cutOutCage;
using renderer::test::Image;
using renderer::test::litSpheresPerShader;
using renderer::test::Page;
using renderer::test::plainBackground;
using renderer::test::TestWorld;
using renderer::test::transparentBalls;

DeviceSettings allTypes() {
  DeviceSettings s = builtInDeviceSettings();
  s.endDevice = kDeviceTypeCount;
  return s;
}

Image paintOnce(renderer::Renderer& r) {
  EXPECT_TRUE(r.renderFrame());
  Page page(r.width(), r.height());
  r.paint(page.dc, {0, 0, r.width(), r.height()});
  return page.picture();
}

struct Comparison {
  double psnr = 0.0;
  double farOff = 0.0;  // share of pixels with a channel off by more than 16
};

Comparison compare(const Image& a, const Image& b) {
  Comparison c;
  double squared = 0.0;
  std::size_t off = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    int worst = 0;
    for (int shift : {0, 8, 16}) {
      const int d =
          static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF);
      squared += d * d;
      worst = std::max(worst, std::abs(d));
    }
    off += worst > 16 ? 1 : 0;
  }
  const double mse = squared / (3.0 * static_cast<double>(a.pixels.size()));
  c.psnr = mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
  c.farOff = static_cast<double>(off) / static_cast<double>(a.pixels.size());
  return c;
}

Image sideBySide(const Image& top, const Image& bottom) {
  constexpr int kScale = 4;
  Image out{top.width * kScale, top.height * 2 * kScale, {}};
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    const int sy = y / kScale;
    const Image& from = sy < top.height ? top : bottom;
    const int row = sy < top.height ? sy : sy - top.height;
    for (int x = 0; x < out.width; ++x)
      out.pixels[static_cast<std::size_t>(y) * out.width + x] =
          from.pixels[static_cast<std::size_t>(row) * from.width + x / kScale];
  }
  return out;
}

struct Scene {
  const char* name;
  int32_t width, height;
  std::function<void(TestWorld&)> build;
};

void texturedBoxes(TestWorld& t) {
  plainBackground(t, {0.2f, 0.2f, 0.25f});
  t.pointLight({2.0f, 5.0f, 8.0f});
  t.ambientLight({0.35f, 0.35f, 0.35f});
  images::ImageURL& checkers = t.image(8, 8, checker(8, 8, 1, 0x2050C0, 0xF0E0A0));
  const float xs[] = {-4.5f, -1.5f, 1.5f, 4.5f};
  const struct {
    float y;
    int32_t flags;
  } rows[] = {{1.2f, 0}, {-1.6f, 1}};
  for (const auto& row : rows) {
    for (int32_t mode = 0; mode < 4; ++mode) {
      scene::Material& m = t.material("crate", {1, 1, 1}, {1, 1, 1});
      m.setColorMap(&checkers);
      m.setColorMapMode(mode);
      m.setColorMapFilteringFlags(row.flags);
      auto& place = t.transform(*t.root, {xs[mode], row.y, -0.7f}, {1.4f, 1.4f, 1.4f});
      place.setOrientationAxis({1.0f, 1.0f, 0.2f});
      place.setOrientationAngle(0.6f);
      auto box = std::make_unique<geometry::BoxPrimitive>();
      box->setMaterial(0, &m);
      adopt(place, std::move(box), t.world);
    }
  }
}

void fog(TestWorld& t) {
  t.camera->setBack(40.0f);
  plainBackground(t, {0.0f, 0.0f, 0.0f});
  t.camera->setEnvEffectNear(3.0f);
  t.camera->setEnvEffectFar(14.0f);
  auto f = std::make_unique<scene::Fog>();
  f->setColor({0.55f, 0.6f, 0.7f});
  f->setNearLevel(0.0f);
  f->setFarLevel(1.0f);
  adopt(*t.root, std::move(f), t.world);
  t.pointLight({-3.0f, 3.0f, 4.0f});
  t.ambientLight({0.2f, 0.2f, 0.2f});
  scene::Material& m = t.material("ball", {0.9f, 0.6f, 0.1f}, {0.9f, 0.6f, 0.1f});
  t.sphere(*t.root, &m, {-3.0f, 0.0f, -2.0f}, 0.9f);
  t.sphere(*t.root, &m, {-0.5f, 0.0f, -6.0f}, 0.9f);
  t.sphere(*t.root, &m, {2.5f, 0.0f, -10.0f}, 0.9f);
}

void reflections(TestWorld& t) {
  plainBackground(t, {0.1f, 0.12f, 0.18f});
  t.pointLight({-5.0f, 5.0f, 6.0f});
  t.ambientLight({0.15f, 0.15f, 0.15f});
  images::ImageURL& sky = t.image(16, 16, checker(16, 16, 4, 0xF0F0F0, 0x3060C0), "sky");
  images::ImageURL& wood = t.image(16, 16, checker(16, 16, 2, 0x804020, 0xC08040), "wood");
  const float greys[] = {1.0f, 128 / 255.0f, 64 / 255.0f, 1.0f};
  const float xs[] = {-3.9f, -1.3f, 1.3f, 3.9f};
  for (int i = 0; i < 4; ++i) {
    scene::Material& m = t.material("ball", {0.25f, 0.1f, 0.08f}, {0.25f, 0.1f, 0.08f});
    m.setSpecularColor({greys[i], greys[i], greys[i]});
    m.setReflectionMap(&sky);
    // The last ball has a colour map as well: both maps combined.
    if (i == 3) m.setColorMap(&wood);
    t.sphere(*t.root, &m, {xs[i], 0.0f, 0.0f}, 1.15f);
  }
}

// A slab with a black picture whose alpha is a soft blob off its centre (as a
// shadow map is), just over a lit, checkered slab, seen at a slant.
void alphaBlob(TestWorld& t) {
  plainBackground(t, {0.3f, 0.35f, 0.4f});
  t.pointLight({0.0f, 5.0f, 6.0f});
  t.ambientLight({0.4f, 0.4f, 0.4f});
  constexpr int32_t kSide = 32;
  std::vector<uint8_t> blob(kSide * kSide * 4, 0);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const float dx = static_cast<float>(x - 10), dy = static_cast<float>(y - 20);
      const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 9.0f);
      blob[(static_cast<size_t>(y) * kSide + x) * 4 + 3] = static_cast<uint8_t>(a * 200.0f);
    }
  }
  scene::Material& floor = t.material("floor", {1, 1, 1}, {1, 1, 1});
  floor.setColorMap(&t.image(8, 8, checker(8, 8, 1, 0xC06040, 0xE0E0D0), "tiles"));
  scene::Material& shade = t.material("shade", {1, 1, 1}, {1, 1, 1});
  shade.setColorMap(&t.image(kSide, kSide, std::move(blob), "blob"));
  shade.setColorMapFilteringFlags(1);
  for (auto [m, y] : {std::pair{&floor, -1.0f}, std::pair{&shade, -0.98f}}) {
    auto& place = t.transform(*t.root, {0.0f, y, 0.0f}, {6.0f, 0.02f, 6.0f});
    auto box = std::make_unique<geometry::BoxPrimitive>();
    box->setMaterial(0, m);
    adopt(place, std::move(box), t.world);
  }
  t.cameraPlace->setPosition({0.0f, 2.0f, 6.0f});
  t.cameraPlace->setOrientationAxis({1.0f, 0.0f, 0.0f});
  t.cameraPlace->setOrientationAngle(-0.35f);
}

// A long floor of two triangles and a shade over it, each spanning most of
// a thick fog's range: the fog and the colours run straight across the
// screen, as the software rasteriser runs them.
void foggedFloor(TestWorld& t) {
  plainBackground(t, {0.3f, 0.35f, 0.4f});
  t.pointLight({0.0f, 5.0f, 6.0f});
  t.ambientLight({0.4f, 0.4f, 0.4f});
  t.camera->setBack(60.0f);
  t.camera->setEnvEffectNear(2.0f);
  t.camera->setEnvEffectFar(24.0f);
  auto f = std::make_unique<scene::Fog>();
  f->setColor({0.85f, 0.85f, 0.8f});
  f->setNearLevel(0.0f);
  f->setFarLevel(1.0f);
  adopt(*t.root, std::move(f), t.world);
  scene::Material& floor = t.material("floor", {1, 1, 1}, {1, 1, 1});
  floor.setColorMap(&t.image(8, 8, checker(8, 8, 1, 0xC06040, 0xE0E0D0), "tiles"));
  scene::Material& shade = t.material("shade", {0, 0, 0}, {0, 0, 0});
  shade.setOpacity(0.6f);
  for (auto [m, y] : {std::pair{&floor, -1.0f}, std::pair{&shade, -0.9f}}) {
    auto& place = t.transform(*t.root, {m == &floor ? 0.0f : 1.5f, y, -12.0f},
                              {m == &floor ? 8.0f : 2.0f, 0.02f, 28.0f});
    auto box = std::make_unique<geometry::BoxPrimitive>();
    box->setMaterial(0, m);
    adopt(place, std::move(box), t.world);
  }
  t.cameraPlace->setPosition({0.0f, 1.5f, 6.0f});
  t.cameraPlace->setOrientationAxis({1.0f, 0.0f, 0.0f});
  t.cameraPlace->setOrientationAngle(-0.2f);
}

const Scene kScenes[] = {
    {"alpha_blob", 96, 64, alphaBlob},
    {"fogged_floor", 96, 64, foggedFloor},
    {"lit_spheres", 128, 64, litSpheresPerShader},
    {"textured_boxes", 256, 128, texturedBoxes},
    {"fog", 96, 48, fog},
    {"transparent", 80, 60, transparentBalls},
    {"cut_out", 96, 64, cutOutCage},
    {"reflections", 128, 64, reflections},
};

class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!glDeviceAvailable(&why)) GTEST_SKIP() << "no OpenGL context: " << why;
  }
};

TEST_F(GlDeviceTest, TypeFollowsTheRenderer) {
  TestWorld t;
  SoftwareRenderer base(&t.world);
  base.setSize(32, 32);
  Direct3DRenderer builtIn(base, makeGlDevice());
  Direct3DRenderer all(base, makeGlDevice(), allTypes());
  const std::string name = all.adapter().description;
  const bool software =
      name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
  if (software) {
    // A software rasteriser is an emulation: the built-in settings reject it.
    EXPECT_EQ(builtIn.features(), renderer::kFeatureDevice) << name;
    EXPECT_EQ(all.deviceType(), static_cast<int>(DeviceType::rgb));
  } else {
    EXPECT_NE(builtIn.features() & renderer::kFeatureSoftware, 0u) << name;
  }
  EXPECT_NE(all.features() & renderer::kFeatureSoftware, 0u);
  EXPECT_TRUE(all.probe(1));
}

TEST_F(GlDeviceTest, ScenesMatchTheSoftwareRenderer) {
  for (const Scene& s : kScenes) {
    TestWorld t;
    s.build(t);
    SoftwareRenderer software(&t.world);
    software.setSize(s.width, s.height);
    const Image expected = paintOnce(software);
    Direct3DRenderer device(software, makeGlDevice(), allTypes());
    ASSERT_NE(device.features() & renderer::kFeatureSoftware, 0u) << s.name;
    const Image actual = paintOnce(device);
    const Comparison c = compare(expected, actual);
    EXPECT_GE(c.psnr, 30.0) << s.name;
    EXPECT_LE(c.farOff, 0.01) << s.name;
    if (c.psnr < 30.0 || c.farOff > 0.01) {
      // Beside the goldens, for a look: the software picture above the
      // device's, four times enlarged.
      raster::test::writePng(std::string(KWM_RASTER_GOLDENS) + "/gl_" + s.name + ".compare.png",
                             sideBySide(expected, actual));
    }
    // The device's own picture, looked at and kept: llvmpipe's rounding is
    // not the software rasteriser's, and may differ by a few levels between
    // processors of different vector widths.
    const std::string failure = raster::test::compareWithGolden(std::string("gl_") + s.name, actual, 8);
    EXPECT_TRUE(failure.empty()) << failure;
    std::printf("%-16s PSNR %.1f dB, %.2f%% of pixels off by more than 16\n", s.name, c.psnr,
                c.farOff * 100.0);
  }
}

}  // namespace
}  // namespace kwm::device
