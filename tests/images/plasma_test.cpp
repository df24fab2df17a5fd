// The plasma image: its parameters and their checks, the warp curves and
// knot editing, the record with its scaled bytes, lazy regeneration, and the
// picture itself (tiling, determinism, the neutral blend, one golden picture
// per cell layout). Rewrite the goldens with the update_plasma_goldens target
// (plasma_tests --gtest_filter=PlasmaGolden.* --update-goldens).
#include "images/image_plasma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "golden.h"
#include "images/plasma_generator.h"
#include "images/register.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::images {
namespace {

using Bytes = std::vector<uint8_t>;

// Compares the parameter sets member by member and stops at the first difference. A new member of
// PlasmaParameters has to be added here too, or the tests on refused arguments and on copies would
// not notice when it changes or gets lost. A member that is not a number never equals itself, so
// such a set differs even from its own copy.
bool sameParameters(const PlasmaParameters& a, const PlasmaParameters& b) {
  if (a.subdivHoriz != b.subdivHoriz || a.subdivVert != b.subdivVert ||
      a.cellSubdivHoriz != b.cellSubdivHoriz || a.cellSubdivVert != b.cellSubdivVert || a.seed != b.seed ||
      a.roughness != b.roughness || a.type != b.type || a.distortion != b.distortion)
    return false;
  for (int i = 0; i < kPlasmaColors; ++i)
    if (!(a.colors[i] == b.colors[i])) return false;
  for (int i = 0; i < kPlasmaFields; ++i)
    if (a.aWeights[i] != b.aWeights[i] || a.bWeights[i] != b.bWeights[i]) return false;
  for (int i = 0; i < kPlasmaWarpMaps; ++i)
    if (!(a.warps[i] == b.warps[i])) return false;
  return true;
}

// A plasma in a world with one material that shows it, so that what the
// image tells the materials can be seen.
struct PlasmaWorld {
  // The world owns the image and the material through the unique pointers in its lists; the two
  // raw pointers below only borrow them and stay valid as long as the objects stay in those lists.
  scene::World world;
  ImagePlasma* plasma = nullptr;
  scene::Material* material = nullptr;

