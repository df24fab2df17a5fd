// Presentation: the frame buffer's quantisation, dithering, 2 x 2 reduction
// and palette; painting (stamps, composition over the page or the captured
// background); printing; copying a frame into an image.
#include <gtest/gtest.h>

#include <cstring>

#include "geometry/primitives.h"
#include "renderer/frame_buffer.h"
#include "renderer/texture_cache.h"
#include "scene_support.h"

namespace kwm::renderer::test {
namespace {

// Checks how finished pixels leave the software renderer, from bare pixel routines up to whole
// scenes. The first tests hand small literal arrays to the table, dither, reduction and palette
// code; the next take a SoftwareFrameBuffer through configure, create and painting, in that order,
// because the buffer's size follows from its settings. Scene tests put one sphere in a world, size
// a SoftwareRenderer, render, and read pixels back from a page, printer surface or image. The
// texture tests cover texel conversion, mip levels and the change marks that two renderers on one
// world share.
TEST(Quantisation, EntriesPerScreenDepth) {
  const struct {
    int depth;
    int v;
    // Steps are 32 on 8 bits (100 -> 3 x 32 = 96) and 8 on 16 bits (254 -> 31 x 8 = 248), but 255
    // stays 255 so that white is not darkened. Inputs below 0 or above 255 clamp, because a
    // channel plus its carried error can leave the byte range: 254 shown as 224 carries 30 into
    // the next pixel.
    int shown;
  } cases[] = {
      {8, -40, 0},   {8, 0, 0},      {8, 100, 96},   {8, 254, 224},  {8, 255, 255},  {8, 300, 255},
      {16, 100, 96}, {16, 254, 248}, {16, 255, 255}, {16, 511, 255}, {32, 123, 123}, {32, -256, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuantisationTable(c.depth)(c.v), c.shown) << c.depth << " bits, " << c.v;
  }
}

TEST(Dither, ErrorCarriesAcrossPixelsAndRows) {
  // Four pixels per row, two rows, every channel 100 on an 8-bit screen
  // (steps of 32): 100 -> 96 carries 4, 104 -> 96 carries 8, and so on until
  // 128 is shown as itself; the second row continues the first one's error.
  std::vector<uint32_t> px(8, 0xFF646464u);
  ditherPixels(px.data(), 4, 4, 2, QuantisationTable(8), false);
  // The carry grows by 4 a pixel, so the eighth pixel sees 100 + 28 = 128, an exact step. Were the
  // error reset at the second row, that pixel would see only 112 and show 96.
  const uint8_t expected[8] = {96, 96, 96, 96, 96, 96, 96, 128};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(px[static_cast<size_t>(i)] & 0xFF, expected[i]) << i;
    EXPECT_EQ(px[static_cast<size_t>(i)] >> 24, 0xFFu);
  }
}

TEST(Dither, TransparentBuffersSkipUntouchedPixels) {
  // All three have colour 0x64 = 100, shown as 0x60 = 96. Alpha 1 is enough to count as drawn;
  // only alpha 0 marks an untouched pixel.
  std::vector<uint32_t> px = {0x80646464u, 0x00646464u, 0x01646464u};
  ditherPixels(px.data(), 3, 3, 1, QuantisationTable(8), true);
  EXPECT_EQ(px[0], 0xFF606060u) << "drawn pixels become opaque";
  EXPECT_EQ(px[1], 0x00646464u) << "a pixel nothing was drawn on is left alone";
  EXPECT_EQ(px[2], 0xFF606060u) << "and passes no error on";
}

TEST(Reduce, AveragesEachBlockIntoTheTopLeft) {
  // A 4 x 2 buffer of samples reduced to 2 x 1.
  std::vector<uint32_t> px = {0xFF000000u, 0xFF000004u, 0xFF102030u, 0xFF102030u,
                              0xFF000000u, 0xFF000001u, 0x00102030u, 0xFF102030u};
  // The result is written packed into the source array, so px[1] is an input of the first block
  // and the output of the second. The first block has to be read before that write.
  reducePixels(px.data(), 4, 2, 1, nullptr, false);
  EXPECT_EQ(px[0], 0xFF000001u) << "(0 + 4 + 0 + 1) / 4, rounded";
  // The four samples share one colour, so only alpha changes: 765 / 4 = 191.25, stored as 191 =
  // 0xBF.
  EXPECT_EQ(px[1], 0xBF102030u) << "alpha (0 + 3 x 255) / 4";
}

TEST(Palette, SixLevelCube) {
  PaletteObject p;
  ASSERT_NE(p.handle(), nullptr);
  // With a count of 0 and no array the call returns the number of entries, 6 x 6 x 6 = 216.
  EXPECT_EQ(plat::GetPaletteEntries(p.handle(), 0, 0, nullptr), 216u);
  const struct {
    int index;
    plat::BYTE r, g, b;
  } cases[] = {{0, 0, 0, 0},   {1, 0, 0, 51},        {6, 0, 51, 0},
               {36, 51, 0, 0}, {215, 255, 255, 255}, {43, 51, 51, 51}};
  // An index is 36 r + 6 g + b with levels 0 to 5, each worth 51. Index 43 = 36 + 6 + 1 is
  // therefore (51, 51, 51), and 215 = 180 + 30 + 5 is white.
  for (const auto& c : cases) {
    const plat::PALETTEENTRY& e = p.entry(c.index);
    EXPECT_EQ(e.peRed, c.r) << c.index;
    EXPECT_EQ(e.peGreen, c.g) << c.index;
    EXPECT_EQ(e.peBlue, c.b) << c.index;
    EXPECT_EQ(e.peFlags, PaletteObject::kNoCollapse);
  }
}

// --- The frame buffer against the platform -------------------------------------

TEST(FrameBuffer, DitheredOnlyOnEightAndSixteenBitScreens) {
  for (const int depth : {8, 16, 24, 32}) {
    ScreenDepth screen(depth);
    SoftwareFrameBuffer fb;
    fb.configure(false, false, true);
    EXPECT_EQ(fb.isDithered(), depth == 8 || depth == 16) << depth;
    // The third argument asks for dithering; without it no screen depth turns it on.
    fb.configure(false, false, false);
    EXPECT_FALSE(fb.isDithered());
  }
}

TEST(FrameBuffer, AntialiasingDoublesTheBuffer) {
  SoftwareFrameBuffer fb;
  EXPECT_FALSE(fb.configure(false, false, true));
  ASSERT_TRUE(fb.create(30, 20));
  EXPECT_EQ(fb.bufferWidth(), 30);
  EXPECT_TRUE(fb.configure(true, false, true)) << "switching reports the change";
  // The buffer is created again after the switch, since the sample dimensions checked below depend
  // on the antialiasing setting. width() still reports the output size, 30, not the 60 samples
  // across.
  ASSERT_TRUE(fb.create(30, 20));
  EXPECT_EQ(fb.bufferWidth(), 60);
  EXPECT_EQ(fb.bufferHeight(), 40);
  EXPECT_EQ(fb.width(), 30);
  EXPECT_FALSE(fb.create(1, 20)) << "a buffer needs more than one pixel either way";
}

TEST(FrameBuffer, PalettePaintsOnlyOpaqueBuffersOnEightBitScreens) {
  ScreenDepth screen(8);
  for (const bool transparent : {false, true}) {
    SoftwareFrameBuffer fb;
    fb.configure(false, transparent, true);
    ASSERT_TRUE(fb.create(8, 8));
    fb.clear({1.0f, 0.0f, 0.0f});
    Page page(8, 8, 0x000000, 8);
    ASSERT_TRUE(fb.paintTo(page.dc, {0, 0, 8, 8}, 0, 0));
    plat::RealizedPalette realized{};
    ASSERT_TRUE(plat::getRealizedPalette(page.dc, &realized));
    if (transparent) {
      EXPECT_EQ(realized.realizeCount, 0u);
      EXPECT_EQ(fb.palette(), nullptr);
    } else {
      ASSERT_NE(fb.palette(), nullptr);
      EXPECT_EQ(realized.realizeCount, 1u);
      EXPECT_EQ(realized.realized, fb.palette()->handle());
      // The palette belongs to the frame buffer, so the page's DC must not be left holding it once
      // painting returns.
      EXPECT_NE(realized.selected, fb.palette()->handle()) << "deselected afterwards";
    }
    // Pure red survives both routes exactly: 255 and 0 are fixed points of the quantisation, and
    // red is entry 5 x 36 = 180 of the cube.
    EXPECT_EQ(page.at(3, 3), 0xFF0000u);
  }
}

TEST(FrameBuffer, BandsPrintWhatOneStretchPrints) {
  // A 40 x 100 picture of distinct rows onto an 80 x 200 printer page.
  SoftwareFrameBuffer fb;
  fb.configure(false, false, false);
  ASSERT_TRUE(fb.create(40, 100));
  // Green holds 2y (at most 198) and blue 5x (at most 195), so neither spills into the next
  // channel and a row or column out of place changes the bytes.
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 40; ++x)
      fb.pixels()[y * 40 + x] = 0xFF000000u | static_cast<uint32_t>(y * 2 << 8 | x * 5);
  }
  plat::HDC whole = plat::createSurfaceDC(80, 200, 32, plat::DT_RASPRINTER);
  plat::HDC bands = plat::createSurfaceDC(80, 200, 32, plat::DT_RASPRINTER);
  ASSERT_TRUE(fb.printTo(whole, {0, 0, 80, 200}, {0, 0, 40, 100}));
  plat::BITMAPINFO info{};
  // The negative height declares the rows top-down, matching the order in which the loop above
  // filled the buffer.
  info.bmiHeader = {sizeof(plat::BITMAPINFOHEADER), 40, -100, 1, 32, plat::BI_RGB, 0, 0, 0, 0, 0};
  ASSERT_TRUE(stretchInBands(bands, {0, 0, 80, 200}, {0, 0, 40, 100}, fb.pixels(), info));
  plat::SurfaceView a{}, b{};
  ASSERT_TRUE(plat::getSurfaceView(whole, &a));
  ASSERT_TRUE(plat::getSurfaceView(bands, &b));
  for (int y = 0; y < 200; ++y) {
    // Rows are compared one at a time through each surface's own stride, so only the 80 visible
    // pixels count.
    ASSERT_EQ(std::memcmp(a.pixels + y * a.stride, b.pixels + y * b.stride, 80 * 4), 0) << "row " << y;
  }
  plat::DeleteDC(whole);
  plat::DeleteDC(bands);
}

