// The cost of a shadow map and a capture in a frame of the showcase.
//
// The showcase (examples/showcase/showcase.kwm, with its pictures decoded from
// the files beside it; its clipart trees are left out, as nothing here loads
// sub-worlds) is drawn at 640 x 480 by a SoftwareRenderer, as the update thread
// does after an update: the shadow maps are refreshed and the frame rendered
// and flushed. Five cases, in one run:
//   without      the shadow plane hidden, no refresh, the screen's capture not
//                updated: the reference;
//   plane_only   the plane shown (its map drawn once), no refresh: what
//                drawing the see-through plane itself costs;
//   map_off      that and the maps refreshed, with the map's automatic update
//                off and nothing pending: a refresh that costs nothing, so
//                its x_plane_only should be 1 within noise;
//   map_auto     the map redrawn in every frame (the showcase's setting);
//   map_capture  that and the screen's 160 x 120 capture updated every frame.
// Counters: "fps" the frame rate, "x_without" the frame time over the
// reference's and "x_plane_only" over plane_only's (both measured first, in
// the same run), lower is better. A case
// fails when its offscreen renderers are not the ones of its first frame
// (they are kept between updates).
//
// `--picture=DIR` writes DIR/shadow_showcase_{without,map_capture}.png and
// DIR/shadow_screen.png (the capture itself) instead of timing.
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "images/image_capture.h"
#include "images/image_shadow_map.h"
#include "images/image_url.h"
#include "images/register.h"
#include "loader/host_world_decoder.h"
#include "loader/record_factory.h"
#include "loop/locks.h"
#include "platform/gdi.h"
#include "renderer/offscreen.h"
#include "renderer/software_renderer.h"
#include "scene/camera.h"
#include "scene/world.h"

namespace kwm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

enum class Case { without, planeOnly, mapOff, mapAuto, mapCapture };

struct Showcase {
  scene::World world;
  std::unique_ptr<renderer::SoftwareRenderer> renderer;
  images::ImageShadowMap* map = nullptr;
  images::ImageCapture* screen = nullptr;
  scene::SceneNode* plane = nullptr;
  bool ready = false;

  explicit Showcase(Case c) {
    static const bool registered = (loader::registerRecordClasses(), images::registerImageClasses(),
                                    renderer::installOffscreenRenderers(), true);
    static_cast<void>(registered);
    const std::string dir = KWM_EXAMPLES_DIR;
    const std::vector<uint8_t> file = readFile(dir + "/showcase.kwm");
    loader::HostWorldDecoder decoder(world, world.downloadTracker(), true, nullptr);
    if (file.empty() || !decoder.consume(file.data(), file.size()) || !decoder.finish()) return;
    loop::WorldLock lock(world.lockHandle());
    if (!world.sceneRoot()) return;
    for (int i = 0; i < world.imageCount(); ++i) {
      if (auto* url = dynamic_cast<images::ImageURL*>(world.image(i))) {
        url->decodeBytes(readFile(dir + "/" + url->url().toUtf8()));
      }
    }
    map = dynamic_cast<images::ImageShadowMap*>(world.findImage(WideString::fromUtf8("FloorShadow")));
    screen = dynamic_cast<images::ImageCapture*>(world.findImage(WideString::fromUtf8("Screen")));
    plane = world.findSceneNode(WideString::fromUtf8("FloorShadowPlane"));
    if (!map || !screen || !plane) return;
    // What a page script would do for the screen.
    screen->setSize(160, 120);
    screen->setCamera(
        dynamic_cast<scene::Camera*>(world.findSceneNode(WideString::fromUtf8("ScreenCamera"))));
    if (c == Case::without) plane->setVisibility(0.0f);
    // The first refresh draws the map (it is pending since it was read); the
    // case then keeps or drops automatic updates.
    if (c != Case::without) images::refreshShadowMaps(world);
    map->setAutoUpdate(c == Case::mapAuto || c == Case::mapCapture);
    if (c == Case::mapCapture) screen->update();
    renderer = std::make_unique<renderer::SoftwareRenderer>(&world);
    renderer->setDithered(false);
    renderer->setSize(kWidth, kHeight);
    ready = frame(c);
  }

