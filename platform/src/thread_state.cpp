// Per-thread state: ids, the registry that PostThreadMessageA looks threads up
// in, the wake-up, and the clean-up of an ending thread.
#include <atomic>
#include <unordered_map>

#include "internal/thread_state.h"

namespace plat::detail {

namespace {

// First key well above the GDI tables' keys, so that a handle of one kind
// passed where another is expected is not found by accident either.
constexpr uintptr_t kFirstHandleKey = 0x100000;

std::atomic<uintptr_t> gNextHandleKey{kFirstHandleKey};

struct Registry {
  std::mutex lock;
  std::unordered_map<DWORD, std::weak_ptr<ThreadState>> threads;
  DWORD nextId = 1;  // small, nonzero, never reused
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// Every thread that touches the layer gets one of these; its destructor runs
// when the thread ends, also for threads the layer did not start.
struct CurrentThread {
  std::shared_ptr<ThreadState> state;
  ~CurrentThread() {
    if (state) endThread(*state);
    tCurrentState = nullptr;
  }
};

thread_local CurrentThread tCurrent;

}  // namespace

__thread ThreadState* tCurrentState = nullptr;

uintptr_t newHandleKey() { return gNextHandleKey.fetch_add(1, std::memory_order_relaxed); }

std::shared_ptr<ThreadState> newThreadState() {
  Registry& r = registry();
  std::lock_guard lock(r.lock);
  auto state = std::make_shared<ThreadState>(r.nextId++);
  r.threads[state->id] = state;
  return state;
}

ThreadState& currentThreadSlow() {
  if (!tCurrent.state) tCurrent.state = newThreadState();
  tCurrentState = tCurrent.state.get();
  return *tCurrentState;
}

std::shared_ptr<ThreadState> currentThreadShared() {
  currentThread();
  return tCurrent.state;
}

void adoptThreadState(std::shared_ptr<ThreadState> state) {
  tCurrent.state = std::move(state);
  tCurrentState = tCurrent.state.get();
}

std::shared_ptr<ThreadState> findThread(DWORD id) {
  Registry& r = registry();
  std::lock_guard lock(r.lock);
  auto it = r.threads.find(id);
  return it == r.threads.end() ? nullptr : it->second.lock();
}

void notifyLocked(ThreadState& thread) {
  ++thread.wakeCount;
  thread.wake.notify_all();
}

void notify(ThreadState& thread) {
  std::lock_guard lock(thread.mutex);
  notifyLocked(thread);
}

void endThread(ThreadState& state) {
  if (state.ending) return;
  state.ending = true;
  // Windows first: their WM_DESTROY handlers may still send and wait.
  destroyThreadWindows(state);
  closeQueue(state);
  abandonMutexes(state);
  {
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    r.threads.erase(state.id);
  }
  state.ended = true;
}

}  // namespace plat::detail