// --- Painting ----------------------------------------------------------------------

struct Ball {
  TestWorld t;
  // Points at the sphere made in t, so it is usable only as long as t lives; tests use it to
  // change the ball between frames.
  geometry::SpherePrimitive* ball = nullptr;
  // The scene tests rely on the default position covering pixel (12, 12) of a 24 x 24 frame while
  // leaving (1, 1) empty.
  explicit Ball(Vec3 at = {}) {
    t.pointLight({0.0f, 0.0f, 6.0f});
    t.ambientLight({0.2f, 0.2f, 0.2f});
    scene::Material& m = t.material("ball", {0.2f, 0.9f, 0.3f}, {0.2f, 0.9f, 0.3f});
    ball = &t.sphere(*t.root, &m, at, 1.5f);
  }
};

TEST(Paint, OnlyTheFrameOfTheCurrentWorld) {
  Ball b;
  SoftwareRenderer r(&b.t.world);
  r.setSize(24, 24);
  Page before(24, 24, 0x123456);
  r.paint(before.dc, {0, 0, 24, 24});
  EXPECT_EQ(before.at(12, 12), 0x123456u) << "no frame traversed yet";
  ASSERT_TRUE(r.renderFrame());
  // Moving the stamp on by one makes the finished frame stale, so paint must leave the page alone
  // rather than show an outdated world.
  b.t.world.setContentStamp(b.t.world.contentStamp() + 1);
  Page changed(24, 24, 0x123456);
  r.paint(changed.dc, {0, 0, 24, 24});
  EXPECT_EQ(changed.at(12, 12), 0x123456u) << "the world changed since the frame";
  EXPECT_EQ(r.drawnWorldStamp() + 1, b.t.world.contentStamp());
}

