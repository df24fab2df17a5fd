// Frames per second of the SoftwareRenderer on reference scenes, against
// Mesa's llvmpipe drawing the same geometry with fixed-function OpenGL through
// OSMesa in the same run.
//
// Each scene is one lit sphere, an indexed TriangleMesh of about 20 000,
// 200 000 or 1 000 000 triangles (one vertex, normal and coordinate per grid
// point), covering about half of a 640 x 480 or a 1280 x 960 view, seen from
// a camera at distance 6 with one point light and an ambient light; the
// textured variant modulates a 256 x 256 checkerboard, point sampled and
// repeated, like our rasteriser. Ours renders without antialiasing into its
// 32-bit frame buffer (renderFrame: traversal, pipeline, flush); llvmpipe
// clears, draws the mesh with glDrawElements (one light, Gouraud, depth test,
// GL_MODULATE for the texture) into an RGBA buffer and finishes. Presentation
// into the page is left out of both.
//
// llvmpipe reads LP_NUM_THREADS once, when OSMesa makes its screen for the
// first context, so each reference runs in its own child process forked
// before any OpenGL call of this process: one with LP_NUM_THREADS=1 and one
// with llvmpipe's default (a thread per processor). They time every scene
// (the best of a few timing windows, the machine being shared) and send the
// frame rates back through a pipe before the benchmarks run.
//
// The device renderer on the OpenGL device (all device types tried, so
// llvmpipe too, as the emulated-device build does) draws the same scenes in
// the same run (BM_Device): a frame is renderFrame and a paint into a page,
// the paint being where the device's frame is finished and read back.
//
// Counters: "fps" is our frame rate, "x_llvmpipe_1t" and "x_llvmpipe" our
// frame rate over llvmpipe's with one thread and with its default threads,
// "ref_fps_1t" and "ref_fps" llvmpipe's own, and "coverage" / "ref_coverage"
// the share of the view each drew over (a check that both drew the same).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "core/wide_string.h"
#include "device/direct3d_renderer.h"
#include "device/gl_device.h"
#include "geometry/primitives.h"
#include "geometry/triangle_mesh.h"
#include "images/image_url.h"
#include "platform/gdi.h"
#include "renderer/features.h"
#include "renderer/software_renderer.h"
#include "scene/ambient_light.h"
#include "scene/camera.h"
#include "scene/general_transform.h"
#include "scene/group_node.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/world.h"

// After our headers, as the platform layer has names of its own for some of
// what the GL headers define.
#include <GL/osmesa.h>

