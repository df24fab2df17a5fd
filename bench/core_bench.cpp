// Matrix products with the structure-flag shortcuts against the full 4 x 4
// product on the same operands. Each case runs as "Flags" and as "General";
// the Flags runs also time both forms in interleaved rounds and report the
// ratio of the medians as "speedup" (general time / shortcut time), so the
// number compares like with like within one run. "Pair/<a>/<b>" does the same
// for every pair of the six structures (identity, translation, scale, rotation,
// affine, projective). Target: no speedup below 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "core/matrix4.h"

namespace {

using kwm::Matrix4;
using kwm::Vec3;

enum Case {
  kTranslationRotation,
  kScaleTranslation,
  kRotationRotation,
  kAffineAffine,
  kIdentityAffine,
  kProjectiveAffine,
  kTransformChain
};

const char* const kCaseNames[] = {
    "translation*rotation", "scale*translation", "rotation*rotation",          "affine*affine",
    "identity*affine",      "projective*affine", "transform chain (8 factors)"};

// The local matrix of a scene transform: scale, pivot turn about its centre,
// orientation turn about its centre, position.
std::vector<Matrix4> transformFactors() {
  return {Matrix4::scale({1.5f, 1.5f, 2}),    Matrix4::translation({-1, 0, 0}),
          Matrix4::rotation({0, 1, 0}, 0.3f), Matrix4::translation({1, 0, 0}),
          Matrix4::translation({0, -2, 0}),   Matrix4::rotation({1, 1, 0}, 1.1f),
          Matrix4::translation({0, 2, 0}),    Matrix4::translation({4, 5, 6})};
}

std::array<Matrix4, 2> operands(Case c) {
  const Matrix4 affine = Matrix4::fromRows({1, 2, 3}, {0.5f, 1, 0}, {0, 0.2f, 1}, {4, 5, 6});
  switch (c) {
    case kTranslationRotation:
      return {Matrix4::translation({1, 2, 3}), Matrix4::rotation({1, 2, 3}, 0.5f)};
    case kScaleTranslation:
      return {Matrix4::scale({2, 3, 4}), Matrix4::translation({1, 2, 3})};
    case kRotationRotation:
      return {Matrix4::rotation({1, 0, 0}, 0.5f), Matrix4::rotation({0, 1, 1}, 0.7f)};
    case kAffineAffine:
      return {affine, affine};
    case kIdentityAffine:
      return {Matrix4(), affine};
    case kProjectiveAffine:
      return {Matrix4::fromValues({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}), affine};
    case kTransformChain:
      break;
  }
  return {};
}

// One unit of work for a case: a single product, or the whole chain.
template <bool kFlags>
void runCase(Case c, std::vector<Matrix4>& operandsOfCase) {
  auto multiply = [](const Matrix4& a, const Matrix4& b) {
    return kFlags ? a * b : Matrix4::multiplyGeneral(a, b);
  };
  benchmark::DoNotOptimize(operandsOfCase.data());
  if (c == kTransformChain) {
    Matrix4 m = operandsOfCase[0];
    for (std::size_t i = 1; i < operandsOfCase.size(); ++i) m = multiply(m, operandsOfCase[i]);
    benchmark::DoNotOptimize(m);
  } else {
    Matrix4 m = multiply(operandsOfCase[0], operandsOfCase[1]);
    benchmark::DoNotOptimize(m);
  }
}

template <typename Work>
double seconds(Work&& work, int repeats) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// General time over shortcut time, as the ratio of the medians of interleaved
// rounds, so that a change in the machine's load falls on both sides alike.
template <typename General, typename Flags>
double interleavedSpeedup(General&& general, Flags&& flags) {
  constexpr int kRounds = 15, kRepeats = 20000;
  std::vector<double> g, f;
  for (int round = 0; round < kRounds; ++round) {
    g.push_back(seconds(general, kRepeats));
    f.push_back(seconds(flags, kRepeats));
  }
  std::nth_element(g.begin(), g.begin() + kRounds / 2, g.end());
  std::nth_element(f.begin(), f.begin() + kRounds / 2, f.end());
  return f[kRounds / 2] > 0 ? g[kRounds / 2] / f[kRounds / 2] : 0;
}

template <bool kFlags>
void BM_Product(benchmark::State& state) {
  const auto c = static_cast<Case>(state.range(0));
  state.SetLabel(kCaseNames[c]);
  std::vector<Matrix4> ops;
  if (c == kTransformChain) {
    ops = transformFactors();
  } else {
    const auto ab = operands(c);
    ops.assign(ab.begin(), ab.end());
  }
  for (auto _ : state) runCase<kFlags>(c, ops);
  if constexpr (kFlags)
    state.counters["speedup"] =
        interleavedSpeedup([&] { runCase<false>(c, ops); }, [&] { runCase<true>(c, ops); });
}

BENCHMARK_TEMPLATE(BM_Product, true)->Name("Product/Flags")->DenseRange(0, kTransformChain);
BENCHMARK_TEMPLATE(BM_Product, false)->Name("Product/General")->DenseRange(0, kTransformChain);

// Points through each structure, shortcut against the homogeneous product.
template <bool kFlags>
void BM_TransformPoint(benchmark::State& state) {
  static const char* const kKindNames[] = {"translation", "scale",    "rotation",
                                           "affine",      "identity", "projective"};
  const auto c = static_cast<Case>(state.range(0));
  state.SetLabel(kKindNames[c]);
  const Matrix4 m = operands(c)[0];
  Vec3 p{0.3f, -1.2f, 2.5f};
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    Vec3 q;
    if constexpr (kFlags) {
      q = m.transformPoint(p);
    } else {
      const kwm::Vec4 h = m.transform({p.x, p.y, p.z, 1.0f});
      q = {h.x / h.w, h.y / h.w, h.z / h.w};
    }
    benchmark::DoNotOptimize(q);
  }
}