  // One update's drawing.
  bool frame(Case c) {
    loop::WorldLock lock(world.lockHandle());
    if (c != Case::without && c != Case::planeOnly) images::refreshShadowMaps(world);
    if (c == Case::mapCapture && !screen->update()) return false;
    if (!renderer->renderFrame()) return false;
    if (!renderer->backgroundOpaque()) renderer->flushQueues();
    return true;
  }
};

double gWithoutSeconds = 0;
double gPlaneOnlySeconds = 0;

double secondsPerFrame(Showcase& s, Case c, int frames) {
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) s.frame(c);
  return std::chrono::duration<double>(Clock::now() - start).count() / frames;
}

void BM_ShowcaseFrame(benchmark::State& state, Case c) {
  Showcase s(c);
  if (!s.ready) {
    state.SkipWithError("the showcase did not load or render (is the examples target built?)");
    return;
  }
  const images::OffscreenRenderer* mapRenderer = s.map->offscreenRenderer();
  const images::OffscreenRenderer* screenRenderer = s.screen->offscreenRenderer();
  for (auto _ : state) {
    if (!s.frame(c)) {
      state.SkipWithError("a frame did not render");
      return;
    }
  }
  if (s.map->offscreenRenderer() != mapRenderer || s.screen->offscreenRenderer() != screenRenderer) {
    state.SkipWithError("an offscreen renderer was made again");
    return;
  }
  using benchmark::Counter;
  state.counters["fps"] = Counter(1.0, Counter::kIsIterationInvariantRate);
  // The time of a frame over the reference's.
  const auto over = [](double reference) {
    return Counter(reference, Counter::kIsIterationInvariantRate | Counter::kInvert);
  };
  if (gWithoutSeconds > 0) state.counters["x_without"] = over(gWithoutSeconds);
  if (gPlaneOnlySeconds > 0) state.counters["x_plane_only"] = over(gPlaneOnlySeconds);
}

bool writePng(const std::string& path, int32_t w, int32_t h, const std::vector<uint32_t>& topDown) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, topDown.data(), 0, nullptr) != 0;
}

int pictures(const std::string& dir) {
  for (Case c : {Case::without, Case::mapCapture}) {
    Showcase s(c);
    if (!s.ready) return 1;
    const renderer::SoftwareFrameBuffer& fb = s.renderer->frameBuffer();
    std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        px[static_cast<size_t>(y) * kWidth + x] = fb.pixels()[y * fb.bufferWidth() + x] | 0xFF000000u;
    const char* name = c == Case::without ? "without" : "map_capture";
    if (!writePng(dir + "/shadow_showcase_" + name + ".png", kWidth, kHeight, px)) return 1;
    if (c == Case::mapCapture) {
      // The capture's store holds its picture bottom row first.
      const int32_t w = s.screen->width(), h = s.screen->height();
      std::vector<uint32_t> shot(static_cast<size_t>(w) * h);
      const auto store = s.screen->pixels();
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = &store[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
          shot[static_cast<size_t>(y) * w + x] =
              0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
      if (!writePng(dir + "/shadow_screen.png", w, h, shot)) return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace kwm

int main(int argc, char** argv) {
  using namespace kwm;
  plat::setScreenDepth(32);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--picture=", 0) == 0) return pictures(a.substr(10));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (auto [c, seconds] :
       {std::pair{Case::without, &gWithoutSeconds}, std::pair{Case::planeOnly, &gPlaneOnlySeconds}}) {
    Showcase reference(c);
    if (!reference.ready) continue;
    secondsPerFrame(reference, c, 5);
    *seconds = secondsPerFrame(reference, c, 40);
  }
  benchmark::RegisterBenchmark("BM_ShowcaseFrame/without", BM_ShowcaseFrame, Case::without);
  benchmark::RegisterBenchmark("BM_ShowcaseFrame/plane_only", BM_ShowcaseFrame, Case::planeOnly);
  benchmark::RegisterBenchmark("BM_ShowcaseFrame/map_off", BM_ShowcaseFrame, Case::mapOff);
  benchmark::RegisterBenchmark("BM_ShowcaseFrame/map_auto", BM_ShowcaseFrame, Case::mapAuto);
  benchmark::RegisterBenchmark("BM_ShowcaseFrame/map_capture", BM_ShowcaseFrame, Case::mapCapture);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
