// The device renderer's rules on the simulated device: device types tried,
// the feature word, pixel-format lists, texture sizes and formats, the
// combination modes, the vertex ring, the state caches and re-creation.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../scene_support.h"
#include "device/direct3d_renderer.h"
#include "device/simulated_device.h"
#include "renderer/features.h"
#include "scene/fog.h"

namespace kwm::device {
namespace {

using renderer::SoftwareRenderer;
using renderer::test::TestWorld;

// The renderer owns the simulated device; the plain pointer lets a test read its log and surfaces,
// and is valid as long as the renderer lives.
struct Made {
  std::unique_ptr<Direct3DRenderer> renderer;
  SimulatedDevice* device = nullptr;
};

// The raw pointer is taken before the device is moved into the renderer. The configuration is
// shared, so a test can change it after construction and the running device follows.
Made makeRenderer(const renderer::Renderer& from, std::shared_ptr<SimulatedDeviceConfig> config,
                  const DeviceSettings& settings = builtInDeviceSettings()) {
  auto platform = std::make_unique<SimulatedDevice>(std::move(config));
  SimulatedDevice* raw = platform.get();
  return {std::make_unique<Direct3DRenderer>(from, std::move(platform), settings), raw};
}

// Makes a fresh copy at each call, so one case can spoil its configuration without touching the
// next.
std::shared_ptr<SimulatedDeviceConfig> common() {
  return std::make_shared<SimulatedDeviceConfig>(commonDeviceConfig());
}

class DeviceRules : public ::testing::Test {
 protected:
  TestWorld w;
  // Declared after the world because it is built from the world's address.
  SoftwareRenderer base{&w.world};
  // Gives each test a world with one lit sphere at 64 by 48. The mesh count, the page sizes and
  // the "same size" case further down rely on these values.
  void SetUp() override {
    scene::Material& red = w.material("red", {1, 0, 0});
    w.pointLight({0, 0, 5});
    w.sphere(*w.root, &red, {0, 0, 0});
    base.setSize(64, 48);
  }
};

// --- Device types --------------------------------------------------------------------

TEST(DeviceTypes, TableAndTriedRange) {
  // The row number is the device type used throughout these tests, in the settings, the
  // configuration and the log.
  ASSERT_STREQ(deviceTypes()[0].name, "TnLHal");
  EXPECT_STREQ(deviceTypes()[1].name, "HAL");
  EXPECT_STREQ(deviceTypes()[2].name, "RGB");
  EXPECT_STREQ(deviceTypes()[3].name, "RefRast");
  // The end is one past the last type tried. First 2 with maximum 1 still gives 3, so type 2 is
  // tried; first 1 with maximum 9 stops at 4, the size of the table.
  struct Case {
    int32_t first, max;
    uint32_t end;
  };
  // At least one type is tried; the comparison is unsigned, so a negative
  // maximum reaches past the table and stops at its end.
  for (const Case& c :
       {Case{0, 2, 2}, Case{0, 0, 1}, Case{2, 1, 3}, Case{0, 4, 4}, Case{1, 9, 4}, Case{0, -1, 4}})
    EXPECT_EQ(deviceTypeEnd(c.first, c.max), c.end) << c.first << " " << c.max;
}

TEST_F(DeviceRules, BuiltInSettingsTryOnlyHardwareTypes) {
  auto config = common();
  config->types = {false, false, true, true};  // only emulations present
  Made m = makeRenderer(base, config);
  // The log holds failed attempts as well: types 0 and 1 were tried and refused, and the
  // emulations that would have worked were not reached.
  EXPECT_EQ(m.device->log.deviceTypes, (std::vector<int>{0, 1}));
  EXPECT_FALSE(m.renderer->usable());
  // An unusable renderer still offers the device bit, and that alone; the loop below shows that
  // this meets none of the requests.
  EXPECT_EQ(m.renderer->features(), renderer::kFeatureDevice);
  // No request that asks for the device accepts it.
  for (uint32_t request : {0x0004u, 0x0002u, 0x0008u})
    EXPECT_FALSE(renderer::offerMeets(m.renderer->features(), renderer::interpretRequest(request, false)));
}

TEST_F(DeviceRules, RaisedMaximumTriesEmulations) {
  auto config = common();
  config->types = {false, false, true, true};
  DeviceSettings s = builtInDeviceSettings();
  // The end is exclusive, so 4 lets types 2 and 3 be tried as well.
  s.endDevice = 4;
  Made m = makeRenderer(base, config, s);
  // The first type that works ends the search, so 3 is missing from the log although it is
  // present.
  EXPECT_EQ(m.device->log.deviceTypes, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(m.renderer->usable());
  EXPECT_EQ(m.renderer->deviceType(), 2);
  // An emulated device's render target lies in system memory.
  EXPECT_EQ(m.device->log.targetsInSystemMemory, (std::vector<bool>{false, false, true}));
}

// --- Construction failures ---------------------------------------------------------------

TEST_F(DeviceRules, AnyConstructionStepFailingMakesItUnusable) {
  // The spoilers are plain function pointers, which is why the lambdas below capture nothing.
  struct Case {
    const char* what;
    void (*spoil)(SimulatedDeviceConfig&);
  };
  // Each entry breaks one thing in an otherwise working configuration. The entry without alpha
  // formats keeps a good 16-bit opaque format, so it is the missing alpha that makes the renderer
  // unusable.
  const Case cases[] = {
      {"library", [](SimulatedDeviceConfig& c) { c.library = false; }},
      {"display", [](SimulatedDeviceConfig& c) { c.display = false; }},
      {"cooperative level", [](SimulatedDeviceConfig& c) { c.cooperativeLevel = false; }},
      {"clipper", [](SimulatedDeviceConfig& c) { c.clipper = false; }},
      {"3D interface", [](SimulatedDeviceConfig& c) { c.direct3D = false; }},
      {"screen of 15 bits", [](SimulatedDeviceConfig& c) { c.screenDepth = 15; }},
      {"no depth formats", [](SimulatedDeviceConfig& c) { c.depthFormats.clear(); }},
      {"no texture formats", [](SimulatedDeviceConfig& c) { c.textureFormats.clear(); }},
      {"no alpha texture formats",
       [](SimulatedDeviceConfig& c) { c.textureFormats = {rgbFormat(16, 0xF800, 0x7E0, 0x1F, 0)}; }},
      {"probe 1 fails", [](SimulatedDeviceConfig& c) { c.probes[1] = false; }},
      {"no blend stages", [](SimulatedDeviceConfig& c) { c.desc.maxTextureBlendStages = 0; }},
  };
  for (const Case& c : cases) {
    auto config = common();
    c.spoil(*config);
    // Construction itself has to succeed in each case; the failure shows in the feature word.
    Made m = makeRenderer(base, config);
    EXPECT_EQ(m.renderer->features(), renderer::kFeatureDevice) << c.what;
    EXPECT_FALSE(renderer::offerMeets(m.renderer->features(), renderer::interpretRequest(0x0004, false)))
        << c.what;
  }
  // A null platform is the same.
  Direct3DRenderer none(base, nullptr);
  // With no platform there is no device log to look at, so just the renderer's own answers are
  // checked.
  EXPECT_FALSE(none.usable());
  EXPECT_EQ(none.features(), renderer::kFeatureDevice);
}

TEST_F(DeviceRules, DefaultSizeForAFeatureQueryAtZeroByZero) {
  // No size is set, so the software renderer, and the device renderer built from it, start at 0 by
  // 0.
  SoftwareRenderer empty(&w.world);
  ASSERT_EQ(empty.width(), 0);
  Made m = makeRenderer(empty, common());
  // No device is kept for a renderer without a size, yet the feature word is complete, because the
  // query was answered with a target of a default size.
  EXPECT_FALSE(m.renderer->hasDevice());
  EXPECT_NE(m.renderer->features() & renderer::kFeatureSoftware, 0u);
  EXPECT_EQ(m.renderer->width(), 300);
  EXPECT_EQ(m.renderer->height(), 200);
  // The target is found by its capability bit, as the renderer does not hand out its surfaces
  // here.
  const SimulatedSurface* target = nullptr;
  for (const auto& [id, s] : m.device->surfaces())
    if (s.desc.caps & kCaps3DDevice) target = &s;
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->desc.width, 300u);
  EXPECT_EQ(target->desc.height, 200u);
}

// --- The feature word -----------------------------------------------------------------

TEST_F(DeviceRules, OfferedFeatureBits) {
  // Bits in present must all be offered and bits in absent must not be; bits in neither mask are
  // not checked, and a zero mask checks nothing.
  struct Case {
    const char* what;
    void (*change)(SimulatedDeviceConfig&);
    uint32_t present, absent;
  };
  // The cases after the first alter the common device in one respect and mostly name the one bit
  // that should come or go. The two filtering cases belong together: linear filtering alone loses
  // 0x1000 without mip-map surfaces and keeps it with them.
  const Case cases[] = {
      {"common device", [](SimulatedDeviceConfig&) {},
       0x0001 | 0x0002 | 0x0004 | 0x0020 | 0x0040 | 0x0100 | 0x0200 | 0x0800 | 0x1000 | 0x2000,
       0x0010 | 0x0080 | 0x0400},
      {"HAL only: no hardware lighting",
       [](SimulatedDeviceConfig& c) {
         // Only type 1 is present, so the renderer is still usable but without 0x0002.
         c.types = {false, true, false, false};
       },
       0x0001, 0x0002},
      {"sort-independent antialiasing",
       [](SimulatedDeviceConfig& c) { c.desc.rasterCaps |= kRasterAntialiasSortIndependent; }, 0x0080, 0},
      {"probe 3 fails", [](SimulatedDeviceConfig& c) { c.probes[3] = false; }, 0x0001, 0x0200},
      {"16-bit textures only",
       [](SimulatedDeviceConfig& c) {
         // The second format has four alpha bits, which keeps the renderer usable; without an
         // alpha format the whole offer would collapse and the case would prove nothing about
         // 0x0800.
         c.textureFormats = {rgbFormat(16, 0xF800, 0x7E0, 0x1F, 0), rgbFormat(16, 0xF00, 0xF0, 0xF, 0xF000)};
       },
       0x0001, 0x0800},
      {"point mip filtering without mip-map surfaces",
       [](SimulatedDeviceConfig& c) {
         // Replaces the whole set of filter bits, so nothing but linear filtering remains.
         c.desc.textureFilterCaps = kFilterLinear;
         c.driverCaps.surfaceCaps = 0;
       },
       0x0001, 0x1000},
      {"linear filtering with mip-map surfaces",
       [](SimulatedDeviceConfig& c) { c.desc.textureFilterCaps = kFilterLinear; }, 0x1000, 0},
      {"no projected coordinates", [](SimulatedDeviceConfig& c) { c.desc.textureCaps = kTexCapsPow2; },
       0x0001, 0x2000},
  };
  for (const Case& c : cases) {
    auto config = common();
    c.change(*config);
    Made m = makeRenderer(base, config);
    const uint32_t f = m.renderer->features();
    // Compared under the mask, so a failure prints which of the wanted bits are there, and the
    // message adds the full offer in hexadecimal.
    EXPECT_EQ(f & c.present, c.present) << c.what << std::hex << " offer " << f;
    EXPECT_EQ(f & c.absent, 0u) << c.what << std::hex << " offer " << f;
  }
}

TEST_F(DeviceRules, RequestsAgainstOffers) {
  Made m = makeRenderer(base, common());  // no sort-independent antialiasing
  const uint32_t offer = m.renderer->features();
  // The accepted field has a meaning only where device is true; requests that do not ask for the
  // device are not compared with the offer.
  struct Case {
    uint32_t request;
    bool antialiased;
    bool device;  // the request asks for the device renderer
    bool accepted;
  };
  // 0x0001 outranks the device bits, so 0x0001 with 0x0004 and 0x0002 does not ask for the device.
  // The offer lacks 0x0080: together with 0x0002 that is a refusal, together with 0x0004 it is let
  // through.
  const Case cases[] = {
      {0x0000, false, false, false},
      {0x0001, false, false, false},
      {0x0001 | 0x0004 | 0x0002, false, false, false},
      {0x0004, false, true, true},
      {0x0002 | 0x0080, false, true, false},
      {0x0004 | 0x0080, false, true, true},
      // 0x0002 adds edge antialiasing to the requirement when the current
      // renderer is antialiased; 0x0008 does not.
      {0x0002, true, true, false},
      {0x0008, true, true, true},
      {0x0002 | 0x0010, false, true, false},
      {0x0008 | 0x0010, false, true, false},
      {0x0002 | 0x0400, false, true, false},
      {0x0008 | 0x0400, false, true, false},
      {0x0008 | 0x0100 | 0x0200 | 0x0800 | 0x1000 | 0x2000, false, true, true},
  };
  for (const Case& c : cases) {
    const renderer::RendererRequest r = renderer::interpretRequest(c.request, c.antialiased);
    EXPECT_EQ(r.device, c.device) << std::hex << c.request;
    // Checking the device question first keeps the two rules apart: how a request is read, and
    // whether the offer meets it.
    if (r.device) {
      EXPECT_EQ(renderer::offerMeets(offer, r), c.accepted) << std::hex << c.request;
    }
  }
  // The software renderer meets the software-only bits.
  EXPECT_TRUE(renderer::offerMeets(base.features(), renderer::interpretRequest(0x0008 | 0x0410, false)));
}

// --- Pixel-format lists ------------------------------------------------------------------

TEST(PixelFormats, BestFormatOnThirtyTwoTwentyFourSixteen) {
  PixelFormatList list;
  list.configure(16, 32, kFormatRgb, 0);
  // Accepted out of order on purpose, so that the deepest-first order checked below comes from
  // sort.
  for (uint32_t bits : {16u, 32u, 24u}) list.accept(rgbFormat(bits, 0, 0, 0, 0));
  list.sort();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].bitCount, 32u);
  EXPECT_EQ(list[2].bitCount, 16u);
  struct Case {
    uint32_t wanted;
    uint32_t gives;
  };
  // The result is an index into the sorted list. An exact depth wins and 20 takes 24 before 32,
  // while 15 and 40, both outside the list's range, give the deepest, 32.
  for (const Case& c : {Case{24, 24}, Case{16, 16}, Case{20, 24}, Case{15, 32}, Case{40, 32}, Case{32, 32}})
    EXPECT_EQ(list[static_cast<std::size_t>(list.bestFormat(c.wanted))].bitCount, c.gives) << c.wanted;
  // An empty list gives -1, so a caller must test the result before using it as an index.
  EXPECT_EQ(PixelFormatList().bestFormat(16), -1);
}

