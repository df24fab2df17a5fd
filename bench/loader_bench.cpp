// World decoding against raw zlib. A compressed world is decoded into a fresh
// world, fed in 64 KiB chunks as a browser writes a stream, and compared with
// inflating the same body in one go into a large buffer. The counter
// x_inflate is the decoder's throughput as a fraction of raw inflate's (1
// would be as fast as inflating alone; the target is at least 0.5).
//
// Three worlds. Two of about 30 MB inflated: the module's indexed meshes (quantised
// vertex, normal and texture arrays and a strip of faces, each face nine
// varint indices), where reading the faces and building the drawn form is
// the mesh class's work; and records of the same arrays with the indices as
// one varint intarray, read by a bench class that only decodes them, which
// leaves the decoder's own cost beside inflate. The third holds many small
// records read through their classes' field lists (transforms, materials,
// cameras, lights, labels): there the cost per field of the list's visitor
// shows beside inflate.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "loader/host_world_decoder.h"
#include "loader/record_factory.h"
#include "loader_fixtures.h"
#include "scene/camera.h"
#include "scene/general_transform.h"
#include "scene/label.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/object_factory.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kwm;
using namespace kwm::loader;

constexpr int kMeshes = 16;
constexpr int kVertices = 50000;
// What a browser typically hands over per NPP_Write.
constexpr std::size_t kChunk = 64 * 1024;

// A leaf of mesh-like arrays: node header, vec3array positions, vec3array
// normals, vec2array texture coordinates, intarray indices.
class ArrayRecord final : public scene::SceneNode {
 public:
  scene::ObjectKind kind() const override { return scene::ObjectKind::triangleMesh; }
  bool readPayload(PayloadReader& in, scene::ObjectRefs& refs) override {
    SceneNode::readPayload(in, refs);
    in.readVec3Array(positions);
    in.readVec3Array(normals);
    in.readVec2Array(uvs);
    in.readIntArray(indices);
    return !in.failed();
  }
  void writePayload(PayloadWriter& out, const scene::RefNumbering& refs) const override {
    SceneNode::writePayload(out, refs);
    out.writeVec3Array(positions);
    out.writeVec3Array(normals);
    out.writeVec2Array(uvs);
    out.writeIntArray(indices);
  }
  std::vector<Float4> positions, normals;
  std::vector<Float2> uvs;
  std::vector<int32_t> indices;
};

const scene::ObjectFactory& arrayFactory() {
  static scene::ObjectFactory factory;
  static const bool filled = [] {
    registerRecordClasses(factory);
    factory.registerKind(scene::ObjectKind::triangleMesh, []() -> std::unique_ptr<scene::WorldObject> {
      return std::make_unique<ArrayRecord>();
    });
    return true;
  }();
  static_cast<void>(filled);
  return factory;
}

void buildArrayWorld(scene::World& world) {
  auto root = fixtures::node<scene::GeneralTransform>("root", world);
  for (int m = 0; m < kMeshes; ++m) {
    auto mesh = fixtures::node<ArrayRecord>("mesh", world);
    for (int i = 0; i < kVertices; ++i) {
      const float a = 0.001f * static_cast<float>(i + m);
      mesh->positions.push_back({std::sin(a) * 10.0f, std::cos(a * 1.3f) * 10.0f, a, 0.0f});
      mesh->normals.push_back({std::cos(a), std::sin(a), 0.0f, 0.0f});
      mesh->uvs.push_back({std::fmod(a, 1.0f), std::fmod(a * 0.5f, 1.0f)});
    }
    for (int i = 0; i < 3 * 2 * kVertices; ++i) mesh->indices.push_back((i / 3 + i % 3) % kVertices);
    root->addChild(std::move(mesh));
  }
  world.setSceneRoot(std::move(root));
}

// Small records only: per group a transform holding a camera, a light and a
// label, and a material per group in the world's list.
constexpr int kFieldGroups = 40000;

void buildFieldWorld(scene::World& world) {
  auto root = fixtures::node<scene::GeneralTransform>("root", world);
  for (int g = 0; g < kFieldGroups; ++g) {
    const float a = 0.001f * static_cast<float>(g);
    auto group = fixtures::node<scene::GeneralTransform>("group", world);
    group->setPosition({a, 2 * a, 3 * a});
    auto camera = fixtures::node<scene::Camera>("camera", world);
    camera->setZoom(1 + a);
    auto light = fixtures::node<scene::Light>("light", world);
    light->setBrightness(a);
    auto label = fixtures::node<scene::Label>("label", world);
    label->setOffset3D({a, a, a});
    group->addChild(std::move(camera));
    group->addChild(std::move(light));
    group->addChild(std::move(label));
    root->addChild(std::move(group));
    auto material = fixtures::node<scene::Material>("material", world);
    material->setDiffuseColor({a, 0.5f, 0.25f});
    world.materials().push_back(std::move(material));
  }
  world.setSceneRoot(std::move(root));
}

