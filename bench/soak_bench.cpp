// Memory over many embed create/destroy cycles of the showcase world, through
// the browser stand-in and the real module (tests/host/embed_soak.h): one
// embed loaded to the end, one whose world is replaced half-way through its
// stream, and eight embeds on one page.
//
// Each run is 1,000 cycles of one kind. The resident set and the heap in use
// (what the allocator has handed out and not had back) are read after every
// 100 cycles and printed to stderr; the first 100 are the warm-up (allocator
// arenas, the module's caches, the stand-in's trace reaching its size). The
// counters: rss_warm_MiB and heap_warm_KiB after the warm-up, rss_end_MiB and
// heap_end_KiB after the last cycle, x_rss and x_heap, the end over the
// warm-up (1 means no growth), and heap_B_cycle, the heap's growth per cycle
// after the warm-up in bytes. The resident set may step once when the
// allocator opens an arena for another thread or keeps a thread's stack for
// the next one; a leak grows the heap in use cycle after cycle (a few bytes a
// cycle are the allocator's per-thread caches and ids gaining digits, see
// heapInUse). A cycle that
// fails (a world that does not load, a stream or allocation left behind)
// ends the run with its reason.
//
// --cycles=N runs N cycles instead (a multiple of 100 reads every 100).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "embed_soak.h"

namespace {

using kwm::soak::EmbedSoak;
using kwm::soak::SoakMode;

int gCycles = 1000;
constexpr int kReadEvery = 100;

double mib(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void BM_EmbedSoak(benchmark::State& state, SoakMode mode) {
  EmbedSoak soak(KWM_MODULE_PATH, std::string(KWM_EXAMPLES_DIR) + "/showcase.kwm");
  if (!soak.ready()) {
    state.SkipWithError(soak.error().c_str());
    return;
  }
  size_t rssWarm = 0;
  size_t rssEnd = 0;
  size_t heapWarm = 0;
  size_t heapEnd = 0;
  int cycle = 0;
  for (auto _ : state) {
    if (!soak.cycle(mode)) {
      const std::string why = "cycle " + std::to_string(cycle) + ": " + soak.why();
      state.SkipWithError(why.c_str());
      return;
    }
    ++cycle;
    if (cycle % kReadEvery == 0) {
      rssEnd = kwm::soak::residentBytes();
      heapEnd = kwm::soak::heapInUse();
      if (cycle == kReadEvery) {
        rssWarm = rssEnd;
        heapWarm = heapEnd;
      }
      std::fprintf(stderr, "%-20s cycles %5d  rss %8.2f MiB  heap in use %10.1f KiB\n",
                   kwm::soak::modeName(mode), cycle, mib(rssEnd), static_cast<double>(heapEnd) / 1024.0);
    }
  }
  if (rssWarm == 0 || heapWarm == 0) return;
  state.counters["rss_warm_MiB"] = mib(rssWarm);
  state.counters["rss_end_MiB"] = mib(rssEnd);
  state.counters["x_rss"] = static_cast<double>(rssEnd) / static_cast<double>(rssWarm);
  state.counters["heap_warm_KiB"] = static_cast<double>(heapWarm) / 1024.0;
  state.counters["heap_end_KiB"] = static_cast<double>(heapEnd) / 1024.0;
  state.counters["x_heap"] = static_cast<double>(heapEnd) / static_cast<double>(heapWarm);
  const int after = cycle - kReadEvery;
  state.counters["heap_B_cycle"] =
      after > 0 ? (static_cast<double>(heapEnd) - static_cast<double>(heapWarm)) / after : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  // Our own flag first, so that the library does not refuse it.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--cycles=", 9) == 0) {
      char* end = nullptr;
      const long n = std::strtol(argv[i] + 9, &end, 10);
      gCycles = *end == '\0' && n > 0 && n <= 1000000 ? static_cast<int>(n) : 0;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  if (gCycles < 1) {
    std::fprintf(stderr, "soak_bench: --cycles needs a count from 1 to 1000000\n");
    return 2;
  }
  for (SoakMode mode : {SoakMode::plain, SoakMode::replacedMidStream, SoakMode::eightAtOnce}) {
    const std::string name = std::string("BM_EmbedSoak/") + kwm::soak::modeName(mode);
    benchmark::RegisterBenchmark(name.c_str(), BM_EmbedSoak, mode)
        ->Iterations(gCycles)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
