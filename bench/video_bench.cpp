// Decoding and handing over a 640 x 360 video at 30 frames a second: each
// picture decoded (MPEG-1, and MPEG-4 part 2) and converted to the pixel
// store's bottom-up BGRA by our MediaDecoder, then copied into an image's
// pixel store under the world lock with the materials told, as the video's
// thread does for every frame. The clip (60 frames of moving colour bars,
// key frames every 15) is made once with FFmpeg's encoders before timing.
//
// Counters: `core_at_30fps`, the share of one core that playing at 30 frames
// a second costs (time per frame x 30); the target is at most 0.25.
// `x_copy`, the time per frame over a plain copy of one frame's pixels in
// the same run (the reference); lower is better.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "images/media_decoder.h"
#include "loop/locks.h"
#include "scene/image.h"
#include "scene/world.h"
#include "video_writer.h"

namespace {

using kwm::examples::VideoSpec;
using kwm::images::MediaBytes;
using kwm::images::MediaDecoder;

constexpr int kWidth = 640, kHeight = 360, kFrames = 60;

class Screen final : public kwm::scene::Image {
 public:
  kwm::scene::ObjectKind kind() const override { return kwm::scene::ObjectKind::videoUrl; }
};

std::shared_ptr<MediaBytes> clip(VideoSpec::Codec codec) {
  VideoSpec spec;
  spec.codec = codec;
  spec.container = codec == VideoSpec::Codec::mpeg1 ? "mpeg" : "mp4";
  spec.width = kWidth;
  spec.height = kHeight;
  spec.fps = 30;
  spec.frames = kFrames;
  spec.pattern = VideoSpec::Pattern::bars;
  spec.keyInterval = 15;
  const std::vector<uint8_t> file = kwm::examples::writeVideo(spec);
  auto bytes = std::make_shared<MediaBytes>();
  bytes->append(file.data(), file.size());
  bytes->finish();
  return bytes;
}

double copySeconds() {
  std::vector<uint8_t> from(static_cast<std::size_t>(kWidth) * kHeight * 4, 1), to(from.size());
  const auto start = std::chrono::steady_clock::now();
  constexpr int kRounds = 200;
  for (int i = 0; i < kRounds; ++i) {
    from[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

// Each iteration plays the whole clip once; only the decoding and the hand-
// over are timed (the seek back to the start is not).
void BM_ShareOfACore(benchmark::State& state) {
  const auto codec = static_cast<VideoSpec::Codec>(state.range(0));
  const std::shared_ptr<MediaBytes> bytes = clip(codec);
  kwm::scene::World world;
  Screen screen;
  MediaDecoder decoder;
  if (decoder.open(bytes) != MediaDecoder::OpenResult::opened) {
    state.SkipWithError("the clip does not open");
    return;
  }
  const double copy = copySeconds();
  double seconds = 0;
  int64_t pictures = 0;
  for (auto _ : state) {
    decoder.seek(0);
    const auto start = std::chrono::steady_clock::now();
    while (decoder.next() == MediaDecoder::Step::picture) {
      kwm::loop::WorldLock lock(world.lockHandle());
      const auto picture = decoder.picture();
      if (screen.pixels().size() == picture.size()) {
        std::memcpy(screen.mutablePixels().data(), picture.data(), picture.size());
      } else {
        screen.setPixels(decoder.pictureWidth(), decoder.pictureHeight(),
                         std::vector<uint8_t>(picture.begin(), picture.end()), 32);
      }
      screen.setChanged(true);
      screen.pixelsChanged();
      ++pictures;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (pictures == 0) return;
  const double perFrame = seconds / static_cast<double>(pictures);
  state.counters["core_at_30fps"] = perFrame * 30.0;
  state.counters["x_copy"] = perFrame / copy;
  state.counters["frames"] = static_cast<double>(pictures);
}

}  // namespace

BENCHMARK(BM_ShareOfACore)
    ->Arg(static_cast<int>(VideoSpec::Codec::mpeg1))
    ->Arg(static_cast<int>(VideoSpec::Codec::mpeg4))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