  // Builds image and material, links them, and leaves the material unmarked. The raw pointers are
  // taken before the unique pointers are moved into the world, because after the move the locals
  // are empty. The check is an EXPECT since a fatal ASSERT returns from the function, which a
  // constructor does not allow.
  PlasmaWorld() {
    auto p = std::make_unique<ImagePlasma>();
    p->attach(&world);
    plasma = p.get();
    world.images().push_back(std::move(p));
    auto m = std::make_unique<scene::Material>();
    m->attach(&world);
    EXPECT_TRUE(m->setColorMap(plasma));
    material = m.get();
    world.materials().push_back(std::move(m));
    // Clears whatever mark the setup left, so a stale texture seen later comes from the change
    // under test.
    material->clearTextureStale();
  }
};

// Warp maps 2 and 3 shape the two mixes, and without knots they are 0.5
// whatever goes in: a picture that shows its weighted fields gives them
// straight lines from (0, 0) to (1, 1).
void straightMixes(PlasmaParameters& p) {
  p.warps[2] = p.warps[3] = WarpMap{false, {{0.0f, 0.0f}, {1.0f, 1.0f}}};
}

// Starts from the defaults and takes the subdivisions as powers of two: sized(5, 4) gives a
// picture of 32 x 16. The values go straight into the struct, past the setters' checks, so a test
// can hand the generator a 13 or a 0 that the setters refuse.
PlasmaParameters sized(int32_t h, int32_t v) {
  PlasmaParameters p;
  p.subdivHoriz = h;
  p.subdivVert = v;
  straightMixes(p);
  return p;
}

// Returns the pixels at four bytes each, in the order blue, green, red, alpha. When generation
// fails the test is marked failed but goes on, so callers that index into the result check its
// size first.
Bytes picture(const PlasmaParameters& p) {
  Bytes out;
  EXPECT_TRUE(generatePlasma(p, out));
  return out;
}

// --- Parameters ---------------------------------------------------------------

TEST(PlasmaParameters, ANewImageHasTheDocumentedDefaultsAndNoPicture) {
  ImagePlasma p;
  EXPECT_EQ(p.subdivHoriz(), 0);
  EXPECT_EQ(p.subdivVert(), 0);
  EXPECT_EQ(p.cellSubdivHoriz(), 0);
  EXPECT_EQ(p.roughness(), 0);
  EXPECT_EQ(p.plasmaType(), 0);
  EXPECT_EQ(p.distortion(), 0.0f);
  EXPECT_EQ(p.seed(), kPlasmaDefaultSeed);
  // A weight of 1 on one field per mix goes with these colours: field 6 for mix a and field 7 for
  // mix b, the two that tests further down set to 0 when they want a mix without its default
  // field.
  const ColorRGB colors[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    ColorRGB c;
    ASSERT_EQ(p.color(i, c), PlasmaCheck::ok);
    EXPECT_EQ(c, colors[i]) << i;
  }
  for (int i = 0; i < 16; ++i) {
    // The start values of -1 are no default, so a getter that answers ok without writing its
    // result is caught.
    float a = -1, b = -1;
    ASSERT_EQ(p.aWeight(i, a), PlasmaCheck::ok);
    ASSERT_EQ(p.bWeight(i, b), PlasmaCheck::ok);
    EXPECT_EQ(a, i == 6 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(b, i == 7 ? 1.0f : 0.0f) << i;
  }
  for (int m = 0; m < 4; ++m) {
    int32_t n = -1;
    ASSERT_EQ(p.numWarpKnots(m, n), PlasmaCheck::ok);
    EXPECT_EQ(n, 0);
  }
  // Nothing is made while a subdivision is 0.
  p.preparePixels();
  EXPECT_FALSE(p.isAvailable());
  EXPECT_EQ(p.regenerations(), 0u);
  // One subdivision alone is not enough: the other is still 0, so the next preparePixels again
  // makes nothing. With 3 and 2 set the picture is 2^3 = 8 wide and 2^2 = 4 high.
  ASSERT_EQ(p.setSubdivHoriz(3), PlasmaCheck::ok);
  p.preparePixels();
  EXPECT_FALSE(p.isAvailable());
  ASSERT_EQ(p.setSubdivVert(2), PlasmaCheck::ok);
  p.preparePixels();
  EXPECT_TRUE(p.isAvailable());
  EXPECT_EQ(p.width(), 8);
  EXPECT_EQ(p.height(), 4);
  EXPECT_EQ(p.sourceFormat(), 32);
  EXPECT_TRUE(p.opaque());
}

// Runs each refused call on a fresh, settled plasma and checks three things: the answer names the
// right check, the parameters are as before, and neither the image nor its material is marked. A
// setter that marks first and checks afterwards would fail here.
TEST(PlasmaParameters, RefusedArgumentsSayWhichCheckAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<PlasmaCheck(ImagePlasma&)> call;
    PlasmaCheck expected;
  };
  // Targets for the getters in the table, captured by reference. Their contents after a refused
  // call are not checked.
  float f = 0;
  bool b = false;
  int32_t n = 0;
  ColorRGB c;
  const Case cases[] = {
      {"setPlasmaType(5)", [](ImagePlasma& p) { return p.setPlasmaType(5); }, PlasmaCheck::plasmaType},
      {"setPlasmaType(-1)", [](ImagePlasma& p) { return p.setPlasmaType(-1); }, PlasmaCheck::plasmaType},
      {"setSubdivHoriz(13)", [](ImagePlasma& p) { return p.setSubdivHoriz(13); }, PlasmaCheck::subdivision},
      {"setSubdivVert(0)", [](ImagePlasma& p) { return p.setSubdivVert(0); }, PlasmaCheck::subdivision},
      {"setRoughness(-1)", [](ImagePlasma& p) { return p.setRoughness(-1); }, PlasmaCheck::roughness},
      {"getAWeight(16)", [&](ImagePlasma& p) { return p.aWeight(16, f); }, PlasmaCheck::field},
      {"setBWeight(-1)", [](ImagePlasma& p) { return p.setBWeight(-1, 1.0f); }, PlasmaCheck::field},
      {"getColor(4)", [&](ImagePlasma& p) { return p.color(4, c); }, PlasmaCheck::colorIndex},
      {"setColor(-1)",
       [](ImagePlasma& p) {
         // The braces hold a comma-separated colour, an otherwise valid one, so the index -1 is
         // the one thing to refuse.
         return p.setColor(-1, {1, 0, 0});
       },
       PlasmaCheck::colorIndex},
      {"setWarpSmooth(4)", [](ImagePlasma& p) { return p.setWarpSmooth(4, true); }, PlasmaCheck::warpMap},
      {"getWarpSmooth(-1)", [&](ImagePlasma& p) { return p.warpSmooth(-1, b); }, PlasmaCheck::warpMap},
      {"getNumWarpKnots(4)", [&](ImagePlasma& p) { return p.numWarpKnots(4, n); }, PlasmaCheck::warpMap},
      {"setNumWarpKnots(0, -1)", [](ImagePlasma& p) { return p.setNumWarpKnots(0, -1); },
       PlasmaCheck::warpKnot},
      {"setWarp(0, y, 2)", [](ImagePlasma& p) { return p.setWarp(0, true, 2, 0.5f); }, PlasmaCheck::warpKnot},
      {"getWarp(5, x, 0)", [&](ImagePlasma& p) { return p.warp(5, false, 0, f); }, PlasmaCheck::warpMap},
      {"insertWarpKnot(0, 3)", [](ImagePlasma& p) { return p.insertWarpKnot(0, 3); }, PlasmaCheck::warpKnot},
      {"insertWarpKnot(0, -1)", [](ImagePlasma& p) { return p.insertWarpKnot(0, -1); },
       PlasmaCheck::warpKnot},
      {"deleteWarpKnot(0, 2)", [](ImagePlasma& p) { return p.deleteWarpKnot(0, 2); }, PlasmaCheck::warpKnot},
      {"deleteWarpKnot(-1, 0)", [](ImagePlasma& p) { return p.deleteWarpKnot(-1, 0); }, PlasmaCheck::warpMap},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PlasmaWorld w;
    ASSERT_EQ(w.plasma->setSubdivHoriz(2), PlasmaCheck::ok);
    ASSERT_EQ(w.plasma->setSubdivVert(2), PlasmaCheck::ok);
    // Two knots in map 0 put the bounds where the table expects them: index 2 is the first that
    // setWarp and deleteWarpKnot refuse, while insertWarpKnot takes 2 as an append and refuses 3.
    ASSERT_EQ(w.plasma->setNumWarpKnots(0, 2), PlasmaCheck::ok);
    // The setters above leave the image marked changed, and making the picture clears that. It
    // also marks the material stale, so the material is cleared after this call and not before.
    w.plasma->preparePixels();
    w.material->clearTextureStale();
    const PlasmaParameters before = w.plasma->parameters();
    EXPECT_EQ(k.call(*w.plasma), k.expected);
    EXPECT_TRUE(sameParameters(before, w.plasma->parameters()));
    EXPECT_FALSE(w.plasma->parametersChanged());
    EXPECT_FALSE(w.material->textureStale());
  }
}

// Checks agreement, not the bounds themselves: a static check and its setter that were wrong in
// the same way would both pass. The bounds are pinned by the table of refused arguments above.
TEST(PlasmaParameters, ThePlainChecksAnswerAsTheSettersDo) {
  // The checks a caller makes before it locks, against the setters' own, on
  // every value around each bound.
  struct Case {
    const char* what;
    // Both members are plain function pointers. The lambdas in the table convert to them because
    // they capture nothing.
    PlasmaCheck (*check)(int32_t);
    PlasmaCheck (*set)(ImagePlasma&, int32_t);
  };
  const Case cases[] = {
      {"subdivision", &ImagePlasma::checkSubdivision,
       [](ImagePlasma& p, int32_t v) { return p.setSubdivHoriz(v); }},
      {"roughness", &ImagePlasma::checkRoughness,
       [](ImagePlasma& p, int32_t v) { return p.setRoughness(v); }},
      {"type", &ImagePlasma::checkPlasmaType, [](ImagePlasma& p, int32_t v) { return p.setPlasmaType(v); }},
      {"colour", &ImagePlasma::checkColorIndex, [](ImagePlasma& p, int32_t v) { return p.setColor(v, {}); }},
      {"field", &ImagePlasma::checkField, [](ImagePlasma& p, int32_t v) { return p.setAWeight(v, 0.5f); }},
      {"warp map", &ImagePlasma::checkWarpMap,
       [](ImagePlasma& p, int32_t v) { return p.setWarpSmooth(v, true); }},
  };
  for (const Case& c : cases) {
    // The list brackets the bounds in use: 3 and 4 for colours and warp maps, 4 and 5 for the
    // plasma type, 12 and 13 for the subdivisions, 15 and 16 for the fields. The two extremes
    // catch a check that overflows or tests one side alone.
    for (int32_t v : {INT32_MIN, -1, 0, 1, 3, 4, 5, 12, 13, 15, 16, INT32_MAX}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(v));
      // A new image per value keeps an accepted value from affecting the next call.
      ImagePlasma plasma;
      EXPECT_EQ(c.check(v), c.set(plasma, v));
    }
  }
}

