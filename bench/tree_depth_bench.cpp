// Stack use of every walk over a node tree, per level of depth.
//
// The walks over a world's trees are recursive, and a tree's depth is bounded
// by scene::kMaxTreeDepth so that they cannot run out of stack. This program
// measures what one level costs, so that the bound's derivation in
// scene/tree_depth.h can be checked against the build at hand (an optimised
// build, or the sanitizer build, whose frames are larger).
//
// Each walk runs on a fresh thread whose unused stack is painted with a
// pattern first; the lowest byte the walk changed gives its peak use. Two
// chains of transforms (a box at the bottom) are walked, and the difference of
// the peaks divided by the difference of the depths is the cost per level, free
// of what the walk's entry costs once. Counters: "bytes/level" per walk and
// "limit_bytes", the stack the walk needs at the depth limit.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "geometry/primitives.h"
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "renderer/software_renderer.h"
#include "scene/billboard_transform.h"
#include "scene/camera.h"
#include "scene/general_transform.h"
#include "scene/group_node.h"
#include "scene/lod_transform.h"
#include "scene/tree_depth.h"
#include "scene/world.h"

namespace {

using namespace kwm;

constexpr unsigned char kPaint = 0xA5;
// Kept untouched below the painted part, so that painting never reaches the
// guard page.
constexpr std::size_t kMargin = 64 * 1024;
constexpr std::size_t kThreadStack = std::size_t{64} << 20;

// What runs before the stack is painted, the walk that is measured, and what
// runs after (each may be empty).
struct Probe {
  std::function<void()> prepare;
  std::function<void()> walk;
  std::function<void()> finish;
  std::size_t peak = 0;
};

// The painting and the scan read and write the thread's unused stack, which
// the address sanitizer knows nothing about.
__attribute__((no_sanitize("address"), noinline)) void paint(unsigned char* from, unsigned char* to) {
  for (volatile unsigned char* p = from; p < to; ++p) *p = kPaint;
}

__attribute__((no_sanitize("address"), noinline)) unsigned char* lowestTouched(unsigned char* from,
                                                                               unsigned char* to) {
  const volatile unsigned char* p = from;
  while (p < to && *p == kPaint) ++p;
  return const_cast<unsigned char*>(p);
}

void* probeThread(void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  void* base = nullptr;
  std::size_t size = 0;
  pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  auto* here = static_cast<unsigned char*>(__builtin_frame_address(0));
  unsigned char* top = here - 4096;
  auto* bottom = static_cast<unsigned char*>(base) + kMargin;
  probe->prepare();
  paint(bottom, top);
  probe->walk();
  probe->peak = static_cast<std::size_t>(here - lowestTouched(bottom, top));
  probe->finish();
  return nullptr;
}

std::size_t peakStack(Probe probe) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStack);
  pthread_t thread;
  if (pthread_create(&thread, &attr, &probeThread, &probe) != 0) return 0;
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return probe.peak;
}

template <class T>
T& adopt(scene::SceneNode& parent, std::unique_ptr<T> node, scene::World& world) {
  T& ref = *node;
  node->attach(&world);
  static_cast<scene::GroupNode&>(parent).addChild(std::move(node));
  return ref;
}

// The class of the chain's links: each visit and update of the transform
// family has frames of its own.
enum class Link { transform, lod, billboard };

std::unique_ptr<scene::GeneralTransform> makeLink(Link link) {
  if (link == Link::lod) return std::make_unique<scene::LODGeneralTransform>();
  if (link == Link::billboard) return std::make_unique<scene::BillBoardTransform>();
  return std::make_unique<scene::GeneralTransform>();
}

// A scene root holding a camera and a chain of `levels` links with a box at
// the bottom: the tree is levels + 2 deep.
struct Chain {
  scene::World world;
  scene::GeneralTransform* deepest = nullptr;

  Chain(int levels, Link kind) {
    auto root = std::make_unique<scene::GroupNode>();
    root->attach(&world);
    scene::GroupNode& r = *root;
    world.setSceneRoot(std::move(root));
    auto& place = adopt(r, std::make_unique<scene::GeneralTransform>(), world);
    place.setPosition({0.0f, 0.0f, 6.0f});
    auto& camera = adopt(place, std::make_unique<scene::Camera>(), world);
    camera.setFront(1.0f);
    camera.setBack(20.0f);
    world.setCurrentCamera(&camera);
    scene::SceneNode* link = &r;
    for (int i = 0; i < levels; ++i) link = &adopt(*link, makeLink(kind), world);
    deepest = static_cast<scene::GeneralTransform*>(link);
    adopt(*link, std::make_unique<geometry::BoxPrimitive>(), world);
  }
};

