// Costs of the kernel objects and message queues that every world update and
// every script call goes through: taking and releasing a world lock, and the
// update thread's send to the UI thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/sync.h"
#include "platform/window.h"

namespace {

using namespace plat;

LRESULT echoProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcA(window, message, wParam, lParam);
}

const char* echoClass() {
  static const char* name = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &echoProcedure;
    wc.lpszClassName = "kwm.bench.echo";
    RegisterClassExA(&wc);
    return wc.lpszClassName;
  }();
  return name;
}

// A thread that owns a window and pumps its queue, as the UI thread does.
struct Receiver {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  DWORD id = 0;
  HANDLE thread = nullptr;

  Receiver() {
    thread = beginThreadEx(
        [](void* p) -> unsigned {
          auto* self = static_cast<Receiver*>(p);
          self->window =
              CreateWindowExA(0, echoClass(), "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
          SetEvent(self->ready);
          MSG msg;
          while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
          DestroyWindow(self->window);
          return 0;
        },
        this, 0, &id);
    WaitForSingleObject(ready, INFINITE);
  }
  ~Receiver() {
    PostThreadMessageA(id, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(ready);
  }
};

// One SendMessageA to a window of another thread and its answer.
void BM_SendAcrossThreads(benchmark::State& state) {
  Receiver receiver;
  WPARAM n = 0;
  for (auto _ : state) {
    LRESULT r = SendMessageA(receiver.window, WM_USER, n, 0);
    if (r != static_cast<LRESULT>(n + 1)) state.SkipWithError("wrong answer");
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendAcrossThreads)->UseRealTime();

// The same send from the owning thread: a table lookup and a call.
void BM_SendOnOwningThread(benchmark::State& state) {
  HWND window = CreateWindowExA(0, echoClass(), "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  WPARAM n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(window, WM_USER, n++, 0));
  DestroyWindow(window);
}
BENCHMARK(BM_SendOnOwningThread);

// Uncontended world-lock acquisition (plain wait) and release, against a
// std::recursive_mutex lock/unlock timed in interleaved rounds of the same
// length; the counter "x_recursive_mutex" is the ratio of the two medians, how
// many times slower ours is (target at most 1.5).
void BM_MutexWaitAndRelease(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  for (auto _ : state) {
    WaitForSingleObject(mutex, INFINITE);
    ReleaseMutex(mutex);
  }

  // After the loop the benchmark's own timer has stopped.
  std::recursive_mutex reference;
  constexpr int kRounds = 15, kPerRound = 100000;
  std::vector<double> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kPerRound; ++i) {
      WaitForSingleObject(mutex, INFINITE);
      benchmark::ClobberMemory();
      ReleaseMutex(mutex);
    }
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    for (int i = 0; i < kPerRound; ++i) {
      reference.lock();
      benchmark::ClobberMemory();
      reference.unlock();
    }
    theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  CloseHandle(mutex);
  std::nth_element(ours.begin(), ours.begin() + kRounds / 2, ours.end());
  std::nth_element(theirs.begin(), theirs.begin() + kRounds / 2, theirs.end());
  if (theirs[kRounds / 2] > 0) state.counters["x_recursive_mutex"] = ours[kRounds / 2] / theirs[kRounds / 2];
}
BENCHMARK(BM_MutexWaitAndRelease);

void BM_StdRecursiveMutex(benchmark::State& state) {
  std::recursive_mutex m;
  for (auto _ : state) {
    m.lock();
    benchmark::ClobberMemory();
    m.unlock();
  }
}
BENCHMARK(BM_StdRecursiveMutex);

}  // namespace

BENCHMARK_MAIN();
