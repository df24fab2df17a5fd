// What a picture of a sequence costs: kwm-render's job (render_job.h, the
// module through the browser stand-in on the virtual clock) writes a
// 100-picture sequence of the showcase at 320 x 240, and, in the same run,
// a single picture of it. Per picture the sequence should cost about what
// drawing and encoding one frame costs, with no fixed wait per picture.
//
// Counters: `ms_per_picture` of the sequence (its run's time over 100) and of
// the single picture (loading the module, the world and one picture), and
// `x_single`: the sequence's time per picture over the single run's whole
// time; lower. Setting up the module and the world is paid once in the
// sequence, so a picture that costs only its drawing reads well below 1.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "render_job.h"

namespace {

namespace fs = std::filesystem;

double runSeconds(uint32_t frames, const fs::path& out) {
  kwm::render::RenderJob job;
  job.modulePath = KWM_MODULE_PATH;
  job.world = (fs::path(KWM_EXAMPLES_DIR) / "showcase.kwm").string();
  job.width = 320;
  job.height = 240;
  job.frames = frames;
  job.output = (out / (frames > 1 ? "seq{n:03}.png" : "one.png")).string();
  std::ostringstream ignoredOut, err;
  const auto start = std::chrono::steady_clock::now();
  const int code = kwm::render::runJob(job, ignoredOut, err);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (code != 0) return -1;
  return seconds;
}

void BM_SequenceAgainstOnePicture(benchmark::State& state) {
  constexpr uint32_t kPictures = 100;
  const fs::path out = fs::temp_directory_path() / ("kwm-sequence-bench-" + std::to_string(getpid()));
  fs::create_directories(out);
  double sequence = 0, single = 0;
  for (auto _ : state) {
    single = runSeconds(1, out);
    sequence = runSeconds(kPictures, out);
    if (single < 0 || sequence < 0) {
      state.SkipWithError("kwm-render's job failed");
      break;
    }
  }
  fs::remove_all(out);
  state.counters["ms_per_picture"] = sequence * 1000.0 / kPictures;
  state.counters["ms_single"] = single * 1000.0;
  state.counters["x_single"] = single > 0 ? sequence / kPictures / single : 0;
}
BENCHMARK(BM_SequenceAgainstOnePicture)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
