// kwm-pack: descriptions packed, listed and decoded back; reference order;
// refusals with their JSON path and exit code; import of a test model; the
// tools end to end, and the examples the build makes played by kwm-render.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "images/image_plasma.h"
#include "images/image_text.h"
#include "images/register.h"
#include "loader/container.h"
#include "loader/host_world_decoder.h"
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "loop/locks.h"
#include "pack.h"
#include "pack_internal.h"
#include "scene/animation.h"
#include "scene/camera.h"
#include "scene/clipart.h"
#include "scene/general_transform.h"
#include "scene/label.h"
#include "scene/material.h"
#include "scene/object_kind.h"
#include "scene/payload_fields.h"
#include "scene/tree_depth.h"
#include "scene/world.h"

namespace {

using nlohmann::json;
using namespace kwm;

// Builds a small world in which most references are names. In the written order every named object
// stands before the objects that use it, for example Red before Tri, Tri before Mover and Mover
// before Root. Keep that order when adding objects, because the reversed variant depends on it to
// turn every reference into a forward one.
json sceneDescription(bool reversed) {
  json objects = json::array({
      json{{"class", "material"}, {"name", "Red"}, {"diffuse", "#FF0000"}},
      json{{"class", "mesh"},
           {"name", "Tri"},
           {"positions", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
           {"facetLists", {{{"material", "Red"}, {"faces", {{0, 1, 2}}}}}}},
      json{{"class", "meshInstance"}, {"name", "Copy"}, {"mesh", "Tri"}, {"materials", {"Red"}}},
      json{{"class", "subdivisionSurface"},
           {"name", "Sub"},
           {"positions", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
           {"facetLists", {{{"material", "Red"}, {"faces", {{0, 1, 2}, {0, 2, 3}}}}}},
           {"creases", {{0, 1, 1.0}}},
           {"hiddenEdges", {{0, 2}}}},
      json{{"class", "camera"}, {"name", "Cam"}},
      json{{"class", "transform"},
           {"name", "Mover"},
           {"position", {1, 2, 3}},
           {"orientationAngle", 90},
           {"pivotAngle", -45},
           {"children", {"Cam", "Tri"}}},
      json{{"class", "lodTransform"},
           {"name", "Lod"},
           {"children", {"Copy", "Sub"}},
           {"levels", {{{"min", 0}, {"max", 10}}, {{"min", 10}, {"max", 100}}}}},
      json{{"class", "billboardTransform"}, {"name", "Board"}, {"target", "Mover"}},
      json{{"class", "userDefinedNode"},
           {"name", "Props"},
           {"properties", {{{"name", "Author"}, {"value", "x"}}}}},
      json{{"class", "transform"}, {"name", "Root"}, {"children", {"Mover", "Lod", "Board", "Props"}}},
      json{{"class", "animation"},
           {"name", "Spin"},
           {"autoStart", true},
           {"channels",
            {{{"class", "positionChannel"},
              {"targets", {"Mover"}},
              {"times", {0, 1}},
              {"values", {{0, 0, 0}, {1, 1, 1}}}},
             {{"class", "diffuseChannel"},
              {"targets", {"Red"}},
              {"times", {0, 1}},
              {"values", {"#000000", "#FFFFFF"}}}}},
           {"events", {{{"name", "half"}, {"time", 0.5}}}}},
  });
  // Reversed, Spin comes first and Red last, so each name is used before the object that carries
  // it appears. The packer then has to work out the order itself instead of relying on the list.
  if (reversed) std::reverse(objects.begin(), objects.end());
  // The world settings differ from one another (12 and 5) and are read back by the first test
  // below, so a swapped or dropped setting shows.
  return {{"world", {{"scene", "Root"}, {"camera", "Cam"}, {"maxFrameRate", 12}, {"rendererFeatures", 5}}},
          {"objects", objects}};
}

// The comma expression registers the record and image classes and then yields true. As the
// initialiser of a function-local static it runs once per process, on the first call. That matters
// to the test further down which replaces the camera's entry: registering again later would undo
// the replacement.
const scene::ObjectFactory& factory() {
  static const bool done = (loader::registerRecordClasses(), images::registerImageClasses(), true);
  static_cast<void>(done);
  return scene::objectFactory();
}

// True when the decoder took every byte and also found the stream complete at the end. The &&
// skips finish() once consume() has failed. The decoder is gone when this returns, so callers look
// at the world and nothing else.
bool decode(const std::vector<uint8_t>& file, scene::World& world) {
  loader::HostWorldDecoder decoder(world, world.downloadTracker(), true, nullptr, factory());
  return decoder.consume(file.data(), file.size()) && decoder.finish();
}

TEST(KwmPack, PackedWorldDecodesWithItsObjects) {
  // Both container forms must give the same world, so every check below runs once for each.
  for (bool compress : {true, false}) {
    pack::PackOptions options;
    options.compress = compress ? 1 : 0;
    const std::vector<uint8_t> file = pack::packScene(sceneDescription(false), options);
    // Byte 6 is read next, so the file must have more than seven bytes. ASSERT ends the test here
    // instead of letting the index run past the end.
    ASSERT_GT(file.size(), 7u);
    EXPECT_EQ(file[6], compress ? 1 : 0);
    scene::World world;
    ASSERT_TRUE(decode(file, world));
    for (const char* name : {"Root", "Mover", "Cam", "Tri", "Copy", "Sub", "Lod", "Board", "Props"})
      EXPECT_NE(world.findSceneNode(WideString::fromUtf8(name)), nullptr) << name;
    EXPECT_NE(world.findMaterial(WideString::fromUtf8("Red")), nullptr);
    scene::Animation* spin = world.findAnimation(WideString::fromUtf8("Spin"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->channelCount(), 2);
    EXPECT_FLOAT_EQ(world.maxFrameRate(), 12.0f);
    EXPECT_EQ(world.rendererFeatures(), 5);
    // The camera was given by name in the world settings. Comparing pointers shows that the
    // current camera is the very node found under that name, not a second camera.
    EXPECT_EQ(world.currentCameraNode(), world.findSceneNode(WideString::fromUtf8("Cam")));
    // Descriptions give transform angles in degrees; the file holds radians.
    const auto* mover =
        dynamic_cast<const scene::GeneralTransform*>(world.findSceneNode(WideString::fromUtf8("Mover")));
    // Null here means either that no node has the name or that the node has another class, since
    // dynamic_cast passes a null pointer through. Both would make the angle checks below
    // dereference null.
    ASSERT_NE(mover, nullptr);
    // 90 degrees must come back as about 1.5708, and the pivot's -45 as about -0.7854. The
    // tolerance covers the rounding of pi to a float.
    EXPECT_NEAR(mover->orientationAngle(), std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(mover->pivotAngle(), -std::numbers::pi / 4, 1e-6);
    // The listing turns radians back into degrees. The newline in the searched text closes the
    // number, so a value such as 90.00001 left by the conversion would not match.
    const std::string listing = pack::dumpWorld(file);
    EXPECT_NE(listing.find("orientationAngle: 90\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("pivotAngle: -45\n"), std::string::npos);
    EXPECT_NE(listing.find("meshInstance \"Copy\""), std::string::npos);
    EXPECT_NE(listing.find("maxFrameRate: 12"), std::string::npos);
  }
}

TEST(KwmPack, ClipartKeepsItsUrlAndImportance) {
  // Tree leaves out "important" and Later sets it to false, so the table below checks the default
  // (true) as well as a given value. One clipart hangs under a transform and the other directly
  // under Root.
  const json description = {
      {"world", {{"scene", "Root"}}},
      {"objects",
       {{{"class", "clipart"}, {"name", "Tree"}, {"url", "parts/tree.kwm"}},
        {{"class", "clipart"},
         {"name", "Later"},
         {"url", "https://example.org/rock.kwm"},
         {"important", false}},
        {{"class", "transform"}, {"name", "TreePos"}, {"position", {1, 0, 0}}, {"children", {"Tree"}}},
        {{"class", "transform"}, {"name", "Root"}, {"children", {"TreePos", "Later"}}}}}};
  const std::vector<uint8_t> file = pack::packScene(description);
  const std::string listing = pack::dumpWorld(file);
  EXPECT_NE(listing.find("clipart \"Tree\""), std::string::npos) << listing;
  EXPECT_NE(listing.find("\"parts/tree.kwm\""), std::string::npos) << listing;
  scene::World world;
  ASSERT_TRUE(decode(file, world));
  const struct {
    const char* name;
    const char* url;
    bool important;
  } expected[] = {{"Tree", "parts/tree.kwm", true}, {"Later", "https://example.org/rock.kwm", false}};
  for (const auto& e : expected) {
    // Not const, unlike most lookups here, and checked with ASSERT, because the five lines after
    // it all go through the pointer.
    auto* clipart = dynamic_cast<scene::Clipart*>(world.findSceneNode(WideString::fromUtf8(e.name)));
    ASSERT_NE(clipart, nullptr) << e.name;
    EXPECT_EQ(clipart->url(), WideString::fromUtf8(e.url)) << e.name;
    EXPECT_EQ(clipart->important(), e.important) << e.name;
    // Nothing serves the URL here: the load failed and left the group empty.
    EXPECT_FALSE(clipart->isAvailable()) << e.name;
    // A clipart's children come from the file at its URL and the description may not give any, as
    // the refusal table below shows. With no file loaded the group therefore has to be empty.
    EXPECT_EQ(clipart->childCount(), 0) << e.name;
  }
}

TEST(KwmPack, NegativeSpeedPlaysInReverse) {
  using K = scene::ObjectKind;
  // The file keeps a magnitude and a reverse flag; the engine's speed is
  // negative when the flag is set.
  const struct {
    json fields;
    float speed;
    // Kept apart from the speed because the sign cannot tell everything: 0 and -0 compare equal,
    // so for the last case this flag is what shows that the animation was not reversed.
    bool reverse;
  } cases[] = {
      {json::object(), 1.0f, false},      {{{"speed", -1}}, -1.0f, true},
      {{{"speed", -0.25}}, -0.25f, true}, {{{"speed", 2}, {"reverse", true}}, -2.0f, true},
      {{{"speed", 0}}, 0.0f, false},
  };
  // The four ways to state a speed: left out gives 1; -1 and -0.25 become the magnitudes 1 and
  // 0.25 with the flag set; 2 with "reverse" gives -2; 0 stays forward. Giving a negative speed
  // together with "reverse" is refused, which the refusal table covers.
  for (const auto& c : cases) {
    for (K kind : {K::animation, K::animationUrl}) {
      json a = c.fields;
      a["class"] = kind == K::animation ? "animation" : "animationUrl";
      a["name"] = "A";
      // An important animationUrl makes the world wait for its first keys. This one has no url to
      // get keys from, so it is marked as not important.
      if (kind == K::animationUrl) a["important"] = false;
      const std::vector<uint8_t> file = pack::packScene({{"objects", {a}}});
      scene::World world;
      ASSERT_TRUE(decode(file, world)) << c.fields.dump();
      scene::Animation* anim = world.findAnimation(WideString::fromUtf8("A"));
      ASSERT_NE(anim, nullptr);
      // Exact comparison is right here: 1, 0.25, 2 and 0 all have exact float values, and the sign
      // is applied without rounding.
      EXPECT_EQ(anim->speed(), c.speed) << c.fields.dump();
      EXPECT_EQ(anim->reverse(), c.reverse) << c.fields.dump();
      const std::string listing = pack::dumpWorld(file);
      EXPECT_NE(listing.find(std::string("reverse: ") + (c.reverse ? "true" : "false")), std::string::npos)
          << listing;
    }
  }
}

// The record listing of the object named `name`: from its header line to the
// next record's.
std::string recordListing(const std::string& listing, const std::string& header) {
  // The first match wins, so the header must hold enough to be unique, such as the class with the
  // quoted name. Text in front of it on the same line is not part of the result. A header that is
  // not found gives an empty string, which callers have to check.
  const size_t at = listing.find(header);
  if (at == std::string::npos) return {};
  // The search starts behind the header and goes from newline to newline, passing each one that is
  // followed by a space. It stops at the newline before an unindented line, or at the last newline
  // of the listing. For "label A\n  x: 1\nbox B" the result is "label A\n  x: 1".
  size_t end = at + header.size();
  // Records start unindented; their fields are indented.
  while ((end = listing.find('\n', end)) != std::string::npos && end + 1 < listing.size() &&
         listing[end + 1] == ' ')
    ++end;
  // The closing newline is left out. When the loop ran off the end without finding another
  // newline, everything from the header on is returned.
  return listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(KwmPack, LabelCarriesEveryField) {
  // Nearly every field of Tag has a value of its own, so two fields written or read in the wrong
  // order would show up as a wrong number. Plain gives nothing but its name and serves for the
  // defaults.
  const json description = {
      {"world", {{"scene", "Root"}}},
      {"objects",
       {{{"class", "imageUrl"}, {"name", "TagPicture"}, {"url", "tag.png"}, {"important", false}},
        {{"class", "label"},
         {"name", "Tag"},
         {"visibility", 0.5},
         {"image", "TagPicture"},
         {"alignment", 7},
         {"offset3D", {0, 1.5, 0}},
         {"offset2DX", 3},
         {"offset2DY", -6},
         {"sizeX", 48},
         {"sizeY", 24},
         {"lineWidth", 2},
         {"lineColor", "#80FFE040"},
         {"targetOffset3D", {-3, -2.5, 3}},
         {"targetOffset2DX", 4},
         {"targetOffset2DY", 40},
         {"lineMode", 1},
         {"attachMode", 2}},
        {{"class", "label"}, {"name", "Plain"}},
        {{"class", "transform"}, {"name", "Root"}, {"children", {"Tag", "Plain"}}}}}};
  const std::vector<uint8_t> file = pack::packScene(description);
  scene::World world;
  ASSERT_TRUE(decode(file, world));
  auto* tag = dynamic_cast<scene::Label*>(world.findSceneNode(WideString::fromUtf8("Tag")));
  ASSERT_NE(tag, nullptr);
  EXPECT_FLOAT_EQ(tag->visibility(), 0.5f);
  ASSERT_NE(tag->image(), nullptr);
  // The reference in the description was a name. That the label holds an image object with this
  // name shows that it was resolved while decoding.
  EXPECT_EQ(tag->image()->name(), WideString::fromUtf8("TagPicture"));
  EXPECT_EQ(tag->alignment(), 7);
  // 1.5 and the other halves and whole numbers here are exact in a float, so these vectors can be
  // compared without a tolerance.
  EXPECT_EQ(tag->offset3D(), (Vec3{0, 1.5f, 0}));
  EXPECT_EQ(tag->offset2D(), (Float2{3, -6}));
  EXPECT_EQ(tag->size(), (Float2{48, 24}));
  EXPECT_EQ(tag->lineWidth(), 2);
  // Eight hex digits put the alpha first: "#80FFE040" is alpha 80, then red FF, green E0 and blue
  // 40. Plain's default, FFFFFFFF, is opaque white in the same layout.
  EXPECT_EQ(tag->lineColor().toFileWord(), 0x80FFE040u);
  EXPECT_EQ(tag->targetOffset3D(), (Vec3{-3, -2.5f, 3}));
  EXPECT_EQ(tag->targetOffset2D(), (Float2{4, 40}));
  EXPECT_EQ(tag->lineMode(), 1);
  EXPECT_EQ(tag->attachMode(), 2);
  // Left out, every field takes the label's own default.
  auto* plain = dynamic_cast<scene::Label*>(world.findSceneNode(WideString::fromUtf8("Plain")));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->image(), nullptr);
  EXPECT_EQ(plain->lineWidth(), 1);
  EXPECT_EQ(plain->lineColor().toFileWord(), 0xFFFFFFFFu);
  EXPECT_EQ(plain->lineMode(), 0);

  // The listing shows the fields, and the world written back lists the same.
  const std::string listing = recordListing(pack::dumpWorld(file), "label \"Tag\"");
  for (const char* field : {"image: #", "alignment: 7", "offset3D: [0, 1.5, 0]", "offset2DY: -6", "sizeX: 48",
                            "lineWidth: 2", "lineColor: #80FFE040", "targetOffset3D: [-3, -2.5, 3]",
                            "targetOffset2DY: 40", "lineMode: 1", "attachMode: 2"})
    EXPECT_NE(listing.find(field), std::string::npos) << field << " in\n" << listing;
  std::vector<uint8_t> rewritten;
  {
    // The state writer reads the world's objects, so the world's lock is held for as long as it
    // runs. The braces end the lock before the rest of the test goes on.
    loop::WorldLock lock(world.lockHandle());
    rewritten = loader::WorldStateWriter(world).write();
  }
  const std::string again = recordListing(pack::dumpWorld(rewritten), "label \"Tag\"");
  auto fields = [](const std::string& l) { return l.substr(l.find('\n')); };  // past the header's offsets
  // Needed before the next line: on an empty string find() gives npos, and substr(npos) would
  // throw instead of reporting a failed check.
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(fields(again), fields(listing));
}

// Follows one generated picture from its description through the file to the decoded parameters,
// the material that uses it and the listing. Weights are the special part, as they are stored
// under a mask that says which ones the record holds.
TEST(KwmPack, PlasmaImageCarriesItsParametersAndWeights) {
  const json description = {{"world", {{"scene", "Root"}}},
                            {"objects",
                             {{{"class", "imagePlasma"},
                               {"name", "Lava"},
                               {"subdivHoriz", 6},
                               {"subdivVert", 5},
                               {"cellSubdivHoriz", 3},
                               {"plasmaType", 4},
                               {"seed", -12},
                               {"distortion", 1.25},
                               {"color2", "#FF8000"},
                               {"aWeight6", 0},
                               {"aWeight12", 0.75},
                               {"bWeight15", -0.5},
                               {"warp3Smooth", true},
                               {"warp3Knots", {{{"x", 0}, {"y", 1}}, {{"x", 1}, {"y", 0}}}}},
                              {{"class", "material"}, {"name", "Hot"}, {"colorMap", "Lava"}},
                              {{"class", "box"}, {"name", "B"}, {"material", "Hot"}},
                              {{"class", "transform"}, {"name", "Root"}, {"children", {"B"}}}}}};
  const std::vector<uint8_t> file = pack::packScene(description, {});
  scene::World world;
  ASSERT_TRUE(decode(file, world));
  ASSERT_EQ(world.imageCount(), 1);
  const auto* plasma = dynamic_cast<const images::ImagePlasma*>(world.image(0));
  ASSERT_NE(plasma, nullptr);
  EXPECT_EQ(plasma->name(), WideString::fromUtf8("Lava"));
  const images::PlasmaParameters& p = plasma->parameters();
  EXPECT_EQ(p.subdivHoriz, 6);
  EXPECT_EQ(p.subdivVert, 5);
  EXPECT_EQ(p.cellSubdivHoriz, 3);
  EXPECT_EQ(p.type, images::PlasmaType::rings);
  EXPECT_EQ(p.seed, -12);
  EXPECT_FLOAT_EQ(p.distortion, 1.25f);
  // A six-digit colour has no alpha and comes back opaque, with FF in the top byte.
  EXPECT_EQ(p.colors[2].toFileWord(), 0xFFFF8000u);
  EXPECT_EQ(p.aWeights[6], 0.0f) << "given as 0, left out of the record";
  EXPECT_FLOAT_EQ(p.aWeights[12], 0.75f);
  EXPECT_FLOAT_EQ(p.bWeights[7], 1.0f) << "the default";
  EXPECT_FLOAT_EQ(p.bWeights[15], -0.5f);
  EXPECT_TRUE(p.warps[3].smooth);
  // Knots keep the order in which they were given. Both coordinates have to lie within 0..1, and
  // the refusal table below checks what happens to a knot outside.
  EXPECT_EQ(p.warps[3].knots, (std::vector<images::WarpKnot>{{0, 1}, {1, 0}}));
  auto* hot = dynamic_cast<scene::Material*>(world.findMaterial(WideString::fromUtf8("Hot")));
  ASSERT_NE(hot, nullptr);
  EXPECT_EQ(hot->colorMap(), world.image(0));
  const std::string listing = pack::dumpWorld(file);
  EXPECT_NE(listing.find("imagePlasma \"Lava\""), std::string::npos) << listing;
  // Bit n of the mask stands for weight n. Weight 12 sets 1 << 12, which is 0x1000. Weight 6 was
  // given as 0 and sets no bit, otherwise the mask would read 0x1040.
  EXPECT_NE(listing.find("aMask: 0x1000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("distortion: 1.25"), std::string::npos) << listing;
}

TEST(KwmPack, TextImageCarriesEveryFieldAndRenders) {
  // Two choices here serve the byte comparison at the end of the test: the world is not
  // compressed, and the image comes before the label that uses it, which is the order the state
  // writer uses.
  const json description = {{"world", {{"scene", "Sign"}, {"compress", false}}},
                            {"objects",
                             {{{"class", "imageText"},
                               {"name", "Words"},
                               {"text", "Two\nlines"},
                               {"fontName", "Liberation Serif"},
                               {"fontSize", 20},
                               {"imageWidth", 90},
                               {"imageHeight", 50},
                               {"style", 5},
                               {"textAlignment", 8},
                               {"antiAlias", 4},
                               {"color", "#204080"},
                               {"foregroundOpacity", 0.5},
                               {"backgroundOpacity", 0.25}},
                              {{"class", "label"}, {"name", "Sign"}, {"image", "Words"}}}}};
  const std::vector<uint8_t> file = pack::packScene(description);
  scene::World world;
  ASSERT_TRUE(decode(file, world));
  // Held to the end of the test, since both the getters below and the state writer in the last
  // line read the world. It is declared after the world and so is released before the world is
  // destroyed.
  loop::WorldLock lock(world.lockHandle());
  auto* text = dynamic_cast<images::ImageText*>(world.findImage(WideString::fromUtf8("Words")));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), WideString::fromUtf8("Two\nlines"));
  EXPECT_EQ(text->fontName(), WideString::fromUtf8("Liberation Serif"));
  EXPECT_EQ(text->fontSize(), 20);
  EXPECT_EQ(text->style(), 5);
  EXPECT_EQ(text->textAlignment(), 8);
  EXPECT_EQ(text->antiAlias(), 4);
  EXPECT_EQ(text->color().toFileWord(), 0xFF204080u);
  EXPECT_EQ(text->foregroundOpacity(), 0.5f);
  EXPECT_EQ(text->backgroundOpacity(), 0.25f);
  // Read, it is rendered at its fixed size, and the label shows it.
  EXPECT_TRUE(text->isAvailable());
  EXPECT_EQ(text->width(), 90);
  EXPECT_EQ(text->height(), 50);
  auto* sign = dynamic_cast<scene::Label*>(world.findSceneNode(WideString::fromUtf8("Sign")));
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->image(), text);

  // The listing escapes the line break in the text, so the searched string contains a backslash
  // and an n, not a newline. A raw newline would break the rule that a record's lines start
  // indented, on which recordListing depends.
  const std::string listing = recordListing(pack::dumpWorld(file), "imageText \"Words\"");
  for (const char* field : {"text: \"Two\\nlines\"", "fontName: \"Liberation Serif\"", "fontSize: 20",
                            "imageWidth: 90", "style: 5", "textAlignment: 8", "antiAlias: 4",
                            "color: #204080", "foregroundOpacity: 0.5", "backgroundOpacity: 0.25"})
    EXPECT_NE(listing.find(field), std::string::npos) << field << " in\n" << listing;
  // The strictest check of all: reading the record and writing it again gives the packed file byte
  // for byte, so no field is lost, reordered or filled in differently.
  EXPECT_EQ(loader::WorldStateWriter(world).write(), file);
}

TEST(KwmPack, DescriptionOrderDoesNotChangeTheWorld) {
  // Packed forward and backward, both decode to the same world: the state
  // writer, which orders by the world's own lists, writes them alike.
  std::vector<uint8_t> rewritten[2];
  for (int reversed = 0; reversed < 2; ++reversed) {
    scene::World world;
    // The world and its lock live for one turn of the loop, so the second description is decoded
    // into a fresh world and cannot find objects of the first.
    ASSERT_TRUE(decode(pack::packScene(sceneDescription(reversed != 0)), world));
    loop::WorldLock lock(world.lockHandle());
    rewritten[reversed] = loader::WorldStateWriter(world).write();
  }
  // Two writers that both produced nothing would also be equal, so the comparison needs this check
  // first.
  EXPECT_FALSE(rewritten[0].empty());
  EXPECT_EQ(rewritten[0], rewritten[1]);
}

// One object of every class the descriptions know, with nothing but its
// class and name, in the order the state writer writes a world: images,
// materials, the scene tree children first, then each animation after its
// channels.
json allDefaultsDescription() {
  // The classes come in the order describedClasses() gives, which need not be the order of the
  // file. They are sorted into these lists first and joined below in the state writer's order.
  json images = json::array(), materials = json::array(), nodes = json::array(), channels = json::array();
  json children = json::array();
  std::vector<std::string> animations;
  for (const std::string& cls : pack::describedClasses()) {
    // The optional is dereferenced without a test: every class that descriptions know must have a
    // kind.
    const scene::ObjectKind kind = *pack::kindOfClass(cls);
    const scene::KindInfo* info = scene::kindInfo(kind);
    // The name is the class with "1" behind it, such as "camera1". The round-trip test searches
    // the listing for exactly this pattern, so change both together.
    json o = {{"class", cls}, {"name", cls + "1"}};
    // An empty surface is no manifold, and the engine keeps such a surface at
    // level 0 whatever the file says; a closed tetrahedron keeps the default
    // levels.
    // A video's state field holds what it is doing when saved; with no
    // download to open it from here, a video has failed to open (-2) by then.
    if (kind == scene::ObjectKind::videoUrl) o["state"] = -2;
    // Four corners and four triangles, each edge shared by two faces that run along it in opposite
    // directions, for example 0-2 in the first face and 2-0 in the last. That makes the surface
    // closed.
    if (kind == scene::ObjectKind::subdivisionSurface) {
      o["positions"] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      o["facetLists"] = {{{"faces", {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}}}};
    }
    // The order of these branches matters. Channels are taken out first because they must be
    // written just before their animation. Whatever is left at the end counts as an animation, so
    // a new class that fits none of the earlier branches would land there.
    if (scene::refAccepts(scene::RefClass::channel, kind)) {
      channels.push_back(o);
    } else if (info->list == scene::WorldList::images) {
      images.push_back(o);
    } else if (kind == scene::ObjectKind::material) {
      materials.push_back(o);
    } else if (info->isNode) {
      nodes.push_back(o);
      children.push_back(cls + "1");
    } else {
      animations.push_back(cls);
    }
  }
  json objects = images;
  for (const json& m : materials) objects.push_back(m);
  for (const json& n : nodes) objects.push_back(n);
  // A node outside the scene's trees is refused, so one extra transform adopts every node of the
  // list. It has a name of its own and does not clash with "transform1", which is among its
  // children.
  objects.push_back({{"class", "transform"}, {"name", "Root"}, {"children", children}});
  for (const std::string& cls : animations) {
    json a = {{"class", cls}, {"name", cls + "1"}};
    // Of the classes left over, the plain animation is the one that takes channels. Each channel
    // is put into the object list ahead of it and then referred to by name, so every channel class
    // is used once.
    if (cls == "animation") {
      json names = json::array();
      for (const json& c : channels) {
        objects.push_back(c);
        names.push_back(c["name"]);
      }
      a["channels"] = names;
    }
    objects.push_back(a);
  }
  // Compression is off so that the test compares the records themselves.
  return {{"world", {{"scene", "Root"}, {"compress", false}}}, {"objects", objects}};
}

// Decodes a file into a fresh world and writes that world out again. The check inside is an EXPECT
// because gtest's ASSERT macros need a function returning void. After a failed decode the result
// is still written, and the caller's comparison reports the difference as well.
std::vector<uint8_t> rewrite(const std::vector<uint8_t>& file) {
  scene::World world;
  EXPECT_TRUE(decode(file, world));
  loop::WorldLock lock(world.lockHandle());
  return loader::WorldStateWriter(world).write();
}

// The engine's reader and writer, kwm-pack's builder and --dump agree on every
// class: the packed defaults come back from the state writer byte for byte.
TEST(KwmPackDrift, AllDefaultsOfEveryClassRoundTripThroughTheEngine) {
  const json description = allDefaultsDescription();
  const std::vector<uint8_t> file = pack::packScene(description);
  const std::vector<uint8_t> again = rewrite(file);
  EXPECT_EQ(again, file);
  // Says nothing new when the bytes agree. When they differ, the two listings show which record
  // and field drifted, where a byte difference would be hard to read.
  EXPECT_EQ(pack::dumpWorld(again), pack::dumpWorld(file));
  // Every class is in the file once.
  std::set<std::string> listed;
  const std::string listing = pack::dumpWorld(file);
  for (const std::string& cls : pack::describedClasses())
    if (listing.find(" " + cls + " \"" + cls + "1\"") != std::string::npos) listed.insert(cls);
  // Catches a class that is described but left no record in the file. The set is filled by
  // searching for the class and name pattern with a space before it, so "animation" is not found
  // inside a longer class name.
  EXPECT_EQ(listed.size(), pack::describedClasses().size());
}

// A camera with one field more, standing in the factory for the camera: the
// one line in its list is all it takes for the builder, --dump, the engine's
// reader and the state writer to carry the field.
class CameraWithDummy final : public scene::Camera {
 public:
  // The camera's own fields come first and the new one follows, so the record stays a normal
  // camera record with four more bytes at its end. The test below expects the listing in this
  // order too.
  void visitFields(scene::PayloadFields& v) override {
    Camera::visitFields(v);
    v.f32("dummy", dummy);
  }
  // The initial value doubles as the field's default when a description leaves it out. It differs
  // from the 7.5 the test gives, so the two cases cannot be mixed up.
  float dummy = 0.25f;
};

TEST(KwmPackDrift, AFieldAddedToOneListReachesEveryVisitor) {
  // The module's classes first, so that the camera's entry is replaced, not
  // filled again later.
  factory();
  pack::engineClasses();
  scene::ObjectFactory& classes = scene::objectFactory();
  // The factory is shared by the whole process, so from here on every camera that is packed,
  // listed or decoded is made as this class. This has to come before the first packScene call of
  // the test.
  classes.registerKind(scene::ObjectKind::camera,
                       [] { return std::unique_ptr<scene::WorldObject>(new CameraWithDummy); });
  // Puts the normal camera back when the test ends, also when an ASSERT returns early. Without it,
  // every later test in the same process would get cameras with the extra field.
  struct Restore {
    scene::ObjectFactory& classes;
    ~Restore() {
      classes.registerKind(scene::ObjectKind::camera,
                           [] { return std::unique_ptr<scene::WorldObject>(new scene::Camera); });
    }
  } restore{classes};

  const json description = {
      {"world", {{"scene", "Cam"}, {"compress", false}}},
      {"objects", {{{"class", "camera"}, {"name", "Cam"}, {"zoom", 2}, {"dummy", 7.5}}}}};
  const std::vector<uint8_t> file = pack::packScene(description);
  const std::string listing = pack::dumpWorld(file);
  EXPECT_NE(listing.find("  envFarOffset: 0\n  dummy: 7.5\n"), std::string::npos) << listing;
  scene::World world;
  ASSERT_TRUE(decode(file, world));
  // The cast to the test's own class succeeds only if the decoder made its camera through the
  // replaced factory entry.
  auto* cam = dynamic_cast<CameraWithDummy*>(world.findSceneNode(WideString::fromUtf8("Cam")));
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->dummy, 7.5f);
  EXPECT_EQ(cam->zoom(), 2.0f);
  // Here the field goes through the engine's reader and the state writer as well. A visitor that
  // did not know the field would drop its bytes, and the files would differ.
  EXPECT_EQ(rewrite(file), file);
  // Left out, it takes the class's own default.
  const json plain = {{"world", {{"scene", "Cam"}}}, {"objects", {{{"class", "camera"}, {"name", "Cam"}}}}};
  // Describes the camera without the field. The packed file must then hold 0.25, which the builder
  // can take from nowhere but an object of the registered class.
  EXPECT_NE(pack::dumpWorld(pack::packScene(plain)).find("dummy: 0.25"), std::string::npos);
}

// FORMAT.md's field table is the engine's field lists as kwm-pack --fields
// prints them.
TEST(KwmPackDrift, FormatTableIsTheFieldLists) {
  std::ostringstream read;
  // If the file cannot be opened, the text stays empty, both searches give npos and the ASSERTs
  // below end the test.
  read << std::ifstream(KWM_PACK_FORMAT_MD).rdbuf();
  const std::string text = read.str();
  const std::string begin = "<!-- fields: generated by kwm-pack --fields -->\n";
  const std::string end = "<!-- end of fields -->";
  const size_t from = text.find(begin);
  const size_t to = text.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // Takes what lies between the two markers, without the markers, and compares it exactly. The
  // begin marker includes its newline, so the table has to start on the next line and its last
  // newline has to stand before the end marker.
  EXPECT_EQ(text.substr(from + begin.size(), to - from - begin.size()), pack::fieldTable())
      << "regenerate the table with kwm-pack --fields";
}

// One description that must be refused. The path is what the message has to begin with, up to and
// including the field at fault.
struct Refusal {
  const char* what;
  json description;
  const char* path;
};

TEST(KwmPack, RefusalsNameTheirJsonPath) {
  // A valid mesh that several cases share. With no world scene to hold it, it becomes the "node
  // outside the trees" case by itself.
  const json tri = {{"class", "mesh"},
                    {"name", "T"},
                    {"positions", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                    {"facetLists", {{{"faces", {{0, 1, 2}}}}}}};
  // Each description has one mistake for the packer to name. Objects are addressed by name where
  // they have one and by index otherwise, or when a name is used twice. Indices point at the first
  // bad entry: with one position, the face 0, 1, 2 fails at its second corner, so the path ends in
  // [0][1]. A cycle belongs to no single object and is reported for "$.objects" as a whole; a
  // billboard's target counts as a link in it, just as a child does.
  const Refusal cases[] = {
      {"unknown class", {{"objects", {{{"class", "teapot"}}}}}, "$.objects[0].class"},
      {"missing reference",
       {{"world", {{"scene", "R"}}},
        {"objects", {{{"class", "transform"}, {"name", "R"}, {"children", {"Nope"}}}}}},
       "$.objects[\"R\"].children[0]"},
      {"bad value",
       {{"objects", {{{"class", "material"}, {"name", "M"}, {"opacity", "x"}}}}},
       "$.objects[\"M\"].opacity"},
      {"bad colour",
       {{"objects", {{{"class", "material"}, {"name", "M"}, {"diffuse", "#12345"}}}}},
       "$.objects[\"M\"].diffuse"},
      {"unknown field",
       {{"objects", {{{"class", "box"}, {"name", "B"}, {"colour", 1}}}}},
       "$.objects[\"B\"].colour"},
      {"clipart children come from its file",
       {{"world", {{"scene", "C"}}},
        {"objects", {tri, {{"class", "clipart"}, {"name", "C"}, {"children", {"T"}}}}}},
       "$.objects[\"C\"].children"},
      {"wrong class of ref",
       {{"world", {{"scene", "T"}}},
        {"objects", {tri, {{"class", "box"}, {"name", "B"}, {"material", "T"}}}}},
       "$.objects[\"B\"].material"},
      {"index out of range",
       {{"objects",
         {{{"class", "mesh"},
           {"name", "T"},
           {"positions", {{0, 0, 0}}},
           {"facetLists", {{{"faces", {{0, 1, 2}}}}}}}}}},
       "$.objects[\"T\"].facetLists[0].faces[0][1]"},
      {"keys and values differ",
       {{"objects",
         {{{"class", "animation"},
           {"name", "A"},
           {"channels", {{{"class", "zoomChannel"}, {"times", {0, 1}}, {"values", {1}}}}}}}}},
       "$.objects[\"A\"].channels[0].values"},
      {"node outside the trees", {{"objects", {tri}}}, "$.objects[\"T\"]"},
      {"plasma distortion beyond its byte",
       {{"objects", {{{"class", "imagePlasma"}, {"name", "P"}, {"distortion", 2.6}}}}},
       "$.objects[\"P\"].distortion"},
      {"plasma knot outside 0..1",
       {{"objects",
         {{{"class", "imagePlasma"}, {"name", "P"}, {"warp1Knots", {{{"x", 0.5}, {"y", -0.1}}}}}}}},
       "$.objects[\"P\"].warp1Knots[0].y"},
      {"plasma weight mask given",
       {{"objects", {{{"class", "imagePlasma"}, {"name", "P"}, {"aMask", 3}}}}},
       "$.objects[\"P\"].aMask"},
      {"plasma weight not a number",
       {{"objects", {{{"class", "imagePlasma"}, {"name", "P"}, {"bWeight4", "x"}}}}},
       "$.objects[\"P\"].bWeight4"},
      {"child twice",
       {{"world", {{"scene", "R"}}},
        {"objects", {tri, {{"class", "transform"}, {"name", "R"}, {"children", {"T", "T"}}}}}},
       "$.objects[\"R\"].children[1]"},
      {"label line colour of the wrong length",
       {{"world", {{"scene", "L"}}},
        {"objects", {{{"class", "label"}, {"name", "L"}, {"lineColor", "#FFE040F"}}}}},
       "$.objects[\"L\"].lineColor"},
      {"label line colour channel beyond 1",
       {{"world", {{"scene", "L"}}},
        {"objects", {{{"class", "label"}, {"name", "L"}, {"lineColor", {1, 0, 0, 2}}}}}},
       "$.objects[\"L\"].lineColor[3]"},
      {"label image that is a material",
       {{"world", {{"scene", "L"}}},
        {"objects",
         {{{"class", "material"}, {"name", "M"}}, {{"class", "label"}, {"name", "L"}, {"image", "M"}}}}},
       "$.objects[\"L\"].image"},
      {"text image anti-alias 3",
       {{"objects", {{{"class", "imageText"}, {"name", "T"}, {"antiAlias", 3}}}}},
       "$.objects[\"T\"].antiAlias"},
      {"text image style 16",
       {{"objects", {{{"class", "imageText"}, {"name", "T"}, {"style", 16}}}}},
       "$.objects[\"T\"].style"},
      {"text image negative width",
       {{"objects", {{{"class", "imageText"}, {"name", "T"}, {"imageWidth", -1}}}}},
       "$.objects[\"T\"].imageWidth"},
      {"negative speed and reverse as well",
       {{"objects", {{{"class", "animation"}, {"name", "A"}, {"speed", -1}, {"reverse", true}}}}},
       "$.objects[\"A\"].reverse"},
      {"name used twice: the index tells them apart",
       {{"objects", {{{"class", "material"}, {"name", "M"}}, {{"class", "material"}, {"name", "M"}}}}},
       "$.objects[1].name"},
      {"channel aimed at an object it does not animate",
       {{"world", {{"scene", "T"}}},
        {"objects",
         {tri,
          {{"class", "material"}, {"name", "Red"}},
          {{"class", "animation"},
           {"name", "A"},
           {"channels",
            {{{"class", "positionChannel"},
              {"targets", {"Red"}},
              {"times", {0}},
              {"values", {{0, 0, 0}}}}}}}}}},
       "$.objects[\"A\"].channels[0].targets[0]"},
      {"cycle",
       {{"world", {{"scene", "A"}}},
        {"objects",
         {{{"class", "transform"}, {"name", "A"}, {"children", {"B"}}},
          {{"class", "billboardTransform"}, {"name", "B"}, {"target", "A"}}}}},
       "$.objects"},
  };
  for (const Refusal& c : cases) {
    try {
      // The refusal must come as an exception. If the call returns, the next line records a
      // failure and the loop goes on, so one run shows every case that is wrongly accepted.
      pack::packScene(c.description);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const pack::PackError& e) {
      EXPECT_EQ(e.code(), pack::kExitDataError) << c.what;
      // rfind with position 0 can match at the very start and nowhere else, so this asks whether
      // the message begins with the path. A longer path with the same beginning would pass too.
      EXPECT_EQ(std::string(e.what()).rfind(c.path, 0), 0u) << c.what << ": " << e.what();
    }
  }
}

// A scene root over a chain of `nodes` transforms: each named one adopts the
// one before it by name, or (inline) each holds the next inside it.
json chainDescription(int nodes, bool inlined) {
  // Makes a chain with `nodes` levels, at least one. Named, T0 is the deepest and the last one is
  // the scene: for three nodes, T1 holds T0, T2 holds T1 and the scene is T2. Inline, the chain is
  // one nested object.
  json objects = json::array();
  if (inlined) {
    json link = {{"class", "transform"}};
    // Built from the inside out without recursion: each turn wraps what is there so far in one
    // more transform. Moving the inner object matters, since copying it each time would make the
    // cost grow with the square of the depth.
    for (int i = 1; i < nodes; ++i)
      link = {{"class", "transform"}, {"children", json::array({std::move(link)})}};
    // Just the outermost transform gets a name, because the world's scene has to refer to it. The
    // refusal's path therefore starts with "Root" and goes on in child indices.
    link["name"] = "Root";
    objects.push_back(std::move(link));
  } else {
    objects.push_back({{"class", "transform"}, {"name", "T0"}});
    for (int i = 1; i < nodes; ++i) {
      objects.push_back({{"class", "transform"},
                         {"name", "T" + std::to_string(i)},
                         {"children", {"T" + std::to_string(i - 1)}}});
    }
  }
  return {{"world", {{"scene", inlined ? "Root" : "T" + std::to_string(nodes - 1)}}},
          {"objects", std::move(objects)}};
}

TEST(KwmPack, TreesDeeperThanTheModuleTakesAreRefusedWithTheirPath) {
  // T0 is one level, so T with number n tops a tree of n + 1 levels. The first one beyond the
  // bound is number kMaxTreeDepth, and it stays the same however much longer the chain is, as
  // named objects are taken children first.
  const std::string deepest = "$.objects[\"T" + std::to_string(scene::kMaxTreeDepth) + "\"].children";
  std::string inlinePath = "$.objects[\"Root\"]";
  // The outermost object is the first level; the one below the last level
  // the bound allows is refused.
  for (int level = 2; level <= scene::kMaxTreeDepth + 1; ++level) inlinePath += ".children[0]";
  // The first two cases sit on either side of the bound: exactly as deep as allowed, and one level
  // more. The long chains show that the refusal comes with the same path and without exhausting
  // the stack.
  const struct {
    int nodes;
    bool inlined;
    std::string path;  // empty: packed
  } cases[] = {
      {scene::kMaxTreeDepth, false, ""},
      {scene::kMaxTreeDepth + 1, false, deepest},
      // Ordering walks the references without recursion, however long the chain.
      {14000, false, deepest},
      {scene::kMaxTreeDepth + 1, true, inlinePath},
      // The refusal's path shows the level it comes at; an accepted inline
      // chain that deep is left out (its thousand paths make it slow).
      {14000, true, inlinePath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nodes) + (c.inlined ? " inline" : " named"));
    const json description = chainDescription(c.nodes, c.inlined);
    try {
      const std::vector<uint8_t> file = pack::packScene(description);
      // Getting here means the description was packed, which is right only for a case with an
      // empty path. For the others this records the failure.
      EXPECT_TRUE(c.path.empty()) << "accepted";
      scene::World world;
      ASSERT_TRUE(decode(file, world));
      // The height counts the levels below the root, so a chain of n nodes has a height of n - 1.
      EXPECT_EQ(world.sceneRoot()->heightBelow(), c.nodes - 1);
    } catch (const pack::PackError& e) {
      EXPECT_EQ(e.code(), pack::kExitDataError);
      // The check below includes the colon and space after the path. That fixes where the path
      // ends: a refusal one level further down would begin with the same characters but go on with
      // another ".children[0]".
      const std::string message = e.what();
      EXPECT_FALSE(c.path.empty()) << message.substr(0, 200);
      // Compared, not printed: the paths run to thousands of characters.
      EXPECT_TRUE(message.substr(0, c.path.size() + 2) == c.path + ": ")
          << message.size() << " characters, ending " << message.substr(message.size() - 120);
    }
  }
}

// The parser's refusals, a number beyond a double's range among them, carry
// the path of the value it stopped at.
TEST(KwmPack, TextsThatAreNotDescriptionsNameTheirJsonPath) {
  // The messages are beginnings, starting with the file name handed to the parser. For an
  // oversized number the path is that of the number itself. For a syntax error it is the place
  // where parsing stopped: after "[1, 2, " a third value is due, hence index 2.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"objects": [{"class": "material", "opacity": 1e400}]})",
       "d.json: $.objects[0].opacity: the number 1e400 is beyond the range of a double"},
      {R"({"objects": [{"class": "transform", "position": [0, -1e400, 0]}]})",
       "d.json: $.objects[0].position[1]: the number -1e400 is beyond the range of a double"},
      {R"({"world": {"maxFrameRate": 1)"
       "000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000}})",
       "d.json: $.world.maxFrameRate: the number 1"},
      {R"({"objects": [{"class": "box",)", "d.json: not JSON: $.objects[0]: "},
      {R"({"objects": [1, 2, ]})", "d.json: not JSON: $.objects[2]: "},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    try {
      // The file name is passed in for the messages; the text itself comes from memory and no file
      // is opened.
      pack::parseDescription(std::vector<uint8_t>(text.begin(), text.end()), "d.json");
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const pack::PackError& e) {
      EXPECT_EQ(e.code(), pack::kExitDataError);
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // Nesting far beyond what a recursive parser could take is read as it is.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // 200000 arrays inside one another, which at one call per level would overflow an ordinary
  // stack. Getting an array back shows that the parser keeps its own record of the nesting.
  const json parsed = pack::parseDescription(std::vector<uint8_t>(deep.begin(), deep.end()), "d.json");
  EXPECT_TRUE(parsed.is_array());
}

TEST(KwmPack, DumpGivesTheOffsetOfADamagedRecord) {
  pack::PackOptions plain;
  // Uncompressed, the cut at 40 bytes removes records directly. In a compressed file it would
  // damage the packed stream instead and test something else.
  plain.compress = 0;
  std::vector<uint8_t> file = pack::packScene(sceneDescription(false), plain);
  file.resize(40);
  try {
    pack::dumpWorld(file);
    ADD_FAILURE() << "a cut file was listed";
  } catch (const pack::PackError& e) {
    EXPECT_EQ(e.code(), pack::kExitDataError);
    EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
  }
}

// Shortens one record by hand, so the steps depend on the record's layout: a leading byte, a tag,
// the name in two-byte units ending with a 0 unit, four bytes of length, then the payload. With
// the name "M" the length starts six bytes after the container header.
TEST(KwmPack, DumpListsAShortPayloadAsTheModuleReadsIt) {
  // A material without its last float: the module keeps it with the crease
  // angle at its default, and the listing says where the payload stops.
  pack::PackOptions plain;
  plain.compress = 0;
  std::vector<uint8_t> file =
      pack::packScene({{"objects", {{{"class", "material"}, {"name", "M"}, {"diffuse", "#FF0000"}}}}}, plain);
  const size_t lengthAt = loader::kContainerHeaderSize + 2 + 4;  // leading byte, tag, "M" and its 0 unit
  // Little-endian, and the two low bytes are enough for a record this small. The payload begins
  // four bytes after the start of the length.
  const uint32_t length = file[lengthAt] | (file[lengthAt + 1] << 8);
  ASSERT_GT(length, 4u);
  // Rewrites the lowest byte alone, which is right as long as taking off 4 does not borrow from
  // the next byte: a length of 60 would become 56. The stored length and the bytes removed next
  // must agree, or the reader would take the following record's start for payload.
  file[lengthAt] = static_cast<uint8_t>(length - 4);
  // Removes the last four bytes of the payload, one float. The positions use the length from
  // before the change, so the range ends exactly where the next record begins.
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(lengthAt + 4 + length - 4),
             file.begin() + static_cast<std::ptrdiff_t>(lengthAt + 4 + length));
  scene::World world;
  ASSERT_TRUE(decode(file, world));
  ASSERT_NE(world.findMaterial(WideString::fromUtf8("M")), nullptr);
  const std::string listing = pack::dumpWorld(file);
  EXPECT_NE(listing.find("diffuse: #FF0000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("the payload ends here"), std::string::npos) << listing;
  // The missing float belongs to this field, and the listing leaves the name out instead of
  // printing the default the engine would use. The end record still being listed shows that
  // reading went on at the right place after the short payload.
  EXPECT_EQ(listing.find("creaseAngle"), std::string::npos) << listing;
  EXPECT_NE(listing.find("end record"), std::string::npos) << listing;
}

TEST(KwmPack, DumpPassesOverRecordsLeadingBytes) {
  // The module's reader never looks at a record's leading byte; nor does the listing.
  pack::PackOptions plain;
  // The byte changed below has to be a record's own byte, which it is only in an uncompressed
  // file.
  plain.compress = 0;
  std::vector<uint8_t> file = pack::packScene(sceneDescription(false), plain);
  const std::string listing = pack::dumpWorld(file);
  file[loader::kContainerHeaderSize] = 0x7F;  // the first record's
  // The whole listing is compared, so the changed byte neither shifts the reading nor appears in
  // the output.
  EXPECT_EQ(pack::dumpWorld(file), listing);
}

TEST(KwmPack, ImportedTestModelLoads) {
  const char* model = "/usr/share/assimp/models/OBJ/box.obj";
  if (!std::filesystem::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
  // Runs the import once with the faces as they are and once as subdivision surfaces, since the
  // two make different objects out of the same model.
  for (bool subdivide : {false, true}) {
    pack::ImportOptions options;
    options.subdivide = subdivide;
    options.textureDirectory = std::filesystem::temp_directory_path().string();
    const std::vector<uint8_t> file = pack::packScene(pack::importModel(model, options));
    scene::World world;
    ASSERT_TRUE(decode(file, world));
    EXPECT_NE(world.currentCameraNode(), nullptr);
    // An OBJ file holds neither cameras nor lights. The current camera and this light must both
    // have been added by the importer, so that the model can be seen at all.
    EXPECT_NE(world.findSceneNode(WideString::fromUtf8("Key light")), nullptr);
  }
}

// The tool itself: exit codes of the command line.
TEST(KwmPack, CommandLineExitCodes) {
  const std::string tool = KWM_PACK_PATH;
  const std::string dir = std::filesystem::temp_directory_path().string();
  // Runs the tool through the shell with its output thrown away and gives back its exit code.
  // system() returns a wait status, not the code, hence WEXITSTATUS.
  auto run = [&](const std::string& args) {
    const int status = std::system((tool + " " + args + " >/dev/null 2>&1").c_str());
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(run("--help"), 0);
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(run(""), 2);
  // The codes tell where it went wrong: 2 for a command line without arguments, 66 for an input
  // that cannot be read, 65 for an input that was read and refused, 73 for an output that cannot
  // be created. Scripts can rely on these, so changing one is a change of the tool's interface.
  EXPECT_EQ(run(dir + "/no-such.json -o " + dir + "/x.kwm"), 66);
  EXPECT_EQ(run("--dump " + dir + "/no-such.kwm"), 66);
  {
    std::FILE* f = std::fopen((dir + "/kwm_pack_bad.json").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("{\"objects\": [{\"class\": \"teapot\"}]}", f);
    // Closed before the tool starts, so that the text has left the buffer and is in the file.
    std::fclose(f);
  }
  EXPECT_EQ(run(dir + "/kwm_pack_bad.json -o " + dir + "/x.kwm"), 65);
  {
    // Refused by the parser as out of range, not as a syntax error.
    std::FILE* f = std::fopen((dir + "/kwm_pack_range.json").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("{\"world\": {\"maxFrameRate\": 1e400}}", f);
    std::fclose(f);
  }
  EXPECT_EQ(run(dir + "/kwm_pack_range.json -o " + dir + "/x.kwm"), 65);
  {
    std::FILE* f = std::fopen((dir + "/kwm_pack_ok.json").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The smallest description there is: both the world and the objects may be left out, and the
    // result is still a file that can be listed.
    std::fputs("{}", f);
    std::fclose(f);
  }
  EXPECT_EQ(run(dir + "/kwm_pack_ok.json -o /no-such-dir/x.kwm"), 73);
  EXPECT_EQ(run(dir + "/kwm_pack_ok.json -o " + dir + "/kwm_pack_ok.kwm"), 0);
  // Lists the file the line above has just written, so the two cannot change places. The next line
  // hands the JSON text to --dump, which opens it but finds no world in it.
  EXPECT_EQ(run("--dump " + dir + "/kwm_pack_ok.kwm"), 0);
  EXPECT_EQ(run("--dump " + dir + "/kwm_pack_ok.json"), 65);
  // A directory is no input, whichever way it is given.
  EXPECT_EQ(run(dir + " -o " + dir + "/x.kwm"), 66);
  EXPECT_EQ(run("--dump " + dir), 66);
  EXPECT_EQ(run("--import " + dir + " -o " + dir + "/x.kwm"), 66);
}

// --- The tools end to end, and the examples. ---

namespace fs = std::filesystem;

// The code is -1 if the command could not be started or did not end by itself, for example after a
// signal. No exit code can be -1, so a crash is not taken for a refusal.
struct Outcome {
  int code;
  std::string output;  // stdout and stderr
};

// Reads until the tool closes its output and only then asks for its status. Stopping earlier could
// leave the tool blocked on a full pipe, or end it when it writes to a closed one. Standard error
// is merged in, so a failed check can print the tool's message.
Outcome runTool(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  Outcome result{-1, {}};
  if (!pipe) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A picture in memory with three bytes a pixel, rows from the top and no padding between them.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Does not check its arguments: x and y must lie inside the picture. At 160 pixels wide, (80,
  // 60) is pixel 9680 and starts at byte 29040. The pointer is good until the bytes are replaced.
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  bool differs(int x, int y, const uint8_t* colour, int by) const {
    const uint8_t* p = at(x, y);
    // Adds up the differences of the three channels and asks for more than `by`. With 24, a change
    // of 8 in each channel does not count yet and one of 9 does, so slight noise in the rendering
    // is passed over.
    return std::abs(p[0] - colour[0]) + std::abs(p[1] - colour[1]) + std::abs(p[2] - colour[2]) > by;
  }
  // Colours told apart at 4 bits a channel.
  size_t distinctColours() const {
    // Each colour becomes a 12-bit number from the upper half of each channel: (32, 192, 64) gives
    // 2, 12 and 4, or 0x2C4. Neighbouring shades fall together, and there can be at most 4096
    // results.
    std::set<int> seen;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      seen.insert((rgb[i] >> 4) << 8 | (rgb[i + 1] >> 4) << 4 | rgb[i + 2] >> 4);
    return seen.size();
  }
};

// Reads a PNG with libpng's simplified interface. The first call fills in the size and the second
// the pixels; false means that one of them failed, and the picture may then be partly set.
bool readPicture(const fs::path& path, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Must be set before the buffer is sized, because PNG_IMAGE_SIZE works from the format: three
  // bytes a pixel here, whatever the file itself uses. The row stride of 0 given below means rows
  // without gaps.
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

class PackAndRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's files. Tests
    // within one process run one after the other and each removes the directory when it ends.
    dir_ = fs::temp_directory_path() / ("kwm-pack-tools-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Renders WORLD at 160 x 120 with ARGUMENTS into NAME.png under the test's
  // directory and reads the picture back.
  void render(const std::string& world, const std::string& arguments, const std::string& name,
              Picture& picture) {
    const fs::path out = dir_ / (name + ".png");
    const Outcome result = runTool(std::string(KWM_RENDER_PATH) + " " + world + " --size 160x120 " +
                                   arguments + " -o " + out.string());
    // Checked before the picture is read, so a renderer that failed is reported with its own
    // output and not as an unreadable PNG.
    ASSERT_EQ(result.code, 0) << result.output;
    ASSERT_TRUE(readPicture(out, picture)) << out;
  }
  fs::path dir_;
};

// Described in JSON, packed and listed by the command line, rendered by
// kwm-render: the lit green block faces the camera in the middle of the view.
TEST_F(PackAndRender, DescribePackDumpRender) {
  // Places the camera at (0, 0.5, 4) and leaves the block at the origin, so it lies ahead of the
  // camera's -z direction. The material has the same colour for direct and ambient light, which
  // keeps every visible face green.
  const json description = {
      {"world", {{"scene", "Root"}, {"camera", "Cam"}}},
      {"objects",
       {{{"class", "camera"}, {"name", "Cam"}},
        {{"class", "transform"}, {"name", "CamPos"}, {"position", {0, 0.5, 4}}, {"children", {"Cam"}}},
        {{"class", "light"}, {"name", "Lamp"}, {"decay", 0}},
        {{"class", "transform"}, {"name", "LampPos"}, {"position", {1, 2, 5}}, {"children", {"Lamp"}}},
        {{"class", "ambientLight"}, {"name", "Fill"}, {"color", "#404040"}},
        {{"class", "material"}, {"name", "Green"}, {"diffuse", "#20C040"}, {"ambient", "#20C040"}},
        {{"class", "box"}, {"name", "Block"}, {"material", "Green"}},
        {{"class", "transform"}, {"name", "Root"}, {"children", {"CamPos", "LampPos", "Fill", "Block"}}}}}};
  const fs::path json_path = dir_ / "block.json", world = dir_ / "block.kwm";
  // The stream is a temporary, destroyed at the end of the statement. This writes and closes the
  // file before the tool is started on it.
  std::ofstream(json_path) << description.dump();
  const std::string tool = KWM_PACK_PATH;
  Outcome packed = runTool(tool + " " + json_path.string() + " -o " + world.string());
  ASSERT_EQ(packed.code, 0) << packed.output;
  Outcome listed = runTool(tool + " --dump " + world.string());
  ASSERT_EQ(listed.code, 0) << listed.output;
  for (const char* record :
       {"camera \"Cam\"", "transform \"CamPos\"", "light \"Lamp\"", "ambientLight \"Fill\"",
        "material \"Green\"", "box \"Block\"", "transform \"Root\""})
    EXPECT_NE(listed.output.find(record), std::string::npos) << record << " in\n" << listed.output;
  Picture picture;
  render(world.string(), "", "block", picture);
  // The middle of a 160 x 120 picture.
  const uint8_t* centre = picture.at(80, 60);
  // The material is red 32, green 192, blue 64. Fully lit, green leads by 160 and 128; the margin
  // of 40 leaves room for shading but still fails on the white or dark background.
  EXPECT_GT(centre[1], centre[0] + 40) << "green over red";
  EXPECT_GT(centre[1], centre[2] + 40) << "green over blue";
}

// The showcase's description names each thing it is there to show.
// Warnings leave the world written; "-o -" writes the same bytes as a file.
TEST(KwmPack, WarnsOfLikelyMistakesAndWritesToStdout) {
  const fs::path dir = fs::temp_directory_path() / "kwm_pack_warnings";
  fs::create_directories(dir);
  const fs::path description = dir / "w.json";
  // Three pictures for one rule: a relative url with a file beside the world, one without a file,
  // and one on another host. No camera is given, which should bring the second kind of warning.
  std::ofstream(description) << R"({"world": {"scene": "Root"}, "objects": [
    {"class": "imageUrl", "name": "Here", "url": "here.png"},
    {"class": "imageUrl", "name": "Gone", "url": "gone.png"},
    {"class": "imageUrl", "name": "Far", "url": "http://example.invalid/far.png"},
    {"class": "material", "name": "M", "colorMap": "Gone"},
    {"class": "box", "name": "Crate", "material": "M"},
    {"class": "transform", "name": "Root", "children": ["Crate"]}]})";
  // A single byte that is no picture at all. The warning is about the file being there, not about
  // what it contains.
  std::ofstream(dir / "here.png") << "x";
  const std::string tool = KWM_PACK_PATH;
  const Outcome packed = runTool(tool + " " + description.string() + " -o " + (dir / "w.kwm").string());
  // Warnings do not change the exit code, and the world has been written.
  EXPECT_EQ(packed.code, 0) << packed.output;
  EXPECT_NE(packed.output.find("warning: $.world.camera: the world names no camera"), std::string::npos)
      << packed.output;
  EXPECT_NE(
      packed.output.find("warning: $.objects[\"Gone\"].url: \"gone.png\" names no file beside the world"),
      std::string::npos)
      << packed.output;
  // Only the missing relative file is named.
  EXPECT_EQ(packed.output.find("here.png"), std::string::npos) << packed.output;
  EXPECT_EQ(packed.output.find("far.png"), std::string::npos) << packed.output;

  // runTool cannot be used here: it merges the error output into the standard output, and the
  // warnings would end up among the world's bytes. The shell sends the two to different places
  // instead.
  const int status = std::system(
      (tool + " " + description.string() + " -o - >" + (dir / "stdout.kwm").string() + " 2>/dev/null")
          .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  };
  // Guards the comparison below, which two empty or missing files would pass.
  EXPECT_FALSE(bytes(dir / "w.kwm").empty());
  EXPECT_EQ(bytes(dir / "stdout.kwm"), bytes(dir / "w.kwm"));
  fs::remove_all(dir);
}

TEST(Examples, ShowcaseDescribesEveryFeature) {
  std::ifstream file(KWM_SHOWCASE_JSON);
  ASSERT_TRUE(file) << KWM_SHOWCASE_JSON;
  const json objects = json::parse(file)["objects"];
  auto ends = [](const std::string& text, const std::string& end) {
    // The length is compared first, since the subtraction is unsigned and would wrap round for a
    // text shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  // True for an animation with at least one channel of the given classes. It reads the class from
  // each channel, so the showcase has to write its channels inside the animation and not name
  // them.
  auto channelOf = [](const json& o, const std::set<std::string>& classes) {
    if (o["class"] != "animation") return false;
    for (const json& c : o["channels"])
      if (classes.count(c["class"].get<std::string>())) return true;
    return false;
  };
  // Each entry pairs a name for the failure message with a test that at least one object must
  // pass. A feature added to the showcase needs an entry here, or its removal would go unnoticed.
  const std::tuple<const char*, std::function<bool(const json&)>> features[] = {
      {"animated transform",
       [&](const json& o) {
         return channelOf(o, {"positionChannel", "orientationChannel"});
       }},
      {"animated material",
       [&](const json& o) {
         return channelOf(o, {"diffuseChannel", "textureOffsetChannel"});
       }},
      {"parallel light",
       [](const json& o) { return o["class"] == "light" && (o.value("flags", 0) & 1) != 0; }},
      {"spot light",
       [](const json& o) {
         // The lowest flag bit marks a parallel light, so it must be clear. The 200 stands in when
         // no beam width is given and is chosen above 180, so such a light is not counted as a
         // spot.
         return o["class"] == "light" && !(o.value("flags", 0) & 1) && o.value("beamWidth", 200.0) < 180;
       }},
      {"point light",
       [](const json& o) {
         // A point light is one with neither the parallel bit nor a beam width. A light with a
         // width of 180 or more counts as neither spot nor point, so it cannot satisfy either
         // entry by accident.
         return o["class"] == "light" && !(o.value("flags", 0) & 1) && !o.contains("beamWidth");
       }},
      {"ambient light", [](const json& o) { return o["class"] == "ambientLight"; }},
      {"fog", [](const json& o) { return o["class"] == "fog"; }},
      {"PNG picture", [&](const json& o) { return o["class"] == "imageUrl" && ends(o["url"], ".png"); }},
      {"JPEG picture", [&](const json& o) { return o["class"] == "imageUrl" && ends(o["url"], ".jpg"); }},
      {"plasma picture", [](const json& o) { return o["class"] == "imagePlasma"; }},
      {"creased subdivision surface",
       [](const json& o) {
         // Asks for at least one crease; a missing list and an empty one are treated alike.
         return o["class"] == "subdivisionSurface" && !o.value("creases", json::array()).empty();
       }},
      {"level of detail", [](const json& o) { return o["class"] == "lodTransform"; }},
      {"billboard", [](const json& o) { return o["class"] == "billboardTransform"; }},
      {"label", [](const json& o) { return o["class"] == "label"; }},
      {"text image", [](const json& o) { return o["class"] == "imageText"; }},
      {"clipart", [](const json& o) { return o["class"] == "clipart"; }},
      {"user-defined node", [](const json& o) { return o["class"] == "userDefinedNode"; }},
  };
  for (const auto& [what, holds] : features)
    EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), holds)) << "no " << what;
}

// The built showcase plays: a picture of many colours, which its animations
// change from one moment to the next.
TEST_F(PackAndRender, ShowcaseRendersAndMoves) {
  const std::string world = std::string(KWM_EXAMPLES_DIR) + "/showcase.kwm";
  // The same world at two moments, three seconds apart. Everything else about the two calls is
  // equal, so a difference between the pictures comes from the animations.
  Picture early, later;
  render(world, "--time 0", "early", early);
  render(world, "--time 3", "later", later);
  EXPECT_GE(early.distinctColours(), 100u);
  size_t changed = 0;
  for (int y = 0; y < early.height; ++y)
    for (int x = 0; x < early.width; ++x) changed += later.differs(x, y, early.at(x, y), 24) ? 1 : 0;
  // More than a twentieth of the picture: over 960 of 19200 pixels. One small moving object or a
  // few flickering edge pixels would not be enough.
  EXPECT_GT(changed, static_cast<size_t>(early.width * early.height / 20));
}

// The imported engine covers a good part of the view in colours of its own,
// on the page's background that shows round it.
TEST_F(PackAndRender, ImportedModelRenders) {
  if (std::string(KWM_EXAMPLE_MODEL).empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
  Picture picture;
  render(KWM_EXAMPLE_MODEL, "", "engine", picture);
  // The corner pixel stands for the background, which requires the model to leave the corner free.
  // The pointer reaches into the picture's own bytes, and the picture is not changed while it is
  // in use.
  const uint8_t* background = picture.at(0, 0);
  size_t model = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) model += picture.differs(x, y, background, 24) ? 1 : 0;
  const size_t all = static_cast<size_t>(picture.width) * picture.height;
  // Bounds on both sides: more than 1920 and fewer than 17280 of the 19200 pixels. The lower one
  // fails when the model is missing or tiny, the upper one when the framing has put the camera too
  // close.
  EXPECT_GT(model, all / 10);
  EXPECT_LT(model, all * 9 / 10);
  EXPECT_GE(picture.distinctColours(), 20u);
}

// --- Streamed animations written beside the world ----------------------------

// A world with a transform that a streamed animation moves; `stream` and
// `url` go into the animationUrl.
json streamWorld(const json& stream, const std::string& url = "walk.kwa") {
  // The animationUrl is the third object, and the refusal test below expects its paths at
  // "$.objects[2]", so the order is part of the helper. The start, loop and preload settings
  // belong to the animationUrl, yet they reappear in the header of the stream that is written for
  // it.
  return {{"world", {{"scene", "Root"}}},
          {"objects",
           {{{"class", "transform"}, {"name", "Mover"}},
            {{"class", "transform"}, {"name", "Root"}, {"children", {"Mover"}}},
            {{"class", "animationUrl"},
             {"name", "Walk"},
             {"url", url},
             {"autoStart", true},
             {"loops", 0},
             {"preload", 0.5},
             {"stream", stream}}}}};
}

// Moves Mover along x by one unit a second, with keys at 0, 1 and 2 and an event at 1. The tests
// that need a damaged version change a copy.
const json kMoves = {{"events", {{{"name", "half"}, {"time", 1}}}},
                     {"channels",
                      {{{"class", "positionChannel"},
                        {"name", "path"},
                        {"targets", {"Mover"}},
                        {"times", {0, 1, 2}},
                        {"values", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}}}}};

TEST(KwmPackStream, TheStreamIsWrittenForItsUrlAndListedByDump) {
  const json d = streamWorld(kMoves);
  // The world itself takes the animationUrl with its stream field.
  ASSERT_FALSE(pack::packScene(d).empty());
  // Gives the streams as urls with their bytes and writes nothing to disk, so the test can look at
  // them directly.
  const std::vector<pack::AnimationFile> files = pack::packAnimationStreams(d);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].url, "walk.kwa");
  const std::string listing = pack::dumpAnimationStream(files[0].bytes);
  for (const char* line :
       {"animation stream: compressed",
        "header: autoStart true, animStartTime 0, loops 0, bounce false, preload 0.5", "\"half\" at 1",
        "[0] positionChannel \"path\", keys 3 of 3, range 0..2, targets \"Mover\"", ": [1, 0, 0]"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << " in\n" << listing;
  // Plain when the world is.
  pack::PackOptions plain;
  plain.compress = 0;
  // Compression follows the same option as for the world itself, so the stream is listed as
  // "plain" once it is turned off.
  EXPECT_NE(pack::dumpAnimationStream(pack::packAnimationStreams(d, plain)[0].bytes).find("plain"),
            std::string::npos);
  // A cut file is refused with the offset where it ends.
  std::vector<uint8_t> cut = files[0].bytes;
  // Half of the compressed stream. The reader must notice that data is missing, and the offset it
  // reports has to be the length that is left: a file cut to 100 bytes is refused at file offset
  // 100.
  cut.resize(cut.size() / 2);
  try {
    pack::dumpAnimationStream(cut);
    ADD_FAILURE() << "a cut file was listed";
  } catch (const pack::PackError& e) {
    EXPECT_EQ(e.code(), pack::kExitDataError);
    EXPECT_NE(std::string(e.what()).find("file offset " + std::to_string(cut.size())), std::string::npos)
        << e.what();
  }
}

TEST(KwmPackStream, RefusalsNameTheirJsonPath) {
  json badTarget = kMoves;
  // No object is called Nobody. The channel itself is otherwise valid, so the path must lead right
  // down to the target.
  badTarget["channels"][0]["targets"] = {"Nobody"};
  json badField = kMoves;
  badField["frames"] = 3;
  // A stream belongs to an animationUrl. The material stands alone in its list, hence index 0 in
  // the expected path.
  json onMaterial = {{"objects", {{{"class", "material"}, {"name", "M"}, {"stream", kMoves}}}}};
  // A stream is written to a place found from its url, so the url must name a file in or below the
  // world's directory. Climbing out with "..", a leading slash, a scheme and no url at all are
  // each refused before anything is written.
  const std::tuple<const char*, json, std::string> cases[] = {
      {"a url out of the world's directory", streamWorld(kMoves, "../walk.kwa"), "$.objects[2].url"},
      {"an absolute url", streamWorld(kMoves, "/tmp/walk.kwa"), "$.objects[2].url"},
      {"a url with a scheme", streamWorld(kMoves, "http://host/walk.kwa"), "$.objects[2].url"},
      {"no url", streamWorld(kMoves, ""), "$.objects[2].url"},
      {"a stream that is no object", streamWorld(json::array()), "$.objects[2].stream"},
      {"an unknown stream field", streamWorld(badField), "$.objects[2].stream.frames"},
      {"a channel naming no object", streamWorld(badTarget), "$.objects[2].stream.channels[0].targets[0]"},
      {"a stream on another class", onMaterial, "$.objects[0].stream"},
  };
  for (const auto& [what, description, path] : cases) {
    try {
      pack::packAnimationStreams(description);
      ADD_FAILURE() << what << ": not refused";
    } catch (const pack::PackError& e) {
      EXPECT_EQ(e.code(), pack::kExitDataError) << what;
      // Searches for the path anywhere in the message, where the packScene cases ask for it at the
      // start. These paths give the object's index even though it has a name.
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << what << ": " << e.what();
    }
  }
}

// The example's streamed animation on a slow line: the world waits for the
// animation's first keys (it is important), which follow the world's bytes
// at the same rate, and then plays while the rest still arrives. At 30 bytes
// a second the world's 0.3 KB take 11 s and the animation's 1.3 KB another
// 45 s, of which about a third must come before its preload is reached.
TEST_F(PackAndRender, AStreamedAnimationPlaysWhileItsKeysStillArrive) {
  const std::string world = std::string(KWM_EXAMPLES_DIR) + "/stream/stream.kwm";
  // The three moments below are worked out from the sizes of these two files. Fewer than 400 bytes
  // arrive within 13.4 seconds at 30 bytes a second, so at 20 seconds the world itself is
  // complete. If the example changes, this fails first and says why.
  ASSERT_LT(fs::file_size(world), 400u);
  ASSERT_GT(fs::file_size(std::string(KWM_EXAMPLES_DIR) + "/stream/walk.kwa"), 1200u);
  Picture waiting, first, second;
  // At 20 seconds 600 bytes have come, so about 300 belong to the animation, too few for its
  // preload. At 42 seconds it is 1260 bytes of some 1600, so the world is already playing while
  // keys are still on their way.
  render(world, "--stream-rate 30 --time 20", "waiting", waiting);
  render(world, "--stream-rate 30 --time 40", "first", first);
  render(world, "--stream-rate 30 --time 42", "second", second);
  // The progress world's dark background, long after the world's own bytes.
  const uint8_t* corner = waiting.at(0, 0);
  // The three channels together must stay below 384, an average under 128 each. The world's own
  // white background would give 765.
  EXPECT_LT(corner[0] + corner[1] + corner[2], 3 * 128);
  // The world (the page's white round the plate), the ball moved.
  EXPECT_EQ(first.at(0, 0)[0] + first.at(0, 0)[1] + first.at(0, 0)[2], 3 * 255);
  size_t changed = 0;
  for (int y = 0; y < first.height; ++y)
    for (int x = 0; x < first.width; ++x) changed += second.differs(x, y, first.at(x, y), 24) ? 1 : 0;
  // Two seconds lie between the pictures and the ball is the thing that moves, so a small number
  // of changed pixels is enough. An animation that waited for its last keys would leave the two
  // pictures alike.
  EXPECT_GT(changed, 20u);
}

}  // namespace