// Each entry makes one accepted change to an image whose picture is up to date, and the image and
// the material must both be marked afterwards. The setters' answers are dropped, so an entry that
// came to be refused shows up as a missing mark. A new setter belongs in this table.
TEST(PlasmaParameters, EverySetterMarksThePictureChangedAndTellsTheMaterials) {
  const std::pair<const char*, std::function<void(ImagePlasma&)>> setters[] = {
      {"subdivHoriz", [](ImagePlasma& p) { p.setSubdivHoriz(4); }},
      {"subdivVert", [](ImagePlasma& p) { p.setSubdivVert(4); }},
      {"cellSubdivHoriz", [](ImagePlasma& p) { p.setCellSubdivHoriz(1); }},
      {"cellSubdivVert", [](ImagePlasma& p) { p.setCellSubdivVert(1); }},
      {"roughness", [](ImagePlasma& p) { p.setRoughness(2); }},
      {"seed", [](ImagePlasma& p) { p.setSeed(7); }},
      {"plasmaType", [](ImagePlasma& p) { p.setPlasmaType(4); }},
      {"distortion", [](ImagePlasma& p) { p.setDistortion(1.0f); }},
      {"color",
       [](ImagePlasma& p) {
         p.setColor(3, {1, 0, 0});
       }},
      {"aWeight", [](ImagePlasma& p) { p.setAWeight(15, 0.5f); }},
      {"bWeight", [](ImagePlasma& p) { p.setBWeight(0, 0.5f); }},
      {"warp", [](ImagePlasma& p) { p.setWarp(1, false, 0, 0.25f); }},
      {"numWarpKnots", [](ImagePlasma& p) { p.setNumWarpKnots(2, 3); }},
      {"insertWarpKnot", [](ImagePlasma& p) { p.insertWarpKnot(1, 0); }},
      {"deleteWarpKnot", [](ImagePlasma& p) { p.deleteWarpKnot(1, 0); }},
      {"warpSmooth", [](ImagePlasma& p) { p.setWarpSmooth(3, true); }},
  };
  for (const auto& [what, set] : setters) {
    SCOPED_TRACE(what);
    PlasmaWorld w;
    // The subdivisions start at 2 so that the 4 in the table is a real change, and they must be
    // nonzero for preparePixels to make a picture and clear the mark.
    w.plasma->setSubdivHoriz(2);
    w.plasma->setSubdivVert(2);
    // Map 1 needs a knot here, or setWarp and deleteWarpKnot on its knot 0 would be refused and
    // mark nothing.
    w.plasma->setNumWarpKnots(1, 1);
    w.plasma->preparePixels();
    w.material->clearTextureStale();
    // Guards the test itself: if the mark were still set from the setup, the checks after the call
    // would pass whatever the setter did.
    ASSERT_FALSE(w.plasma->parametersChanged());
    set(*w.plasma);
    EXPECT_TRUE(w.plasma->parametersChanged());
    EXPECT_TRUE(w.material->textureStale());
  }
}

// --- Warp curves and knots ---------------------------------------------------------

WarpMap curve(bool smooth, std::vector<WarpKnot> knots) { return WarpMap{smooth, std::move(knots)}; }

// Outside the knots the two kinds of curve part ways: a linear one holds the end knot's value, a
// smooth one runs on along the end segment. For knots (0.2, 0.2) and (0.6, 0.4) the slope is 0.5,
// so at 1.0 the smooth curve gives 0.4 + 0.4 * 0.5 = 0.6.
TEST(PlasmaWarp, CurvesEvaluateAsDescribed) {
  // A tent: up to 1 in the middle and down again. At 0.25 the linear curve is halfway up, 0.5,
  // while the smooth one bulges to 0.625, so the two cases tell the kinds apart on the same knots.
  const std::vector<WarpKnot> three = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};
  // Hermite at t = 0.5 of segment 0 of `three`, with the reflected knot
  // before (m0 = the chord, 1) and knot 2 after: m1 = (1 + 0.5 (0 - 1) / 0.5)
  // / 2 = 0; value = (0 + 1) / 2 + (1 / 8) m0 - (1 / 8) m1.
  const float hermiteMid = 0.5f + 0.125f;
  struct Case {
    const char* what;
    WarpMap map;
    float x;
    float expected;
  };
  // The short segment is worked out like this: both knots lie at 0.5, the length counts as 0.001,
  // so the slope is 1 / 0.001 = 1000. At 0.501 the curve is 0.001 past the last knot and gives 1 +
  // 0.001 * 1000 = 2. The empty linear segment is passed over instead, so 0.75 lies halfway from
  // (0.5, 0.8) to (1, 1), which is 0.9.
  const Case cases[] = {
      {"no knots", curve(false, {}), 0.3f, 0.5f},
      {"no knots, smooth", curve(true, {}), 0.9f, 0.5f},
      {"one knot", curve(false, {{0.2f, 0.7f}}), 0.9f, 0.7f},
      {"one knot, smooth", curve(true, {{0.2f, 0.7f}}), 0.0f, 0.7f},
      {"linear inside", curve(false, three), 0.25f, 0.5f},
      {"linear at a knot", curve(false, three), 0.5f, 1.0f},
      {"linear before the first", curve(false, three), -1.0f, 0.0f},
      {"linear after the last", curve(false, {{0.0f, 0.2f}, {0.5f, 0.6f}}), 0.9f, 0.6f},
      {"linear skips an empty segment", curve(false, {{0.0f, 0.0f}, {0.5f, 0.4f}, {0.5f, 0.8f}, {1, 1}}),
       0.75f, 0.9f},
      // Between the first and the last knot some segment holds every number;
      // only a value that is not a number finds none.
      {"linear, no segment holds x", curve(false, {{0.0f, 0.2f}, {1.0f, 0.7f}}), std::nanf(""), 0.7f},
      {"smooth, two knots is straight", curve(true, {{0.0f, 0.2f}, {1.0f, 0.6f}}), 0.25f, 0.3f},
      {"smooth, extrapolated before", curve(true, {{0.2f, 0.2f}, {0.6f, 0.6f}}), 0.0f, 0.0f},
      {"smooth, extrapolated after", curve(true, {{0.2f, 0.2f}, {0.6f, 0.4f}}), 1.0f, 0.6f},
      {"smooth, a short segment counts as 0.001 long", curve(true, {{0.5f, 0.0f}, {0.5f, 1.0f}}), 0.501f,
       2.0f},
      {"smooth Hermite", curve(true, three), 0.25f, hermiteMid},
      // Segment 1 is both the second (a reflected knot before) and the last
      // (a reflected knot after): both tangents are its chord, so it is straight.
      {"smooth, the second and last segment", curve(true, three), 0.75f, 0.5f},
      {"smooth, no segment holds x", curve(true, {{0.6f, 0.1f}, {0.2f, 0.3f}, {0.8f, 0.9f}}), std::nanf(""),
       0.0f},
  };
  // The tolerance has to allow for the slope of 1000: the float nearest to 0.501 can be off by
  // about 3e-8, which becomes 3e-5 in the result and would break a bound of 1e-5.
  for (const Case& c : cases) EXPECT_NEAR(evaluateWarp(c.map, c.x), c.expected, 1e-4f) << c.what;
}

