// Decoding a large quantised vec3array (the usual form of vertex and key arrays)
// against a plain copy of the same payload bytes: bytes_per_second of the two
// runs at one size give the decoder's cost relative to touching the bytes once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"

namespace {

std::vector<uint8_t> quantisedVec3Payload(std::size_t count) {
  std::vector<kwm::Float4> v(count);
  uint32_t seed = 1;
  for (kwm::Float4& e : v) {
    for (int c = 0; c < 3; ++c) {
      seed = seed * 1664525u + 1013904223u;
      e[c] = static_cast<float>(seed >> 8) / 16777216.0f * 100.0f - 50.0f;
    }
  }
  kwm::PayloadWriter w;
  w.writeVec3Array(v);
  return w.take();
}

void BM_ReadQuantisedVec3Array(benchmark::State& state) {
  const auto payload = quantisedVec3Payload(static_cast<std::size_t>(state.range(0)));
  std::vector<kwm::Float4> out;
  for (auto _ : state) {
    kwm::PayloadReader r(payload);
    if (!r.readVec3Array(out)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload.size()));
}

void BM_MemcpySamePayload(benchmark::State& state) {
  const auto payload = quantisedVec3Payload(static_cast<std::size_t>(state.range(0)));
  std::vector<uint8_t> out(payload.size());
  for (auto _ : state) {
    std::memcpy(out.data(), payload.data(), payload.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload.size()));
}

}  // namespace

BENCHMARK(BM_ReadQuantisedVec3Array)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_MemcpySamePayload)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK_MAIN();
