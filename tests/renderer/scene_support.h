// Small worlds for the renderer tests, built from the scene classes as a
// loaded world would hold them, and the ways to look at what a renderer drew.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/color.h"
#include "core/vec3.h"
#include "core/wide_string.h"
#include "geometry/primitives.h"
#include "golden.h"
#include "images/image_url.h"
#include "platform/gdi.h"
#include "renderer/software_renderer.h"
#include "scene/ambient_light.h"
#include "scene/camera.h"
#include "scene/fog.h"
#include "scene/general_transform.h"
#include "scene/group_node.h"
#include "scene/light.h"
#include "scene/lod_transform.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::renderer::test {

using raster::test::Image;

inline WideString W(const char* s) { return WideString::fromUtf8(s); }

template <class T>
T& adopt(scene::SceneNode& parent, std::unique_ptr<T> node, scene::World& world) {
  T& ref = *node;
  node->attach(&world);
  EXPECT_TRUE(static_cast<scene::GroupNode&>(parent).addChild(std::move(node)));
  return ref;
}

// A world with a scene root, a camera at (0, 0, distance) looking along -z
// and nothing else; the tests add what they draw.
struct TestWorld {
  scene::World world;
  scene::GroupNode* root = nullptr;
  scene::GeneralTransform* cameraPlace = nullptr;
  scene::Camera* camera = nullptr;

  explicit TestWorld(float distance = 6.0f) {
    auto r = std::make_unique<scene::GroupNode>();
    r->attach(&world);
    root = r.get();
    world.setSceneRoot(std::move(r));
    cameraPlace = &transform(*root, {0.0f, 0.0f, distance});
    camera = &adopt(*cameraPlace, std::make_unique<scene::Camera>(), world);
    camera->setFront(1.0f);
    camera->setBack(20.0f);
    EXPECT_TRUE(world.setCurrentCamera(camera));
  }

  scene::GeneralTransform& transform(scene::SceneNode& parent, Vec3 position, Vec3 scale = {1, 1, 1}) {
    auto t = std::make_unique<scene::GeneralTransform>();
    t->setPosition(position);
    t->setScale(scale);
    return adopt(parent, std::move(t), world);
  }

  scene::Material& material(const char* name, ColorRGB diffuse, ColorRGB ambient = {}) {
    auto m = std::make_unique<scene::Material>();
    m->setName(W(name));
    m->attach(&world);
    m->setDiffuseColor(diffuse);
    m->setAmbientColor(ambient);
    scene::Material& ref = *m;
    world.materials().push_back(std::move(m));
    return ref;
  }

  // A sphere of radius `radius` centred at `at`, in its own transform.
  geometry::SpherePrimitive& sphere(scene::SceneNode& parent, scene::Material* m, Vec3 at,
                                    float radius = 1.0f, int segments = 24, int rings = 16) {
    auto& place = transform(parent, at, {radius, radius, radius});
    auto s = std::make_unique<geometry::SpherePrimitive>();
    s->setCounts(segments, rings);
    if (m) {
      EXPECT_TRUE(s->setMaterial(0, m));
    }
    return adopt(place, std::move(s), world);
  }

  // A point light at `at` without decay.
  scene::Light& pointLight(Vec3 at, float brightness = 1.0f) {
    auto& place = transform(*root, at);
    auto l = std::make_unique<scene::Light>();
    l->setDecay(0);
    l->setBrightness(brightness);
    return adopt(place, std::move(l), world);
  }

  scene::AmbientLight& ambientLight(ColorRGB c) {
    auto a = std::make_unique<scene::AmbientLight>();
    a->setColor(c);
    return adopt(*root, std::move(a), world);
  }