enum class Walk { render, pick, update, bound, findName, findId, resolve, clone, stateWriter, destroy };

// The walk over a chain of `levels` links, as a probe: the chain is built
// (and bounds or renderers made ready) before the measured part, and freed
// after it.
Probe walkProbe(Walk walk, Link link, int levels) {
  auto chain = std::make_shared<std::unique_ptr<Chain>>();
  auto renderer = std::make_shared<std::unique_ptr<renderer::SoftwareRenderer>>();
  Probe probe;
  probe.prepare = [=] {
    *chain = std::make_unique<Chain>(levels, link);
    scene::World& world = (*chain)->world;
    if (walk != Walk::bound) world.sceneRoot()->boundBox();
    if (walk == Walk::render || walk == Walk::pick) {
      *renderer = std::make_unique<renderer::SoftwareRenderer>(&world);
      (*renderer)->setSize(16, 16);
      // A pick looks through the camera of the last frame.
      if (walk == Walk::pick) (*renderer)->renderFrame();
    }
    if (walk == Walk::bound) (*chain)->deepest->markBoundDirty();
  };
  probe.walk = [=] {
    scene::World& world = (*chain)->world;
    scene::SceneNode* root = world.sceneRoot();
    switch (walk) {
      case Walk::render:
        (*renderer)->renderFrame();
        break;
      case Walk::pick: {
        scene::HitRecord hit;
        (*renderer)->pick(8, 8, hit);
        break;
      }
      case Walk::update:
        root->update(0.0f);
        break;
      case Walk::bound:
        root->boundBox();
        break;
      case Walk::findName:
        world.findSceneNode(WideString::fromUtf8("absent"));
        break;
      case Walk::findId:
        world.findSceneNodeById(-1);
        break;
      case Walk::resolve:
        root->resolveReferences();
        break;
      case Walk::clone:
        // The chain below the root (the root itself is a plain group, which
        // no factory makes).
        scene::cloneNode(*root->child(1)).reset();
        break;
      case Walk::stateWriter:
        loader::WorldStateWriter(world).write();
        break;
      case Walk::destroy:
        world.setSceneRoot(nullptr);
        break;
    }
  };
  probe.finish = [=] {
    renderer->reset();
    chain->reset();
  };
  return probe;
}

void BM_StackPerLevel(benchmark::State& state, Walk walk, Link link) {
  constexpr int kShallow = 100;
  constexpr int kDeep = 1000;
  double perLevel = 0.0;
  for (auto _ : state) {
    const std::size_t shallow = peakStack(walkProbe(walk, link, kShallow));
    const std::size_t deep = peakStack(walkProbe(walk, link, kDeep));
    perLevel = deep > shallow ? static_cast<double>(deep - shallow) / (kDeep - kShallow) : 0.0;
  }
  state.counters["bytes/level"] = perLevel;
  state.counters["limit_bytes"] = perLevel * scene::kMaxTreeDepth;
}

BENCHMARK_CAPTURE(BM_StackPerLevel, render, Walk::render, Link::transform)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, render_lod, Walk::render, Link::lod)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, render_billboard, Walk::render, Link::billboard)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, pick, Walk::pick, Link::transform)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, pick_lod, Walk::pick, Link::lod)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, pick_billboard, Walk::pick, Link::billboard)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, update, Walk::update, Link::transform)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, update_lod, Walk::update, Link::lod)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, update_billboard, Walk::update, Link::billboard)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, bound, Walk::bound, Link::transform)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, bound_lod, Walk::bound, Link::lod)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, bound_billboard, Walk::bound, Link::billboard)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, findName, Walk::findName, Link::transform)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, findId, Walk::findId, Link::transform)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, resolve, Walk::resolve, Link::transform)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, clone, Walk::clone, Link::transform)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, clone_lod, Walk::clone, Link::lod)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, clone_billboard, Walk::clone, Link::billboard)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, stateWriter, Walk::stateWriter, Link::transform)->Iterations(1);
BENCHMARK_CAPTURE(BM_StackPerLevel, destroy, Walk::destroy, Link::transform)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Clones are made through the factory, as the module fills it.
  loader::registerRecordClasses();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