struct Fixture {
  std::vector<uint8_t> file;
  std::size_t inflated = 0;
  const scene::ObjectFactory* factory = nullptr;
};

template <void (*Build)(scene::World&)>
const Fixture& fixture(const scene::ObjectFactory& factory) {
  static const Fixture f = [&] {
    Fixture out;
    scene::World world;
    Build(world);
    out.inflated = fixtures::writeWorld(world).size() - kContainerHeaderSize;
    out.file = fixtures::writeWorld(world, Compression::deflate);
    out.factory = &factory;
    return out;
  }();
  return f;
}

void buildMeshes(scene::World& world) { fixtures::buildMeshWorld(world, kMeshes, kVertices); }

const Fixture& meshFixture() { return fixture<buildMeshes>(fixtures::fixtureFactory()); }
const Fixture& arrayFixture() { return fixture<buildArrayWorld>(arrayFactory()); }
const Fixture& fieldFixture() { return fixture<buildFieldWorld>(fixtures::moduleFactory()); }

// Inflates the body into a 1 MiB buffer until the stream ends; the bytes are
// only counted.
std::size_t rawInflate(const std::vector<uint8_t>& file) {
  static std::vector<uint8_t> out(1 << 20);
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(file.data() + kContainerHeaderSize);
  z.avail_in = static_cast<uInt>(file.size() - kContainerHeaderSize);
  std::size_t total = 0;
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    result = inflate(&z, Z_NO_FLUSH);
    total += out.size() - z.avail_out;
    benchmark::DoNotOptimize(out.data());
  }
  inflateEnd(&z);
  return total;
}

// Seconds per raw inflate of the fixture's body, averaged over several runs.
double referenceSeconds(const Fixture& f) {
  constexpr int kRuns = 5;
  rawInflate(f.file);
  const auto start = Clock::now();
  for (int i = 0; i < kRuns; ++i) rawInflate(f.file);
  return std::chrono::duration<double>(Clock::now() - start).count() / kRuns;
}

// Minor page faults of the process so far.
long pageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void decodeWorld(benchmark::State& state, const Fixture& f, bool fastPath) {
  const double reference = referenceSeconds(f);
  double total = 0;
  long faults = 0;
  for (auto _ : state) {
    scene::World world;
    {
      const long faultsBefore = pageFaults();
      const auto start = Clock::now();
      HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, *f.factory);
      decoder.setFastPath(fastPath);
      bool ok = true;
      for (std::size_t at = 0; at < f.file.size() && ok; at += kChunk)
        ok = decoder.consume(f.file.data() + at, std::min(kChunk, f.file.size() - at));
      ok = ok && decoder.finish();
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      faults += pageFaults() - faultsBefore;
      if (!ok) {
        state.SkipWithError("the fixture did not decode");
        break;
      }
      state.SetIterationTime(elapsed);
      total += elapsed;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.inflated));
  state.counters["inflated_bytes"] = static_cast<double>(f.inflated);
  state.counters["file_bytes"] = static_cast<double>(f.file.size());
  if (state.iterations() > 0)
    state.counters["faults_MB"] = static_cast<double>(faults) / static_cast<double>(state.iterations()) /
                                  (static_cast<double>(f.inflated) / 1e6);
  if (state.iterations() > 0 && total > 0)
    state.counters["x_inflate"] = reference / (total / static_cast<double>(state.iterations()));
}

void BM_DecodeMeshWorld(benchmark::State& state) { decodeWorld(state, meshFixture(), true); }
void BM_DecodeMeshWorldByteByByte(benchmark::State& state) { decodeWorld(state, meshFixture(), false); }
void BM_DecodeArrayWorld(benchmark::State& state) { decodeWorld(state, arrayFixture(), true); }
void BM_DecodeArrayWorldByteByByte(benchmark::State& state) { decodeWorld(state, arrayFixture(), false); }
void BM_DecodeFieldWorld(benchmark::State& state) { decodeWorld(state, fieldFixture(), true); }

void BM_RawInflateMeshWorld(benchmark::State& state) {
  const Fixture& f = meshFixture();
  for (auto _ : state) benchmark::DoNotOptimize(rawInflate(f.file));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.inflated));
}

}  // namespace

BENCHMARK(BM_RawInflateMeshWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMeshWorld)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMeshWorldByteByByte)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeArrayWorld)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeArrayWorldByteByByte)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFieldWorld)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
