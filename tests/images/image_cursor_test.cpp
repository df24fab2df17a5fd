// The cursor cut from an image frame: the error codes, the nearest-pixel
// scaling of a 16-pixel frame onto the 32-pixel system cursor, the mask, the
// colour and monochrome pictures, and the hot spot.

#include "images/image_cursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "images/image_url.h"
#include "loop/module_state.h"
#include "platform/gdi.h"
#include "scene/world.h"

namespace kwm::images {
namespace {

WideString W(const char* s) { return WideString::fromUtf8(s); }

// A horizontal strip of `frames` square frames of side `side`. Pixel (x, y),
// y from the picture's top: alpha 0 on the frame's diagonal, else opaque,
// with red = x, green = y and blue = 200.
std::unique_ptr<ImageURL> strip(const char* name, int side, int frames) {
  auto image = std::make_unique<ImageURL>();
  image->setName(W(name));
  const int width = side * frames;
  std::vector<uint8_t> bgra(static_cast<size_t>(width) * side * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < width; ++x) {
      // The store holds the picture's bottom row first.
      uint8_t* p = &bgra[(static_cast<size_t>(side - 1 - y) * width + x) * 4];
      p[0] = 200;
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x);
      p[3] = (x % side == y) ? 0 : 255;
    }
  }
  EXPECT_TRUE(image->setPixels(width, side, std::move(bgra), 32));
  image->setAvailable(true);
  return image;
}

struct Picture {
  int width = 0;
  int height = 0;
  int xHot = -1;
  int yHot = -1;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture pictureOf(plat::HCURSOR cursor) {
  Picture p;
  p.pixels.resize(256 * 256);
  EXPECT_TRUE(plat::getCursorPicture(cursor, p.pixels.data(), static_cast<int>(p.pixels.size()), &p.width,
                                     &p.height, &p.xHot, &p.yHot));
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  return p;
}

class ImageCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    world.images().push_back(strip("strip", 16, 4));
    auto pending = std::make_unique<ImageURL>();
    pending->setName(W("pending"));
    world.images().push_back(std::move(pending));
  }
  void TearDown() override {
    for (plat::HCURSOR c : made) plat::DestroyCursor(c);
  }
  int make(const char* name, int frame, int hx, int hy) {
    plat::HCURSOR cursor = reinterpret_cast<plat::HCURSOR>(1);
    const int code = createImageCursor(world, W(name), frame, hx, hy, cursor);
    if (code == kCursorMade) {
      EXPECT_NE(cursor, nullptr);
      made.push_back(cursor);
    } else {
      EXPECT_EQ(cursor, nullptr);
    }
    return code;
  }

  scene::World world;
  std::vector<plat::HCURSOR> made;
};

