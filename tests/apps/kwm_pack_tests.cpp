// kwm-pack: descriptions packed, listed and decoded back; reference order;
// refusals with their JSON path and exit code; import of a test model.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "loader/host_world_decoder.h"
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "loop/locks.h"
#include "images/register.h"
#include "pack.h"
#include "scene/animation.h"
#include "scene/clipart.h"
#include "scene/world.h"

namespace {

using nlohmann::json;
using namespace kwm;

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
      json{{"class", "transform"}, {"name", "Mover"}, {"position", {1, 2, 3}}, {"children", {"Cam", "Tri"}}},
      json{{"class", "lodTransform"},
           {"name", "Lod"},
           {"children", {"Copy", "Sub"}},
           {"levels", {{{"min", 0}, {"max", 10}}, {{"min", 10}, {"max", 100}}}}},
      json{{"class", "billboardTransform"}, {"name", "Board"}, {"target", "Mover"}},
      json{{"class", "userDefinedNode"}, {"name", "Props"}, {"properties", {{{"name", "Author"}, {"value", "x"}}}}},
      json{{"class", "transform"}, {"name", "Root"}, {"children", {"Mover", "Lod", "Board", "Props"}}},
      json{{"class", "animation"},
           {"name", "Spin"},
           {"autoStart", true},
           {"channels", {{{"class", "positionChannel"}, {"targets", {"Mover"}}, {"times", {0, 1}},
                          {"values", {{0, 0, 0}, {1, 1, 1}}}},
                         {{"class", "diffuseChannel"}, {"targets", {"Red"}}, {"times", {0, 1}},
                          {"values", {"#000000", "#FFFFFF"}}}}},
           {"events", {{{"name", "half"}, {"time", 0.5}}}}},
  });
  if (reversed) std::reverse(objects.begin(), objects.end());
  return {{"world", {{"scene", "Root"}, {"camera", "Cam"}, {"maxFrameRate", 12}, {"rendererFeatures", 5}}},
          {"objects", objects}};
}

const scene::ObjectFactory& factory() {
  static const bool done = (loader::registerRecordClasses(), images::registerImageClasses(), true);
  static_cast<void>(done);
  return scene::objectFactory();
}

bool decode(const std::vector<uint8_t>& file, scene::World& world) {
  loader::HostWorldDecoder decoder(world, world.downloadTracker(), true, nullptr, factory());
  return decoder.consume(file.data(), file.size()) && decoder.finish();
}

TEST(KwmPack, PackedWorldDecodesWithItsObjects) {
  for (bool compress : {true, false}) {
    pack::PackOptions options;
    options.compress = compress ? 1 : 0;
    const std::vector<uint8_t> file = pack::packScene(sceneDescription(false), options);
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
    EXPECT_EQ(world.currentCameraNode(), world.findSceneNode(WideString::fromUtf8("Cam")));
    const std::string listing = pack::dumpWorld(file);
    EXPECT_NE(listing.find("meshInstance \"Copy\""), std::string::npos);
    EXPECT_NE(listing.find("maxFrameRate: 12"), std::string::npos);
  }
}