TEST(PixelFormats, Acceptance) {
  const PixelFormat argb = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  // The same depth as argb with red and blue exchanged, so depth alone cannot explain a different
  // verdict.
  const PixelFormat abgr = rgbFormat(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
  const PixelFormat rgb565 = rgbFormat(16, 0xF800, 0x7E0, 0x1F, 0);
  // A format that would pass, plus one forbidden flag, so the flag is the reason for the refusal.
  PixelFormat fourCC = argb;
  fourCC.flags |= kFormatFourCC;
  PixelFormat bump = rgb565;
  bump.flags |= kFormatBumpLuminance;
  struct Case {
    const char* what;
    uint32_t minDepth;
    uint32_t required;
    PixelFormat format;
    bool accepted;
  };
  const uint32_t forbidden = kFormatFourCC | kFormatStencilBuffer | kFormatBumpLuminance;
  // A minimum of 32 asks for the 8-8-8-8 layout with red above blue, not just for 32 bits; with a
  // minimum of 16 the exchanged layout is taken.
  const Case cases[] = {
      {"minimum 32: 8-8-8-8", 32, kFormatRgb, argb, true},
      {"minimum 32: other 32-bit layout", 32, kFormatRgb, abgr, false},
      {"minimum 16: other 32-bit layout", 16, kFormatRgb, abgr, true},
      {"below the minimum", 32, kFormatRgb, rgb565, false},
      {"alpha required, none", 16, kFormatRgb | kFormatAlphaPixels, rgb565, false},
      {"four-character code", 16, kFormatRgb, fourCC, false},
      {"bump luminance", 16, kFormatRgb, bump, false},
  };
  for (const Case& c : cases) {
    // A new list for each case, so its size afterwards is 0 or 1.
    PixelFormatList list;
    list.configure(c.minDepth, 32, c.required, forbidden);
    // The return value does not tell whether the format was kept. It is what an enumeration
    // callback returns to go on, so a refused format must give true as well.
    EXPECT_TRUE(list.accept(c.format)) << "the enumeration goes on";
    EXPECT_EQ(list.size(), c.accepted ? 1u : 0u) << c.what;
  }
}

TEST(PixelFormats, EqualDepthsWithAlphaSortByAlphaBits) {
  PixelFormatList list;
  list.configure(16, 32, kFormatRgb | kFormatAlphaPixels, 0);
  // One alpha bit here and four in the next line. Added in this order, they have to change places
  // in the sort, as more alpha bits come first at equal depth.
  list.accept(rgbFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000));
  list.accept(rgbFormat(16, 0xF00, 0xF0, 0xF, 0xF000));
  list.accept(rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
  list.sort();
  EXPECT_EQ(list[0].bitCount, 32u);
  EXPECT_EQ(list[1].alphaMask, 0xF000u);
  EXPECT_EQ(list[2].alphaMask, 0x8000u);
}

TEST(PixelFormats, ChannelMasks) {
  struct Case {
    uint32_t mask, shift, width;
  };
  // The shift counts the zero bits below the mask and the width its ones: 0x7E0 covers bits 5 to
  // 10, so the shift is 5 and the width 6. An empty mask gives 0 for both.
  const Case cases[] = {{0x0, 0, 0},         {0xF, 0, 4},       {0x1F, 0, 5},        {0xFF, 0, 8},
                        {0xF0, 4, 4},        {0x3E0, 5, 5},     {0x7E0, 5, 6},       {0xF00, 8, 4},
                        {0xFF00, 8, 8},      {0x7C00, 10, 5},   {0xF800, 11, 5},     {0xF000, 12, 4},
                        {0x8000, 15, 1},     {0xFF0000, 16, 8}, {0xFF000000, 24, 8}, {0x3F000, 12, 6},
                        {0xFFF00000, 20, 12}};
  for (const Case& c : cases) {
    EXPECT_EQ(maskShift(c.mask), c.shift) << std::hex << c.mask;
    EXPECT_EQ(maskWidth(c.mask), c.width) << std::hex << c.mask;
  }
}

// --- Textures ---------------------------------------------------------------------------

TEST(TextureSize, Rules) {
  // The fields run from the image's size and wish for mip-maps, through the device's limits, to
  // the texture size expected. A maxWidth of 0 means that the device states no limit.
  struct Case {
    const char* what;
    int32_t w, h;
    bool mipmaps;
    uint32_t textureCaps;
    uint32_t maxWidth;
    uint32_t tw, th;
  };
  // 300 by 200 rises to the next powers of two, 512 by 256; a square-only device brings that down
  // to 256 by 256, and a limit of 256 cuts the width. With no rule the size stays, except that the
  // setting caps 4000 at 2048.
  const Case cases[] = {
      {"mip-maps raise to powers of two", 300, 200, true, 0, 0, 512, 256},
      {"square-only", 300, 200, true, kTexCapsSquareOnly, 0, 256, 256},
      {"device limited to 256 wide", 300, 200, true, 0, 256, 256, 256},
      {"power-of-two device", 300, 200, false, kTexCapsPow2, 0, 512, 256},
      {"no rule: the image's size", 300, 200, false, 0, 0, 300, 200},
      {"the width setting", 4000, 100, false, 0, 0, 2048, 100},
  };
  for (const Case& c : cases) {
    DeviceDesc desc;
    desc.textureCaps = c.textureCaps;
    desc.maxTextureWidth = c.maxWidth;
    DisplayCaps display;
    // The display can do mip-maps in each case, so the mip-map bit of the result depends on the
    // image alone.
    display.surfaceCaps = kCapsMipmap;
    TextureSource image;
    image.width = c.w;
    image.height = c.h;
    image.mipmaps = c.mipmaps;
    const SurfaceDesc d = textureDesc(image, 0, desc, display, builtInTextureSettings());
    EXPECT_EQ(d.width, c.tw) << c.what;
    EXPECT_EQ(d.height, c.th) << c.what;
    EXPECT_EQ((d.caps & kCapsMipmap) != 0, c.mipmaps) << c.what;
  }
}

TEST(TextureSize, Placement) {
  DisplayCaps managing;
  managing.caps2 = kDisplayCaps2CanManageTexture;
  TextureSource image;
  image.width = image.height = 8;
  image.dynamic = true;
  const TextureSettings s = builtInTextureSettings();
  // Type 2 is an emulation: its textures go to system memory and carry neither management flag,
  // even though this display could manage them.
  const SurfaceDesc emulated = textureDesc(image, 2, {}, managing, s);
  EXPECT_NE(emulated.caps & kCapsSystemMemory, 0u);
  EXPECT_EQ(emulated.caps2 & (kCaps2TextureManage | kCaps2D3DTextureManage), 0u);
  EXPECT_NE(emulated.caps2 & kCaps2HintDynamic, 0u);
  // On hardware types one of two managers is asked for: the driver's where the display says it
  // can, and Direct3D's in the next line, where the display has no such capability.
  EXPECT_NE(textureDesc(image, 0, {}, managing, s).caps2 & kCaps2TextureManage, 0u);
  EXPECT_NE(textureDesc(image, 1, {}, {}, s).caps2 & kCaps2D3DTextureManage, 0u);
}

TEST_F(DeviceRules, FormatChoiceStartsAtBestAndFallsBack) {
  auto config = common();
  // Listed shallow to deep, so that the order of the attempts must come from the renderer's own
  // sorting.
  config->textureFormats = {rgbFormat(16, 0xF800, 0x7E0, 0x1F, 0), rgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0),
                            rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0),
                            rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)};
  Made m = makeRenderer(base, config);
  ASSERT_TRUE(m.renderer->usable());
  std::vector<uint32_t> pixels(16, 0xFF336699u);
  // The last field is the wanted depth, 15. It lies below the shallowest format, for which the
  // choice starts at the deepest.
  TextureSource image{4, 4, pixels, true, false, false, 15};
  // Forgets the textures made during construction, so just this image's attempts are counted.
  m.device->log.textureAttempts.clear();
  EXPECT_NE(m.renderer->createTexture(image), 0u);
  // The first format works, so no other is tried.
  ASSERT_EQ(m.device->log.textureAttempts.size(), 1u);
  EXPECT_EQ(m.device->log.textureAttempts[0].format.bitCount, 32u) << "15 bits wanted: the deepest first";

  // The 32- and 24-bit surfaces cannot be made: the next shallower follow.
  config->refusedTextureDepths = {32, 24};
  m.device->log.textureAttempts.clear();
  const SurfaceId t = m.renderer->createTexture(image);
  EXPECT_NE(t, 0u);
  std::vector<uint32_t> tried;
  // Keeps the depths alone; the two entries of 32 are the formats with and without alpha.
  for (const SurfaceDesc& d : m.device->log.textureAttempts) tried.push_back(d.format.bitCount);
  // Both 32-bit formats (with and without alpha) serve an opaque image.
  EXPECT_EQ(tried, (std::vector<uint32_t>{32, 32, 24, 16}));
  // The device shares this configuration, so the change reaches the renderer already made. With
  // each depth refused, the result is the null surface.
  config->refusedTextureDepths = {32, 24, 16};
  EXPECT_EQ(m.renderer->createTexture(image), 0u) << "no format: no texture";
}