BENCHMARK_TEMPLATE(BM_TransformPoint, true)->Name("TransformPoint/Flags")->DenseRange(0, 5);
BENCHMARK_TEMPLATE(BM_TransformPoint, false)->Name("TransformPoint/General")->DenseRange(0, 5);

// One of the six structures, with values that hold no accidental zeros or ones.
Matrix4 ofStructure(int kind) {
  switch (kind) {
    case 0:
      return Matrix4();
    case 1:
      return Matrix4::translation({1, 2, 3});
    case 2:
      return Matrix4::scale({2, 3, 4});
    case 3:
      return Matrix4::rotation({1, 2, 3}, 0.5f);
    case 4:
      return Matrix4::fromRows({1, 2, 3}, {0.5f, 1, 0.3f}, {0.1f, 0.2f, 1}, {4, 5, 6});
    default:
      return Matrix4::fromValues({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0});
  }
}

void BM_Pair(benchmark::State& state) {
  static const char* const kNames[] = {"identity", "translation", "scale",
                                       "rotation", "affine",      "projective"};
  const auto ka = static_cast<int>(state.range(0)), kb = static_cast<int>(state.range(1));
  state.SetLabel(std::string(kNames[ka]) + "*" + kNames[kb]);
  Matrix4 ab[2] = {ofStructure(ka), ofStructure(kb)};
  auto flags = [&] {
    benchmark::DoNotOptimize(ab);
    Matrix4 m = ab[0] * ab[1];
    benchmark::DoNotOptimize(m);
  };
  auto general = [&] {
    benchmark::DoNotOptimize(ab);
    Matrix4 m = Matrix4::multiplyGeneral(ab[0], ab[1]);
    benchmark::DoNotOptimize(m);
  };
  for (auto _ : state) flags();
  state.counters["speedup"] = interleavedSpeedup(general, flags);
}
BENCHMARK(BM_Pair)->Name("Pair")->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1),
                                               benchmark::CreateDenseRange(0, 5, 1)});

}  // namespace

BENCHMARK_MAIN();