TEST(KwmPack, ClipartKeepsItsUrlAndImportance) {
  const json description = {
      {"world", {{"scene", "Root"}}},
      {"objects",
       {{{"class", "clipart"}, {"name", "Tree"}, {"url", "parts/tree.kwm"}},
        {{"class", "clipart"}, {"name", "Later"}, {"url", "https://example.org/rock.kwm"}, {"important", false}},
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
    auto* clipart = dynamic_cast<scene::Clipart*>(world.findSceneNode(WideString::fromUtf8(e.name)));
    ASSERT_NE(clipart, nullptr) << e.name;
    EXPECT_EQ(clipart->url(), WideString::fromUtf8(e.url)) << e.name;
    EXPECT_EQ(clipart->important(), e.important) << e.name;
    // Nothing serves the URL here: the load failed and left the group empty.
    EXPECT_FALSE(clipart->isAvailable()) << e.name;
    EXPECT_EQ(clipart->childCount(), 0) << e.name;
  }
}

TEST(KwmPack, DescriptionOrderDoesNotChangeTheWorld) {
  // Packed forward and backward, both decode to the same world: the state
  // writer, which orders by the world's own lists, writes them alike.
  std::vector<uint8_t> rewritten[2];
  for (int reversed = 0; reversed < 2; ++reversed) {
    scene::World world;
    ASSERT_TRUE(decode(pack::packScene(sceneDescription(reversed != 0)), world));
    loop::WorldLock lock(world.lockHandle());
    rewritten[reversed] = loader::WorldStateWriter(world).write();
  }
  EXPECT_FALSE(rewritten[0].empty());
  EXPECT_EQ(rewritten[0], rewritten[1]);
}

struct Refusal {
  const char* what;
  json description;
  const char* path;
};

TEST(KwmPack, RefusalsNameTheirJsonPath) {
  const json tri = {{"class", "mesh"}, {"name", "T"}, {"positions", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                    {"facetLists", {{{"faces", {{0, 1, 2}}}}}}};
  const Refusal cases[] = {
      {"unknown class", {{"objects", {{{"class", "teapot"}}}}}, "$.objects[0].class"},
      {"missing reference",
       {{"world", {{"scene", "R"}}}, {"objects", {{{"class", "transform"}, {"name", "R"}, {"children", {"Nope"}}}}}},
       "$.objects[0].children[0]"},
      {"bad value", {{"objects", {{{"class", "material"}, {"name", "M"}, {"opacity", "x"}}}}}, "$.objects[0].opacity"},
      {"bad colour", {{"objects", {{{"class", "material"}, {"name", "M"}, {"diffuse", "#12345"}}}}},
       "$.objects[0].diffuse"},
      {"unknown field", {{"objects", {{{"class", "box"}, {"name", "B"}, {"colour", 1}}}}}, "$.objects[0].colour"},
      {"clipart children come from its file",
       {{"world", {{"scene", "C"}}}, {"objects", {tri, {{"class", "clipart"}, {"name", "C"}, {"children", {"T"}}}}}},
       "$.objects[1].children"},
      {"wrong class of ref",
       {{"world", {{"scene", "T"}}}, {"objects", {tri, {{"class", "box"}, {"name", "B"}, {"material", "T"}}}}},
       "$.objects[1].material"},
      {"index out of range",
       {{"objects", {{{"class", "mesh"}, {"name", "T"}, {"positions", {{0, 0, 0}}},
                      {"facetLists", {{{"faces", {{0, 1, 2}}}}}}}}}},
       "$.objects[0].facetLists[0].faces[0][1]"},
      {"keys and values differ",
       {{"objects", {{{"class", "animation"}, {"name", "A"},
                      {"channels", {{{"class", "zoomChannel"}, {"times", {0, 1}}, {"values", {1}}}}}}}}},
       "$.objects[0].channels[0].values"},
      {"node outside the trees", {{"objects", {tri}}}, "$.objects[0]"},
      {"child twice",
       {{"world", {{"scene", "R"}}},
        {"objects", {tri, {{"class", "transform"}, {"name", "R"}, {"children", {"T", "T"}}}}}},
       "$.objects[1].children[1]"},
      {"cycle",
       {{"world", {{"scene", "A"}}},
        {"objects", {{{"class", "transform"}, {"name", "A"}, {"children", {"B"}}},
                     {{"class", "billboardTransform"}, {"name", "B"}, {"target", "A"}}}}},
       "$.objects"},
  };
  for (const Refusal& c : cases) {
    try {
      pack::packScene(c.description);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const pack::PackError& e) {
      EXPECT_EQ(e.code(), pack::kExitDataError) << c.what;
      EXPECT_EQ(std::string(e.what()).rfind(c.path, 0), 0u) << c.what << ": " << e.what();
    }
  }
}

TEST(KwmPack, DumpGivesTheOffsetOfADamagedRecord) {
  pack::PackOptions plain;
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

TEST(KwmPack, ImportedTestModelLoads) {
  const char* model = "/usr/share/assimp/models/OBJ/box.obj";
  if (!std::filesystem::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
  for (bool subdivide : {false, true}) {
    pack::ImportOptions options;
    options.subdivide = subdivide;
    options.textureDirectory = std::filesystem::temp_directory_path().string();
    const std::vector<uint8_t> file = pack::packScene(pack::importModel(model, options));
    scene::World world;
    ASSERT_TRUE(decode(file, world));
    EXPECT_NE(world.currentCameraNode(), nullptr);
    EXPECT_NE(world.findSceneNode(WideString::fromUtf8("Light")), nullptr);
  }
}

// The tool itself: exit codes of the command line.
TEST(KwmPack, CommandLineExitCodes) {
  const std::string tool = KWM_PACK_PATH;
  const std::string dir = std::filesystem::temp_directory_path().string();
  auto run = [&](const std::string& args) {
    const int status = std::system((tool + " " + args + " >/dev/null 2>&1").c_str());
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(run("--help"), 0);
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(run(""), 2);
  EXPECT_EQ(run(dir + "/no-such.json -o " + dir + "/x.kwm"), 66);
  EXPECT_EQ(run("--dump " + dir + "/no-such.kwm"), 66);
  {
    std::FILE* f = std::fopen((dir + "/kwm_pack_bad.json").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("{\"objects\": [{\"class\": \"teapot\"}]}", f);
    std::fclose(f);
  }
  EXPECT_EQ(run(dir + "/kwm_pack_bad.json -o " + dir + "/x.kwm"), 65);
  {
    std::FILE* f = std::fopen((dir + "/kwm_pack_ok.json").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("{}", f);
    std::fclose(f);
  }
  EXPECT_EQ(run(dir + "/kwm_pack_ok.json -o /no-such-dir/x.kwm"), 73);
  EXPECT_EQ(run(dir + "/kwm_pack_ok.json -o " + dir + "/kwm_pack_ok.kwm"), 0);
  EXPECT_EQ(run("--dump " + dir + "/kwm_pack_ok.kwm"), 0);
  EXPECT_EQ(run("--dump " + dir + "/kwm_pack_ok.json"), 65);
}

}  // namespace
