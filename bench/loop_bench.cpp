// An idle world costs nothing: over one second of real time its update thread
// uses no processor time and is never woken.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "loop/update_thread.h"
#include "platform/timer.h"
#include "scene/world.h"

namespace {

// Learns the update thread's identity from inside the loop and tells when the
// loop has come to a wait.
class LoopThreadProbe final : public kwm::loop::LoopObserver {
 public:
  void loopWaiting() override {
    std::lock_guard lock(mutex_);
    thread_ = pthread_self();
    ++waits_;
    changed_.notify_all();
  }
  pthread_t awaitWaiting(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waits_ >= n; });
    return thread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  pthread_t thread_{};
  int waits_ = 0;
};

double cpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_IdleWorldForOneSecond(benchmark::State& state) {
  plat::useVirtualClock(false);
  kwm::scene::World world;
  LoopThreadProbe probe;
  world.updateThread().setObserver(&probe);
  if (!world.updateThread().start()) {
    state.SkipWithError("no update thread");
    return;
  }
  // The first update runs at once; after its frame is presented nothing asks
  // for another.
  const pthread_t loopThread = probe.awaitWaiting(2);
  world.frameConsumed();
  clockid_t clock{};
  if (pthread_getcpuclockid(loopThread, &clock) != 0) {
    state.SkipWithError("no processor clock for the update thread");
    world.updateThread().stop();
    return;
  }
  double cpu = 0;
  uint64_t wakeUps = 0;
  for (auto _ : state) {
    const double cpuBefore = cpuSeconds(clock);
    const uint64_t wakeUpsBefore = world.updateThread().wakeUps();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    cpu += cpuSeconds(clock) - cpuBefore;
    wakeUps += world.updateThread().wakeUps() - wakeUpsBefore;
  }
  state.counters["update_thread_cpu_us"] = cpu * 1e6;
  state.counters["update_thread_wake_ups"] = static_cast<double>(wakeUps);
  world.updateThread().stop();
}
BENCHMARK(BM_IdleWorldForOneSecond)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