TEST(Paint, TransparentFramesAreComposedOverThePage) {
  Ball b;
  SoftwareRenderer r(&b.t.world);
  r.setSize(24, 24);
  r.setTransparent(true);
  ASSERT_TRUE(r.renderFrame());
  Page page(24, 24, 0xC00000);
  r.paint(page.dc, {0, 0, 24, 24});
  EXPECT_EQ(page.at(1, 1), 0xC00000u) << "the page shows around the scene";
  EXPECT_NE(page.at(12, 12), 0xC00000u);
  // Painting reuses the finished frame; it does not render another.
  EXPECT_EQ(r.statistics().frameCount(), 1);
}

TEST(Paint, CapturedBackgroundLiesUnderTheScene) {
  Ball b;
  SoftwareRenderer r(&b.t.world);
  r.setSize(24, 24);
  Page page(24, 24, 0x0000C0);
  // The capture comes before renderFrame, so the blue page is what the scene is drawn over.
  // Painting later onto a green target must still show blue in the corner.
  ASSERT_TRUE(r.paintDib(page.dc, {0, 0, 24, 24}));
  ASSERT_TRUE(r.renderFrame());
  Page target(24, 24, 0x00FF00);
  r.paint(target.dc, {0, 0, 24, 24});
  EXPECT_EQ(target.at(1, 1), 0x0000C0u);
  EXPECT_NE(target.at(12, 12), 0x0000C0u);
}

