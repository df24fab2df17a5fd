// Kernel objects (mutexes, semaphores, events, threads) and the waits on them.
//
// All object state lives under one kernel lock. A wait that cannot be satisfied
// at once registers the waiting thread with every object it names and sleeps on
// the thread's own wake-up; whoever changes an object's state wakes the
// registered threads, which check again. With one lock, "all of these at once"
// is a plain check-then-take; the lock is held for a few loads and stores, so
// per-object locks (and the lock ordering waitAll would then need) buy nothing.
#include "platform/sync.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "internal/thread_state.h"

namespace plat {
namespace detail {

enum class ObjectKind { Mutex, Semaphore, Event, Thread };

struct KernelObject {
  explicit KernelObject(ObjectKind k) : kind(k) {}
  const ObjectKind kind;
  std::string name;

  // Handles open on the object; an object only its users still hold (a wait's
  // copy, a thread's cache) is no longer found by its name.
  uint32_t handleCount = 0;

  // Mutex. owner is a thread id (0: free); ids are never reused, so a stale
  // owner can never be mistaken for a new thread. An uncontended wait or
  // release changes owner without the kernel lock (waitFor, ReleaseMutex);
  // recursion is only touched by the owner. sleepers counts the waits
  // registered with the mutex, so that a release knows whether to wake anyone.
  std::atomic<DWORD> owner{0};
  uint32_t recursion = 0;
  std::atomic<bool> abandoned{false};
  std::atomic<uint32_t> sleepers{0};

  // Semaphore.
  LONG count = 0;
  LONG maximum = 0;

  // Event.
  bool manualReset = false;
  bool signalled = false;

  // Thread.
  std::shared_ptr<ThreadState> thread;
  bool ended = false;
  DWORD exitCode = 0;
  DWORD suspendCount = 0;
  int priority = THREAD_PRIORITY_NORMAL;
  pid_t tid = 0;  // the system's id, known once the thread runs

