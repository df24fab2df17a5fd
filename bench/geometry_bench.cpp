// Loop refinement of whole meshes against OpenSubdiv. Each benchmark refines
// a closed mesh from its base to level L (topology, stencils, positions and
// normals of every level up to L) and, in the same iteration, OpenSubdiv's
// uniform Loop refinement of the same mesh to L (TopologyRefiner plus
// PrimvarRefiner positions). The reported time is ours; the counter
// "vs_osd" is our time over OpenSubdiv's, summed over the same iterations,
// so that both are measured on the same machine state. Target: at most 1.5
// at levels 3 and 4.
//
// The Fresh benchmarks measure the same work so that both sides pay the same
// allocation: every run of either refiner is one forked child of the bench
// process (so each starts from the same heap and touches its memory for the
// first time, as a first load does), in interleaved rounds, ours and
// OpenSubdiv's alternating which goes first; the counters are medians of the
// rounds. Our refinement there leaves the normals out, as OpenSubdiv's does,
// and times them apart: "vs_osd" is our refinement over OpenSubdiv's,
// "ours_ms", "osd_ms" and "normals_ms" the medians (normals of every level,
// computed in the same child after the refinement). Target: vs_osd at most 1.0
// at levels 3 and 4 and at most 1.2 at levels 1 and 2.
//
// The meshes: an icosphere of 1280 faces, and the human figure of Debian's
// assimp test models (assimp-testmodels, 26,756 triangles, closed), loaded
// with assimp. Its levels 3 and 4 exceed the size a Surface builds for the
// module (subdiv::Surface::kMaxLevelFaces), so the stages are driven here
// directly, the way Surface::buildLevel runs them. A missing model file
// skips its benchmarks.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <assimp/Importer.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "../tests/geometry/test_meshes.h"
#include "subdiv/refine.h"
#include "subdiv/surface.h"
#include "subdiv/topology.h"

