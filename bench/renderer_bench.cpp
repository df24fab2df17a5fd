// Frames per second of the SoftwareRenderer on reference scenes, against
// Mesa's llvmpipe drawing the same geometry with fixed-function OpenGL through
// OSMesa in the same run.
//
// Each scene is one sphere, an indexed TriangleMesh of about 20 000, 200 000,
// 1 000 000 or 4 000 000 triangles (one vertex, normal and coordinate per grid
// point), covering about half of a 640 x 480, 1280 x 960 or 2560 x 1920 view,
// seen from a camera at distance 6 with an ambient light and:
// - lit: one point light, diffuse only;
// - specular: two point lights, white highlights of exponent 32 (our material
//   shininess 0.4, a specular power of 16 on the squared cosine);
// - textured: one light modulating a 256 x 256 checkerboard, point sampled and
//   repeated; bilinear: the same read between the four nearest texels.
// Ours renders without antialiasing into its 32-bit frame buffer (renderFrame:
// traversal, pipeline, flush); llvmpipe clears, draws the mesh with
// glDrawElements (Gouraud, depth test, GL_MODULATE) into an RGBA buffer and
// finishes. Presentation into the page is left out of both.
//
// llvmpipe reads LP_NUM_THREADS once, when OSMesa makes its screen, so each
// thread count runs in a child process forked before any OpenGL call of this
// process (LP_NUM_THREADS=1, and one per processor), serving timing windows
// through pipes. Every scene is measured in rounds; each round times one
// window of each of the four (llvmpipe on 1 and on all threads, ours on 1 and
// on the pool's threads), in an order that turns with the round, so that
// every side sees the same moments of the shared machine. A window is at
// least 3 frames and 0.2 s; each side's figure is the median of its rounds'
// frame rates, the same statistic for all four.
//
// The device renderer on the OpenGL device (every device type tried, so
// llvmpipe too, as the emulated-device build does) draws the same scenes as a
// fifth side of each round ("device"): a frame is renderFrame and a paint into
// a page, the paint being where the device's frame is finished and read back,
// timed by the wall clock like the others.
//
// Output: one line per scene with the five frame rates, our ratios over
// llvmpipe (ours 1 thread over llvmpipe 1 thread, ours with the pool over
// llvmpipe on all threads) and both coverages (a check that both drew the
// same); the load average before and after. --scenes=SUBSTRING picks scenes
// by name, --rounds=N (default 3).
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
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

enum class Kind { lit, specular, textured, bilinear };
const char* kindName(Kind k) {
  switch (k) {
    case Kind::lit:
      return "lit";
    case Kind::specular:
      return "specular";
    case Kind::textured:
      return "textured";
    case Kind::bilinear:
      return "bilinear";
  }
  return "";
}

struct Scene {
  Kind kind;
  int rings;
  int width;
  int height() const { return width * 3 / 4; }
  bool textured() const { return kind == Kind::textured || kind == Kind::bilinear; }
};

// 19 880, 199 808, 998 000 and 3 996 000 triangles.
constexpr int kRings[] = {71, 224, 500, 1000};
constexpr int kWidths[] = {640, 1280, 2560};
// The second light of the specular scene.
const Vec3 kSecondLightAt{6.0f, 1.0f, 5.0f};
constexpr float kGlShininess = 32.0f;
// (n.h)^32 as our highlight's l^p with l = (n.h)^2: p = 16 = 2^(10 x 0.4).
constexpr float kShininess = 0.4f;

std::vector<Scene> allScenes() {
  std::vector<Scene> s;
  for (Kind kind : {Kind::lit, Kind::specular, Kind::textured, Kind::bilinear})
    for (int rings : kRings)
      for (int width : kWidths) s.push_back({kind, rings, width});
  return s;
}

const Mesh& meshFor(int rings) {
  static std::vector<std::unique_ptr<Mesh>> meshes;
  for (const auto& m : meshes)
    if (m->rings == rings) return *m;
  meshes.push_back(std::make_unique<Mesh>(sphereMesh(rings)));
  return *meshes.back();
}

// The sphere's triangle count without making it (sphereMesh's caps have one
// triangle per segment fewer than the other rings).
size_t triangleCount(int rings) { return 4 * static_cast<size_t>(rings) * static_cast<size_t>(rings - 1); }