TEST(PlasmaWarp, TheSecondSegmentAlsoTakesAReflectedKnotBefore) {
  // Knots 0..3; segment 1 runs from (0.4, 0.5) to (0.6, 0.9). Its start
  // tangent comes from the reflection 2 * 0.5 - 0.9 = 0.1, not from knot 0
  // (0.0, 0.5): m1 = ((0.4) + 0.2 (0.5 - 0.1) / 0.2) / 2 = 0.4; the end
  // tangent from knot 3: m2 = (0.4 + 0.2 (0.2 - 0.9) / 0.4) / 2 = 0.025.
  const WarpMap map = curve(true, {{0.0f, 0.5f}, {0.4f, 0.5f}, {0.6f, 0.9f}, {1.0f, 0.2f}});
  // At x = 0.5 the segment is half done: (0.5 - 0.4) / 0.2 = 0.5.
  const float t = 0.5f, m1 = 0.4f, m2 = 0.025f;
  const float t2 = t * t, t3 = t2 * t;
  // The four Hermite weights at t = 0.5 are 0.5, 0.5, 0.125 and -0.125, so this comes to 0.25 +
  // 0.45 + 0.05 - 0.003125 = 0.746875. Had knot 0 set the start tangent, m1 would be 0.2 and the
  // sum 0.721875, far outside the tolerance.
  const float expected =
      0.5f * (2 * t3 - 3 * t2 + 1) + 0.9f * (3 * t2 - 2 * t3) + m1 * (t3 - 2 * t2 + t) + m2 * (t3 - t2);
  EXPECT_NEAR(evaluateWarp(map, 0.5f), expected, 1e-5f);
}

// The steps build on one another in a single map, so their order matters: each expected list is
// the result of the edits before it.
TEST(PlasmaWarp, KnotEditingPlacesNewKnotsAsDescribed) {
  ImagePlasma p;
  // Returns a copy of the list, since the return type is deduced as a value. Each call is thus a
  // snapshot that later edits do not touch.
  auto knots = [&p] { return p.parameters().warps[2].knots; };
  ASSERT_EQ(p.insertWarpKnot(2, 0), PlasmaCheck::ok);
  EXPECT_EQ(knots(), (std::vector<WarpKnot>{{0.0f, 0.5f}})) << "into an empty map";
  ASSERT_EQ(p.setWarp(2, false, 0, 0.4f), PlasmaCheck::ok);
  ASSERT_EQ(p.setWarp(2, true, 0, 0.2f), PlasmaCheck::ok);
  // An index equal to the number of knots appends. The new x is halfway from the last knot to 1,
  // (0.4 + 1) / 2 = 0.7, and y is taken over from the last knot.
  ASSERT_EQ(p.insertWarpKnot(2, 1), PlasmaCheck::ok);
  EXPECT_EQ(knots(), (std::vector<WarpKnot>{{0.4f, 0.2f}, {0.7f, 0.2f}})) << "appended halfway to 1";
  // In front of the first knot the new x is halfway to 0, 0.4 / 2 = 0.2, again with the
  // neighbour's y.
  ASSERT_EQ(p.insertWarpKnot(2, 0), PlasmaCheck::ok);
  EXPECT_EQ(knots(), (std::vector<WarpKnot>{{0.2f, 0.2f}, {0.4f, 0.2f}, {0.7f, 0.2f}})) << "before the first";
  // Gives the last knot a y of its own, so that the insertion between knots has to average both
  // coordinates: x (0.4 + 0.7) / 2 = 0.55 and y (0.2 + 0.6) / 2 = 0.4.
  ASSERT_EQ(p.setWarp(2, true, 2, 0.6f), PlasmaCheck::ok);
  ASSERT_EQ(p.insertWarpKnot(2, 2), PlasmaCheck::ok);
  EXPECT_EQ(knots()[2], (WarpKnot{0.55f, 0.4f})) << "the mean of its neighbours";
  ASSERT_EQ(p.deleteWarpKnot(2, 0), PlasmaCheck::ok);
  EXPECT_EQ(knots(), (std::vector<WarpKnot>{{0.4f, 0.2f}, {0.55f, 0.4f}, {0.7f, 0.6f}}));
  ASSERT_EQ(p.setNumWarpKnots(2, 1), PlasmaCheck::ok);
  EXPECT_EQ(knots(), (std::vector<WarpKnot>{{0.4f, 0.2f}})) << "shrunk from the end";
  // Growing from one knot to three appends twice, each time halfway from the then last knot to 1:
  // 0.4 gives 0.7, and 0.7 gives 0.85.
  ASSERT_EQ(p.setNumWarpKnots(2, 3), PlasmaCheck::ok);
  EXPECT_EQ(knots(), (std::vector<WarpKnot>{{0.4f, 0.2f}, {0.7f, 0.2f}, {0.85f, 0.2f}}))
      << "grown as appends";
  float x = 0;
  ASSERT_EQ(p.warp(2, false, 2, x), PlasmaCheck::ok);
  EXPECT_EQ(x, 0.85f);
}

// --- The picture ------------------------------------------------------------------

// The mean colour difference (summed over the three channels) across each
// column boundary x | x+1, with the last boundary W-1 | 0 across the wrap;
// `offset` shifts the rows on the far side of the wrap (a picture that does
// not tile).
std::vector<double> columnSteps(const Bytes& px, int32_t w, int32_t h, int32_t offset = 0) {
  std::vector<double> steps(static_cast<size_t>(w), 0.0);
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = 0; y < h; ++y) {
      const int32_t nx = (x + 1) % w;
      // The offset applies when the neighbour is column 0, so the steps inside the picture are the
      // same with and without it. The remainder keeps the shifted row inside the picture.
      const int32_t ny = nx == 0 ? (y + offset) % h : y;
      const uint8_t* a = &px[(static_cast<size_t>(y) * w + x) * 4];
      const uint8_t* b = &px[(static_cast<size_t>(ny) * w + nx) * 4];
      // The bytes are promoted to int before the subtraction, so a darker neighbour gives a
      // negative difference and not one wrapped around 256. Alpha, the fourth byte, is left out.
      // Black next to white counts 3 * 255 = 765.
      for (int c = 0; c < 3; ++c) steps[static_cast<size_t>(x)] += std::abs(a[c] - b[c]);
    }
    steps[static_cast<size_t>(x)] /= h;
  }
  return steps;
}