TEST(Paint, NothingUnderneathStartsFromTheClearColour) {
  Ball b({0.0f, 0.0f, 0.0f});
  SoftwareRenderer r(&b.t.world);
  r.setSize(24, 24);
  ASSERT_TRUE(r.renderFrame());
  Page first(24, 24, 0xFFFFFF);
  r.paint(first.dc, {0, 0, 24, 24});
  // The ball goes; the next frame must not keep the old one's pixels.
  b.ball->setVisibility(0.0f);
  ASSERT_TRUE(r.renderFrame());
  Page second(24, 24, 0xFFFFFF);
  r.paint(second.dc, {0, 0, 24, 24});
  // Black on a white page shows two things: the old ball was cleared away, and the opaque frame
  // replaced the page instead of letting it through.
  EXPECT_EQ(second.at(12, 12), 0x000000u);
}

// --- Printing and copying -------------------------------------------------------

TEST(Print, TransparentWorldOnWhite) {
  Ball b;
  SoftwareRenderer r(&b.t.world);
  r.setSize(24, 24);
  r.setTransparent(true);
  plat::HDC printer = plat::createSurfaceDC(48, 48, 32, plat::DT_RASPRINTER);
  // No renderFrame precedes this call, so printing has to produce the picture itself. The 24 x 24
  // source is doubled, which puts printer pixel (24, 24) on source pixel (12, 12), inside the
  // ball.
  ASSERT_TRUE(r.printInto(printer, {0, 0, 48, 48}, {0, 0, 24, 24}));
  plat::SurfaceView v{};
  ASSERT_TRUE(plat::getSurfaceView(printer, &v));
  const auto at = [&](int x, int y) {
    return *reinterpret_cast<const uint32_t*>(v.pixels + y * v.stride + x * 4) & 0xFFFFFF;
  };
  EXPECT_EQ(at(1, 1), 0xFFFFFFu);
  EXPECT_EQ(at(46, 46), 0xFFFFFFu);
  EXPECT_NE(at(24, 24), 0xFFFFFFu) << "the scene is printed";
  plat::DeleteDC(printer);
}

TEST(Print, NothingWithoutAFrame) {
  Ball b;
  SoftwareRenderer r(&b.t.world);
  plat::HDC printer = plat::createSurfaceDC(8, 8, 32, plat::DT_RASPRINTER);
  // setSize was never called, so the renderer has no area to print even though the target
  // rectangle is valid.
  EXPECT_FALSE(r.printInto(printer, {0, 0, 8, 8}, {0, 0, 8, 8})) << "zero size";
  plat::DeleteDC(printer);
}