  // Threads sleeping in a wait that names this object (one entry per naming).
  std::vector<ThreadState*> waiters;
};

}  // namespace detail

namespace {

using detail::KernelObject;
using detail::ObjectKind;
using detail::ThreadState;

constexpr DWORD kMaxWaitObjects = 64;

struct Kernel {
  std::mutex lock;
  std::condition_variable resumed;  // suspended threads wait here for ResumeThread
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> handles;
  // Named objects share one namespace, whatever their kind.
  std::unordered_map<std::string, std::weak_ptr<KernelObject>> names;
  // Threads made by beginThreadEx that have not ended, and the threads in
  // waitForThreadsIdle, woken whenever one of those may have become idle.
  std::vector<std::shared_ptr<KernelObject>> started;
  std::vector<ThreadState*> idleWatchers;
};

Kernel& kernel() {
  static Kernel* k = new Kernel;
  return *k;
}

// Bumped by every CloseHandle, so that a thread's cached handle lookup (below)
// knows it may have gone stale.
std::atomic<uint64_t> gHandleCloses{0};

HANDLE addHandleLocked(Kernel& k, std::shared_ptr<KernelObject> object) {
  ++object->handleCount;
  uintptr_t key = detail::newHandleKey();
  k.handles.emplace(key, std::move(object));
  return reinterpret_cast<HANDLE>(key);
}

KernelObject* findLocked(Kernel& k, HANDLE handle) {
  auto it = k.handles.find(reinterpret_cast<uintptr_t>(handle));
  return it == k.handles.end() ? nullptr : it->second.get();
}

KernelObject* findLocked(Kernel& k, HANDLE handle, ObjectKind kind) {
  KernelObject* o = findLocked(k, handle);
  return o && o->kind == kind ? o : nullptr;
}

// The object behind a handle, through a one-entry cache per thread that saves
// the kernel lock and the table lookup when a thread uses one handle again and
// again (the world lock). The entry is good while no handle anywhere has been
// closed since it was filled; a closed handle answers null, as it does in the
// table; so does a handle of anything but a mutex, which callers then look up
// in the table. The cached pointer keeps the object alive, never its handle.
const std::shared_ptr<KernelObject>& refillHandleCache(ThreadState::HandleCache& cache, HANDLE handle) {
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  auto it = k.handles.find(reinterpret_cast<uintptr_t>(handle));
  // Only mutexes are kept: they refer to no thread, so a cache can never close
  // a cycle of threads that wait on each other's handles.
  cache.handle = handle;
  cache.closes = gHandleCloses.load(std::memory_order_relaxed);
  cache.object = it == k.handles.end() || it->second->kind != ObjectKind::Mutex ? nullptr : it->second;
  return cache.object;
}

inline const std::shared_ptr<KernelObject>& cachedObject(ThreadState& me, HANDLE handle) {
  ThreadState::HandleCache& cache = me.handleCache;
  if (cache.handle == handle && handle && cache.closes == gHandleCloses.load(std::memory_order_acquire))
    return cache.object;
  return refillHandleCache(cache, handle);
}

void wakeWaitersLocked(KernelObject& o) {
  for (ThreadState* t : o.waiters) detail::notify(*t);
}

// A new object, set up by init under the kernel lock, or a new handle to the
// live object of that name. An existing object keeps its state (the creation
// arguments only apply to a new one); a name taken by an object of another
// kind fails.
template <typename Init>
HANDLE createObject(ObjectKind kind, const char* name, Init init) {
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  if (name && *name) {
    auto it = k.names.find(name);
    if (it != k.names.end()) {
      auto existing = it->second.lock();
      if (existing && existing->handleCount > 0) {
        if (existing->kind != kind) return nullptr;
        return addHandleLocked(k, std::move(existing));
      }
    }
  }
  auto object = std::make_shared<KernelObject>(kind);
  init(object);
  if (name && *name) {
    object->name = name;
    k.names[name] = object;
  }
  return addHandleLocked(k, std::move(object));
}

bool readyLocked(const KernelObject& o, DWORD me) {
  switch (o.kind) {
    case ObjectKind::Mutex: {
      const DWORD owner = o.owner.load(std::memory_order_seq_cst);
      return owner == 0 || owner == me;
    }
    case ObjectKind::Semaphore:
      return o.count > 0;
    case ObjectKind::Event:
      return o.signalled;
    case ObjectKind::Thread:
      return o.ended;
  }
  return false;
}

// Records that the thread took a mutex, so that its end can abandon it. The
// list is the thread's own; an entry stays after the mutex is released, so a
// thread that takes the same few mutexes again and again adds nothing, and
// entries of mutexes it no longer owns are dropped once the list grows.
inline void noteOwned(ThreadState& me, const std::shared_ptr<KernelObject>& object) {
  auto& owned = me.ownedMutexes;
  if (!owned.empty() && owned.back() == object) return;
  for (const auto& m : owned)
    if (m == object) return;
  constexpr size_t kKept = 8;
  if (owned.size() >= kKept)
    std::erase_if(owned, [&](const auto& m) { return m->owner.load(std::memory_order_relaxed) != me.id; });
  owned.push_back(object);
}

enum class Take { Taken, TakenAbandoned, Lost };

// For the thread that has just made itself a mutex's owner: whether its last
// owner ended holding it, which only that taking reports. The flag is set
// before the owner is cleared, so the taking sees it.
bool takeAbandoned(KernelObject& o) {
  if (!o.abandoned.load(std::memory_order_relaxed)) return false;
  o.abandoned.store(false, std::memory_order_relaxed);
  return true;
}

// Takes a ready object. Only a mutex can be lost between the check and the
// take, to another thread's uncontended wait.
Take takeLocked(const std::shared_ptr<KernelObject>& object, ThreadState& me) {
  KernelObject& o = *object;
  switch (o.kind) {
    case ObjectKind::Mutex:
      // Under the kernel lock but not alone: an uncontended wait of another
      // thread may take the mutex at any moment.
      if (o.owner.load(std::memory_order_relaxed) != me.id) {
        DWORD expected = 0;
        if (!o.owner.compare_exchange_strong(expected, me.id, std::memory_order_acquire)) return Take::Lost;
        noteOwned(me, object);
      }
      ++o.recursion;
      return takeAbandoned(o) ? Take::TakenAbandoned : Take::Taken;
    case ObjectKind::Semaphore:
      --o.count;
      return Take::Taken;
    case ObjectKind::Event:
      if (!o.manualReset) o.signalled = false;
      return Take::Taken;
    case ObjectKind::Thread:
      return Take::Taken;
  }
  return Take::Taken;
}

// Gives back a mutex a wait of all took before it lost another one.
void untakeMutexLocked(KernelObject& o, Take taken) {
  if (taken == Take::TakenAbandoned) o.abandoned.store(true, std::memory_order_relaxed);
  if (--o.recursion == 0) {
    o.owner.store(0, std::memory_order_seq_cst);
    wakeWaitersLocked(o);
  }
}

// The objects of one wait, as pointers to the shared pointers that hold them
// (the handle table's entries while the kernel lock is held, the wait's own
// copies while it sleeps).
using ObjectRefs = std::array<const std::shared_ptr<KernelObject>*, kMaxWaitObjects>;

std::optional<DWORD> tryTakeLocked(const ObjectRefs& objects, DWORD count, bool waitAll, ThreadState& me) {
  if (!waitAll) {
    for (DWORD i = 0; i < count; ++i) {
      if (readyLocked(**objects[i], me.id)) {
        const Take t = takeLocked(*objects[i], me);
        if (t == Take::Lost) continue;
        return t == Take::TakenAbandoned ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
      }
    }
    return std::nullopt;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (!readyLocked(**objects[i], me.id)) return std::nullopt;
  }
  // The mutexes first, as only they can be lost; a loss gives back those taken,
  // and nothing else has been touched yet.
  std::array<Take, kMaxWaitObjects> taken;
  for (DWORD i = 0; i < count; ++i) {
    if ((*objects[i])->kind != ObjectKind::Mutex) continue;
    taken[i] = takeLocked(*objects[i], me);
    if (taken[i] == Take::Lost) {
      for (DWORD j = 0; j < i; ++j)
        if ((*objects[j])->kind == ObjectKind::Mutex) untakeMutexLocked(**objects[j], taken[j]);
      return std::nullopt;
    }
  }
  DWORD result = WAIT_OBJECT_0;
  for (DWORD i = 0; i < count; ++i) {
    if ((*objects[i])->kind != ObjectKind::Mutex) taken[i] = takeLocked(*objects[i], me);
    if (taken[i] == Take::TakenAbandoned && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
  }
  return result;
}

void wakeIdleWatchersLocked(Kernel& k) {
  for (ThreadState* t : k.idleWatchers) detail::notify(*t);
}

// Whether the thread of a thread object does nothing until someone else acts.
bool threadIdleLocked(const KernelObject& o, DWORD watcher) {
  if (o.ended || o.suspendCount > 0) return true;
  const ThreadState& t = *o.thread;
  if (t.id == watcher) return true;
  const ThreadState::Sleep& sleep = t.sleep;
  if (!sleep.active || !sleep.forever) return false;
  size_t ready = 0;
  for (const KernelObject* object : sleep.objects) ready += readyLocked(*object, t.id) ? 1 : 0;
  if (sleep.all ? !sleep.objects.empty() && ready == sleep.objects.size() : ready > 0) return false;
  if (sleep.dispatching) {
    // A thread's mutex is a leaf lock, taken under the kernel lock.
    std::lock_guard lock(const_cast<ThreadState&>(t).mutex);
    if (detail::hasInputLocked(t, sleep.wakeMask)) return false;
  }
  return true;
}

// Every wait of the layer. With `dispatching`, input of the wake mask waiting
// for the thread also ends the wait (answered as count); the input is left
// where it is for the caller to deliver.
// Sleeps on the thread's wake-up (its mutex held through lock) until the wake
// count moves past seen or, unless forever, the deadline passes. The caller
// checks again what it waits for either way.
void sleepPast(ThreadState& me, std::unique_lock<std::mutex>& lock, uint64_t seen, bool forever,
               std::chrono::steady_clock::time_point deadline) {
  while (me.wakeCount == seen) {
    if (forever) {
      me.wake.wait(lock);
    } else if (me.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
      return;
    }
  }
}

// A wait for one mutex that is free or already ours, answered without the
// kernel lock; empty when the handle is no mutex or the mutex is taken.
inline __attribute__((always_inline)) std::optional<DWORD> tryTakeFreeMutex(ThreadState& me, HANDLE handle) {
  const std::shared_ptr<KernelObject>& object = cachedObject(me, handle);
  if (!object) return std::nullopt;
  KernelObject& o = *object;
  const DWORD owner = o.owner.load(std::memory_order_relaxed);
  if (owner == me.id) {
    ++o.recursion;
    return WAIT_OBJECT_0;
  }
  DWORD expected = 0;
  if (owner != 0 || !o.owner.compare_exchange_strong(expected, me.id, std::memory_order_acquire))
    return std::nullopt;
  noteOwned(me, object);
  ++o.recursion;
  return takeAbandoned(o) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
}

DWORD waitFor(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, bool dispatching,
              DWORD wakeMask) {
  if (count > kMaxWaitObjects || (count > 0 && !handles)) return WAIT_FAILED;
  if (count == 0 && !dispatching) return WAIT_FAILED;
  ThreadState& me = detail::currentThread();
  if (count == 1) {
    if (auto r = tryTakeFreeMutex(me, handles[0])) return *r;
  }
  Kernel& k = kernel();
  // Copies that keep the objects alive while the wait sleeps, should their
  // handles be closed meanwhile; made only when the wait has to sleep.
  std::vector<std::shared_ptr<KernelObject>> held;
  ObjectRefs objects;
  {
    std::lock_guard lock(k.lock);
    for (DWORD i = 0; i < count; ++i) {
      auto it = k.handles.find(reinterpret_cast<uintptr_t>(handles[i]));
      if (it == k.handles.end()) return WAIT_FAILED;
      objects[i] = &it->second;
    }
    if (waitAll) {
      // The same object twice cannot be taken "at once".
      for (DWORD i = 0; i < count; ++i) {
        for (DWORD j = 0; j < i; ++j) {
          if (*objects[i] == *objects[j]) return WAIT_FAILED;
        }
      }
    }
    if (auto r = tryTakeLocked(objects, count, waitAll, me)) return *r;
    if (milliseconds == 0 && !dispatching) return WAIT_TIMEOUT;
    held.reserve(count);
    for (DWORD i = 0; i < count; ++i) held.push_back(*objects[i]);
    for (DWORD i = 0; i < count; ++i) {
      objects[i] = &held[i];
      held[i]->waiters.push_back(&me);
      held[i]->sleepers.fetch_add(1, std::memory_order_seq_cst);
    }
    me.sleep.active = true;
    me.sleep.forever = milliseconds == INFINITE;
    me.sleep.all = waitAll;
    me.sleep.dispatching = dispatching;
    me.sleep.wakeMask = wakeMask;
    me.sleep.objects.clear();
    for (const auto& o : held) me.sleep.objects.push_back(o.get());
    wakeIdleWatchersLocked(k);
  }

  auto wakeLocked = [&] {
    for (auto& o : held) {
      o->waiters.erase(std::find(o->waiters.begin(), o->waiters.end(), &me));
      o->sleepers.fetch_sub(1, std::memory_order_relaxed);
    }
    me.sleep.active = false;
    me.sleep.objects.clear();
  };
  using Clock = std::chrono::steady_clock;
  const bool forever = milliseconds == INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(me.mutex);
      seen = me.wakeCount;
    }
    {
      std::lock_guard lock(k.lock);
      if (auto r = tryTakeLocked(objects, count, waitAll, me)) {
        // Awake in the same step as the take: between the two, a host
        // waiting for its threads to settle would otherwise see this thread
        // asleep with what woke it (an auto-reset event, a semaphore's
        // count) already gone, and call it idle while it is about to run.
        wakeLocked();
        return *r;
      }
    }
    std::unique_lock lock(me.mutex);
    if (dispatching && detail::hasInputLocked(me, wakeMask)) {
      result = WAIT_OBJECT_0 + count;
      break;
    }
    if (!forever && Clock::now() >= deadline) break;
    sleepPast(me, lock, seen, forever, deadline);
  }
  std::lock_guard lock(k.lock);
  wakeLocked();
  return result;
}

// Windows priorities onto Linux nice values. THREAD_PRIORITY_LOWEST is the
// weakest nice value rather than SCHED_IDLE: it is still a normal thread that
// must keep up (the update thread), and SCHED_IDLE would starve it whenever
// the machine is busy; only THREAD_PRIORITY_IDLE asks for that. Lowering a
// priority is always allowed; raising one needs rights most processes lack,
// and then the thread simply keeps what it has. In WebAssembly a thread is a
// browser worker, which has no priority of its own to set: the value is kept
// (GetThreadPriority answers it) and the thread runs with the same share as
// every other.
void applyPriority(pid_t tid, int priority) {
#if defined(__EMSCRIPTEN__)
  (void)tid;
  (void)priority;
#else
  int nice = 0;
  switch (priority) {
    case THREAD_PRIORITY_IDLE: {
      sched_param param{};
      param.sched_priority = 0;
      if (sched_setscheduler(tid, SCHED_IDLE, &param) == 0) return;
      nice = 19;
      break;
    }
    case THREAD_PRIORITY_LOWEST:
      nice = 19;
      break;
    case THREAD_PRIORITY_BELOW_NORMAL:
      nice = 10;
      break;
    case THREAD_PRIORITY_ABOVE_NORMAL:
      nice = -5;
      break;
    case THREAD_PRIORITY_HIGHEST:
      nice = -10;
      break;
    case THREAD_PRIORITY_TIME_CRITICAL:
      nice = -20;
      break;
    default:
      break;
  }
  if (sched_getscheduler(tid) == SCHED_IDLE) {
    sched_param param{};
    param.sched_priority = 0;
    sched_setscheduler(tid, SCHED_OTHER, &param);
  }
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
#endif
}

bool validPriority(int priority) {
  return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
         priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}

void threadMain(std::shared_ptr<KernelObject> self, ThreadStartRoutine routine, void* argument) {
  detail::adoptThreadState(self->thread);
  Kernel& k = kernel();
  {
    std::unique_lock lock(k.lock);
    self->tid = gettid();
    k.resumed.wait(lock, [&] { return self->suspendCount == 0; });
    if (self->priority != THREAD_PRIORITY_NORMAL) applyPriority(self->tid, self->priority);
  }
  unsigned code = routine(argument);
  // Windows, queue and mutexes are let go before the handle is signalled, so
  // whoever waits for the thread sees all of that done.
  detail::endThread(*self->thread);
  std::lock_guard lock(k.lock);
  self->ended = true;
  self->exitCode = code;
  wakeWaitersLocked(*self);
  std::erase(k.started, self);
  wakeIdleWatchersLocked(k);
}

// What a new thread starts from; the thread frees it.
struct ThreadStart {
  std::shared_ptr<KernelObject> self;
  ThreadStartRoutine routine;
  void* argument;
};

void* systemThreadEntry(void* start) {
  std::unique_ptr<ThreadStart> s(static_cast<ThreadStart*>(start));
  threadMain(std::move(s->self), s->routine, s->argument);
  return nullptr;
}

// A detached thread with a stack of `stackSize` bytes (rounded up to whole
// pages), or the system's default stack for 0. Made through pthreads, since
// std::thread cannot be given a stack size.
bool startSystemThread(const std::shared_ptr<KernelObject>& object, ThreadStartRoutine routine,
                       void* argument, std::size_t stackSize) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;
  if (ok && stackSize > 0) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t rounded =
        std::max<std::size_t>(PTHREAD_STACK_MIN, (stackSize + page - 1) / page * page);
    ok = pthread_attr_setstacksize(&attr, rounded) == 0;
  }
  auto start = std::make_unique<ThreadStart>(ThreadStart{object, routine, argument});
  pthread_t thread;
  if (ok && pthread_create(&thread, &attr, &systemThreadEntry, start.get()) == 0) {
    start.release();
  } else {
    ok = false;
  }
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace

