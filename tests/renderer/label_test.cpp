// Labels: where the picture and the line land on the screen, when a label is
// not drawn, the draw order, and a golden picture of a label behind a box.
#include <gtest/gtest.h>

#include <optional>

#include "geometry/primitives.h"
#include "scene/label.h"
#include "scene_support.h"

namespace kwm::renderer::test {
namespace {

constexpr int32_t kUnits = 16;  // screen units per pixel without antialiasing

// A 64 x 48 view of a world with one label at the given place; the camera
// at (0, 0, 6) looks at the origin, which lands on pixel (32, 24).
struct LabelWorld {
  TestWorld t;
  images::ImageURL* image = nullptr;
  scene::Label* label = nullptr;

  explicit LabelWorld(Vec3 at = {}, int32_t w = 8, int32_t h = 4) {
    image = &t.image(w, h, checker(w, h, 1, 0xFFFFFF, 0x000000));
    auto& place = t.transform(*t.root, at);
    auto l = std::make_unique<scene::Label>();
    l->setImage(image);
    label = &adopt(place, std::move(l), t.world);
  }
};

struct Rect {
  int32_t left, top, right, bottom;  // pixels
  friend bool operator==(const Rect&, const Rect&) = default;
};

const DrawItem* picture(const SoftwareRenderer& r) {
  for (const DrawItem* item : r.mainQueue().overlay())
    if (item->has(kItemTextured)) return item;
  return nullptr;
}

// The picture's top-left and bottom-right corners, or none when not queued.
std::optional<Rect> pictureRect(const SoftwareRenderer& r) {
  const DrawItem* item = picture(r);
  if (!item) return std::nullopt;
  const auto tris = r.pipeline().screenTriangles();
  const raster::ScreenTriangle a = tris[item->facets.first];
  const raster::ScreenTriangle b = tris[item->facets.first + 1];
  return Rect{a.v[0].x / kUnits, a.v[0].y / kUnits, b.v[2].x / kUnits, b.v[2].y / kUnits};
}

TEST(Label, AlignmentOffsetsAndSizePlaceThePicture) {
  const struct {
    int32_t alignment;
    Float2 offset;
    Float2 size;
    Rect rect;
  } cases[] = {
      {0, {}, {}, {32, 24, 40, 28}},  // top left at the anchor, the image's own size
      {1, {}, {}, {28, 24, 36, 28}},           {2, {}, {}, {24, 24, 32, 28}},
      {3, {}, {}, {32, 22, 40, 26}},           {4, {}, {}, {28, 22, 36, 26}},  // centred
      {8, {}, {}, {24, 20, 32, 24}},                                           // bottom right at the anchor
      {9, {}, {}, {32, 24, 40, 28}},                                           // outside 0..8: as 0
      {-1, {}, {}, {32, 24, 40, 28}},          {0, {3, -2}, {}, {35, 22, 43, 26}},  // x to the right, y down
      {0, {0.4f, 0.6f}, {}, {32, 25, 40, 29}},                                      // snapped to whole pixels
      {4, {}, {16, 0}, {24, 22, 40, 26}},  // a size that is not positive takes the image's
      {4, {}, {-5, 10}, {28, 19, 36, 29}},
  };
  for (const auto& c : cases) {
    LabelWorld w;
    w.label->setAlignment(c.alignment);
    w.label->setOffset2D(c.offset);
    w.label->setSize(c.size);
    SoftwareRenderer r(&w.t.world);
    r.setSize(64, 48);
    ASSERT_TRUE(r.renderFrame());
    const std::optional<Rect> rect = pictureRect(r);
    ASSERT_TRUE(rect) << c.alignment;
    EXPECT_EQ(*rect, c.rect) << "alignment " << c.alignment << " offset " << c.offset.x << ", " << c.offset.y;
  }
}

TEST(Label, TheThreeDOffsetMovesTheAnchorInTheNodesFrame) {
  LabelWorld w({1.0f, 0.0f, 0.0f});
  static_cast<scene::GeneralTransform*>(w.label->parent())->setScale({2, 2, 2});
  w.label->setOffset3D({0.0f, 0.75f, 0.0f});  // (1, 1.5, 0) in the world
  SoftwareRenderer r(&w.t.world);
  r.setSize(64, 48);
  ASSERT_TRUE(r.renderFrame());
  // x: 32 + 1 / 6 x 32; y: 24 - 1.5 / 6 x 24 (the projection keeps the aspect).
  const std::optional<Rect> rect = pictureRect(r);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->left, 37);
  EXPECT_EQ(rect->top, 16);
}

TEST(Label, NotDrawn) {
  const struct {
    const char* why;
    void (*change)(LabelWorld&);
  } cases[] = {
      {"anchor behind the eye",
       [](LabelWorld& w) {
         w.label->setOffset3D({0, 0, 8});
       }},
      {"anchor outside the view",
       [](LabelWorld& w) {
         w.label->setOffset3D({20, 0, 0});
       }},
      {"anchor beyond the back plane",
       [](LabelWorld& w) {
         w.label->setOffset3D({0, 0, -30});
       }},
      {"invisible", [](LabelWorld& w) { w.label->setVisibility(0.0039f); }},
      {"invisible group", [](LabelWorld& w) { w.label->parent()->setVisibility(0.0f); }},
      {"no image", [](LabelWorld& w) { w.label->setImage(nullptr); }},
      {"image not available", [](LabelWorld& w) { w.image->setAvailable(false); }},
      {"released image", [](LabelWorld& w) { w.t.world.images().clear(); }},
  };
  for (const auto& c : cases) {
    LabelWorld w;
    w.label->setLineMode(2);
    c.change(w);
    SoftwareRenderer r(&w.t.world);
    r.setSize(64, 48);
    ASSERT_TRUE(r.renderFrame());
    EXPECT_TRUE(r.mainQueue().overlay().empty()) << c.why;
  }
}

TEST(Label, LineModesAndAttachModes) {
  // The picture 8 x 4 at (32, 24) (alignment 0); the 2D target at (4, 40).
  const struct {
    int32_t lineMode;
    int32_t attachMode;
    int32_t width;
    bool line;
  } cases[] = {
      {0, 0, 1, false},  {1, 0, 1, true},   {2, 0, 1, true},       {3, 0, 1, false},
      {-1, 0, 1, false}, {2, 1, 1, true},   {2, 2, 1, true},       {2, 7, 1, true},
      {2, 0, 0, false},  {2, 0, -4, false}, {2, 0, 1 << 30, true},  // drawn at the widest a line can be
  };
  for (const auto& c : cases) {
    LabelWorld w;
    w.label->setLineMode(c.lineMode);
    w.label->setAttachMode(c.attachMode);
    w.label->setLineWidth(c.width);
    w.label->setTargetOffset2D({4, 40});
    w.label->setTargetOffset3D({-1, -1, 0});
    SoftwareRenderer r(&w.t.world);
    r.setSize(64, 48);
    ASSERT_TRUE(r.renderFrame());
    const auto overlay = r.mainQueue().overlay();
    ASSERT_EQ(overlay.size(), c.line ? 2u : 1u) << c.lineMode << " " << c.attachMode << " " << c.width;
    // The line first: the picture covers the end it leaves from.
    EXPECT_TRUE(overlay.back()->has(kItemTextured));
    if (!c.line) continue;
    EXPECT_FALSE(overlay[0]->has(kItemTextured));
    EXPECT_EQ(overlay[0]->facets.count, 2u);
  }
}

// Where the line of a label at the origin ends: one of its four corners lies
// half the line's width (and a little) beside each end.
TEST(Label, LineEndsAtItsTargetAndLeavesFromTheAttachPoint) {
  const struct {
    int32_t lineMode;
    int32_t attachMode;
    Vec3 target3D;
    Float2 target2D;
    float startX, startY, endX, endY;  // pixels
  } cases[] = {
      // The 3D target: (-1.5, -1.5) at 6 away is 8 pixels left and down (the
      // projection keeps the aspect, so a unit is as many pixels in y as in x).
      {1, 0, {-1.5f, -1.5f, 0}, {0, 0}, 32, 24, 24, 32},
      {1, 0, {-1.5f, -1.5f, 0}, {2, -1}, 32, 24, 26, 31},  // moved by the 2D target offset
      {2, 0, {}, {4, 40}, 32, 24, 4, 40},                  // the 2D target is a view position
      {2, 1, {}, {4, 40}, 36, 26, 4, 40},                  // from the centre of the 8 x 4 picture
      {2, 2, {}, {36, 40}, 36, 28, 36, 40},                // from the outline, straight down
  };
  for (const auto& c : cases) {
    LabelWorld w;
    w.label->setLineMode(c.lineMode);
    w.label->setAttachMode(c.attachMode);
    w.label->setTargetOffset3D(c.target3D);
    w.label->setTargetOffset2D(c.target2D);
    SoftwareRenderer r(&w.t.world);
    r.setSize(64, 48);
    ASSERT_TRUE(r.renderFrame());
    ASSERT_EQ(r.mainQueue().overlay().size(), 2u);
    const DrawItem& line = *r.mainQueue().overlay()[0];
    const auto tris = r.pipeline().screenTriangles();
    // Corners c0, c1 at the start, c2, c3 at the end (triangles c0 c1 c2, c2 c3 c0).
    const raster::ScreenTriangle a = tris[line.facets.first];
    const float sx = (a.v[0].x + a.v[1].x) * 0.5f / kUnits, sy = (a.v[0].y + a.v[1].y) * 0.5f / kUnits;
    const float ex = a.v[2].x / float{kUnits}, ey = a.v[2].y / float{kUnits};
    const raster::ScreenTriangle b = tris[line.facets.first + 1];
    const float mx = (ex + b.v[1].x / float{kUnits}) * 0.5f, my = (ey + b.v[1].y / float{kUnits}) * 0.5f;
    EXPECT_NEAR(sx, c.startX, 0.1f) << c.lineMode << " " << c.attachMode;
    EXPECT_NEAR(sy, c.startY, 0.1f) << c.lineMode << " " << c.attachMode;
    EXPECT_NEAR(mx, c.endX, 0.1f) << c.lineMode << " " << c.attachMode;
    EXPECT_NEAR(my, c.endY, 0.1f) << c.lineMode << " " << c.attachMode;
  }
}

TEST(Label, NoLineFromTheOutlineToATargetInsideThePicture) {
  LabelWorld w;
  w.label->setLineMode(2);
  w.label->setAttachMode(2);
  w.label->setTargetOffset2D({34, 25});
  SoftwareRenderer r(&w.t.world);
  r.setSize(64, 48);
  ASSERT_TRUE(r.renderFrame());
  EXPECT_EQ(r.mainQueue().overlay().size(), 1u);
}

TEST(Label, NoLineToA3DTargetBehindTheEye) {
  LabelWorld w;
  w.label->setLineMode(1);
  w.label->setTargetOffset3D({0, 0, 7});
  SoftwareRenderer r(&w.t.world);
  r.setSize(64, 48);
  ASSERT_TRUE(r.renderFrame());
  EXPECT_EQ(r.mainQueue().overlay().size(), 1u);
}

TEST(Label, PixelsAreTheImagesTexelForTexelAndBlendByAlphaAndVisibility) {
  for (const float visibility : {1.0f, 0.5f}) {
    TestWorld t;
    // Bottom row red, top row a green at half alpha.
    std::vector<uint8_t> px = {0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 128, 0, 255, 0, 128};
    images::ImageURL& image = t.image(2, 2, std::move(px));
    auto l = std::make_unique<scene::Label>();
    l->setImage(&image);
    l->setVisibility(visibility);
    adopt(*t.root, std::move(l), t.world);
    SoftwareRenderer r(&t.world);
    r.setSize(8, 8);
    // Drawn over the page, so that what the picture blends with shows.
    r.setTransparent(true);
    const Image frame = renderAndPaint(r, 0x0000FF);
    auto at = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * 8 + x] & 0xFFFFFF; };
    if (visibility == 1.0f) {
      EXPECT_EQ(at(4, 5), 0xFF0000u) << "the bottom row at the bottom";
      EXPECT_EQ(at(5, 5), 0xFF0000u);
      // Alpha 128 of 255: 128 of the picture's green, 127 of the page's blue.
      EXPECT_EQ(at(4, 4), 0x00807Fu) << "half green over the blue page";
      EXPECT_EQ(at(6, 4), 0x0000FFu) << "beside the picture";
      EXPECT_EQ(at(4, 6), 0x0000FFu);
    } else {
      // Visibility 0.5 is alpha 128 (127.5 to the nearest byte).
      EXPECT_EQ(at(4, 5), 0x80007Fu) << "half red over the blue page";
    }
  }
}