TEST_F(ImageCursor, CodesForEachRefusal) {
  const struct {
    const char* image;
    int frame, hx, hy;
    int code;
  } cases[] = {
      {"missing", 0, 0, 0, kCursorNoImage},
      {"Strip", 0, 0, 0, kCursorNoImage},  // names compare exactly
      {"pending", 0, 0, 0, kCursorNotAvailable},
      // 64 wide and 16 high: frames 0 to 3.
      {"strip", 0, 0, 0, kCursorMade},
      {"strip", 3, 15, 15, kCursorMade},
      {"strip", 4, 0, 0, kCursorBadFrame},
      {"strip", -1, 0, 0, kCursorBadFrame},
      {"strip", 0, 16, 0, kCursorBadHotspotX},
      {"strip", 0, -1, 0, kCursorBadHotspotX},
      {"strip", 0, 0, 16, kCursorBadHotspotY},
      {"strip", 0, 0, -1, kCursorBadHotspotY},
      // The frame is checked before the hot spot, x before y.
      {"strip", 9, 99, 99, kCursorBadFrame},
      {"strip", 0, 99, 99, kCursorBadHotspotX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(make(c.image, c.frame, c.hx, c.hy), c.code)
        << c.image << " " << c.frame << " " << c.hx << " " << c.hy;
}

TEST_F(ImageCursor, ASixteenPixelFrameFillsTheCursorWithTwoByTwoBlocks) {
  ASSERT_EQ(plat::GetSystemMetrics(plat::SM_CXCURSOR), 32);
  const auto& image = dynamic_cast<const scene::Image&>(*world.findImage(W("strip")));
  for (bool nt : {true, false}) {
    plat::HCURSOR cursor = nullptr;
    ASSERT_EQ(createImageCursor(image, 2, 5, 7, nt, cursor), kCursorMade);
    made.push_back(cursor);
    const Picture p = pictureOf(cursor);
    ASSERT_EQ(p.width, 32);
    ASSERT_EQ(p.height, 32);
    // The hot spot moves with the picture: frame pixel (5, 7) starts at (10, 14).
    EXPECT_EQ(p.xHot, 10);
    EXPECT_EQ(p.yHot, 14);
    for (int r = 0; r < 32; ++r) {
      for (int i = 0; i < 32; ++i) {
        const int x = i / 2, y = r / 2;  // the frame pixel shown, y from the top
        uint32_t expected = 0;           // the screen shows through
        if (x != y) {
          if (nt) {
            expected = 0xFF000000u | (uint32_t{32u + x} << 16) | (uint32_t(y) << 8) | 200u;
          } else {
            // Luminance of (32 + x, y, 200) stays below one half: black.
            expected = 0xFF000000u;
          }
        }
        ASSERT_EQ(p.at(i, r), expected) << "nt " << nt << " at " << i << ", " << r;
      }
    }
  }
}

TEST_F(ImageCursor, MonochromeCursorsAreWhereLuminanceIsAboveOneHalf) {
  // One 32-pixel frame: the left half light grey (0.5 < 0.502), the right
  // half mid grey (0.498).
  auto image = std::make_unique<ImageURL>();
  std::vector<uint8_t> bgra(32 * 32 * 4);
  for (size_t i = 0; i < 32 * 32; ++i) {
    const uint8_t v = (i % 32) < 16 ? 128 : 127;
    bgra[i * 4] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = v;
    bgra[i * 4 + 3] = 1;  // any alpha but 0 is opaque
  }
  ASSERT_TRUE(image->setPixels(32, 32, std::move(bgra), 32));
  image->setAvailable(true);
  plat::HCURSOR cursor = nullptr;
  ASSERT_EQ(createImageCursor(*image, 0, 31, 0, false, cursor), kCursorMade);
  made.push_back(cursor);
  const Picture p = pictureOf(cursor);
  EXPECT_EQ(p.xHot, 31);
  EXPECT_EQ(p.at(0, 5), 0xFFFFFFFFu);
  EXPECT_EQ(p.at(15, 31), 0xFFFFFFFFu);
  EXPECT_EQ(p.at(16, 0), 0xFF000000u);
}

TEST_F(ImageCursor, ABiggerFrameIsSampledDown) {
  // A 64-pixel frame on the 32-pixel cursor: every other pixel of every
  // other row. Rows are counted from the store's bottom row, so cursor row r
  // shows store row 2 (31 - r), the picture's row 2r + 1 from the top.
  const auto image = strip("big", 64, 1);
  plat::HCURSOR cursor = nullptr;
  ASSERT_EQ(createImageCursor(*image, 0, 63, 63, true, cursor), kCursorMade);
  made.push_back(cursor);
  const Picture p = pictureOf(cursor);
  EXPECT_EQ(p.xHot, 31);
  EXPECT_EQ(p.yHot, 31);
  EXPECT_EQ(p.at(0, 0), 0xFF000000u | (0u << 16) | (1u << 8) | 200u);
  EXPECT_EQ(p.at(3, 1), 0xFF000000u | (6u << 16) | (3u << 8) | 200u);
}

TEST_F(ImageCursor, TheWorldCallFollowsTheModulesNtFlag) {
  loop::ProbeResult probe;
  probe.ntFamily = true;
  loop::moduleState().applyProbe(probe);
  ASSERT_EQ(make("strip", 0, 0, 0), kCursorMade);
  EXPECT_EQ(pictureOf(made.back()).at(2, 0), 0xFF000000u | (1u << 16) | 200u);
  probe.ntFamily = false;
  loop::moduleState().applyProbe(probe);
  ASSERT_EQ(make("strip", 0, 0, 0), kCursorMade);
  EXPECT_EQ(pictureOf(made.back()).at(2, 0), 0xFF000000u);
}

}  // namespace
}  // namespace kwm::images
