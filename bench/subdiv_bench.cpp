// The subdivision engine on a 10,000-triangle torus: refining from the base
// mesh to level 2 (topology, stencils and geometry of two levels), and
// re-interpolating those levels after every base vertex moved, as a vertex
// animation does each frame. The update reports "vs_rebuild": the time of a
// full rebuild over the time of an update, both measured in this run, which
// is what keeping the topology saves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "subdiv/surface.h"

namespace {

using kwm::Vec3;
using namespace kwm::subdiv;

constexpr uint32_t kRings = 50;
constexpr uint32_t kSegments = 100;  // 50 x 100 quads, two triangles each

BaseMesh torus() {
  BaseMesh m;
  constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
  for (uint32_t i = 0; i < kRings; ++i) {
    for (uint32_t j = 0; j < kSegments; ++j) {
      const float a = kTwoPi * float(i) / kRings;
      const float b = kTwoPi * float(j) / kSegments;
      const float r = 3 + std::cos(a);
      m.positions.push_back({r * std::cos(b), r * std::sin(b), std::sin(a)});
      m.texCoords.push_back({float(j) / kSegments, float(i) / kRings});
    }
  }
  const auto at = [](uint32_t i, uint32_t j) { return (i % kRings) * kSegments + j % kSegments; };
  m.facetLists.resize(2);
  for (uint32_t i = 0; i < kRings; ++i) {
    for (uint32_t j = 0; j < kSegments; ++j) {
      const uint32_t q[4] = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
      auto& list = m.facetLists[j < kSegments / 2 ? 0 : 1];
      list.push_back(BaseFace{{q[0], q[1], q[2]}, {q[0], q[1], q[2]}});
      list.push_back(BaseFace{{q[0], q[2], q[3]}, {q[0], q[2], q[3]}});
      m.hiddenEdges.push_back({q[0], q[2]});
    }
  }
  // One ring of sharp edges around the tube.
  for (uint32_t j = 0; j < kSegments; ++j) m.creases.push_back({at(0, j), at(0, j + 1), 2.0f});
  return m;
}

void rebuild(const BaseMesh& mesh) {
  Surface s;
  s.setMesh(mesh);
  s.setDetailLevel(2);
  benchmark::DoNotOptimize(s.displayed().positions.data());
}

void BM_RefineToLevel2(benchmark::State& state) {
  const BaseMesh mesh = torus();
  for (auto _ : state) rebuild(mesh);
  state.SetItemsProcessed(state.iterations() * 16 * static_cast<int64_t>(kRings * kSegments * 2));
}
BENCHMARK(BM_RefineToLevel2)->Unit(benchmark::kMillisecond);

void BM_UpdateVertexPositions(benchmark::State& state) {
  const BaseMesh mesh = torus();
  Surface s;
  s.setMesh(mesh);
  s.setDetailLevel(2);
  float phase = 0;
  const auto update = [&] {
    phase += 0.01f;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
      s.setVertexPosition(static_cast<int32_t>(i),
                          mesh.positions[i] * (1 + 0.05f * std::sin(phase + float(i))));
    }
    s.updateVertexPositions();
    benchmark::DoNotOptimize(s.displayed().normals.data());
  };
  for (auto _ : state) update();

  constexpr int kRepeats = 5;
  const auto seconds = [](auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRepeats; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double full = seconds([&] { rebuild(mesh); });
  const double partial = seconds(update);
  state.counters["vs_rebuild"] = partial > 0 ? full / partial : 0;
  state.SetItemsProcessed(state.iterations() * 16 * static_cast<int64_t>(kRings * kSegments * 2));
}
BENCHMARK(BM_UpdateVertexPositions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