TEST(CopyFrame, LandsBottomUp) {
  Ball b({0.0f, 2.0f, 0.0f});  // in the upper half, so the rows differ
  SoftwareRenderer r(&b.t.world, true);
  r.setSize(100, 50);
  TestWorld& t = b.t;
  images::ImageURL& image = t.image(100, 50, std::vector<uint8_t>(100 * 50 * 4, 0x55));
  ASSERT_TRUE(r.copyFrameTo(image, {10, 10, 0, 20}));  // zero width: the whole image
  const SoftwareFrameBuffer& fb = r.frameBuffer();
  const std::span<const uint8_t> store = image.pixels();
  int differing = 0;
  for (int y = 0; y < 50; ++y) {
    // Buffer rows run top-down and image rows bottom-up: buffer row 0 is image row 49, at byte 49
    // x 400 = 19600.
    const uint8_t* imageRow = store.data() + static_cast<size_t>(49 - y) * 100 * 4;
    ASSERT_EQ(std::memcmp(imageRow, fb.pixels() + y * fb.bufferWidth(), 100 * 4), 0) << "buffer row " << y;
    // Counts image rows that differ from their mirror row. With none, the picture would be
    // symmetrical and the comparison above could not tell a flipped copy from an unflipped one.
    differing += std::memcmp(store.data() + static_cast<size_t>(y) * 400,
                             store.data() + (49 - static_cast<size_t>(y)) * 400, 400) != 0;
  }
  EXPECT_GT(differing, 0);
  EXPECT_EQ(r.backgroundMode(), BackgroundMode::clear) << "offscreen: cleared to black";
}

TEST(CopyFrame, RectangleClippedToRendererAndImage) {
  Ball b;
  SoftwareRenderer r(&b.t.world, true);
  r.setSize(20, 10);
  images::ImageURL& image = b.t.image(30, 30, std::vector<uint8_t>(30 * 30 * 4, 0x55));
  // The 20 x 20 request is cut to the 20 x 10 renderer, leaving x 15 to 19 and y 5 to 9; the
  // probes below sit just outside and on that area.
  ASSERT_TRUE(r.copyFrameTo(image, {15, 5, 20, 20}));
  const std::span<const uint8_t> store = image.pixels();
  // Takes top-down coordinates and reads the alpha byte, which still holds the 0x55 filler
  // wherever nothing was copied.
  const auto storeAt = [&](int x, int y) { return store[(static_cast<size_t>(29 - y) * 30 + x) * 4 + 3]; };
  EXPECT_EQ(storeAt(14, 5), 0x55) << "left of the rectangle";
  EXPECT_EQ(storeAt(20, 5), 0x55) << "beyond the renderer's width";
  EXPECT_EQ(storeAt(15, 10), 0x55) << "beyond the renderer's height";
  EXPECT_NE(storeAt(15, 5), 0x55) << "copied";
}

// --- Textures ------------------------------------------------------------------------

TEST(Textures, PremultipliedTexels) {
  const uint8_t half[4] = {0x40, 0x80, 0xFF, 0x80};  // B, G, R, A
  // Each colour is scaled by 0x80 / 255: 0x40 gives 0x20, 0x80 gives 0x40 and 0xFF gives 0x80,
  // packed as A, R, G, B.
  EXPECT_EQ(premultipliedTexel(half), 0x80804020u);
  const uint8_t clear[4] = {0xFF, 0xFF, 0xFF, 0x00};
  EXPECT_EQ(premultipliedTexel(clear), 0x00000000u);
}