// Sizes the buffer to the surface, clears it and describes it with rows that follow each other
// without padding. The result points into the caller's vector, so a second call on the same vector
// ends the use of an earlier lock.
LockedSurface lockedOf(std::vector<uint8_t>& bits, uint32_t w, uint32_t h, const PixelFormat& f) {
  bits.assign(static_cast<std::size_t>(w) * h * (f.bitCount / 8), 0);
  return {bits.data(), static_cast<int32_t>(w * (f.bitCount / 8)), w, h, f};
}

TEST(TextureUpload, SixteenBitsAverageTheNeighbourhoodAtEqualSizes) {
  // 2 x 2 image: rows (store order) [A B] [C D]; each texel sums itself with
  // its left, upper and upper-left neighbours (indices clamped at 0).
  const std::vector<uint32_t> px = {0xFF000000u, 0xFFFC0000u, 0xFF00FC00u, 0xFF0000FCu};
  const TextureSource image{2, 2, px, true, false, false, 16};
  std::vector<uint8_t> bits;
  const LockedSurface t = lockedOf(bits, 2, 2, rgbFormat(16, 0xF800, 0x7E0, 0x1F, 0));
  fillTexture(t, image, builtInTextureSettings());
  const auto* out = reinterpret_cast<const uint16_t*>(bits.data());
  // The sum of four 8-bit values has 10 bits. Shifting by 5 divides by four and leaves 5 bits, and
  // shifting by 4 leaves the 6 of green. Twice 0xFC is 504, which gives 15 in red and 31 in green.
  const auto rgb565 = [](uint32_t r, uint32_t g, uint32_t b) {
    return (r >> 5) << 11 | (g >> 4) << 5 | (b >> 5);
  };
  // Texel A has no neighbours to the left or above, so clamping counts black A four times.
  EXPECT_EQ(out[0], rgb565(0, 0, 0));
  EXPECT_EQ(out[1], rgb565(0xFC * 2, 0, 0)) << "B and A, each twice";
  EXPECT_EQ(out[2], rgb565(0, 0xFC * 2, 0));
  // Each of the colours enters once: 252 gives 7 in red and blue and 15 in green.
  EXPECT_EQ(out[3], rgb565(0xFC, 0xFC, 0xFC)) << "all four";
  // Filtering off (or a dynamic image): the pixel itself.
  TextureSettings off = builtInTextureSettings();
  // The same surface is filled again, so this result replaces the average.
  off.disableFilteringAtLoad = true;
  fillTexture(t, image, off);
  // Blue alone, cut from 8 bits to 5: 0xFC >> 3 is 31, in the lowest bits of the word.
  EXPECT_EQ(out[3], 0xFC >> 3);
}

