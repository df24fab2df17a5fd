// Model import: what a model has reaches the world (textures found and
// converted, cameras, lights, the node tree, animations), framing, and the
// import's bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "images/image_url.h"
#include "images/picture_decoder.h"
#include "images/register.h"
#include "loader/host_world_decoder.h"
#include "loader/record_factory.h"
#include "pack.h"
#include "scene/animation.h"
#include "scene/camera.h"
#include "scene/general_transform.h"
#include "scene/world.h"

namespace {

using namespace kwm;
namespace fs = std::filesystem;

const scene::ObjectFactory& factory() {
  static const bool done = (loader::registerRecordClasses(), images::registerImageClasses(), true);
  static_cast<void>(done);
  return scene::objectFactory();
}

bool decode(const std::vector<uint8_t>& file, scene::World& world) {
  loader::HostWorldDecoder decoder(world, world.downloadTracker(), true, nullptr, factory());
  return decoder.consume(file.data(), file.size()) && decoder.finish();
}

std::vector<uint8_t> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string s = all.str();
  return {s.begin(), s.end()};
}

// A folder of its own for each test's outputs.
struct Scratch {
  fs::path dir;
  explicit Scratch(const std::string& name) : dir(fs::temp_directory_path() / ("kwm_import_" + name)) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
};

struct Imported {
  std::vector<uint8_t> file;
  std::vector<std::string> warnings;
};

Imported import(const std::string& model, const fs::path& out, const std::string& view = "iso") {
  Imported r;
  pack::ImportOptions options;
  options.textureDirectory = out.string();
  options.view = view;
  options.warn = [&](const std::string& w) { r.warnings.push_back(w); };
  r.file = pack::importWorld(model, options, {}, {});
  return r;
}

// Every URL image of the world names a file in `dir` that the engine's own
// picture decoder reads; their number.
int checkPictures(const scene::World& world, const fs::path& dir) {
  int count = 0;
  for (int i = 0; i < world.imageCount(); ++i) {
    const auto* image = dynamic_cast<const images::ImageURL*>(world.image(i));
    if (!image) continue;
    const std::string url = image->url().toUtf8();
    const std::vector<uint8_t> bytes = bytesOf(dir / url);
    EXPECT_FALSE(bytes.empty()) << url;
    images::DecodedPicture picture;
    EXPECT_TRUE(images::decodePicture(bytes, picture)) << url;
    ++count;
  }
  return count;
}

const std::string kModels = "/usr/share/assimp/models/";

// One model of each of 24 formats, with the textures each has.
TEST(Import, ModelsOfEveryKindReachTheWorldWithTheirTextures) {
  if (!fs::exists(kModels)) GTEST_SKIP() << "assimp-testmodels is not installed";
  const struct {
    const char* model;
    int textures;  // at least
  } cases[] = {
      {"OBJ/spider.obj", 5},
      {"Collada/duck.dae", 1},
      {"glTF2/BoxTextured-glTF/BoxTextured.gltf", 1},
      {"glTF/BoxTextured-glTF/BoxTextured.gltf", 1},
      {"FBX/box_orphant_embedded_texture.fbx", 1},  // embedded
      {"3DS/cube_with_diffuse_texture.3DS", 1},
      {"MS3D/jeep1.ms3d", 1},
      {"X/test.x", 1},
      {"IQM/mrfixit.iqm", 2},
      {"MDL/MDL (HL1)/man.mdl", 5},  // embedded, raw texels
      {"LWO/LWO2/MappingModes/earth_spherical_x_scale_222_wrap_22.lwo", 1},
      {"BLEND/TexturedPlane_ImageUvPacked_248.blend", 1},  // packed in the file
      {"NFF/NFF/ManyEarthsNotJustOne.nff", 1},
      {"AC/SphereWithLight_UTF8BOM.ac", 1},
      {"SMD/holy_grailref.smd", 1},
      {"Ogre/TheThing/Mesh.mesh.xml", 1},
      {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 0},
      {"PLY/cube.ply", 0},
      {"STL/Spider_ascii.stl", 0},
      {"OFF/Wuson.off", 0},
      {"AMF/test9.amf", 0},
      {"3MF/box.3mf", 0},
      {"B3D/WusonBlitz.b3d", 0},
      {"X3D/ComputerKeyboard.x3d", 0},
  };
  Scratch scratch("table");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const fs::path out = scratch.dir / std::to_string(n++);
    fs::create_directories(out);
    Imported r;
    try {
      r = import(kModels + c.model, out);
    } catch (const pack::PackError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    scene::World world;
    ASSERT_TRUE(decode(r.file, world));
    EXPECT_NE(world.currentCameraNode(), nullptr);
    EXPECT_GE(checkPictures(world, out), c.textures);
  }
}