std::string sceneName(const Scene& s) {
  return std::string(kindName(s.kind)) + "/" + std::to_string(triangleCount(s.rings)) + "/" +
         std::to_string(s.width) + "x" + std::to_string(s.height());
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Frames per second of a window of at least 3 frames and 0.2 s.
template <class Frame>
double timeWindow(Frame frame) {
  int frames = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  while (frames < 3 || elapsed < 0.2) {
    if (!frame()) return 0;
    ++frames;
    elapsed = seconds(start);
  }
  return frames / elapsed;
}

// --- llvmpipe ------------------------------------------------------------------

// One scene set up in an OSMesa context.
class GlScene {
 public:
  explicit GlScene(const Scene& s) : mesh_(meshFor(s.rings)), w_(s.width), h_(s.height()) {
    buffer_.resize(static_cast<size_t>(w_) * h_ * 4);
    ctx_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!ctx_ || !OSMesaMakeCurrent(ctx_, buffer_.data(), GL_UNSIGNED_BYTE, w_, h_)) return;
    glViewport(0, 0, w_, h_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = static_cast<double>(w_) / h_;
    glFrustum(-kFront, kFront, -kFront / aspect, kFront / aspect, kFront, kBack);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The lights in eye space (the camera at (0, 0, kDistance) looking along -z).
    const GLfloat white[] = {1, 1, 1, 1};
    const GLfloat black[] = {0, 0, 0, 1};
    const GLfloat ambient[] = {kAmbient.r, kAmbient.g, kAmbient.b, 1};
    const GLfloat diffuse[] = {kDiffuse.r, kDiffuse.g, kDiffuse.b, 1};
    const bool specular = s.kind == Kind::specular;
    const Vec3 lights[2] = {kLightAt, kSecondLightAt};
    for (int i = 0; i < (specular ? 2 : 1); ++i) {
      const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
      const GLfloat at[] = {lights[i].x, lights[i].y, lights[i].z - kDistance, 1.0f};
      glLightfv(light, GL_POSITION, at);
      glLightfv(light, GL_DIFFUSE, white);
      glLightfv(light, GL_SPECULAR, specular ? white : black);
      glLightfv(light, GL_AMBIENT, black);
      glEnable(light);
    }
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Highlights from the eye's true direction at each vertex, as ours are.
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, specular ? GL_TRUE : GL_FALSE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, s.textured() ? white : diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, s.textured() ? white : diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? white : black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, specular ? kGlShininess : 0.0f);
    glEnable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glTranslatef(0.0f, 0.0f, -kDistance);
    if (s.textured()) {
      std::vector<uint8_t> rgba = checkerBgra();
      for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
      glGenTextures(1, &texture_);
      glBindTexture(GL_TEXTURE_2D, texture_);
      const GLint filter = s.kind == Kind::bilinear ? GL_LINEAR : GL_NEAREST;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   rgba.data());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glEnable(GL_TEXTURE_2D);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, 0, mesh_.texCoords.data());
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh_.positions.data());
    glNormalPointer(GL_FLOAT, 0, mesh_.normals.data());
    glClearColor(kBackground.r, kBackground.g, kBackground.b, 1.0f);
    frame();  // compiles the shaders llvmpipe makes for this state
    ready_ = true;
  }
  ~GlScene() {
    if (texture_) glDeleteTextures(1, &texture_);
    if (ctx_) OSMesaDestroyContext(ctx_);
  }
  GlScene(const GlScene&) = delete;
  GlScene& operator=(const GlScene&) = delete;

  bool ready() const { return ready_; }
  bool frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh_.indices.size()), GL_UNSIGNED_INT,
                   mesh_.indices.data());
    glFinish();
    return true;
  }
  // BGRA words, top row first.
  std::vector<uint32_t> picture() const {
    std::vector<uint32_t> px(static_cast<size_t>(w_) * h_);
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        const uint8_t* p = &buffer_[(static_cast<size_t>(h_ - 1 - y) * w_ + x) * 4];
        px[static_cast<size_t>(y) * w_ + x] =
            0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      }
    }
    return px;
  }
  double coverage() const {
    uint32_t clear = 0;
    std::memcpy(&clear, buffer_.data() + buffer_.size() - 4, 4);  // a corner
    size_t covered = 0;
    for (size_t i = 0; i < buffer_.size(); i += 4) {
      uint32_t p;
      std::memcpy(&p, buffer_.data() + i, 4);
      covered += p != clear;
    }
    return static_cast<double>(covered) / (static_cast<double>(w_) * h_);
  }

 private:
  const Mesh& mesh_;
  int w_, h_;
  std::vector<uint8_t> buffer_;
  OSMesaContext ctx_ = nullptr;
  GLuint texture_ = 0;
  bool ready_ = false;
};