namespace detail {

void abandonMutexes(ThreadState& thread) {
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  for (auto& m : thread.ownedMutexes) {
    if (m->owner.load(std::memory_order_relaxed) != thread.id) continue;
    m->recursion = 0;
    m->abandoned.store(true, std::memory_order_relaxed);
    m->owner.store(0, std::memory_order_seq_cst);
    wakeWaitersLocked(*m);
  }
  thread.ownedMutexes.clear();
}

}  // namespace detail

// --- Threads -----------------------------------------------------------------

HANDLE beginThreadEx(ThreadStartRoutine routine, void* argument, DWORD flags, DWORD* threadId,
                     std::size_t stackSize) {
  if (!routine) return nullptr;
  auto object = std::make_shared<KernelObject>(ObjectKind::Thread);
  object->thread = detail::newThreadState();
  object->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  Kernel& k = kernel();
  HANDLE handle;
  {
    std::lock_guard lock(k.lock);
    handle = addHandleLocked(k, object);
    k.started.push_back(object);
  }
  if (!startSystemThread(object, routine, argument, stackSize)) {
    // No thread to be had: the state never ran anything, so ending it here
    // only takes it out of the registry.
    detail::endThread(*object->thread);
    std::lock_guard lock(k.lock);
    k.handles.erase(reinterpret_cast<uintptr_t>(handle));
    std::erase(k.started, object);
    return nullptr;
  }
  if (threadId) *threadId = object->thread->id;
  return handle;
}