// A texture as a model made elsewhere names it: Windows separators, another
// letter case, an absolute path of another machine, a format the engine does
// not read (TGA, converted to PNG), and one that is not there at all.
TEST(Import, TexturesAreFoundAsTheModelNamesThemAndConverted) {
  Scratch scratch("paths");
  const fs::path models = scratch.dir / "models";
  fs::create_directories(models / "crate");
  fs::create_directories(models / "crate" / "textures");
  fs::create_directories(models / "shared");
  // A 2 x 1 uncompressed true-colour TGA, bottom row first: red, then blue.
  const uint8_t tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 0, 0, 255, 255, 0, 0};
  std::ofstream(models / "shared" / "stone.tga", std::ios::binary)
      .write(reinterpret_cast<const char*>(tga), sizeof tga);
  fs::copy_file(models / "shared" / "stone.tga", models / "crate" / "textures" / "wood.tga");
  std::ofstream(models / "crate" / "crate.mtl")
      << "newmtl Wood\nKd 1 1 1\nmap_Kd Textures\\WOOD.TGA\n"
      << "newmtl Stone\nKd 1 1 1\nmap_Kd D:\\art\\models\\shared\\Stone.TGA\n"
      << "newmtl Gone\nKd 1 1 1\nmap_Kd missing.png\n";
  std::ofstream(models / "crate" / "crate.obj")
      << "mtllib crate.mtl\n"
      << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
      << "usemtl Wood\nf 1/1 2/2 3/3\nusemtl Stone\nf 2/2 4/3 3/1\n"
      << "usemtl Gone\nf 1/1 3/3 4/2\n";
  const fs::path out = scratch.dir / "out";
  fs::create_directories(out);
  const Imported r = import((models / "crate" / "crate.obj").string(), out);
  scene::World world;
  ASSERT_TRUE(decode(r.file, world));
  EXPECT_EQ(checkPictures(world, out), 2);
  // Named after the model, converted to PNG, pixels as the TGA has them.
  images::DecodedPicture picture;
  const std::vector<uint8_t> png = bytesOf(out / "crate-1.png");
  ASSERT_TRUE(images::decodePicture(png, picture));
  ASSERT_EQ(picture.width, 2);
  ASSERT_EQ(picture.height, 1);
  // Blue-green-red-alpha: red, then blue.
  EXPECT_EQ(picture.bgra[2], 255);
  EXPECT_EQ(picture.bgra[4], 255);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("\"missing.png\""), std::string::npos) << r.warnings[0];
  EXPECT_NE(r.warnings[0].find("no such file"), std::string::npos) << r.warnings[0];

  // A second model into the same folder keeps the first one's pictures.
  fs::copy_file(models / "crate" / "crate.obj", models / "crate" / "barrel.obj");
  import((models / "crate" / "barrel.obj").string(), out);
  EXPECT_TRUE(fs::exists(out / "crate-1.png"));
  EXPECT_TRUE(fs::exists(out / "barrel-1.png"));
}

// Without a camera of its own a model is seen from the view asked for,
// three-quarters from above by default; one with cameras is seen through the
// first of them.
TEST(Import, FramingAndTheModelsOwnCameras) {
  Scratch scratch("framing");
  std::ofstream(scratch.dir / "cube.obj") << "v -1 -1 -1\nv 1 -1 -1\nv -1 1 -1\nv 1 1 -1\n"
                                          << "v -1 -1 1\nv 1 -1 1\nv -1 1 1\nv 1 1 1\n"
                                          << "f 1 3 2\nf 2 3 4\nf 5 6 7\nf 6 8 7\n";
  const struct {
    const char* view;
    float x, y, z;  // the direction from the model's middle to the camera
  } views[] = {
      {"iso", 0.6124f, 0.5f, 0.6124f},
      {"front", 0, 0, 1},
      {"back", 0, 0, -1},
      {"left", -1, 0, 0},
      {"right", 1, 0, 0},
      {"top", 0, 1, 0},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(v.view);
    scene::World world;
    ASSERT_TRUE(decode(import((scratch.dir / "cube.obj").string(), scratch.dir, v.view).file, world));
    const auto* t = dynamic_cast<const scene::GeneralTransform*>(
        world.findSceneNode(WideString::fromUtf8("CameraTransform")));
    ASSERT_NE(t, nullptr);
    Vec3 p = t->position();
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    EXPECT_NEAR(p.x / length, v.x, 1e-3);
    EXPECT_NEAR(p.y / length, v.y, 1e-3);
    EXPECT_NEAR(p.z / length, v.z, 1e-3);
    // The camera looks back at the middle: its -z turned towards -p.
    const Vec3 forward = t->localToParent().transformVector(Vec3{0, 0, -1});
    EXPECT_NEAR((forward.x * p.x + forward.y * p.y + forward.z * p.z) / length, -1.0, 1e-3);
  }
  EXPECT_THROW(import((scratch.dir / "cube.obj").string(), scratch.dir, "sideways"), pack::PackError);

  const std::string cameras = kModels + "glTF2/cameras/Cameras.gltf";
  if (!fs::exists(cameras)) GTEST_SKIP() << "assimp-testmodels is not installed";
  scene::World world;
  ASSERT_TRUE(decode(import(cameras, scratch.dir).file, world));
  const auto* camera = dynamic_cast<const scene::Camera*>(world.currentCameraNode());
  ASSERT_NE(camera, nullptr);
  // A vertical angle of 0.7 rad in a square view: zoom tan(0.35).
  EXPECT_NEAR(camera->zoom(), std::tan(0.35f), 1e-4);
  EXPECT_EQ(world.findSceneNode(WideString::fromUtf8("CameraTransform")), nullptr);
}