namespace {

using namespace kwm;
using Clock = std::chrono::steady_clock;

constexpr float kDistance = 6.0f;
constexpr float kFront = 1.0f;
constexpr float kBack = 20.0f;
constexpr int kTextureSize = 256;
const Vec3 kLightAt{-5.0f, 5.0f, 6.0f};
const ColorRGB kAmbient{0.15f, 0.15f, 0.15f};
const ColorRGB kDiffuse{0.8f, 0.35f, 0.2f};
const ColorRGB kBackground{0.1f, 0.12f, 0.18f};

// At zoom 1 the view's half width is one unit of x / depth, its half height
// 3/4 of one (4:3). A sphere of radius r at distance d shows a disc of radius
// k = r / sqrt(d^2 - r^2) in those units; half of the 2 x 1.5 view is
// pi k^2 = 1.5.
float sphereRadius() {
  const float k = std::sqrt(1.5f / std::numbers::pi_v<float>);
  return kDistance * k / std::sqrt(1.0f + k * k);
}

struct Mesh {
  int rings = 0;
  std::vector<float> positions;  // x, y, z per point
  std::vector<float> normals;
  std::vector<float> texCoords;  // u, v per point
  std::vector<uint32_t> indices;
  size_t triangles() const { return indices.size() / 3; }
};

// A latitude-longitude sphere of `rings` rings and twice as many segments:
// 4 * rings * (rings - 1) triangles, the pole caps without degenerate faces.
Mesh sphereMesh(int rings) {
  Mesh m;
  m.rings = rings;
  const int segments = 2 * rings;
  const float radius = sphereRadius();
  for (int i = 0; i <= rings; ++i) {
    const double theta = std::numbers::pi * i / rings;
    for (int j = 0; j <= segments; ++j) {
      const double phi = 2.0 * std::numbers::pi * j / segments;
      const auto nx = static_cast<float>(std::sin(theta) * std::cos(phi));
      const auto ny = static_cast<float>(std::cos(theta));
      const auto nz = static_cast<float>(std::sin(theta) * std::sin(phi));
      m.positions.insert(m.positions.end(), {nx * radius, ny * radius, nz * radius});
      m.normals.insert(m.normals.end(), {nx, ny, nz});
      m.texCoords.insert(m.texCoords.end(), {8.0f * static_cast<float>(j) / static_cast<float>(segments),
                                             4.0f * static_cast<float>(i) / static_cast<float>(rings)});
    }
  }
  const auto at = [&](int i, int j) { return static_cast<uint32_t>(i * (segments + 1) + j); };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      // Counter-clockwise seen from outside.
      if (i != 0) m.indices.insert(m.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
      if (i != rings - 1) m.indices.insert(m.indices.end(), {at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
    }
  }
  return m;
}

// The checkerboard as BGRA bytes, bottom row first (the images' layout); the
// same bytes are RGBA-swapped for OpenGL.
std::vector<uint8_t> checkerBgra() {
  std::vector<uint8_t> px(static_cast<size_t>(kTextureSize) * kTextureSize * 4);
  for (int y = 0; y < kTextureSize; ++y) {
    for (int x = 0; x < kTextureSize; ++x) {
      const uint32_t c = ((x / 16 + y / 16) % 2) ? 0xF0E0A0u : 0x2040D0u;
      uint8_t* p = &px[(static_cast<size_t>(y) * kTextureSize + x) * 4];
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
      p[3] = 255;
    }
  }
  return px;
}

struct Scene {
  int rings;
  int width;
  bool textured;
  int height() const { return width * 3 / 4; }
};

// 19 880, 199 808 and 998 000 triangles.
constexpr int kRings[] = {71, 224, 500};
constexpr int kWidths[] = {640, 1280};

std::vector<Scene> allScenes() {
  std::vector<Scene> s;
  for (bool textured : {false, true})
    for (int rings : kRings)
      for (int width : kWidths) s.push_back({rings, width, textured});
  return s;
}

const Mesh& meshFor(int rings) {
  static std::vector<std::unique_ptr<Mesh>> meshes;
  for (const auto& m : meshes)
    if (m->rings == rings) return *m;
  meshes.push_back(std::make_unique<Mesh>(sphereMesh(rings)));
  return *meshes.back();
}

// --- llvmpipe ------------------------------------------------------------------

struct Reference {
  double fps = 0;
  double coverage = 0;
};

Reference glScene(const Scene& s) {
  const Mesh& mesh = meshFor(s.rings);
  const int w = s.width, h = s.height();
  std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 4);
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (!ctx || !OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_BYTE, w, h)) {
    if (ctx) OSMesaDestroyContext(ctx);
    return {};
  }
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double aspect = static_cast<double>(w) / h;
  glFrustum(-kFront, kFront, -kFront / aspect, kFront / aspect, kFront, kBack);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The light in eye space (the camera at (0, 0, kDistance) looking along -z).
  const GLfloat lightPos[] = {kLightAt.x, kLightAt.y, kLightAt.z - kDistance, 1.0f};
  const GLfloat white[] = {1, 1, 1, 1};
  const GLfloat black[] = {0, 0, 0, 1};
  const GLfloat ambient[] = {kAmbient.r, kAmbient.g, kAmbient.b, 1};
  const GLfloat diffuse[] = {kDiffuse.r, kDiffuse.g, kDiffuse.b, 1};
  const GLfloat textureWhite[] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, s.textured ? textureWhite : diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, s.textured ? textureWhite : diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glTranslatef(0.0f, 0.0f, -kDistance);

  GLuint texture = 0;
  if (s.textured) {
    std::vector<uint8_t> rgba = checkerBgra();
    for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, mesh.texCoords.data());
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
  glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
  glClearColor(kBackground.r, kBackground.g, kBackground.b, 1.0f);

  const auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT,
                   mesh.indices.data());
    glFinish();
  };
  frame();  // compiles the shaders llvmpipe makes for this state
  Reference r;
  uint32_t clear = 0;
  std::memcpy(&clear, buffer.data() + buffer.size() - 4, 4);  // a corner
  size_t covered = 0;
  for (size_t i = 0; i < buffer.size(); i += 4) {
    uint32_t p;
    std::memcpy(&p, buffer.data() + i, 4);
    covered += p != clear;
  }
  r.coverage = static_cast<double>(covered) / (static_cast<double>(w) * h);
  for (int window = 0; window < 3; ++window) {
    int frames = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    while (frames < 3 || elapsed < 0.3) {
      frame();
      ++frames;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    r.fps = std::max(r.fps, frames / elapsed);
  }
  if (texture) glDeleteTextures(1, &texture);
  OSMesaDestroyContext(ctx);
  return r;
}