DWORD ResumeThread(HANDLE thread) {
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  KernelObject* o = findLocked(k, thread, ObjectKind::Thread);
  if (!o) return static_cast<DWORD>(-1);
  DWORD previous = o->suspendCount;
  if (previous > 0 && --o->suspendCount == 0) k.resumed.notify_all();
  return previous;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (!validPriority(priority)) return FALSE;
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  KernelObject* o = findLocked(k, thread, ObjectKind::Thread);
  if (!o) return FALSE;
  o->priority = priority;
  // A thread that has not started applies it itself when it does.
  if (o->tid != 0 && o->suspendCount == 0 && !o->ended) applyPriority(o->tid, priority);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  KernelObject* o = findLocked(k, thread, ObjectKind::Thread);
  return o ? o->priority : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  if (!exitCode) return FALSE;
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  KernelObject* o = findLocked(k, thread, ObjectKind::Thread);
  if (!o) return FALSE;
  *exitCode = o->ended ? o->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD GetCurrentThreadId() { return detail::currentThread().id; }

DWORD GetThreadId(HANDLE thread) {
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  KernelObject* o = findLocked(k, thread, ObjectKind::Thread);
  return o ? o->thread->id : 0;
}

// --- Mutexes, semaphores, events --------------------------------------------

HANDLE CreateMutexA(void*, BOOL initialOwner, const char* name) {
  ThreadState& me = detail::currentThread();
  return createObject(ObjectKind::Mutex, name, [&](const std::shared_ptr<KernelObject>& m) {
    if (initialOwner) takeLocked(m, me);
  });
}

BOOL ReleaseMutex(HANDLE mutex) {
  ThreadState& me = detail::currentThread();
  KernelObject* o = cachedObject(me, mutex).get();
  if (!o || o->kind != ObjectKind::Mutex || o->owner.load(std::memory_order_relaxed) != me.id ||
      o->recursion == 0)
    return FALSE;
  if (--o->recursion == 0) {
    // Pairs with a sleeping wait's registration: either that wait's next try
    // sees the mutex free, or this sees it registered and wakes it.
    o->owner.store(0, std::memory_order_seq_cst);
    if (o->sleepers.load(std::memory_order_seq_cst) > 0) {
      Kernel& k = kernel();
      std::lock_guard lock(k.lock);
      wakeWaitersLocked(*o);
    }
  }
  return TRUE;
}

HANDLE CreateSemaphoreA(void*, LONG initialCount, LONG maximumCount, const char* name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
  return createObject(ObjectKind::Semaphore, name, [&](const std::shared_ptr<KernelObject>& o) {
    o->count = initialCount;
    o->maximum = maximumCount;
  });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
  if (releaseCount <= 0) return FALSE;
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  KernelObject* o = findLocked(k, semaphore, ObjectKind::Semaphore);
  if (!o || releaseCount > o->maximum - o->count) return FALSE;
  if (previousCount) *previousCount = o->count;
  o->count += releaseCount;
  wakeWaitersLocked(*o);
  return TRUE;
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char* name) {
  return createObject(ObjectKind::Event, name, [&](const std::shared_ptr<KernelObject>& o) {
    o->manualReset = manualReset != FALSE;
    o->signalled = initialState != FALSE;
  });
}

BOOL SetEvent(HANDLE event) {
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  KernelObject* o = findLocked(k, event, ObjectKind::Event);
  if (!o) return FALSE;
  if (!o->signalled) {
    o->signalled = true;
    wakeWaitersLocked(*o);
  }
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  KernelObject* o = findLocked(k, event, ObjectKind::Event);
  if (!o) return FALSE;
  o->signalled = false;
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  Kernel& k = kernel();
  std::lock_guard lock(k.lock);
  auto it = k.handles.find(reinterpret_cast<uintptr_t>(object));
  if (it == k.handles.end()) return FALSE;
  --it->second->handleCount;
  gHandleCloses.fetch_add(1, std::memory_order_release);
  k.handles.erase(it);
  return TRUE;
}

// --- Waits -------------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  if (auto r = tryTakeFreeMutex(detail::currentThread(), object)) return *r;
  return waitFor(1, &object, false, milliseconds, false, 0);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  return waitFor(count, objects, waitAll != FALSE, milliseconds, false, 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  return waitFor(count, objects, waitAll != FALSE, milliseconds, true, wakeMask);
}

DWORD waitForThreadsIdle(DWORD milliseconds, DWORD wakeMask) {
  ThreadState& me = detail::currentThread();
  Kernel& k = kernel();
  using Clock = std::chrono::steady_clock;
  const bool forever = milliseconds == INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  {
    std::lock_guard lock(k.lock);
    k.idleWatchers.push_back(&me);
  }
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(me.mutex);
      seen = me.wakeCount;
    }
    {
      std::lock_guard lock(k.lock);
      const bool idle = std::all_of(k.started.begin(), k.started.end(),
                                    [&](const auto& thread) { return threadIdleLocked(*thread, me.id); });
      if (idle) {
        result = WAIT_OBJECT_0;
        break;
      }
    }
    std::unique_lock lock(me.mutex);
    if (detail::hasInputLocked(me, wakeMask)) {
      result = WAIT_OBJECT_0 + 1;
      break;
    }
    if (!forever && Clock::now() >= deadline) break;
    sleepPast(me, lock, seen, forever, deadline);
  }
  std::lock_guard lock(k.lock);
  k.idleWatchers.erase(std::find(k.idleWatchers.begin(), k.idleWatchers.end(), &me));
  return result;
}

}  // namespace plat
