// Streamed animation decoding against raw zlib. A compressed animation file
// of about 10 MB (position, orientation, opacity and vertex channels, keys in
// time order as the writer puts them) is decoded into a fresh streamed
// animation, fed in 64 KiB chunks as a browser writes a stream, and compared
// with inflating the same body in one go into a large buffer. The counter
// x_inflate is the decoder's throughput as a fraction of raw inflate's (1
// would be as fast as inflating alone; the target is at least 0.5).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "animation_stream_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kwm;
using namespace kwm::loader;
using namespace kwm::loader::fixtures;

// What a browser typically hands over per NPP_Write.
constexpr std::size_t kChunk = 64 * 1024;
// Keys per channel, and the vertices each key of the vertex channel moves:
// about 10 MB of file with these values (they barely compress).
constexpr int kKeys = 48000;
constexpr int kVertices = 24;

struct Fixture {
  std::vector<uint8_t> file;
  // The same body uncompressed: the decoder's own cost, without inflate.
  std::vector<uint8_t> plain;
  std::size_t inflated = 0;
};

// A small generator, so the values are the same on every machine and do not
// compress to nothing.
uint32_t next(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}
float unit(uint32_t& s) { return static_cast<float>(next(s) & 0xFFFF) / 65535.0f; }

const Fixture& fixture() {
  static const Fixture f = [] {
    Stage stage;
    auto a = make<scene::Animation>(ObjectKind::animation, "bench", stage.world);
    auto position = make<AnimationChannel>(ObjectKind::positionChannel, "move", stage.world);
    position->addTarget(stage.box);
    auto turn = make<AnimationChannel>(ObjectKind::orientationChannel, "turn", stage.world);
    turn->addTarget(stage.box);
    auto fade = make<AnimationChannel>(ObjectKind::opacityChannel, "fade", stage.world);
    fade->addTarget(stage.paint);
    auto bend = make<AnimationChannel>(ObjectKind::vertexChannel33, "bend", stage.world);
    PayloadWriter indices;
    std::vector<int32_t> list;
    for (int v = 0; v < kVertices; ++v) list.push_back(v);
    indices.writeIntArray(list);
    PayloadReader indexReader(indices.bytes());
    static_cast<void>(bend->readStreamDescription(indexReader));
    uint32_t seed = 1;
    for (int k = 0; k < kKeys; ++k) {
      const float t = 0.01f * static_cast<float>(k);
      insert(*position, t, vec3Value(unit(seed) * 10, unit(seed) * 10, unit(seed) * 10));
      PayloadWriter axis;
      for (float v : {unit(seed), unit(seed), unit(seed), unit(seed) * 360}) axis.writeFloat32(v);
      insert(*turn, t, bytesOf(axis));
      insert(*fade, t, floatValue(unit(seed)));
      std::vector<Float4> set;
      for (int v = 0; v < kVertices; ++v) set.push_back({unit(seed), unit(seed), unit(seed), 0.0f});
      PayloadWriter positions;
      positions.writeVec3Array(set);
      insert(*bend, t, bytesOf(positions));
    }
    a->addChannel(std::move(position));
    a->addChannel(std::move(turn));
    a->addChannel(std::move(fade));
    a->addChannel(std::move(bend));
    Fixture out;
    out.plain = writeAnimationStream(*a, {0.0f, Compression::none});
    out.inflated = out.plain.size() - kAnimationStreamHeaderSize;
    out.file = writeAnimationStream(*a, {0.0f, Compression::deflate});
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
  z.next_in = const_cast<Bytef*>(file.data() + kAnimationStreamHeaderSize);
  z.avail_in = static_cast<uInt>(file.size() - kAnimationStreamHeaderSize);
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

// Seconds per raw inflate of the fixture's body, averaged over several runs
// of the same process, so that both sides see the same machine.
double referenceSeconds(const Fixture& f) {
  constexpr int kRuns = 5;
  rawInflate(f.file);
  const auto start = Clock::now();
  for (int i = 0; i < kRuns; ++i) rawInflate(f.file);
  return std::chrono::duration<double>(Clock::now() - start).count() / kRuns;
}

void decode(benchmark::State& state, bool fastPath, bool plain = false) {
  const Fixture& f = fixture();
  const std::vector<uint8_t>& file = plain ? f.plain : f.file;
  const double reference = referenceSeconds(f);
  double total = 0;
  for (auto _ : state) {
    Stage stage;
    auto animation = stage.animation();
    const auto start = Clock::now();
    bool ok = true;
    {
      AnimationStreamDecoder decoder(*animation, true);
      decoder.setFastPath(fastPath);
      for (std::size_t at = 0; at < file.size() && ok; at += kChunk)
        ok = decoder.consume(file.data() + at, std::min(kChunk, file.size() - at));
      ok = ok && decoder.finish();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok || animation->channelCount() != 4 || animation->channel(3)->keyCount() != kKeys) {
      state.SkipWithError("the fixture did not decode");
      break;
    }
    state.SetIterationTime(elapsed);
    total += elapsed;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.inflated));
  state.counters["inflated_bytes"] = static_cast<double>(f.inflated);
  state.counters["file_bytes"] = static_cast<double>(file.size());
  if (state.iterations() > 0 && total > 0)
    state.counters["x_inflate"] = reference / (total / static_cast<double>(state.iterations()));
}

void BM_DecodeAnimationStream(benchmark::State& state) { decode(state, true); }
void BM_DecodeAnimationStreamByteByByte(benchmark::State& state) { decode(state, false); }
// x_inflate here compares with inflating the compressed file: what is left
// for inflate when the decoder's own work is done.
void BM_DecodePlainAnimationStream(benchmark::State& state) { decode(state, true, true); }

void BM_RawInflateAnimationStream(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(rawInflate(f.file));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.inflated));
}

}  // namespace

BENCHMARK(BM_RawInflateAnimationStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAnimationStream)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAnimationStreamByteByByte)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlainAnimationStream)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