// A 24 x 12 tag: a dark frame around a white field with a blue stripe, its
// right third at half alpha.
std::vector<uint8_t> tagPicture() {
  constexpr int32_t w = 24, h = 12;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      const uint32_t c = frame ? 0x202020 : (y >= 5 && y <= 6 ? 0x2060FF : 0xFFFFFF);
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
      p[3] = x >= 16 ? 128 : 255;
    }
  }
  return px;
}

TEST(SceneGolden, LabelOverlayNeverHiddenByDepth) {
  TestWorld t;
  plainBackground(t, {0.15f, 0.2f, 0.25f});
  t.pointLight({3.0f, 4.0f, 8.0f});
  t.ambientLight({0.3f, 0.3f, 0.3f});
  scene::Material& paint = t.material("paint", {0.9f, 0.5f, 0.2f}, {0.9f, 0.5f, 0.2f});
  auto& boxPlace = t.transform(*t.root, {0.0f, 0.0f, 0.0f}, {3.0f, 2.0f, 2.0f});
  boxPlace.setOrientationAxis({0.0f, 1.0f, 0.0f});
  boxPlace.setOrientationAngle(0.4f);
  auto box = std::make_unique<geometry::BoxPrimitive>();
  box->setMaterial(0, &paint);
  adopt(boxPlace, std::move(box), t.world);

  // Pinned behind the box, with a line to a point left below it.
  auto& place = t.transform(*t.root, {0.3f, 0.2f, -3.0f});
  auto l = std::make_unique<scene::Label>();
  l->setImage(&t.image(24, 12, tagPicture(), "tag"));
  l->setAlignment(7);  // centred above the anchor
  l->setOffset2D({0, -6});
  l->setLineMode(1);
  l->setAttachMode(2);
  l->setTargetOffset3D({-3.0f, -2.5f, 3.0f});
  l->setLineWidth(2);
  l->setLineColor(ColorRGBA::fromFileWord(0xFFFFE040u));
  adopt(place, std::move(l), t.world);

  SoftwareRenderer r(&t.world);
  r.setSize(96, 64);
  const Image frame = renderAndPaint(r);
  EXPECT_EQ(r.mainQueue().opaque().size(), 1u);
  EXPECT_EQ(r.mainQueue().overlay().size(), 2u);
  const std::string failure = raster::test::compareWithGolden("label_overlay", frame, 0);
  EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace
}  // namespace kwm::renderer::test