// Runs every scene on llvmpipe in a child process (LP_NUM_THREADS=1 when
// `oneThread`); an empty list when the child failed.
std::vector<Reference> measureReference(bool oneThread) {
  const std::vector<Scene> scenes = allScenes();
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    close(fds[0]);
    if (oneThread) setenv("LP_NUM_THREADS", "1", 1);
    for (const Scene& s : scenes) {
      const Reference r = glScene(s);
      if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
    }
    _exit(0);
  }
  close(fds[1]);
  std::vector<Reference> out(scenes.size());
  size_t got = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  const size_t total = out.size() * sizeof(Reference);
  while (got < total) {
    const ssize_t n = read(fds[0], bytes + got, total - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != total || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out;
}

std::vector<Reference> gOneThread;
std::vector<Reference> gDefaultThreads;

// --- Ours ----------------------------------------------------------------------

template <class T>
T& adopt(scene::SceneNode& parent, std::unique_ptr<T> node, scene::World& world) {
  T& ref = *node;
  node->attach(&world);
  static_cast<scene::GroupNode&>(parent).addChild(std::move(node));
  return ref;
}

scene::GeneralTransform& place(scene::SceneNode& parent, Vec3 at, scene::World& world) {
  auto t = std::make_unique<scene::GeneralTransform>();
  t->setPosition(at);
  return adopt(parent, std::move(t), world);
}

scene::Material& material(scene::World& world, ColorRGB color) {
  auto m = std::make_unique<scene::Material>();
  m->attach(&world);
  m->setDiffuseColor(color);
  m->setAmbientColor(color);
  scene::Material& ref = *m;
  world.materials().push_back(std::move(m));
  return ref;
}

// The one material a mesh's facet list names, as a table of refs.
class OneMaterial final : public scene::ObjectRefs {
 public:
  explicit OneMaterial(scene::WorldObject* m) : m_(m) {}
  scene::WorldObject* object(int32_t ref) override { return ref == 1 ? m_ : nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }

 private:
  scene::WorldObject* m_;
};

// The mesh as its file record would hold it: positions, normals and
// coordinates, one facet list naming the material.
std::unique_ptr<geometry::TriangleMesh> triangleMesh(const Mesh& mesh, scene::Material& m) {
  const auto points = [](const std::vector<float>& v, int n) {
    std::vector<Float4> out;
    for (size_t i = 0; i < v.size(); i += static_cast<size_t>(n))
      out.push_back({v[i], v[i + 1], n == 3 ? v[i + 2] : 0.0f, 0.0f});
    return out;
  };
  PayloadWriter out;
  out.writeFloat32(1.0f);
  out.writeVec3Array(points(mesh.positions, 3));
  out.writeVec3Array(points(mesh.normals, 3));
  out.writeVec3Array(points(mesh.texCoords, 2));
  out.writeIntArray(std::vector<int32_t>{});
  out.writeBool(false);
  out.writeInt32(1);
  out.writeRef(1);
  out.writeInt32(static_cast<int32_t>(mesh.triangles()));
  for (size_t f = 0; f < mesh.indices.size(); f += 3)
    for (int k = 0; k < 3; ++k)  // vertex, normal and coordinate indices
      for (int c = 0; c < 3; ++c) out.writeVarint(mesh.indices[f + static_cast<size_t>(c)]);
  out.writeUint8(0);  // no projection
  const std::vector<uint8_t> bytes = out.take();
  auto node = std::make_unique<geometry::TriangleMesh>();
  PayloadReader in(bytes);
  OneMaterial refs(&m);
  if (!node->readPayload(in, refs) || !in.atEnd()) return nullptr;
  return node;
}

struct OurScene {
  scene::World world;
  std::unique_ptr<renderer::SoftwareRenderer> renderer;
  bool ready = false;

  // `filtering`: the colour map's filtering flags (0, point sampled, in the
  // benchmarks; --profile can ask for others).
  explicit OurScene(const Scene& s, int32_t filtering = 0) {
    auto rootNode = std::make_unique<scene::GroupNode>();
    rootNode->attach(&world);
    scene::GroupNode& root = *rootNode;
    world.setSceneRoot(std::move(rootNode));
    auto& cameraPlace = place(root, {0.0f, 0.0f, kDistance}, world);
    auto& camera = adopt(cameraPlace, std::make_unique<scene::Camera>(), world);
    camera.setFront(kFront);
    camera.setBack(kBack);
    world.setCurrentCamera(&camera);

    // A covering plain background (the material's name marks it), so the
    // frame is cleared and flushed in renderFrame.
    auto bg = std::make_unique<scene::GroupNode>();
    bg->attach(&world);
    scene::Material& covering = material(world, kBackground);
    covering.setName(WideString::fromUtf8("BackgroundMaterial"));
    auto backdrop = std::make_unique<geometry::BoxPrimitive>();
    backdrop->setMaterial(0, &covering);
    adopt(*bg, std::move(backdrop), world);
    world.setBackgroundRoot(std::move(bg));

    auto& lightPlace = place(root, kLightAt, world);
    auto light = std::make_unique<scene::Light>();
    light->setDecay(0);
    adopt(lightPlace, std::move(light), world);
    auto ambient = std::make_unique<scene::AmbientLight>();
    ambient->setColor(kAmbient);
    adopt(root, std::move(ambient), world);

    scene::Material& m = material(world, s.textured ? ColorRGB{1, 1, 1} : kDiffuse);
    if (s.textured) {
      auto image = std::make_unique<images::ImageURL>();
      image->attach(&world);
      if (!image->setPixels(kTextureSize, kTextureSize, checkerBgra(), 32)) return;
      image->setAvailable(true);
      m.setColorMap(image.get());
      m.setColorMapFilteringFlags(filtering);
      world.images().push_back(std::move(image));
    }
    auto mesh = triangleMesh(meshFor(s.rings), m);
    if (!mesh) return;
    adopt(root, std::move(mesh), world);

    renderer = std::make_unique<renderer::SoftwareRenderer>(&world);
    renderer->setDithered(false);
    renderer->setAntialiased(false);
    renderer->setSize(s.width, s.height());
    ready = renderer->renderFrame();
  }

  double coverage() const {
    const renderer::SoftwareFrameBuffer& fb = renderer->frameBuffer();
    const size_t n = static_cast<size_t>(fb.bufferWidth()) * fb.bufferHeight();
    const uint32_t clear = fb.pixels()[n - 1] & 0xFFFFFF;
    size_t covered = 0;
    for (size_t i = 0; i < n; ++i) covered += (fb.pixels()[i] & 0xFFFFFF) != clear;
    return static_cast<double>(covered) / static_cast<double>(n);
  }
};

void BM_Render(benchmark::State& state, size_t index) {
  const Scene s = allScenes()[index];
  OurScene ours(s);
  if (!ours.ready) {
    state.SkipWithError("the scene did not render");
    return;
  }
  for (auto _ : state) {
    if (!ours.renderer->renderFrame()) {
      state.SkipWithError("a frame did not render");
      return;
    }
  }
  using benchmark::Counter;
  state.counters["fps"] = Counter(1.0, Counter::kIsIterationInvariantRate);
  state.counters["coverage"] = ours.coverage();
  state.counters["triangles"] = static_cast<double>(meshFor(s.rings).triangles());
  if (index < gOneThread.size() && gOneThread[index].fps > 0) {
    state.counters["x_llvmpipe_1t"] =
        Counter(1.0 / gOneThread[index].fps, Counter::kIsIterationInvariantRate);
    state.counters["ref_fps_1t"] = gOneThread[index].fps;
    state.counters["ref_coverage"] = gOneThread[index].coverage;
  }
  if (index < gDefaultThreads.size() && gDefaultThreads[index].fps > 0) {
    state.counters["x_llvmpipe"] =
        Counter(1.0 / gDefaultThreads[index].fps, Counter::kIsIterationInvariantRate);
    state.counters["ref_fps"] = gDefaultThreads[index].fps;
  }
}

void BM_Device(benchmark::State& state, size_t index) {
  const Scene s = allScenes()[index];
  OurScene ours(s);
  std::string why;
  if (!ours.ready || !device::glDeviceAvailable(&why)) {
    state.SkipWithError(("no device: " + why).c_str());
    return;
  }
  device::DeviceSettings settings = device::builtInDeviceSettings();
  settings.endDevice = device::kDeviceTypeCount;
  device::Direct3DRenderer r(*ours.renderer, device::makeGlDevice(), settings);
  if (!(r.features() & renderer::kFeatureSoftware)) {
    state.SkipWithError("the device renderer is not usable");
    return;
  }
  plat::HDC page = plat::createSurfaceDC(s.width, s.height(), 32, plat::DT_RASDISPLAY);
  for (auto _ : state) {
    if (!r.renderFrame()) {
      state.SkipWithError("a frame did not render");
      break;
    }
    r.paint(page, {0, 0, s.width, s.height()});
  }
  plat::DeleteDC(page);
  using benchmark::Counter;
  state.counters["fps"] = Counter(1.0, Counter::kIsIterationInvariantRate);
  state.counters["triangles"] = static_cast<double>(meshFor(s.rings).triangles());
}

}  // namespace