TEST(TextureUpload, ThirtyTwoBits) {
  const PixelFormat argb = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  const std::vector<uint32_t> px = {0x80102030u, 0xFF405060u};
  std::vector<uint8_t> bits;
  // Equal sizes: copied.
  LockedSurface same = lockedOf(bits, 2, 1, argb);
  fillTexture(same, {2, 1, px, false, false, false, 32}, builtInTextureSettings());
  // At equal sizes the 32-bit path does no averaging, unlike the 16-bit one, so the second pixel
  // arrives unchanged.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(bits.data())[1], 0xFF405060u);
  // Doubled: bilinear, the right neighbour of the last column is itself.
  LockedSurface wide = lockedOf(bits, 4, 1, argb);
  fillTexture(wide, {2, 1, px, false, false, false, 32}, builtInTextureSettings());
  // Taken after the last call of lockedOf, which assigns the vector anew and may move its storage;
  // the second fill below writes to the same memory.
  const auto* out = reinterpret_cast<const uint32_t*>(bits.data());
  EXPECT_EQ(out[0], 0x80102030u);
  // Column 1 of 4 lies at 1 * 2 / 4 = 0.5 in the source. Alpha is (128 + 255) / 2 = 191, which is
  // 0xBF, and red (0x10 + 0x40) / 2 = 0x28.
  EXPECT_EQ(out[1], 0xBF283848u) << "half way: (0x80 + 0xFF) / 2 rounded down, per channel";
  EXPECT_EQ(out[3], 0xFF405060u);
  // Nearest for a dynamic image.
  fillTexture(wide, {2, 1, px, false, false, true, 32}, builtInTextureSettings());
  // The same column at 0.5 now takes one pixel whole, so the blended value from before is
  // overwritten.
  EXPECT_EQ(out[1], 0xFF405060u) << "0.5 rounds to the second pixel";
}