// The node tree keeps the model's names, and node animations become
// transform channels of an animation that starts by itself.
TEST(Import, NodeTreeAndAnimations) {
  const std::string model = kModels + "Collada/box_nested_animation.dae";
  if (!fs::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
  Scratch scratch("anim");
  scene::World world;
  ASSERT_TRUE(decode(import(model, scratch.dir).file, world));
  auto* bone = world.findSceneNode(WideString::fromUtf8("Armature_Bone"));
  ASSERT_NE(bone, nullptr);
  ASSERT_NE(world.findSceneNode(WideString::fromUtf8("Armature")), nullptr);
  EXPECT_TRUE(bone->isDescendantOf(world.findSceneNode(WideString::fromUtf8("Armature"))));
  ASSERT_GE(world.animationCount(), 1);
  scene::Animation* animation = world.animation(0);
  EXPECT_TRUE(animation->autoStart());
  EXPECT_EQ(animation->channelCount(), 3);
}

// The viewers open a model directly: a file is taken as a model by its
// extension unless it starts as a world file does, and is imported into a
// folder of its own that goes with it.
TEST(Import, ModelsToViewAreToldFromWorldsAndImportedAside) {
  Scratch scratch("viewing");
  const fs::path obj = scratch.dir / "tri.obj";
  std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  std::ofstream(scratch.dir / "picture.png") << "not a model";
  std::ofstream(scratch.dir / "world.obj") << "KWM22\x1a\x01";
  EXPECT_TRUE(pack::isImportableModel(obj.string()));
  fs::copy_file(obj, scratch.dir / "SHOUT.OBJ");
  EXPECT_TRUE(pack::isImportableModel((scratch.dir / "SHOUT.OBJ").string()));
  EXPECT_FALSE(pack::isImportableModel((scratch.dir / "picture.png").string()));
  EXPECT_FALSE(pack::isImportableModel((scratch.dir / "world.obj").string()));
  EXPECT_FALSE(pack::isImportableModel((scratch.dir / "missing.obj").string()));
  EXPECT_FALSE(pack::isImportableModel(scratch.dir.string()));
  fs::path folder;
  {
    const pack::ImportedModel model(obj.string(), {});
    ASSERT_TRUE(fs::exists(model.world()));
    folder = fs::path(model.world()).parent_path();
    scene::World world;
    ASSERT_TRUE(decode(bytesOf(model.world()), world));
    EXPECT_NE(world.currentCameraNode(), nullptr);
  }
  EXPECT_FALSE(fs::exists(folder));
}

// A model that makes the importer ask for more memory than the bound ends
// the import with a message, not the tool.
TEST(Import, AModelAskingForTooMuchMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the memory bound is off under the sanitizers (their shadow memory is address space)";
#endif
  Scratch scratch("memory");
  // Two thousand million vertices announced, none given.
  std::ofstream(scratch.dir / "huge.off") << "OFF\n2000000000 1 0\n0 0 0\n";
  pack::ImportOptions options;
  options.textureDirectory = scratch.dir.string();
  pack::ImportLimits limits;
  limits.memoryBytes = uint64_t(512) << 20;
  try {
    pack::importWorld((scratch.dir / "huge.off").string(), options, {}, limits);
    ADD_FAILURE() << "imported";
  } catch (const pack::PackError& e) {
    EXPECT_EQ(e.code(), pack::kExitDataError);
    EXPECT_NE(std::string(e.what()).find("needed more memory than its bound of 512 MB"), std::string::npos)
        << e.what();
  }
}

}  // namespace