// Swaps rows and columns, so that a measure of column steps can be used on rows. The result is h
// pixels wide and w high: pixel (x, y) moves to index x * h + y, and callers have to pass the
// swapped sizes on.
Bytes transposed(const Bytes& px, int32_t w, int32_t h) {
  Bytes out(px.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        out[(static_cast<size_t>(x) * h + y) * 4 + c] = px[(static_cast<size_t>(y) * w + x) * 4 + c];
  return out;
}

// The wrap is seamless when its step is one more sample of the steps between
// columns at the same place of the pattern (every `period` columns): within
// three standard deviations above their mean. The half step added covers a
// pattern so regular that its steps do not vary at all.
::testing::AssertionResult seamless(const Bytes& px, int32_t w, int32_t h, int32_t period,
                                    int32_t offset = 0) {
  // Entries 0 to w - 2 describe the pattern and entry w - 1 the seam that is judged against them.
  const std::vector<double> steps = columnSteps(px, w, h, offset);
  double sum = 0.0, squares = 0.0;
  int n = 0;
  // Takes the last column of each period and leaves out the seam itself. With w = 256 and a period
  // of 32 that is columns 31, 63, up to 223, seven samples; with a period of 1 it is 255. The
  // period has to divide w, so that the seam has the same place in the pattern, and be smaller
  // than w, or n stays 0 and there is no mean.
  for (int32_t x = period - 1; x < w - 1; x += period, ++n) {
    sum += steps[static_cast<size_t>(x)];
    squares += steps[static_cast<size_t>(x)] * steps[static_cast<size_t>(x)];
  }
  // For a regular pattern the variance is 0 in theory, but rounding can make the difference
  // slightly negative. The maximum with 0 keeps the square root from giving a value that is not a
  // number.
  const double mean = sum / n, deviation = std::sqrt(std::max(0.0, squares / n - mean * mean));
  // With a mean of 10 and a deviation of 1, for example, a seam step of up to 13.5 passes.
  const double limit = mean + 3.0 * deviation + 0.5;
  const double seam = steps[static_cast<size_t>(w - 1)];
  if (seam <= limit) return ::testing::AssertionSuccess() << "seam " << seam << " <= " << limit;
  return ::testing::AssertionFailure()
         << "the seam steps by " << seam << ", the pattern by " << mean << " +- " << deviation;
}

// Makes one 256 x 256 picture per case and measures its seam twice, once as it is for the left and
// right edges and once transposed for the bottom and top ones.
TEST(PlasmaPicture, EightByEightSubdivisionsTileSeamlesslyBothWays) {
  struct Case {
    const char* what;
    std::function<void(PlasmaParameters&)> set;
    int32_t period;  // columns and rows after which the pattern repeats
  };
  const Case cases[] = {
      {"the height field",
       [](PlasmaParameters& p) { p.aWeights[6] = 0, p.aWeights[12] = 1, p.bWeights[7] = 0; }, 1},
      {"the height field, rough",
       [](PlasmaParameters& p) {
         // Field 13 joins in mix b here, next to the field 7 that stays at its default weight of
         // 1.
         p.aWeights[6] = 0, p.aWeights[12] = 1, p.bWeights[13] = 1, p.roughness = 3;
       },
       1},
      {"displaced by the fractal",
       [](PlasmaParameters& p) {
         // Mix b gets field 5 at full weight, and the distortion is large enough that a
         // displacement which failed to wrap would show at the edges.
         p.aWeights[6] = 0, p.aWeights[12] = 1, p.bWeights[5] = 1, p.distortion = 2.0f;
       },
       1},
      // The cell layouts with the fractal under them; the period covers the
      // alternation of rows and cells.
      {"squares",
       [](PlasmaParameters& p) {
         // Unlike the brick and hexagon cases, this one leaves the default weight on A field 6, so
         // fields 6 and 9 add up in mix a.
         p.cellSubdivHoriz = p.cellSubdivVert = 4, p.aWeights[9] = 1, p.bWeights[12] = 1;
       },
       16},
      {"bricks",
       [](PlasmaParameters& p) {
         p.type = PlasmaType::bricks, p.cellSubdivHoriz = p.cellSubdivVert = 4, p.aWeights[6] = 0,
         p.aWeights[9] = 1, p.bWeights[12] = 1;
       },
       32},
      {"turned squares",
       [](PlasmaParameters& p) {
         p.type = PlasmaType::turnedSquares, p.cellSubdivHoriz = p.cellSubdivVert = 4, p.aWeights[12] = 1;
       },
       32},
      {"hexagons",
       [](PlasmaParameters& p) {
         p.type = PlasmaType::hexagons, p.cellSubdivHoriz = p.cellSubdivVert = 4, p.aWeights[6] = 0,
         p.aWeights[9] = 1, p.bWeights[8] = 1, p.bWeights[12] = 1;
       },
       32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, as the setters in the table change just some of the weights and
    // rely on the defaults for the rest.
    PlasmaParameters p = sized(8, 8);
    c.set(p);
    const Bytes px = picture(p);
    // Fatal on purpose: the measures below index the whole 256 x 256 picture and would read past
    // the end of a shorter one.
    ASSERT_EQ(px.size(), 256u * 256u * 4u);
    EXPECT_TRUE(seamless(px, 256, 256, c.period)) << "left and right edges";
    EXPECT_TRUE(seamless(transposed(px, 256, 256), 256, 256, c.period)) << "bottom and top edges";
    // The measure sees a seam where there is one: the same picture with its
    // far side shifted by a few rows does not wrap. (Across the cells' edges
    // every step is a jump, so only the smooth pictures can tell.)
    if (c.period == 1) {
      EXPECT_FALSE(seamless(px, 256, 256, c.period, 37)) << "a shifted wrap";
    }
  }
}

TEST(PlasmaPicture, TheSameSeedAndParametersGiveTheSamePicture) {
  // Sets layout, cell sizes, distortion, roughness, weights and a smooth warp away from their
  // defaults, so that many parts of the generator take part. State kept from one call to the next
  // would make the second picture differ.
  PlasmaParameters p = sized(6, 5);
  p.type = PlasmaType::rings;
  p.cellSubdivHoriz = 3;
  p.cellSubdivVert = 2;
  p.distortion = 1.2f;
  p.roughness = 1;
  p.aWeights[15] = 0.5f;
  p.bWeights[8] = -0.7f;
  p.warps[2] = curve(true, {{0.1f, 0.0f}, {0.5f, 1.0f}, {0.9f, 0.3f}});
  const Bytes first = picture(p);
  EXPECT_EQ(picture(p), first);
  p.seed += 1;
  EXPECT_NE(picture(p), first) << "another seed, another picture";
}

TEST(PlasmaPicture, NoWeightsGiveTheMeanOfTheFourColoursEverywhere) {
  PlasmaParameters p = sized(5, 4);
  p.type = PlasmaType::hexagons;
  p.distortion = 2.0f;
  // This curve has a knot at (0.5, 0.5), so an input of 0.5 still comes out as 0.5 although the
  // curve is not straight elsewhere.
  p.warps[2] = WarpMap{true, {{0.0f, 0.2f}, {0.5f, 0.5f}, {1.0f, 0.1f}}};
  p.cellSubdivHoriz = 2;
  // Clears both arrays including the default 1 on A field 6 and B field 7. Layout, distortion and
  // cell size stay set to show that they have no effect without a weight.
  for (int i = 0; i < kPlasmaFields; ++i) p.aWeights[i] = p.bWeights[i] = 0.0f;
  p.colors[0] = {1.0f, 0.0f, 0.0f};
  p.colors[1] = {0.0f, 1.0f, 0.0f};
  p.colors[2] = {0.0f, 0.0f, 0.6f};
  p.colors[3] = {0.2f, 0.2f, 0.2f};
  const Bytes px = picture(p);
  // mix(mix(c1, c0, 0.5), mix(c3, c2, 0.5), 0.5): red 0.3, green 0.3, blue 0.2.
  const uint8_t expected[4] = {51, 77, 77, 255};  // blue, green, red, alpha
  // The expected bytes follow from 0.2 * 255 = 51 and 0.3 * 255 = 76.5, which rounds up to 77. The
  // fatal check stops at the first wrong pixel instead of reporting hundreds.
  for (size_t i = 0; i < px.size(); i += 4)
    for (int c = 0; c < 4; ++c) ASSERT_EQ(px[i + c], expected[c]) << "pixel " << i / 4 << " channel " << c;
}

// The height field comes back unscaled, and the factor that brings it into range is returned apart
// through the last argument. The sizes here are in pixels, not in powers of two as in
// PlasmaParameters.
TEST(PlasmaPicture, TheHeightFieldIsScaledIntoTheRangeAndStartsAtZero) {
  for (const auto& [w, h, roughness] :
       {std::tuple{64, 64, 0}, std::tuple{128, 16, 2}, std::tuple{2, 256, 9}}) {
    float k = 0.0f;
    const std::vector<float> f = plasmaHeightField(w, h, 99, roughness, k);
    ASSERT_EQ(f.size(), static_cast<size_t>(w) * h);
    EXPECT_EQ(f[0], 0.0f);
    float largest = 0.0f;
    // Heights can lie on either side of 0, so the absolute value is what has to reach 0.49; the
    // field as used then stays within -0.49 to 0.49.
    for (float v : f) largest = std::max(largest, std::fabs(v * k));
    EXPECT_NEAR(largest, 0.49f, 1e-6f) << w << " x " << h;
  }
}

// Asks for no particular colours, just that generation succeeds, the size is right and the picture
// is opaque. The second half covers the opposite: sizes that are refused.
TEST(PlasmaPicture, ExtremeParametersStillMakeAPicture) {
  const std::pair<const char*, std::function<void(PlasmaParameters&)>> cases[] = {
      {"cells of negative size", [](PlasmaParameters& p) { p.cellSubdivHoriz = -5, p.cellSubdivVert = -40; }},
      {"cells far larger than the picture",
       [](PlasmaParameters& p) { p.cellSubdivHoriz = 200, p.type = PlasmaType::hexagons; }},
      {"huge rings", [](PlasmaParameters& p) { p.cellSubdivVert = 31, p.type = PlasmaType::rings; }},
      {"roughness beyond every level", [](PlasmaParameters& p) { p.roughness = 1000; }},
      {"infinite distortion",
       [](PlasmaParameters& p) { p.distortion = std::numeric_limits<float>::infinity(); }},
      {"distortion not a number", [](PlasmaParameters& p) { p.distortion = std::nanf(""); }},
      {"huge negative distortion", [](PlasmaParameters& p) { p.distortion = -1e30f; }},
      {"warps far outside 0..1",
       [](PlasmaParameters& p) {
         // Map 2 has the single knot (0, 5), which gives 5 for any input, so a mix factor far
         // above 1 reaches the colour blend.
         p.warps[0] = curve(true, {{0, -1e9f}, {1, 1e9f}}), p.warps[2] = curve(false, {{0, 5}});
       }},
      {"weights not numbers",
       [](PlasmaParameters& p) { p.aWeights[3] = std::nanf(""), p.bWeights[14] = 1e30f; }},
  };
  for (const auto& [what, set] : cases) {
    SCOPED_TRACE(what);
    PlasmaParameters p = sized(5, 4);
    // Adds a second field to mix b before the case is applied, so the extreme cells and rings have
    // a further weighted input to pass through.
    p.bWeights[9] = 1.0f;
    set(p);
    Bytes px;
    ASSERT_TRUE(generatePlasma(p, px));
    ASSERT_EQ(px.size(), 32u * 16u * 4u);
    // Starts at byte 3 and steps by 4, so it visits the alpha bytes alone.
    for (size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 255);
  }
  // Recognisable contents, to show that a refused size leaves the caller's buffer as it was: 13 is
  // above the range of a subdivision and 0 below it.
  Bytes untouched = {1, 2, 3};
  EXPECT_FALSE(generatePlasma(sized(13, 1), untouched));
  EXPECT_FALSE(generatePlasma(sized(1, 0), untouched));
  EXPECT_EQ(untouched, (Bytes{1, 2, 3}));
}

// --- Lazy regeneration --------------------------------------------------------------

TEST(PlasmaRegeneration, OnlyWhenThePixelsAreAskedForAfterAChange) {
  PlasmaWorld w;
  ImagePlasma& p = *w.plasma;
  p.setSubdivHoriz(4);
  p.setSubdivVert(4);
  p.setSeed(5);
  EXPECT_EQ(p.regenerations(), 0u) << "setters draw nothing";
  // The three setters before only marked the image; the work is done here, once for the three
  // together.
  p.preparePixels();
  EXPECT_EQ(p.regenerations(), 1u) << "three changes, one picture";
  EXPECT_TRUE(p.changed()) << "the texture cache is told";
  EXPECT_TRUE(w.material->textureStale());
  // The image's changed mark stays set until someone resets it, so it is cleared here by hand. If
  // the next preparePixels sets it again, the picture was made without need.
  p.setChanged(false);
  w.material->clearTextureStale();
  p.preparePixels();
  EXPECT_EQ(p.regenerations(), 1u) << "no change, no picture";
  EXPECT_FALSE(p.changed());
  EXPECT_FALSE(w.material->textureStale());

  // Held: changes wait for the last release.
  const Bytes before(p.pixels().begin(), p.pixels().end());
  // Holds are counted, so two of them need two releases before a new picture can be made.
  p.blockCache(true);
  p.blockCache(true);
  // Setters still work during a hold: the parameters change at once and the picture made after the
  // last release uses them.
  p.setSeed(6);
  p.setColor(0, {1, 1, 0});
  p.preparePixels();
  EXPECT_EQ(p.regenerations(), 1u);
  EXPECT_EQ(Bytes(p.pixels().begin(), p.pixels().end()), before) << "the old picture stays";
  p.blockCache(false);
  p.preparePixels();
  EXPECT_EQ(p.regenerations(), 1u) << "still held once";
  p.blockCache(false);
  EXPECT_EQ(p.blockCount(), 0);
  // The seed and colour set during the hold are drawn now, in one go.
  p.preparePixels();
  EXPECT_EQ(p.regenerations(), 2u);
  // A release with no hold changes nothing but marks the picture changed.
  p.blockCache(false);
  // The count stops at 0. A count of -1 would make the next hold come out as 0 and hold nothing.
  EXPECT_EQ(p.blockCount(), 0);
  EXPECT_TRUE(p.parametersChanged());
  p.preparePixels();
  EXPECT_EQ(p.regenerations(), 3u);
}

TEST(PlasmaRegeneration, ACopyHasTheParametersAndMakesItsOwnPicture) {
  registerImageClasses();
  scene::World world;
  // Declared after the world, so it is destroyed first and does not outlive the world it is
  // attached to.
  ImagePlasma p;
  p.attach(&world);
  p.setSubdivHoriz(3);
  p.setSubdivVert(3);
  // The type and the knot differ from the defaults, so a clone that merely made a new default
  // image would fail the comparison.
  p.setPlasmaType(2);
  p.insertWarpKnot(1, 0);
  p.preparePixels();
  const std::unique_ptr<scene::WorldObject> copy = p.clone();
  auto* c = dynamic_cast<ImagePlasma*>(copy.get());
  // Fatal, because the pointer is dereferenced right after; the cast gives null if the clone is
  // some other class.
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(sameParameters(c->parameters(), p.parameters()));
  // The copy is asked for its pixels separately. Equal bytes are to be expected as the same
  // parameters and seed give the same picture.
  c->preparePixels();
  EXPECT_EQ(Bytes(c->pixels().begin(), c->pixels().end()), Bytes(p.pixels().begin(), p.pixels().end()));
}

// --- The record ---------------------------------------------------------------

class NoRefs final : public scene::ObjectRefs {
 public:
  // A plasma record is read here without any references to other objects, so the two lookups can
  // simply answer null.
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
};

// The counterpart for writing: the interface has to be filled, and the constant 0 stands for any
// object asked about.
class NoNumbers final : public scene::RefNumbering {
 public:
  int32_t indexOf(const scene::WorldObject*) const override { return 0; }
};

// Returns a copy of the bytes, as the writer that holds them ends with this function.
Bytes payloadOf(const ImagePlasma& p) {
  PayloadWriter out;
  p.writePayload(out, NoNumbers());
  return Bytes(out.bytes().begin(), out.bytes().end());
}

// Pins the layout byte by byte. Weights are stored as 100 * weight + 100, so -1 is 0, 0 is 100 and
// 1 is 200. They follow the two 16-bit masks in the order of their field numbers, with A and B
// mixed: A0, B2, B7, A15.
TEST(PlasmaRecord, TheFieldsAreWrittenInOrderWithTheirScaledBytes) {
  ImagePlasma p;
  p.setSubdivHoriz(8);
  p.setSubdivVert(7);
  p.setCellSubdivHoriz(3);
  p.setCellSubdivVert(2);
  // Four different bytes, so that a wrong byte order would show.
  p.setSeed(0x01020304);
  p.setRoughness(1);
  p.setPlasmaType(3);
  p.setDistortion(1.234f);  // 123.4 + 0.5: 123
  p.setColor(0, {1, 0, 0});
  p.setWarpSmooth(1, true);
  p.insertWarpKnot(1, 0);        // (0, 0.5): 0, 0.5 * 255 + 0.49 to the nearest: 128
  p.setWarp(1, false, 0, 0.1f);  // 25.5 + 0.49: 26
  // Clears the default 1 on A field 6, which drops it from the mask. B field 7 keeps its default
  // and so appears with the byte 200.
  p.setAWeight(6, 0.0f);
  p.setAWeight(0, 0.5f);    // 150
  p.setAWeight(15, -1.0f);  // 0
  p.setBWeight(2, 0.004f);  // 100.4 + 0.49: 101
  const Bytes expected = {
      8,    7,    3,    2,    0x04, 0x03, 0x02, 0x01, 1,    3,
      123,  0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF,     // colours 0 and 1: 0xFFRRGGBB, little-endian
      0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0xFF,           // colours 2 and 3
      0,    0,    0,    0,    0,                                // warp 0: plain, no knots
      1,    1,    0,    0,    0,    26,   128,                  // warp 1: smooth, one knot
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  // warps 2 and 3
      0x01, 0x80, 0x84, 0x00,                                   // A mask 0, 15; B mask 2, 7
      150,  101,  200,  0};                                     // A0, B2, B7, A15
  EXPECT_EQ(payloadOf(p), expected);
}

// Writes, reads into a new image and writes again. The second writing is compared by bytes because
// the scaling rounds, so values such as knot positions need not return exactly.
TEST(PlasmaRecord, WhatIsWrittenReadsBackAndAWeightLeftOutIsZero) {
  ImagePlasma p;
  p.setSubdivHoriz(5);
  p.setSubdivVert(6);
  p.setCellSubdivVert(4);
  p.setSeed(-77);
  p.setRoughness(2);
  p.setPlasmaType(4);
  p.setDistortion(2.5f);
  p.setColor(2, {0.2f, 0.4f, 0.6f});
  // With these two at 0 their mask bits are off. The reader has to turn that into a weight of 0,
  // and not leave the default 1 of the new image in place.
  p.setAWeight(6, 0.0f);
  p.setBWeight(7, 0.0f);
  // Close to the upper end of what a byte can hold: 1.5 becomes 250, and 255 would be 1.55. The
  // -0.25 below becomes 75.
  p.setAWeight(12, 1.5f);
  p.setBWeight(3, -0.25f);
  p.setNumWarpKnots(3, 3);
  p.setWarpSmooth(3, true);
  const Bytes bytes = payloadOf(p);

  ImagePlasma q;
  PayloadReader in(bytes);
  NoRefs refs;
  ASSERT_TRUE(q.readPayload(in, refs));
  // The reader must use up the payload exactly; a byte left over would mean that reading and
  // writing disagree on the layout.
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(payloadOf(q), bytes) << "written again, the same bytes";
  // Starts at a value that none of the checks expects, so a getter that writes nothing is noticed.
  float w = -1;
  q.aWeight(6, w);
  EXPECT_EQ(w, 0.0f) << "the default A weight 6 is not in the mask";
  q.aWeight(12, w);
  EXPECT_FLOAT_EQ(w, 1.5f);
  q.bWeight(3, w);
  EXPECT_FLOAT_EQ(w, -0.25f);
  EXPECT_EQ(q.seed(), -77);
  EXPECT_EQ(q.plasmaType(), 4);
  EXPECT_FLOAT_EQ(q.distortion(), 2.5f);
  int32_t n = 0;
  q.numWarpKnots(3, n);
  EXPECT_EQ(n, 3);
}

TEST(PlasmaRecord, APayloadCutAnywhereReadsFalseAndKeepsTheRestAtDefaults) {
  ImagePlasma p;
  p.setSubdivHoriz(4);
  p.setSubdivVert(4);
  p.setNumWarpKnots(0, 2);
  p.setBWeight(1, 0.5f);
  p.setBWeight(7, 0.0f);
  // The payload ends with the two masks and the weights B1 and A6.
  const Bytes bytes = payloadOf(p);
  // Tries every length from empty to one byte short. The full payload is left out, since that one
  // reads successfully.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    ImagePlasma q;
    PayloadReader in(std::span<const uint8_t>(bytes.data(), cut));
    NoRefs refs;
    EXPECT_FALSE(q.readPayload(in, refs));
    // The vertical subdivision is the second byte, so with fewer than two bytes it cannot have
    // been read and stays at 0.
    if (cut < 2) {
      EXPECT_EQ(q.subdivVert(), 0);
    }
    // Before the masks the default weights stand; with the masks read, a
    // weight left out is 0.
    float a6 = 0, b7 = 0;
    q.aWeight(6, a6);
    q.bWeight(7, b7);
    // Holds for every cut: A6 has its bit in the mask, but its byte is the very last one and
    // therefore always missing, so the default 1 stands.
    EXPECT_EQ(a6, 1.0f);
    // The last two bytes are the weights, so from size - 2 on both masks are complete. B7 is
    // missing from its mask and becomes 0; with any shorter payload it keeps the default 1.
    EXPECT_EQ(b7, cut >= bytes.size() - 2 ? 0.0f : 1.0f);
  }
}

// A byte out of range does not end the reading: after 13 and 200 the cell subdivision 3 still
// arrives. The false answer comes from the payload ending after the type.
TEST(PlasmaRecord, OutOfRangeBytesKeepTheirDefaults) {
  PayloadWriter out;
  for (uint8_t b : {13, 200, 3, 3}) out.writeUint8(b);  // subdivisions 13 and 200
  // The seed and the roughness are valid fillers that bring the reader to the type byte.
  out.writeInt32(1);
  out.writeUint8(0);
  out.writeUint8(9);  // no such plasma type
  ImagePlasma q;
  PayloadReader in(out.bytes());
  NoRefs refs;
  EXPECT_FALSE(q.readPayload(in, refs)) << "cut after the type";
  EXPECT_EQ(q.subdivHoriz(), 0);
  EXPECT_EQ(q.subdivVert(), 0);
  EXPECT_EQ(q.cellSubdivHoriz(), 3);
  EXPECT_EQ(q.plasmaType(), 0);
}

// --- Goldens --------------------------------------------------------------------

// The picture as a golden image: 0xAARRGGBB words, top row first (the store
// keeps the bottom row first).
raster::test::Image asGolden(const ImagePlasma& p) {
  raster::test::Image out{p.width(), p.height(),
                          std::vector<uint32_t>(static_cast<size_t>(p.width()) * p.height())};
  const auto px = p.pixels();
  for (int32_t y = 0; y < p.height(); ++y) {
    for (int32_t x = 0; x < p.width(); ++x) {
      // Turns the picture upside down: with 128 rows, golden row 0 is read from stored row 127.
      // The pixels must have been made before, as this function does not ask for them.
      const uint8_t* s = &px[(static_cast<size_t>(p.height() - 1 - y) * p.width() + x) * 4];
      // Puts the stored bytes blue, green, red, alpha into one word. The bytes 51, 77, 77, 255
      // become 0xFF4D4D33.
      out.pixels[static_cast<size_t>(y) * p.width() + x] =
          (uint32_t{s[3]} << 24) | (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
    }
  }
  return out;
}

// One picture per cell layout, 128 x 128, with weights that show the layout:
// the layout's own distance and a value per cell in mix a, the position in
// the cell and the fractal in mix b; the generator is deterministic, so the
// tolerance is 0.
TEST(PlasmaGolden, OnePicturePerCellLayout) {
  // The index is the plasma type, so the order here has to follow the type numbers 0 to 4.
  const char* names[] = {"plasma_squares", "plasma_bricks", "plasma_turned_squares", "plasma_hexagons",
                         "plasma_rings"};
  for (int type = 0; type < 5; ++type) {
    SCOPED_TRACE(names[type]);
    ImagePlasma p;
    p.setSubdivHoriz(7);
    p.setSubdivVert(7);
    p.setPlasmaType(type);
    // The rings get sizes of their own, 3 and 3, where the four cell layouts use 5 and 4. Changing
    // any number in this setup changes the pictures, and the goldens have to be written again.
    p.setCellSubdivHoriz(type == 4 ? 3 : 5);
    p.setCellSubdivVert(type == 4 ? 3 : 4);
    p.setSeed(2026);
    p.setDistortion(0.3f);
    p.setColor(0, {0.95f, 0.85f, 0.3f});
    p.setColor(1, {0.1f, 0.15f, 0.45f});
    p.setColor(2, {0.9f, 0.3f, 0.2f});
    p.setColor(3, {0.2f, 0.6f, 0.5f});
    p.setAWeight(6, 0.0f);
    p.setAWeight(9, 1.0f);
    p.setAWeight(14, 0.6f);
    p.setBWeight(7, 0.0f);
    // The turned squares put the 0.6 on field 6 of mix b, where the other layouts use field 10.
    p.setBWeight(type == 2 ? 6 : 10, 0.6f);
    p.setBWeight(12, 1.0f);
    // Builds the straight line from (0, 0) to (1, 1) through the setters, as straightMixes does on
    // the struct. The first knot arrives at (0, 0.5) and is moved to y = 0; the second is appended
    // at (0.5, 0) and is moved to (1, 1).
    for (int map : {2, 3}) {
      p.insertWarpKnot(map, 0);
      p.setWarp(map, true, 0, 0.0f);
      p.insertWarpKnot(map, 1);
      p.setWarp(map, false, 1, 1.0f);
      p.setWarp(map, true, 1, 1.0f);
    }
    p.preparePixels();
    // Stops before the conversion if there is no picture, since asGolden indexes the pixels
    // directly.
    ASSERT_TRUE(p.isAvailable());
    // An empty string means that the pictures match; otherwise it holds the text to report. The
    // loop goes on after a mismatch, so one run shows all layouts that differ.
    const std::string failure = raster::test::compareWithGolden(names[type], asGolden(p), 0);
    EXPECT_TRUE(failure.empty()) << failure;
  }
}

}  // namespace
}  // namespace kwm::images