TEST(TextureUpload, OtherDepthsAreLeftAlone) {
  const std::vector<uint32_t> px = {0xFFFFFFFFu};
  std::vector<uint8_t> bits;
  LockedSurface t = lockedOf(bits, 1, 1, rgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0));
  fillTexture(t, {1, 1, px, true, false, false, 24}, builtInTextureSettings());
  // The source pixel is white, so bytes still at zero mean that the 24-bit surface was not written
  // at all.
  EXPECT_EQ(bits, std::vector<uint8_t>(3, 0));
}

// --- Combination modes -------------------------------------------------------------------

TEST(Combination, Modes) {
  // The base device, with two stages and each probe passed. The others are copies that differ in a
  // few fields, so a different mode can be traced to those fields.
  CombinationDevice two;
  two.stages = 2;
  two.blendStages = 8;
  two.textureOpCaps = kTexOpModulate2x;
  std::fill(std::begin(two.probes), std::end(two.probes), true);
  CombinationDevice one = two;
  one.stages = 1;
  one.blendStages = 1;
  CombinationDevice none = two;
  none.stages = 0;
  CombinationDevice noProbe4 = two;
  noProbe4.probes[4] = false;
  // Copied from the device that does reach mode 5, so nothing but the two adapter numbers stands
  // between it and that mode.
  CombinationDevice broken = noProbe4;
  broken.vendorId = 0x102B;
  broken.deviceId = 0x0525;
  CombinationDevice refmapsOff = two;
  refmapsOff.disableRefmapOptimizations = true;
  // The rules look at two things in a colour: whether its channels are equal, and whether red is
  // above 240. kGrey is grey but dim, kRed bright but not grey, and kDimRed, with red at 224,
  // neither.
  constexpr uint32_t kWhite = 0xFFFFFF, kGrey = 0x808080, kRed = 0xFF0000, kDimRed = 0xE00000;
  // In the item the first number tells the maps: 1 the colour map, 2 the reflection map, 3 both.
  // Then come the reflection's colour, the option for mode 5 and the plain flag.
  struct Case {
    const char* what;
    const CombinationDevice* device;
    CombinationInput item;
    int mode;
  };
  // With both maps on two stages, white gives mode 4 and grey with the option gives 5 on the
  // device whose probe 4 failed. What fits neither, such as the dim red, ends in mode 3.
  const Case cases[] = {
      {"no stages", &none, {3, kWhite, false, false}, 0},
      {"untextured", &two, {0, kWhite, false, false}, 0},
      {"colour map", &two, {1, kWhite, false, false}, 1},
      {"one stage, both maps", &one, {3, kWhite, false, false}, 3},
      {"one stage, bright reflection", &one, {2, kWhite, false, false}, 2},
      {"one stage, dim reflection, one blend stage", &one, {2, kGrey, false, false}, 3},
      {"two stages, bright both", &two, {3, kWhite, false, false}, 4},
      {"two stages, grey with the option", &noProbe4, {3, kGrey, true, false}, 5},
      {"mode 5 never on that adapter", &broken, {3, kGrey, true, false}, 3},
      {"mode 5 needs grey", &noProbe4, {3, kDimRed, true, false}, 3},
      {"bright non-grey: red above 240", &two, {3, kRed, false, false}, 4},
      {"two stages, dim reflection", &two, {2, kGrey, false, false}, 6},
      {"plain turns 4 into 3", &two, {3, kWhite, false, true}, 3},
      {"the setting turns 6 into 3", &refmapsOff, {2, kGrey, false, false}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(combinationMode(c.item, *c.device), c.mode) << c.what;
  // Whatever else holds, never mode 5 on the adapter.
  for (uint32_t tint : {kWhite, kGrey, 0x101010u, 0xE4E4E4u})
    for (bool option : {false, true}) EXPECT_NE(combinationMode({3, tint, option, false}, broken), 5);
}

TEST(Combination, Filters) {
  // One value serves for both min and mag, since the two filters are expected to be equal.
  struct Case {
    int32_t flags;
    uint32_t min, mip;
  };
  // Bit 1 makes min and mag linear, bit 2 switches the mip filter on and bit 4 makes it linear.
  // Bit 4 without bit 2 leaves it off, so flags 4 gives none where 7 gives linear.
  for (const Case& c : {Case{0, kFilterPoint, kFilterNone}, Case{1, kFilterLinearValue, kFilterNone},
                        Case{2, kFilterPoint, kFilterPoint}, Case{7, kFilterLinearValue, kFilterLinearValue},
                        Case{4, kFilterPoint, kFilterNone}}) {
    const StageFilters f = stageFilters(c.flags);
    EXPECT_EQ(f.min, c.min) << c.flags;
    EXPECT_EQ(f.mag, c.min) << c.flags;
    EXPECT_EQ(f.mip, c.mip) << c.flags;
  }
}

// --- The vertex ring ----------------------------------------------------------------------

TEST(VertexRingRules, CapacityAndWrapAtExactlyTheEnd) {
  // 1023 is 341 whole triangles; the capacity is a multiple of three, so no triangle is split at
  // the end of the ring.
  EXPECT_EQ(VertexRing::capacityFor(64), 1023u);
  EXPECT_EQ(VertexRing::capacityFor(0), 0u);
  auto config = std::make_shared<SimulatedDeviceConfig>(commonDeviceConfig());
  SimulatedDevice device(config);
  // A device, so that a vertex buffer can be made: 4 triangles of room.
  SurfaceDesc rt;
  // The steps build on each other: a target, a depth surface attached to it, the device on that
  // target, and then the vertex buffer. Hence ASSERT and not EXPECT.
  rt.fields = kDescCaps | kDescWidth | kDescHeight;
  rt.width = rt.height = 4;
  rt.caps = kCaps3DDevice;
  SurfaceId target = 0, depth = 0;
  ASSERT_EQ(device.createSurface(rt, &target), kOk);
  SurfaceDesc zd;
  zd.caps = kCapsZBuffer;
  ASSERT_EQ(device.createSurface(zd, &depth), kOk);
  ASSERT_EQ(device.addAttachedSurface(target, depth), kOk);
  ASSERT_EQ(device.createDevice(0, target), kOk);
  ASSERT_EQ(device.createVertexBuffer(0, kFvfXyzRhw | kFvfDiffuse | kFvfSpecular | kFvfTex2, 12), kOk);
  VertexRing ring;
  // Must not exceed the 12 vertices the buffer was made with, since the ring works with the number
  // given here.
  ring.reset(12);
  std::vector<raster::ScreenTriangle> tris(5);
  tris[0].v[0].x = 32;  // 2.0 pixels
  // The steps share one ring, so their order matters: each starts at the fill the one before it
  // left. The last finds 9, and as 9 + 3 reaches 12 exactly, it wraps to 0 and leaves 3.
  struct Step {
    uint32_t triangles;
    bool discard;
    uint32_t start;
    uint32_t fillAfter;
  };
  // 2 triangles (6) fit; 2 more reach 12 exactly: wrap and discard; 1 fits
  // behind; 3 reach 12 from 3: wrap again.
  const Step steps[] = {{2, false, 0, 6}, {2, true, 0, 6}, {1, false, 6, 9}, {1, true, 0, 3}};
  for (const Step& s : steps) {
    // Emptied for each step, so entry 0 of both logs belongs to this submission.
    device.log.vbLocks.clear();
    device.log.draws.clear();
    ASSERT_EQ(ring.submit(device, std::span(tris).first(s.triangles)), kOk);
    ASSERT_EQ(device.log.vbLocks.size(), 1u);
    EXPECT_EQ((device.log.vbLocks[0].flags & kLockDiscardContents) != 0, s.discard) << s.triangles;
    // The two flags exclude each other. Behind the fill mark the ring promises not to touch
    // vertices the device may still be reading; on going back to the start it gives up the old
    // contents instead.
    EXPECT_EQ((device.log.vbLocks[0].flags & kLockNoOverwrite) != 0, !s.discard);
    EXPECT_EQ(device.log.draws[0].start, s.start);
    EXPECT_EQ(device.log.draws[0].count, s.triangles * 3);
    EXPECT_EQ(ring.fill(), s.fillAfter);
  }
  EXPECT_FLOAT_EQ(device.vertices()[0].x, 2.0f) << "x and y lose their 4 fraction bits";
  // More than the whole ring: batches of the capacity.
  device.log.draws.clear();
  // Smaller than the buffer, which is allowed. Five triangles are 15 vertices and go out as 6, 6
  // and 3.
  ring.reset(6);
  ASSERT_EQ(ring.submit(device, std::span(tris).first(5)), kOk);
  ASSERT_EQ(device.log.draws.size(), 3u);
  EXPECT_EQ(device.log.draws[0].count, 6u);
  EXPECT_EQ(device.log.draws[2].count, 3u);
  // A ring without room for one triangle refuses instead of spinning.
  ring.reset(2);
  // Two vertices cannot hold a triangle, so no batch size would ever make progress.
  EXPECT_EQ(ring.submit(device, std::span(tris).first(1)), kFailed);
}

// --- State caches and default state -------------------------------------------------------

TEST_F(DeviceRules, StatesGoThroughTheCaches) {
  Made m = makeRenderer(base, common());
  ASSERT_TRUE(m.renderer->usable());
  // The default state holds on the device and in the cache alike.
  struct Case {
    RS state;
    uint32_t value;
  };
  for (const Case& c :
       {Case{RS::alphaFunc, kCmpGreaterEqual}, Case{RS::alphaRef, 1}, Case{RS::srcBlend, kBlendOne},
        Case{RS::destBlend, kBlendZero}, Case{RS::cullMode, kCullCcw}, Case{RS::zFunc, kCmpLessEqual},
        Case{RS::clipping, 0}, Case{RS::textureFactor, 0xFFFFFFFFu}, Case{RS::ditherEnable, 1}}) {
    // The device and the cache are asked separately. If the cache held a value the device does
    // not, it would swallow a call that is needed.
    EXPECT_EQ(m.device->renderState(c.state), c.value) << static_cast<uint32_t>(c.state);
    EXPECT_EQ(m.renderer->states().renderState(c.state), c.value);
  }
  // Stage 0 passes one argument through and stage 1 is off, so a draw that sets no stages of its
  // own uses a single stage.
  EXPECT_EQ(m.device->stageState(0, TSS::colorOp), kOpSelectArg2);
  EXPECT_EQ(m.device->stageState(1, TSS::colorOp), kOpDisable);
  // A second frame sets only what changed, so two identical frames make the
  // same (small) number of calls, and no call repeats a value.
  ASSERT_TRUE(m.renderer->renderFrame());
  m.device->log.renderStateCalls.clear();
  ASSERT_TRUE(m.renderer->renderFrame());
  const std::size_t second = m.device->log.renderStateCalls.size();
  m.device->log.renderStateCalls.clear();
  ASSERT_TRUE(m.renderer->renderFrame());
  EXPECT_EQ(m.device->log.renderStateCalls.size(), second);
  StateCache cache(m.device);
  // A new cache knows nothing of the device. Reading back fills it, so that the equal value set
  // next can be recognised.
  cache.readBack();
  const std::size_t before = m.device->log.renderStateCalls.size();
  cache.setRenderState(RS::alphaRef, m.device->renderState(RS::alphaRef));
  EXPECT_EQ(m.device->log.renderStateCalls.size(), before) << "an equal value is not sent";
  cache.setRenderState(RS::alphaRef, 7);
  EXPECT_EQ(m.device->log.renderStateCalls.size(), before + 1);
}

TEST_F(DeviceRules, ProbesRunOncePerRenderer) {
  auto config = common();
  // A mixed pattern, so a probe answered from the wrong slot shows. Probe 1 has to pass, as the
  // renderer is unusable without it.
  config->probes = {true, true, false, true, false, true, false};
  Made m = makeRenderer(base, config);
  ASSERT_TRUE(m.renderer->probesDone());
  // One validation for each of the seven probes; a probe that fails is not tried a second time.
  EXPECT_EQ(m.device->log.validations, 7u);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(m.renderer->probe(i), config->probes[static_cast<std::size_t>(i)]) << i;
  // A new size marks the device for re-creation, which the next frame carries out.
  m.renderer->setSize(80, 60);
  ASSERT_TRUE(m.renderer->renderFrame());
  EXPECT_EQ(m.device->log.validations, 7u) << "a re-created device is not probed again";
  // Probe textures are gone again.
  for (const auto& [id, s] : m.device->surfaces()) EXPECT_EQ(s.desc.caps & kCapsTexture, 0u);
}

// --- Frames, loss and re-creation ----------------------------------------------------------

TEST_F(DeviceRules, AFrameDrawsThroughTheRing) {
  Made m = makeRenderer(base, common());
  m.device->log.draws.clear();
  ASSERT_TRUE(m.renderer->renderFrame());
  // The background does not cover the frame: it is drawn when painted.
  renderer::test::Page page(64, 48);
  // The checks on the draws come after painting, since a frame whose background does not cover it
  // is drawn here and not in renderFrame.
  m.renderer->paint(page.dc, {0, 0, 64, 48});
  EXPECT_FALSE(m.device->log.draws.empty());
  EXPECT_GT(m.device->log.scenes, 0u);
  // The world has one sphere. Which path it takes is left open, but it must be counted once and
  // not on both.
  EXPECT_EQ(m.renderer->softwarePathMeshes() + m.renderer->devicePathMeshes(), 1u);
}

TEST_F(DeviceRules, ALostSurfaceIsRecreatedAndTheNextFrameDraws) {
  Made m = makeRenderer(base, common());
  ASSERT_TRUE(m.renderer->renderFrame());
  renderer::test::Page page(64, 48);
  // Happens behind the renderer's back after a good frame; it learns of the loss when paint tries
  // to present.
  m.device->loseTargets();
  m.renderer->paint(page.dc, {0, 0, 64, 48});
  EXPECT_TRUE(m.renderer->needsRecreation()) << "presentation found the target lost";
  m.device->log.draws.clear();
  // Re-creation is part of drawing the next frame; the caller does nothing beyond asking for it.
  ASSERT_TRUE(m.renderer->renderFrame());
  EXPECT_FALSE(m.renderer->needsRecreation());
  for (const auto& [id, s] : m.device->surfaces()) EXPECT_FALSE(s.lost) << "the lost target was released";
  m.renderer->paint(page.dc, {0, 0, 64, 48});
  // Presenting again shows that the new target works, as a lost one would set the mark once more.
  EXPECT_FALSE(m.renderer->needsRecreation());
  EXPECT_FALSE(m.device->log.draws.empty()) << "the next frame draws";
}

TEST_F(DeviceRules, ChangesThatMarkRecreation) {
  struct Case {
    const char* what;
    void (*change)(Direct3DRenderer&);
    bool recreate;
  };
  // The base is 64 by 48, so that size changes nothing while 10 by 10 does. Antialiasing changes
  // nothing either, because the common device does not offer it.
  const Case cases[] = {
      {"size", [](Direct3DRenderer& r) { r.setSize(10, 10); }, true},
      {"same size", [](Direct3DRenderer& r) { r.setSize(64, 48); }, false},
      {"dither", [](Direct3DRenderer& r) { r.setDithered(!r.isDithered()); }, true},
      {"antialias without the device's support", [](Direct3DRenderer& r) { r.setAntialiased(true); }, false},
      {"display", [](Direct3DRenderer& r) { r.displayChanged(); }, true},
      {"palette", [](Direct3DRenderer& r) { r.paletteChanged(); }, true},
  };
  for (const Case& c : cases) {
    // A new renderer for each case, since a mark set by one change would hide what the next one
    // does.
    Made m = makeRenderer(base, common());
    ASSERT_FALSE(m.renderer->needsRecreation()) << c.what;
    c.change(*m.renderer);
    EXPECT_EQ(m.renderer->needsRecreation(), c.recreate) << c.what;
  }
}

TEST_F(DeviceRules, FoggedItemsDrawWithTheFogColour) {
  w.camera->setEnvEffectNear(3.0f);
  w.camera->setEnvEffectFar(14.0f);
  auto fog = std::make_unique<scene::Fog>();
  // Each channel times 255 gives 102, 153 and 204, that is 0x66, 0x99 and 0xCC. With a full alpha
  // byte this is the 0xFF6699CC expected below.
  fog->setColor({0.4f, 0.6f, 0.8f});
  renderer::test::adopt(*w.root, std::move(fog), w.world);
  // Made after the fog is in the world; the draws are cleared next, so that those checked come
  // from this frame.
  Made m = makeRenderer(base, common());
  m.device->log.draws.clear();
  ASSERT_TRUE(m.renderer->renderFrame());
  renderer::test::Page page(64, 48);
  m.renderer->paint(page.dc, {0, 0, 64, 48});
  ASSERT_FALSE(m.device->log.draws.empty());
  for (const auto& d : m.device->log.draws) {
    EXPECT_TRUE(d.fogEnable);
    // The item's clean state must not leave the default white.
    EXPECT_EQ(d.fogColor, 0xFF6699CCu);
  }
}

TEST_F(DeviceRules, TheSecondPassAddsAReflectionAndMultipliesByABumpMap) {
  // One texture stage: a colour map with a second map is drawn in two passes.
  auto config = common();
  config->desc.maxTextureBlendStages = 1;
  config->desc.maxSimultaneousTextures = 1;
  // The reflection is added on top: its colour times its alpha, plus what is there. For the bump
  // map the two factors give source times target twice over, so a grey of 0x80 leaves the first
  // pass nearly as it was and white doubles it.
  const struct {
    const char* what;
    bool bump;
    uint32_t src, dest;
  } cases[] = {{"reflection", false, kBlendSrcAlpha, kBlendOne},
               {"bump map", true, kBlendDestColor, kBlendSrcColor}};
  for (const auto& c : cases) {
    // A world of its own instead of the fixture's, so the ball is the one mesh and the passes can
    // be counted.
    TestWorld t;
    t.pointLight({0, 0, 5});
    auto& wood = t.image(4, 4, renderer::test::checker(4, 4, 1, 0x804020, 0xC08040), "wood");
    auto& second = t.image(4, 4, renderer::test::checker(4, 4, 2, 0x808080, 0xFFFFFF), "second");
    scene::Material& m = t.material("ball", {1, 1, 1}, {1, 1, 1});
    m.setColorMap(&wood);
    if (c.bump) {
      m.setBumpMap(&second);
    } else {
      m.setReflectionMap(&second);
    }
    t.sphere(*t.root, &m, {0, 0, 0});
    SoftwareRenderer from(&t.world);
    from.setSize(64, 48);
    Made made = makeRenderer(from, config);
    made.device->log.draws.clear();
    ASSERT_TRUE(made.renderer->renderFrame()) << c.what;
    renderer::test::Page page(64, 48);
    made.renderer->paint(page.dc, {0, 0, 64, 48});
    std::vector<SimulatedDevice::Log::Draw> passes;
    // Draws without a texture, such as a plain background, are left out of the count.
    for (const auto& d : made.device->log.draws)
      if (d.texture0) passes.push_back(d);
    ASSERT_EQ(passes.size(), 2u) << c.what << ": the colour map, then the second map";
    EXPECT_FALSE(passes[0].blend) << c.what;
    EXPECT_NE(passes[1].texture0, passes[0].texture0) << c.what;
    EXPECT_TRUE(passes[1].blend) << c.what;
    // The blend factors tell the two cases apart; the order and number of the passes are the same
    // in both.
    EXPECT_EQ(passes[1].srcBlend, c.src) << c.what;
    EXPECT_EQ(passes[1].destBlend, c.dest) << c.what;
  }
}

TEST_F(DeviceRules, ATextureFollowsItsImage) {
  // Both checker colours are black, so the texture starts evenly black and a change to white
  // touches each texel.
  auto& picture = w.image(4, 4, renderer::test::checker(4, 4, 1, 0x000000, 0x000000));
  scene::Material& m = w.material("painted", {1, 1, 1}, {1, 1, 1});
  m.setColorMap(&picture);
  w.sphere(*w.root, &m, {0, 0, 2}, 1.0f);
  Made made = makeRenderer(base, common());
  renderer::test::Page page(64, 48);
  // Draws and paints one frame and returns the bytes of the first texture used. The fixture's red
  // sphere has no map and is passed over. A frame without a textured draw fails the test and gives
  // an empty list.
  const auto texels = [&]() -> std::vector<uint8_t> {
    made.device->log.draws.clear();
    EXPECT_TRUE(made.renderer->renderFrame());
    made.renderer->paint(page.dc, {0, 0, 64, 48});
    for (const auto& d : made.device->log.draws)
      if (d.texture0) return made.device->surface(d.texture0)->bits;
    ADD_FAILURE() << "no textured draw";
    return {};
  };
  const std::vector<uint8_t> black = texels();
  std::span<uint8_t> store = picture.mutablePixels();
  std::fill(store.begin(), store.end(), uint8_t{0xFF});
  // Reports the edit after the whole store is written and before the next frame, which has to
  // upload the new pixels.
  picture.pixelsChanged();
  const std::vector<uint8_t> white = texels();
  EXPECT_NE(black, white) << "the changed pixels were uploaded";
  // An opaque image takes the 32-bit format without alpha: its colour bytes.
  for (std::size_t i = 0; i < white.size(); ++i) {
    // Every fourth byte is the unused one of the format without alpha, so its value is left
    // unchecked.
    if (i % 4 != 3) {
      EXPECT_EQ(white[i], 0xFF) << i;
    }
  }
}

// --- Per-mesh geometry path -----------------------------------------------------------------

TEST(MeshPath, Rules) {
  // The cases below point at these three settings, so they must outlive the table. Each copy
  // changes one switch.
  DeviceSettings s = builtInDeviceSettings();
  DeviceSettings forced = s;
  forced.forceSoftwareTnL = true;
  DeviceSettings onShift = s;
  onShift.forceSoftwareTnLOnShift = true;
  struct Case {
    const char* what;
    const DeviceSettings* settings;
    MeshPathInput in;
    bool software;
  };
  MeshPathInput plain;
  // Starts from a default input and lets the case change just the fields it is about, so the rest
  // stays as in the plain mesh.
  auto with = [](auto f) {
    MeshPathInput in;
    f(in);
    return in;
  };
  // Edges, falloff and the forced setting send a mesh down the software path whatever was
  // requested. A reflection, a software shader or too many lights do so only with certain request
  // bits, so those appear with and without them.
  const Case cases[] = {
      {"plain mesh", &s, plain, false},
      {"forced", &forced, plain, true},
      {"shift without the setting", &s, with([](MeshPathInput& i) { i.shiftHeld = true; }), false},
      {"shift with the setting", &onShift, with([](MeshPathInput& i) { i.shiftHeld = true; }), true},
      {"reflection, 0x4 request", &s, with([](MeshPathInput& i) {
         i.activeReflection = true;
         i.requested = 4;
       }),
       false},
      {"reflection, 0x2 request", &s, with([](MeshPathInput& i) {
         i.activeReflection = true;
         i.requested = 2;
       }),
       true},
      {"reflection, 0x8|0x200 request", &s, with([](MeshPathInput& i) {
         i.activeReflection = true;
         // This is 0x8 and 0x200 together, the second request that sends an active reflection to
         // the software path.
         i.requested = 0x208;
       }),
       true},
      {"edges", &s, with([](MeshPathInput& i) { i.edges = true; }), true},
      {"falloff", &s, with([](MeshPathInput& i) { i.opacityFalloff = true; }), true},
      {"shader without 0x2", &s, with([](MeshPathInput& i) { i.softwareShader = true; }), false},
      {"shader with 0x2", &s, with([](MeshPathInput& i) {
         i.softwareShader = true;
         i.requested = 2;
       }),
       true},
      {"lights over the limit with 0x2", &s, with([](MeshPathInput& i) {
         // Nine lights exceed the limit of eight; the next case has exactly eight and stays on the
         // device, so the comparison is strict.
         i.lights = 9;
         i.maxActiveLights = 8;
         i.requested = 2;
       }),
       true},
      {"lights at the limit", &s, with([](MeshPathInput& i) {
         i.lights = 8;
         i.maxActiveLights = 8;
         i.requested = 2;
       }),
       false},
      {"no limit", &s, with([](MeshPathInput& i) {
         // The limit is left at its default, which stands for no limit, so even 99 lights stay on
         // the device.
         i.lights = 99;
         i.requested = 2;
       }),
       false},
  };
  // Calls the rule directly with a filled-in input, so no renderer or device is needed.
  for (const Case& c : cases) EXPECT_EQ(meshUsesSoftwarePipeline(c.in, *c.settings), c.software) << c.what;
}

TEST(Premultiplied, Decision) {
  auto config = std::make_shared<SimulatedDeviceConfig>(commonDeviceConfig());
  TestWorld w;
  SoftwareRenderer base(&w.world);
  // Mode 0 lets the fog decide: premultiplied without it, not with it. Mode 1 says yes even in
  // fog, and mode 2 says no even without it.
  struct Case {
    int32_t mode;
    bool fog;
    bool answer;
  };
  for (const Case& c :
       {Case{0, false, true}, Case{0, true, false}, Case{1, true, true}, Case{2, false, false}}) {
    DeviceSettings s = builtInDeviceSettings();
    s.premultipliedAlphaMode = c.mode;
    // The decision is asked of a renderer built at 0 by 0, without drawing a frame.
    Made m = makeRenderer(base, config, s);
    EXPECT_EQ(m.renderer->premultipliedFor(c.fog), c.answer) << c.mode << " " << c.fog;
  }
}

}  // namespace
}  // namespace kwm::device
