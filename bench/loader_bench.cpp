// World decoding against raw zlib: a compressed world of mesh-like records
// (quantised vertex, normal and texture arrays, varint indices; about 30 MB
// inflated) is decoded into a fresh world, fed in 64 KiB chunks as a browser
// writes a stream, and compared with inflating the same body in one go into a
// large buffer. The counter x_inflate is the decoder's throughput as a
// fraction of raw inflate's (1 would be as fast as inflating alone; the
// target is at least 0.5).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "loader/host_world_decoder.h"
#include "loader_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kwm;
using namespace kwm::loader;

constexpr int kMeshes = 24;
constexpr int kVertices = 50000;
// What a browser typically hands over per NPP_Write.
constexpr std::size_t kChunk = 64 * 1024;

struct Fixture {
  std::vector<uint8_t> file;
  std::size_t inflated = 0;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    scene::World world;
    fixtures::buildMeshWorld(world, kMeshes, kVertices);
    out.inflated = fixtures::writeWorld(world).size() - kContainerHeaderSize;
    out.file = fixtures::writeWorld(world, Compression::deflate);
    return out;
  }();
  return f;
}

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

double referenceSeconds() {
  static const double seconds = [] {
    constexpr int kRuns = 5;
    rawInflate(fixture().file);
    const auto start = Clock::now();
    for (int i = 0; i < kRuns; ++i) rawInflate(fixture().file);
    return std::chrono::duration<double>(Clock::now() - start).count() / kRuns;
  }();
  return seconds;
}

void decodeWorld(benchmark::State& state, bool fastPath) {
  const Fixture& f = fixture();
  const double reference = referenceSeconds();
  double total = 0;
  for (auto _ : state) {
    scene::World world;
    {
      const auto start = Clock::now();
      HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtures::fixtureFactory());
      decoder.setFastPath(fastPath);
      bool ok = true;
      for (std::size_t at = 0; at < f.file.size() && ok; at += kChunk)
        ok = decoder.consume(f.file.data() + at, std::min(kChunk, f.file.size() - at));
      ok = ok && decoder.finish();
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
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
  if (state.iterations() > 0 && total > 0)
    state.counters["x_inflate"] = reference / (total / static_cast<double>(state.iterations()));
}

void BM_DecodeWorld(benchmark::State& state) { decodeWorld(state, true); }
void BM_DecodeWorldByteByByte(benchmark::State& state) { decodeWorld(state, false); }

void BM_RawInflate(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(rawInflate(f.file));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.inflated));
}

}  // namespace

BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWorld)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWorldByteByByte)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