struct Window {
  double fps = 0;
  double coverage = 0;
};

// A child process running llvmpipe on `threads` threads: each request (a
// scene's index, -1 to stop) is answered with one timed window of it.
class GlChild {
 public:
  explicit GlChild(int threads) : threads_(threads) {
    int up[2], down[2];
    if (pipe(up) != 0) return;
    if (pipe(down) != 0) {
      close(up[0]);
      close(up[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(down[1]);
      close(up[0]);
      setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
      serve(down[0], up[1]);
      _exit(0);
    }
    close(down[0]);
    close(up[1]);
    if (pid_ < 0) {
      close(down[1]);
      close(up[0]);
      return;
    }
    to_ = down[1];
    from_ = up[0];
  }
  ~GlChild() {
    if (pid_ <= 0) return;
    const int stop = -1;
    if (write(to_, &stop, sizeof stop) != static_cast<ssize_t>(sizeof stop)) kill(pid_, SIGKILL);
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  GlChild(const GlChild&) = delete;
  GlChild& operator=(const GlChild&) = delete;

  int threads() const { return threads_; }
  // A window of scene i; fps 0 when the child failed.
  Window measure(int scene) {
    Window w;
    if (pid_ <= 0 || write(to_, &scene, sizeof scene) != static_cast<ssize_t>(sizeof scene)) return w;
    if (!readAll(from_, &w, sizeof w)) return Window{};
    return w;
  }

 private:
  static bool readAll(int fd, void* to, size_t n) {
    auto* bytes = static_cast<uint8_t*>(to);
    size_t got = 0;
    while (got < n) {
      const ssize_t r = read(fd, bytes + got, n - got);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
  static void serve(int in, int out) {
    const std::vector<Scene> scenes = allScenes();
    std::unique_ptr<GlScene> current;
    int currentIndex = -1;
    for (;;) {
      int index = -1;
      if (!readAll(in, &index, sizeof index) || index < 0 || index >= static_cast<int>(scenes.size())) return;
      if (index != currentIndex) {
        current.reset();
        current = std::make_unique<GlScene>(scenes[static_cast<size_t>(index)]);
        currentIndex = index;
      }
      Window w;
      if (current->ready()) {
        w.fps = timeWindow([&] { return current->frame(); });
        w.coverage = current->coverage();
      }
      if (write(out, &w, sizeof w) != static_cast<ssize_t>(sizeof w)) return;
    }
  }

  int threads_;
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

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

  // `filtering`: the colour map's filtering flags (point sampled for the
  // textured scene, bilinear for the bilinear one), or -1 for the scene's own.
  explicit OurScene(const Scene& s, int32_t filtering = -1) {
    if (filtering < 0) filtering = s.kind == Kind::bilinear ? 1 : 0;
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

    for (const Vec3 at : {kLightAt, kSecondLightAt}) {
      if (at == kSecondLightAt && s.kind != Kind::specular) break;
      auto& lightPlace = place(root, at, world);
      auto light = std::make_unique<scene::Light>();
      light->setDecay(0);
      adopt(lightPlace, std::move(light), world);
    }
    auto ambient = std::make_unique<scene::AmbientLight>();
    ambient->setColor(kAmbient);
    adopt(root, std::move(ambient), world);

    scene::Material& m = material(world, s.textured() ? ColorRGB{1, 1, 1} : kDiffuse);
    if (s.kind == Kind::specular) {
      m.setSpecularColor({1.0f, 1.0f, 1.0f});
      m.setShininess(kShininess);
      m.setShininessStrength(1.0f);
    }
    if (s.textured()) {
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

// Runs the frame on `threads` rasterising threads.
bool ourFrame(OurScene& ours, int threads) {
  ours.renderer->setRasterThreads(threads);
  return ours.renderer->renderFrame();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string loadAverage() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return "?";
  char line[128] = {};
  const char* got = std::fgets(line, sizeof line, f);
  std::fclose(f);
  std::string s = got ? line : "?";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

int runAll(const std::string& filter, int rounds) {
  const std::vector<Scene> scenes = allScenes();
  std::vector<size_t> picked;
  for (size_t i = 0; i < scenes.size(); ++i)
    if (sceneName(scenes[i]).find(filter) != std::string::npos) picked.push_back(i);
  if (picked.empty()) {
    std::fprintf(stderr, "renderer_bench: no scene matches %s\n", filter.c_str());
    return 2;
  }
  // Every mesh is made before the children are forked, which then share it.
  for (size_t i : picked) meshFor(scenes[i].rings);
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  GlChild gl1(1);
  GlChild glAll(cores);
  raster::RasterState probe;
  const int pool = raster::RasterPool(probe).threads();
  std::printf("renderer_bench: %d rounds, llvmpipe on 1 and %d threads, ours on 1 and %d; load %s\n", rounds,
              glAll.threads(), pool, loadAverage().c_str());
  std::string noDevice;
  const bool device = device::glDeviceAvailable(&noDevice);
  if (!device) std::printf("renderer_bench: no device column: %s\n", noDevice.c_str());
  std::printf("%-26s %9s %9s %9s %9s %8s %8s %8s %8s %9s\n", "scene", "gl_1t", "gl_all", "ours_1t",
              "ours_pool", "x_1t", "x_all", "cover", "gl_cover", "device");
  bool failed = false;
  for (size_t index : picked) {
    const Scene& s = scenes[index];
    OurScene ours(s);
    if (!ours.ready) {
      std::printf("%-26s the scene did not render\n", sceneName(s).c_str());
      failed = true;
      continue;
    }
    // Warm both of ours (the pool's threads start at its first frame).
    if (!ourFrame(ours, pool) || !ourFrame(ours, 1)) failed = true;
    std::unique_ptr<device::Direct3DRenderer> dev;
    plat::HDC page = nullptr;
    if (device) {
      device::DeviceSettings settings = device::builtInDeviceSettings();
      settings.endDevice = device::kDeviceTypeCount;
      dev = std::make_unique<device::Direct3DRenderer>(*ours.renderer, device::makeGlDevice(), settings);
      if (!(dev->features() & renderer::kFeatureSoftware)) dev.reset();
      if (dev) page = plat::createSurfaceDC(s.width, s.height(), 32, plat::DT_RASDISPLAY);
    }
    const int sides = dev ? 5 : 4;
    std::vector<double> fps[5];
    double glCoverage = 0;
    for (int round = 0; round < rounds; ++round) {
      for (int k = 0; k < sides; ++k) {
        const int side = (k + round) % sides;
        double f = 0;
        if (side == 4) {
          f = timeWindow([&] {
            if (!dev->renderFrame()) return false;
            dev->paint(page, {0, 0, s.width, s.height()});
            return true;
          });
        } else if (side == 0) {
          const Window w = gl1.measure(static_cast<int>(index));
          f = w.fps;
          glCoverage = w.coverage;
        } else if (side == 1) {
          f = glAll.measure(static_cast<int>(index)).fps;
        } else {
          const int threads = side == 2 ? 1 : pool;
          f = timeWindow([&] { return ourFrame(ours, threads); });
        }
        fps[side].push_back(f);
      }
    }
    if (page) plat::DeleteDC(page);
    double m[5];
    for (int k = 0; k < 5; ++k) m[k] = median(fps[k]);
    std::printf("%-26s %9.1f %9.1f %9.1f %9.1f %8.2f %8.2f %8.4f %8.4f %9.1f\n", sceneName(s).c_str(), m[0],
                m[1], m[2], m[3], m[0] > 0 ? m[2] / m[0] : 0.0, m[1] > 0 ? m[3] / m[1] : 0.0, ours.coverage(),
                glCoverage, m[4]);
    std::fflush(stdout);
  }
  std::printf("renderer_bench: load %s at the end\n", loadAverage().c_str());
  return failed ? 1 : 0;
}

}  // namespace

// `--profile=<scene> [--frames=N] [--filtering=F] [--threads=T]`: renders N
// frames (100 by default) of the scene named as in the table (for example
// textured/998000/640x480) without the reference, for perf, with the colour
// map's filtering flags F (the scene's own by default) on T rasterising
// threads (the pool's default by default); prints the mean time of a frame
// and a hash of the last, which must not depend on T. --pictures=DIR writes
// that frame and llvmpipe's as DIR/ours.png and DIR/llvmpipe.png.
bool writePng(const std::string& path, int w, int h, const std::vector<uint32_t>& topDown) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, topDown.data(), 0, nullptr) != 0;
}

int profile(const std::string& name, int frames, int32_t filtering, int threads,
            const std::string& pictures) {
  for (const Scene& s : allScenes()) {
    if (sceneName(s) != name) continue;
    OurScene ours(s, filtering);
    if (!ours.ready) return 1;
    ours.renderer->setRasterThreads(threads);
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i)
      if (!ours.renderer->renderFrame()) return 1;
    const double ms = seconds(start) * 1000.0;
    const renderer::SoftwareFrameBuffer& fb = ours.renderer->frameBuffer();
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < static_cast<size_t>(fb.bufferWidth()) * fb.bufferHeight(); ++i)
      hash = (hash ^ fb.pixels()[i]) * 1099511628211ull;
    std::printf("%s: %.2f ms a frame over %d frames on %d threads, coverage %.6f, frame hash %016llx\n",
                name.c_str(), ms / frames, frames, ours.renderer->rasterThreads(), ours.coverage(),
                static_cast<unsigned long long>(hash));
    if (ours.renderer->rasterThreads() > 1) {
      // The pool's workers wait for the next frame: over a second without
      // one, the threads other than this one (asleep) should not run at all.
      // Their run time and the times they were put on a processor, from the
      // scheduler's own counts.
      const auto others = [] {
        std::pair<uint64_t, uint64_t> sum{0, 0};
        const std::string self = std::to_string(gettid());
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
          if (task.path().filename() == self) continue;
          std::ifstream in(task.path() / "schedstat");
          uint64_t ns = 0, wait = 0, runs = 0;
          if (in >> ns >> wait >> runs) {
            sum.first += ns;
            sum.second += runs;
          }
        }
        return sum;
      };
      const auto before = others();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const auto after = others();
      std::printf("idle pool: %llu ns run and %llu wake-ups of the other threads over 1 s without frames\n",
                  static_cast<unsigned long long>(after.first - before.first),
                  static_cast<unsigned long long>(after.second - before.second));
    }
    if (!pictures.empty()) {
      std::vector<uint32_t> px(static_cast<size_t>(s.width) * s.height());
      for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width; ++x)
          px[static_cast<size_t>(y) * s.width + x] = fb.pixels()[y * fb.bufferWidth() + x] | 0xFF000000u;
      GlScene gl(s);
      if (!writePng(pictures + "/ours.png", s.width, s.height(), px) || !gl.ready() ||
          !writePng(pictures + "/llvmpipe.png", s.width, s.height(), gl.picture())) {
        std::fprintf(stderr, "renderer_bench: cannot write the pictures into %s\n", pictures.c_str());
        return 1;
      }
    }
    return 0;
  }
  std::fprintf(stderr, "renderer_bench: no scene %s\n", name.c_str());
  return 2;
}

int main(int argc, char** argv) {
  plat::setScreenDepth(32);
  std::string profiled;
  std::string filter;
  int frames = 100;
  int rounds = 3;
  int threads = 0;
  int32_t filtering = -1;
  std::string pictures;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--profile=", 0) == 0) {
      profiled = a.substr(10);
    } else if (a.rfind("--frames=", 0) == 0) {
      frames = std::max(1, std::atoi(a.c_str() + 9));
    } else if (a.rfind("--filtering=", 0) == 0) {
      filtering = std::atoi(a.c_str() + 12);
    } else if (a.rfind("--threads=", 0) == 0) {
      threads = std::max(0, std::atoi(a.c_str() + 10));
    } else if (a.rfind("--scenes=", 0) == 0) {
      filter = a.substr(9);
    } else if (a.rfind("--pictures=", 0) == 0) {
      pictures = a.substr(11);
    } else if (a.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(a.c_str() + 9));
    } else {
      std::fprintf(stderr,
                   "usage: renderer_bench [--scenes=SUBSTRING] [--rounds=N] | --profile=SCENE [--frames=N] "
                   "[--filtering=F] [--threads=T] [--pictures=DIR]\n");
      return 2;
    }
  }
  if (!profiled.empty()) return profile(profiled, frames, filtering, threads, pictures);
  return runAll(filter, rounds);
}