  // A URL image filled in place of a download: w x h BGRA bytes, bottom row
  // first, available.
  images::ImageURL& image(int32_t w, int32_t h, std::vector<uint8_t> bgra, const char* name = "image") {
    auto i = std::make_unique<images::ImageURL>();
    i->setName(W(name));
    i->attach(&world);
    EXPECT_TRUE(i->setPixels(w, h, std::move(bgra), 32));
    i->setAvailable(true);
    images::ImageURL& ref = *i;
    world.images().push_back(std::move(i));
    return ref;
  }
};

// A checkerboard of two colours (0xRRGGBB) in cells of `cell` pixels, with
// the picture's bottom-left cell in colour a.
inline std::vector<uint8_t> checker(int32_t w, int32_t h, int32_t cell, uint32_t a, uint32_t b,
                                    uint8_t alpha = 255) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = ((x / cell + y / cell) % 2) ? b : a;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
      p[3] = alpha;
    }
  }
  return px;
}

// A page to present into: a surface DC of the renderer's size.
struct Page {
  plat::HDC dc;
  int32_t width;
  int32_t height;

  Page(int32_t w, int32_t h, uint32_t fill = 0x000000, int depth = 32)
      : dc(plat::createSurfaceDC(w, h, depth, plat::DT_RASDISPLAY)), width(w), height(h) {
    EXPECT_NE(dc, nullptr);
    const plat::RECT all{0, 0, w, h};
    plat::HBRUSH brush =
        plat::CreateSolidBrush(plat::RGB(static_cast<plat::BYTE>(fill >> 16),
                                         static_cast<plat::BYTE>(fill >> 8), static_cast<plat::BYTE>(fill)));
    plat::FillRect(dc, &all, brush);
    plat::DeleteObject(brush);
  }
  ~Page() { plat::DeleteDC(dc); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // The page's pixels with alpha set to 0xFF: what the viewer sees.
  Image picture() const {
    plat::SurfaceView v{};
    EXPECT_TRUE(plat::getSurfaceView(dc, &v));
    Image out{v.width, v.height, std::vector<uint32_t>(static_cast<size_t>(v.width) * v.height)};
    for (int y = 0; y < v.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(v.pixels + static_cast<ptrdiff_t>(y) * v.stride);
      for (int x = 0; x < v.width; ++x)
        out.pixels[static_cast<size_t>(y) * v.width + x] = row[x] | 0xFF000000u;
    }
    return out;
  }
  uint32_t at(int x, int y) const { return picture().pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// Renders one frame and paints it into a fresh page.
inline Image renderAndPaint(SoftwareRenderer& r, uint32_t pageFill = 0x000000) {
  EXPECT_TRUE(r.renderFrame());
  Page page(r.width(), r.height(), pageFill);
  r.paint(page.dc, {0, 0, r.width(), r.height()});
  return page.picture();
}

// The screen depth the platform reports, set for one test.
class ScreenDepth {
 public:
  explicit ScreenDepth(int depth) : previous_(plat::getScreenDepth()) { plat::setScreenDepth(depth); }
  ~ScreenDepth() { plat::setScreenDepth(previous_); }
  ScreenDepth(const ScreenDepth&) = delete;
  ScreenDepth& operator=(const ScreenDepth&) = delete;

 private:
  int previous_;
};

// Worlds both renderers draw in the tests: each builds its scene into t.

// A covering plain background of one colour, so that the frame is flushed in
// renderFrame and every picture starts from the same ground.
inline void plainBackground(TestWorld& t, ColorRGB color) {
  auto bg = std::make_unique<scene::GroupNode>();
  bg->attach(&t.world);
  scene::Material& m = t.material("BackgroundMaterial", color, color);
  auto backdrop = std::make_unique<geometry::BoxPrimitive>();
  backdrop->setMaterial(0, &m);
  adopt(*bg, std::move(backdrop), t.world);
  t.world.setBackgroundRoot(std::move(bg));
}

// One lit, specular ball per shader, 0 to 3 left to right.
inline void litSpheresPerShader(TestWorld& t) {
  plainBackground(t, {0.1f, 0.12f, 0.18f});
  t.pointLight({-5.0f, 5.0f, 6.0f});
  t.ambientLight({0.15f, 0.15f, 0.15f});
  const float xs[] = {-4.5f, -1.5f, 1.5f, 4.5f};
  for (int shader = 0; shader < 4; ++shader) {
    scene::Material& m = t.material("ball", {0.8f, 0.35f, 0.2f}, {0.8f, 0.35f, 0.2f});
    m.setSpecularColor({1.0f, 1.0f, 1.0f});
    m.setShininess(0.5f);
    m.setShininessStrength(1.0f);
    m.setShader(shader);
    t.sphere(*t.root, &m, {xs[shader], 0.0f, 0.0f}, 1.3f);
  }
}

// Three half-transparent balls, queued near to far, before a white one.
inline void transparentBalls(TestWorld& t) {
  plainBackground(t, {0.15f, 0.15f, 0.15f});
  t.pointLight({0.0f, 4.0f, 8.0f});
  t.ambientLight({0.3f, 0.3f, 0.3f});
  scene::Material& back = t.material("back", {0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f});
  t.sphere(*t.root, &back, {0.0f, 0.0f, -8.0f}, 5.0f);
  const struct {
    Vec3 at;
    ColorRGB color;
  } glass[] = {{{-1.0f, 0.4f, 2.0f}, {1.0f, 0.1f, 0.1f}},
               {{0.0f, -0.5f, 0.0f}, {0.1f, 1.0f, 0.1f}},
               {{1.4f, 0.4f, -2.0f}, {0.1f, 0.2f, 1.0f}}};
  for (const auto& g : glass) {
    scene::Material& m = t.material("glass", g.color, g.color);
    m.setOpacity(0.5f);
    t.sphere(*t.root, &m, g.at, 1.2f);
  }
}

// A cage of see-through bars (a double-sided box whose colour map is clear
// between the bars) around a half-transparent red sign.
inline void cutOutCage(TestWorld& t) {
  plainBackground(t, {0.15f, 0.2f, 0.3f});
  t.pointLight({1.0f, 3.0f, 8.0f});
  t.ambientLight({0.4f, 0.4f, 0.4f});
  constexpr int32_t kSide = 16;
  std::vector<uint8_t> bars(kSide * kSide * 4, 0);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      if (x % 4 != 0 && y % 8 != 0) continue;  // a gap: alpha 0
      uint8_t* p = &bars[(static_cast<size_t>(y) * kSide + x) * 4];
      p[0] = 0x30;
      p[1] = 0x90;
      p[2] = 0xE0;
      p[3] = 0xFF;
    }
  }
  scene::Material& fence = t.material("bars", {1, 1, 1}, {1, 1, 1});
  fence.setColorMap(&t.image(kSide, kSide, std::move(bars), "bars"));
  fence.setDoubleSided(true);
  auto& cagePlace = t.transform(*t.root, {-0.9f, 0.6f, -3.0f}, {4.0f, 3.0f, 4.0f});
  cagePlace.setOrientationAxis({0.3f, 1.0f, 0.0f});
  cagePlace.setOrientationAngle(0.3f);
  auto cage = std::make_unique<geometry::BoxPrimitive>();
  cage->setMaterial(0, &fence);
  adopt(cagePlace, std::move(cage), t.world);
  scene::Material& sign = t.material("sign", {1.0f, 0.15f, 0.1f}, {1.0f, 0.15f, 0.1f});
  sign.setOpacity(0.6f);
  auto& signPlace = t.transform(*t.root, {-0.2f, 0.3f, -0.8f}, {2.2f, 1.2f, 0.1f});
  auto board = std::make_unique<geometry::BoxPrimitive>();
  board->setMaterial(0, &sign);
  adopt(signPlace, std::move(board), t.world);
}

}  // namespace kwm::renderer::test