TEST(Textures, MipMapsAverageEachTwoByTwo) {
  TestWorld t;
  // 5 x 2, bottom row first: levels of 2 x 1 and 1 x 1; the odd fifth column
  // is left out.
  std::vector<uint8_t> px;
  for (const uint8_t red : {0, 40, 80, 120, 255, 10, 50, 90, 131, 255}) {
    for (const uint8_t c : {uint8_t{0}, uint8_t{0}, red, uint8_t{255}}) px.push_back(c);
  }
  images::ImageURL& image = t.image(5, 2, std::move(px));
  TextureCache cache;
  const raster::RasterTexture plain = cache.texture(image, false, raster::TextureWrap::Repeat);
  EXPECT_EQ(plain.mipCount, 0);
  const raster::RasterTexture mipped = cache.texture(image, false, raster::TextureWrap::Repeat, true);
  // The count leaves out the full-size image: 5 x 2 halves to 2 x 1, then to 1 x 1.
  ASSERT_EQ(mipped.mipCount, 2);
  EXPECT_EQ(mipped.pixels, plain.pixels) << "one copy";
  ASSERT_EQ(mipped.mips[0].width, 2);
  ASSERT_EQ(mipped.mips[0].height, 1);
  EXPECT_EQ(mipped.mips[0].pixels[0], 0xFF190000u);  // (0 + 40 + 10 + 50 + 2) / 4 = 25
  EXPECT_EQ(mipped.mips[0].pixels[1], 0xFF690000u);  // (80 + 120 + 90 + 131 + 2) / 4 = 105
  ASSERT_EQ(mipped.mips[1].width, 1);
  // The level above has a single row, so that row is counted twice to fill the block.
  EXPECT_EQ(mipped.mips[1].pixels[0], 0xFF410000u);  // (25 + 105 + 25 + 105 + 2) / 4 = 65
}

TEST(Textures, OnlyTheWorldsRendererTakesTheChangeMarks) {
  TestWorld t;
  t.ambientLight({1, 1, 1});
  // Both checker colours are the same blue, so the centre pixel's hue does not depend on which
  // texel it samples.
  images::ImageURL& image = t.image(2, 2, checker(2, 2, 2, 0x0000FF, 0x0000FF));
  scene::Material& m = t.material("painted", {1, 1, 1}, {1, 1, 1});
  m.setColorMap(&image);
  t.sphere(*t.root, &m, {}, 2.0f);
  SoftwareRenderer shown(&t.world);
  SoftwareRenderer capture(&t.world, true);
  shown.setSize(16, 16);
  capture.setSize(16, 16);
  ASSERT_TRUE(shown.renderFrame());
  EXPECT_EQ(shown.textures().size(), 1u);
  EXPECT_FALSE(image.changed());
  ASSERT_TRUE(capture.renderFrame());

  // A generator repaints the image in place and tells the materials.
  for (size_t i = 0; i < image.mutablePixels().size(); i += 4) image.mutablePixels()[i] = 0;
  // Texels are B, G, R, A: offset 0 of each was blue and is now 0, offset 2 is red and becomes
  // full.
  for (size_t i = 2; i < image.mutablePixels().size(); i += 4) image.mutablePixels()[i] = 0xFF;
  image.setChanged(true);
  image.pixelsChanged();
  // The offscreen renderer goes first, while the marks are still set. If it cleared them, the
  // shown renderer would have no sign that its cached texels were out of date.
  ASSERT_TRUE(capture.renderFrame());
  EXPECT_TRUE(image.changed()) << "an offscreen renderer leaves the marks";
  EXPECT_TRUE(m.textureStale());
  ASSERT_TRUE(shown.renderFrame());
  EXPECT_FALSE(image.changed());
  EXPECT_FALSE(m.textureStale());
  shown.flushQueues();
  const SoftwareFrameBuffer& fb = shown.frameBuffer();
  const uint32_t centre = fb.pixels()[8 * fb.bufferWidth() + 8];
  EXPECT_GT((centre >> 16) & 0xFF, 0x80u) << "red now";
  EXPECT_EQ(centre & 0xFF, 0u);
  // The capture copied the new pixels too, without the marks.
  const SoftwareFrameBuffer& cb = capture.frameBuffer();
  EXPECT_EQ(cb.pixels()[8 * cb.bufferWidth() + 8], centre);
}

}  // namespace
}  // namespace kwm::renderer::test
