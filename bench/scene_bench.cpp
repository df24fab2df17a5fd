// Bound-box recomputation over deep trees of transforms.
//
// The tree is a chain of D general transforms, each turned and moved a little,
// each holding the next link and a side group of eight leaf boxes. "Path"
// changes the deepest leaf and reads the root's box: only the D links above it
// are recomputed, each uniting the fresh box of the next link with the stored
// box of its side group. "Full" changes every leaf, so every link, side group
// and leaf is recomputed. The Path runs also time Full back to back and report
// "full/path", the cost of recomputing everything relative to what the lazy
// marking leaves to do, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/bound_box.h"
#include "scene/general_transform.h"

namespace {

using kwm::BoundBox;
using kwm::scene::GeneralTransform;
using kwm::scene::SceneNode;

class BoxLeaf final : public SceneNode {
 public:
  explicit BoxLeaf(BoundBox box) : box_(box) {}
  void setBox(const BoundBox& box) {
    box_ = box;
    markBoundDirty();
  }

 protected:
  void recomputeBoundBox() override { storeBoundBox(box_); }

 private:
  BoundBox box_;
};

constexpr int kSideLeaves = 8;

struct Chain {
  std::unique_ptr<GeneralTransform> root;
  std::vector<BoxLeaf*> leaves;  // the deepest last
};

Chain buildChain(int depth) {
  Chain chain;
  chain.root = std::make_unique<GeneralTransform>();
  GeneralTransform* link = chain.root.get();
  for (int i = 0; i < depth; ++i) {
    link->setPosition({0.5f, 0.25f, 0.0f});
    link->setOrientationAxis({0.0f, 0.0f, 1.0f});
    link->setOrientationAngle(0.05f);
    auto side = std::make_unique<GeneralTransform>();
    side->setScale({0.5f, 0.5f, 0.5f});
    for (int k = 0; k < kSideLeaves; ++k) {
      auto leaf = std::make_unique<BoxLeaf>(BoundBox::axisAligned({static_cast<float>(k), 0, 0}, {1, 1, 1}));
      chain.leaves.push_back(leaf.get());
      side->addChild(std::move(leaf));
    }
    link->addChild(std::move(side));
    auto next = std::make_unique<GeneralTransform>();
    GeneralTransform* nextLink = next.get();
    link->addChild(std::move(next));
    link = nextLink;
  }
  auto deepest = std::make_unique<BoxLeaf>(BoundBox::axisAligned({0, 0, 0}, {1, 1, 1}));
  chain.leaves.push_back(deepest.get());
  link->addChild(std::move(deepest));
  chain.root->boundBox();
  return chain;
}

// Alternates the deepest leaf between two boxes so that every read has work.
void changeDeepest(Chain& chain, int step) {
  const float grow = (step & 1) ? 1.5f : 1.0f;
  chain.leaves.back()->setBox(BoundBox::axisAligned({0, 0, 0}, {grow, 1, 1}));
}

void changeAll(Chain& chain, int step) {
  const float grow = (step & 1) ? 1.5f : 1.0f;
  for (BoxLeaf* leaf : chain.leaves) leaf->setBox(BoundBox::axisAligned({0, 0, 0}, {grow, 1, 1}));
}

template <class Work>
double secondsFor(int rounds, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) work(i);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BoundPath(benchmark::State& state) {
  Chain chain = buildChain(static_cast<int>(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    changeDeepest(chain, ++step);
    benchmark::DoNotOptimize(chain.root->boundBox());
  }
  constexpr int kRounds = 64;
  const double path = secondsFor(kRounds, [&](int i) {
    changeDeepest(chain, i);
    benchmark::DoNotOptimize(chain.root->boundBox());
  });
  const double full = secondsFor(kRounds, [&](int i) {
    changeAll(chain, i);
    benchmark::DoNotOptimize(chain.root->boundBox());
  });
  state.counters["full/path"] = path > 0 ? full / path : 0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BoundFull(benchmark::State& state) {
  Chain chain = buildChain(static_cast<int>(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    changeAll(chain, ++step);
    benchmark::DoNotOptimize(chain.root->boundBox());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_BoundPath)->Arg(16)->Arg(256)->Arg(1000);
BENCHMARK(BM_BoundFull)->Arg(16)->Arg(256)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