namespace {

using kwm::Vec3;
using kwm::testmesh::Mesh;
namespace subdiv = kwm::subdiv;

constexpr const char* kModelPath = "/usr/share/assimp/models/Collada/human.zae";

// The model's meshes joined into one, with vertices welded by position (the
// file splits them where normals or coordinates differ).
std::optional<Mesh> loadModel(const char* path) {
  Assimp::Importer importer;
  importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS |
                                                          aiComponent_TANGENTS_AND_BITANGENTS |
                                                          aiComponent_COLORS | aiComponent_TEXCOORDS);
  const aiScene* scene =
      importer.ReadFile(path, aiProcess_RemoveComponent | aiProcess_Triangulate |
                                  aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices);
  if (!scene) return std::nullopt;
  Mesh m;
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    const aiMesh* in = scene->mMeshes[i];
    const auto base = static_cast<uint32_t>(m.positions.size());
    for (unsigned v = 0; v < in->mNumVertices; ++v)
      m.positions.push_back({in->mVertices[v].x, in->mVertices[v].y, in->mVertices[v].z});
    for (unsigned f = 0; f < in->mNumFaces; ++f) {
      const aiFace& face = in->mFaces[f];
      if (face.mNumIndices != 3) continue;
      m.faces.push_back({base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
    }
  }
  return m;
}

const Mesh& sphereMesh() {
  static const Mesh m = kwm::testmesh::icosphere(3);
  return m;
}

const Mesh* modelMesh() {
  static const std::optional<Mesh> m = loadModel(kModelPath);
  return m ? &*m : nullptr;
}

subdiv::BaseMesh baseOf(const Mesh& m) {
  subdiv::BaseMesh b;
  b.positions = m.positions;
  b.facetLists.resize(1);
  for (const auto& f : m.faces) b.facetLists[0].push_back({{f[0], f[1], f[2]}, {0, 0, 0}});
  return b;
}

// Ours: level 0, then each level from the one below, as Surface::buildLevel
// does; false when the mesh cannot be refined (not a manifold).
// With `normals` false the levels are left without normals. Empty when the
// mesh cannot be refined (not a manifold).
std::vector<std::unique_ptr<subdiv::Level>> refineLevels(const subdiv::BaseMesh& base, int levels,
                                                         bool normals) {
  std::vector<std::unique_ptr<subdiv::Level>> out;
  auto level0 = std::make_unique<subdiv::Level>();
  subdiv::buildBaseTopology(base, level0->topology);
  subdiv::baseGeometry(base, *level0, true, normals);
  if (!level0->topology.manifold) return out;
  out.push_back(std::move(level0));
  for (int l = 1; l <= levels; ++l) {
    const subdiv::Level& parent = *out.back();
    auto child = std::make_unique<subdiv::Level>();
    subdiv::refineTopology(parent.topology, child->topology);
    subdiv::buildStencils(parent.topology, child->topology);
    subdiv::refinedGeometry(parent, *child, true, normals);
    out.push_back(std::move(child));
  }
  benchmark::DoNotOptimize(out.back()->positions.data());
  return out;
}

bool refineOurs(const subdiv::BaseMesh& base, int levels) {
  return !refineLevels(base, levels, true).empty();
}

void refineOsd(const Mesh& m, int levels) {
  auto refiner = kwm::testmesh::osdRefiner(m);
  refiner->RefineUniform(OpenSubdiv::Far::TopologyRefiner::UniformOptions(levels));
  const auto positions = kwm::testmesh::osdLevels(*refiner, m, levels);
  benchmark::DoNotOptimize(positions.back().data());
}

template <class F>
double secondsOf(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void runAgainstOsd(benchmark::State& state, const Mesh* mesh) {
  if (!mesh) {
    state.SkipWithError("model file missing (assimp-testmodels)");
    return;
  }
  const int levels = static_cast<int>(state.range(0));
  const subdiv::BaseMesh base = baseOf(*mesh);
  double ours = 0, osd = 0;
  for (auto _ : state) {
    bool refined = true;
    const double t = secondsOf([&] { refined = refineOurs(base, levels); });
    if (!refined) {
      state.SkipWithError("mesh is not a manifold");
      return;
    }
    ours += t;
    osd += secondsOf([&] { refineOsd(*mesh, levels); });
    state.SetIterationTime(t);
  }
  state.counters["vs_osd"] = osd > 0 ? ours / osd : 0;
  state.counters["faces"] = static_cast<double>(mesh->faces.size()) * static_cast<double>(1 << (2 * levels));
}

void BM_IcosphereLoop(benchmark::State& state) { runAgainstOsd(state, &sphereMesh()); }
// The large levels run for a few seconds each: their first iteration pays for
// the process's first touch of that much memory, for both refiners alike.
BENCHMARK(BM_IcosphereLoop)->DenseRange(1, 4)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_HumanModelLoop(benchmark::State& state) { runAgainstOsd(state, modelMesh()); }
BENCHMARK(BM_HumanModelLoop)->DenseRange(1, 4)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

// Runs work in a forked child and returns the seconds it reports (two values:
// the main time and a second one), or negative values when the child failed.
template <class F>
std::pair<double, double> inFreshProcess(F&& work) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, -1};
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return {-1, -1};
  }
  if (pid == 0) {
    close(fds[0]);
    const std::pair<double, double> r = work();
    const ssize_t n = write(fds[1], &r, sizeof r);
    _exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(fds[1]);
  std::pair<double, double> r{-1, -1};
  if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = {-1, -1};
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r = {-1, -1};
  return r;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void runFresh(benchmark::State& state, const Mesh* mesh) {
  if (!mesh) {
    state.SkipWithError("model file missing (assimp-testmodels)");
    return;
  }
  const int levels = static_cast<int>(state.range(0));
  const subdiv::BaseMesh base = baseOf(*mesh);
  constexpr int kRounds = 7;
  std::vector<double> ours, osd, normals;
  auto runOurs = [&] {
    return inFreshProcess([&] {
      std::vector<std::unique_ptr<subdiv::Level>> out;
      const double refine = secondsOf([&] { out = refineLevels(base, levels, false); });
      if (out.empty()) return std::pair<double, double>{-1, -1};
      const double n = secondsOf([&] {
        for (auto& level : out) subdiv::computeNormals(*level);
      });
      benchmark::DoNotOptimize(out.back()->normals.data());
      return std::pair<double, double>{refine, n};
    });
  };
  auto runOsd = [&] {
    return inFreshProcess([&] {
      return std::pair<double, double>{secondsOf([&] { refineOsd(*mesh, levels); }), 0};
    });
  };
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      std::pair<double, double> a, b;
      if (round % 2 == 0) {
        a = runOurs();
        b = runOsd();
      } else {
        b = runOsd();
        a = runOurs();
      }
      if (a.first < 0 || b.first < 0) {
        state.SkipWithError("a child run failed (mesh not a manifold?)");
        return;
      }
      ours.push_back(a.first);
      normals.push_back(a.second);
      osd.push_back(b.first);
    }
    state.SetIterationTime(median(ours));
  }
  const double o = median(ours), r = median(osd);
  state.counters["vs_osd"] = r > 0 ? o / r : 0;
  state.counters["ours_ms"] = o * 1e3;
  state.counters["osd_ms"] = r * 1e3;
  state.counters["normals_ms"] = median(normals) * 1e3;
}

void BM_IcosphereFresh(benchmark::State& state) { runFresh(state, &sphereMesh()); }
BENCHMARK(BM_IcosphereFresh)->DenseRange(1, 4)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HumanModelFresh(benchmark::State& state) { runFresh(state, modelMesh()); }
BENCHMARK(BM_HumanModelFresh)
    ->DenseRange(1, 4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