// `--profile=<scene> [--frames=N] [--filtering=F]`: renders N frames (100 by
// default) of the scene named as in the benchmark list (for example
// textured/998000/640x480) without the reference, for perf, with the colour
// map's filtering flags F (0 by default); prints the mean time of a frame.
int profile(const std::string& name, int frames, int32_t filtering) {
  const std::vector<Scene> scenes = allScenes();
  for (const Scene& s : scenes) {
    const std::string id = std::string(s.textured ? "textured/" : "lit/") +
                           std::to_string(meshFor(s.rings).triangles()) + "/" + std::to_string(s.width) +
                           "x" + std::to_string(s.height());
    if (id != name) continue;
    OurScene ours(s, filtering);
    if (!ours.ready) return 1;
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i)
      if (!ours.renderer->renderFrame()) return 1;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // A hash of the frame, so that a change meant to be faster only can be
    // checked to draw the same pixels.
    const renderer::SoftwareFrameBuffer& fb = ours.renderer->frameBuffer();
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < static_cast<size_t>(fb.bufferWidth()) * fb.bufferHeight(); ++i)
      hash = (hash ^ fb.pixels()[i]) * 1099511628211ull;
    std::printf("%s: %.2f ms a frame over %d frames, coverage %.6f, frame hash %016llx\n", name.c_str(),
                ms / frames, frames, ours.coverage(), static_cast<unsigned long long>(hash));
    return 0;
  }
  std::fprintf(stderr, "renderer_bench: no scene %s\n", name.c_str());
  return 2;
}

int main(int argc, char** argv) {
  plat::setScreenDepth(32);
  std::string profiled;
  int frames = 100;
  int32_t filtering = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--profile=", 0) == 0) profiled = a.substr(10);
    if (a.rfind("--frames=", 0) == 0) frames = std::max(1, std::atoi(a.c_str() + 9));
    if (a.rfind("--filtering=", 0) == 0) filtering = std::atoi(a.c_str() + 12);
  }
  if (!profiled.empty()) return profile(profiled, frames, filtering);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::vector<Scene> scenes = allScenes();
  for (const Scene& s : scenes) meshFor(s.rings);  // built once, shared with the children
  gOneThread = measureReference(true);
  gDefaultThreads = measureReference(false);
  if (gOneThread.empty() || gDefaultThreads.empty())
    std::fprintf(stderr, "renderer_bench: the llvmpipe reference did not run; no ratios\n");
  for (size_t i = 0; i < scenes.size(); ++i) {
    const Scene& s = scenes[i];
    const std::string name = std::string("BM_Render/") + (s.textured ? "textured/" : "lit/") +
                             std::to_string(meshFor(s.rings).triangles()) + "/" + std::to_string(s.width) +
                             "x" + std::to_string(s.height());
    benchmark::RegisterBenchmark(name.c_str(), BM_Render, i)->Unit(benchmark::kMillisecond)->MinTime(0.5);
  }
  for (size_t i = 0; i < scenes.size(); ++i) {
    const Scene& s = scenes[i];
    const std::string name = std::string("BM_Device/") + (s.textured ? "textured/" : "lit/") +
                             std::to_string(meshFor(s.rings).triangles()) + "/" + std::to_string(s.width) +
                             "x" + std::to_string(s.height());
    // The device draws on threads of its own (its GL thread and llvmpipe's):
    // its rate is by the clock on the wall, not this thread's processor time.
    benchmark::RegisterBenchmark(name.c_str(), BM_Device, i)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
