#include "platform/sync.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "window_recorder.h"

namespace {

using namespace plat;
using testing_platform::Event;
using testing_platform::Worker;

// Whether another thread could take the object right now.
DWORD tryFromAnotherThread(HANDLE object) {
  // Neither a success nor a timeout, so a worker that never ran its body cannot pass for one.
  DWORD result = WAIT_FAILED;
  Worker w([&] {
    result = WaitForSingleObject(object, 0);
    // The probe must give the mutex back on the thread that took it. Otherwise the worker would
    // end as the owner, and the next waiter would find the mutex abandoned.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) ReleaseMutex(object);
    return 0u;
  });
  w.join();
  return result;
}

TEST(Sync, MutexIsReentrantWithOneReleasePerAcquisition) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  // After i releases, 3 - i acquisitions remain: 3, 2 and 1 at the time of the probe. The other
  // thread gets in only after the third release.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tryFromAnotherThread(m), WAIT_TIMEOUT) << "after " << i << " releases";
    EXPECT_TRUE(ReleaseMutex(m));
  }
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(tryFromAnotherThread(m), WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST(Sync, OnlyTheOwnerReleasesAMutex) {
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  // Set to the opposite of the expected answer, so the check passes only if the worker's call
  // really returned FALSE.
  BOOL released = TRUE;
  Worker w([&] {
    released = ReleaseMutex(m);
    return 0u;
  });
  w.join();
  EXPECT_FALSE(released);
  // The refused release must not have changed the owner: others still time out, and this thread
  // can still release.
  EXPECT_EQ(tryFromAnotherThread(m), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Sync, MutexOfAnEndedOwnerIsAbandonedOnce) {
  HANDLE other = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  {
    // A thread the layer did not start is cleaned up the same way.
    std::thread t([&] { WaitForSingleObject(m, INFINITE); });
    // The thread ends without releasing the mutex. Joining it first makes sure that the owner is
    // gone before the wait below.
    t.join();
  }
  // The event is never signalled and stands first, so the abandoned mutex has index 1 and the
  // result must carry that index.
  HANDLE both[] = {other, m};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(m));  // the wait made us the owner
  // The abandoned state was reported by the previous wait and is cleared, so this one is an
  // ordinary success.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
  CloseHandle(other);
}

// Two threads take one mutex in turn many times, one with the plain wait and
// one with the dispatching wait the world lock uses; a counter the mutex
// guards ends exact, and no release is lost on a waiter that went to sleep
// (that would hang the test).
TEST(Sync, MutexExcludesAndHandsOverUnderContention) {
  constexpr int kRounds = 2000;
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  int guarded = 0;
  auto take = [&](bool dispatching) {
    for (int i = 0; i < kRounds; ++i) {
      if (dispatching) {
        DWORD r;
        while ((r = MsgWaitForMultipleObjects(1, &m, FALSE, INFINITE, QS_ALLINPUT)) == WAIT_OBJECT_0 + 1) {
          MSG msg;
          while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        }
        if (r != WAIT_OBJECT_0) return 1u;
      } else if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) {
        return 1u;
      }
      // Re-entry while owned is part of the same path.
      if (WaitForSingleObject(m, 0) != WAIT_OBJECT_0) return 1u;
      ++guarded;
      if (!ReleaseMutex(m) || !ReleaseMutex(m)) return 1u;
    }
    return 0u;
  };
  Worker a([&] { return take(false); });
  Worker b([&] { return take(true); });
  a.join();
  b.join();
  DWORD codeA = 1, codeB = 1;
  GetExitCodeThread(a.handle(), &codeA);
  GetExitCodeThread(b.handle(), &codeB);
  EXPECT_EQ(codeA, 0u);
  EXPECT_EQ(codeB, 0u);
  EXPECT_EQ(guarded, 2 * kRounds);
  EXPECT_EQ(tryFromAnotherThread(m), WAIT_OBJECT_0);
  CloseHandle(m);
}

// A mutex handle that a thread has just used, closed, fails for that thread
// too; and a named mutex whose last handle is closed is gone, even while owned.
TEST(Sync, ClosedMutexHandlesFailAndTheirNamesAreFree) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ReleaseMutex(m));
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(CloseHandle(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &m, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);

  HANDLE named = CreateMutexA(nullptr, TRUE, "kwm.sync.test.closed");
  ASSERT_TRUE(CloseHandle(named));
  HANDLE again = CreateMutexA(nullptr, FALSE, "kwm.sync.test.closed");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(tryFromAnotherThread(again), WAIT_OBJECT_0);
  CloseHandle(again);
}

// One release on a new semaphore. The previous count matters only when the release is accepted.
struct SemaphoreCase {
  LONG initial, maximum, release;
  bool ok;
  LONG previous;
};

TEST(Sync, SemaphoreNeverPassesItsMaximum) {
  const SemaphoreCase cases[] = {
      {0, 1, 1, true, 0},  {1, 1, 1, false, 0}, {2, 5, 3, true, 2},
      {2, 5, 4, false, 0}, {0, 3, 0, false, 0}, {0, 3, -1, false, 0},
  };
  for (const SemaphoreCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum << " +" << c.release);
    HANDLE s = CreateSemaphoreA(nullptr, c.initial, c.maximum, nullptr);
    ASSERT_NE(s, nullptr);
    LONG previous = -7;
    EXPECT_EQ(ReleaseSemaphore(s, c.release, &previous) != FALSE, c.ok);
    EXPECT_EQ(previous, c.ok ? c.previous : -7);
    LONG expectCount = c.ok ? c.initial + c.release : c.initial;
    for (LONG i = 0; i < expectCount; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    CloseHandle(s);
  }
  EXPECT_EQ(CreateSemaphoreA(nullptr, 2, 1, nullptr), nullptr);
  EXPECT_EQ(CreateSemaphoreA(nullptr, -1, 1, nullptr), nullptr);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 0, nullptr), nullptr);
}

TEST(Sync, ManualEventsStaySignalledAutoEventsReleaseOneWait) {
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  // Both events start signalled; they differ only in the second argument, which selects manual
  // reset.
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST(Sync, WaitAllTakesEverythingAtOnceOrNothing) {
  HANDLE a = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE s = CreateSemaphoreA(nullptr, 1, 1, nullptr);
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  // The mutex that the other thread holds comes last, so a wait that took the objects one by one
  // would already have consumed the event and the semaphore.
  HANDLE all[] = {a, s, m};
  Event taken;
  Event done;
  // While another thread holds the mutex nothing is taken.
  Worker holder([&] {
    WaitForSingleObject(m, INFINITE);
    taken.set();
    done.wait();
    ReleaseMutex(m);
    return 0u;
  });
  taken.wait();
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  // Puts back the unit just taken as proof, because the successful wait further down needs it.
  EXPECT_TRUE(ReleaseSemaphore(s, 1, nullptr));
  done.set();
  holder.join();
  // The holder has released the mutex and ended, so the result is a plain success and not an
  // abandoned mutex.
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  // Naming the same object twice in a wait for all is an error, not a timeout.
  HANDLE twice[] = {s, s};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  for (HANDLE h : all) CloseHandle(h);
}

TEST(Sync, WaitAnyTakesTheFirstSignalledObject) {
  HANDLE e[] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, TRUE, nullptr),
                CreateEventA(nullptr, FALSE, TRUE, nullptr)};
  // The first event is not signalled, so index 1 is reported. Each success resets the auto-reset
  // event it took, which leaves index 2 for the second call and nothing for the third.
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
  for (HANDLE h : e) CloseHandle(h);
}

TEST(Sync, WaitWakesWhenAnotherThreadSignals) {
  HANDLE s = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  // The release may come before or after the main thread starts to wait. The semaphore keeps the
  // unit in either case, so no hand-off is needed.
  Worker w([&] { return static_cast<unsigned>(ReleaseSemaphore(s, 1, nullptr)); });
  EXPECT_EQ(WaitForSingleObject(s, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 1), WAIT_TIMEOUT);
  CloseHandle(s);
}

TEST(Sync, StaleAndForgedHandlesFail) {
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  // Created after the close on purpose: if the new event received the old handle value, the stale
  // handle would work again and the checks below would fail.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HANDLE bad[] = {nullptr, closed, reinterpret_cast<HANDLE>(uintptr_t{0x1234}),
                        reinterpret_cast<HANDLE>(~uintptr_t{0})};
  for (HANDLE h : bad) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    // The valid event is not signalled, so a wait that merely skipped the bad handle would give
    // WAIT_TIMEOUT instead of WAIT_FAILED.
    HANDLE pair[] = {event, h};
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, pair, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(h));
    EXPECT_FALSE(ResetEvent(h));
    EXPECT_FALSE(ReleaseMutex(h));
    EXPECT_FALSE(ReleaseSemaphore(h, 1, nullptr));
    EXPECT_EQ(ResumeThread(h), DWORD(-1));
    EXPECT_FALSE(SetThreadPriority(h, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_ERROR_RETURN);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(h, &code));
    EXPECT_EQ(GetThreadId(h), 0u);
    EXPECT_FALSE(CloseHandle(h));
  }
  // A handle of one kind does not work as another.
  EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
  EXPECT_EQ(GetThreadId(event), 0u);
  CloseHandle(event);
}

TEST(Sync, NamedObjectsAreShared) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "kwm.sync.test.named");
  HANDLE b = CreateEventA(nullptr, FALSE, TRUE, "kwm.sync.test.named");  // arguments ignored
  ASSERT_NE(b, nullptr);
  // There are two handles to one object; the first creation fixed its kind of reset and its state.
  EXPECT_NE(a, b);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(b));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // still manual-reset
  // Events and mutexes share one set of names, so a name in use by another kind of object is
  // refused.
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "kwm.sync.test.named"), nullptr);
  CloseHandle(a);
  CloseHandle(b);
}

struct StartProbe {
  int value = 0;  // written before ResumeThread, without any synchronisation of its own
  DWORD reportedId = 0;
};

TEST(Sync, SuspendedThreadStartsOnlyOnResume) {
  StartProbe probe;
  DWORD id = 0;
  // The thread gets the address of a local, so the test must wait for its end before returning.
  HANDLE t = beginThreadEx(
      [](void* p) -> unsigned {
        auto* self = static_cast<StartProbe*>(p);
        self->reportedId = GetCurrentThreadId();
        return static_cast<unsigned>(self->value);
      },
      &probe, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  // Written while the thread is still suspended. The exit code 42 shows that the body ran after
  // this line and saw the value.
  probe.value = 42;
  // The result is the suspend count before the call: 1 for a thread created suspended, and 0 when
  // the call is repeated after its end.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(ResumeThread(t), 0u);
  EXPECT_EQ(GetThreadId(t), id);
  EXPECT_EQ(probe.reportedId, id);
  CloseHandle(t);
}

TEST(Sync, ThreadHandleIsSignalledAtEndAndSurvivesClosing) {
  Event go;
  Event finished;
  DWORD code = 0;
  {
    // The body is held back by the first event, so the thread cannot end before STILL_ACTIVE has
    // been checked.
    Worker w([&] {
      go.wait();
      finished.set();
      return 7u;
    });
    EXPECT_TRUE(GetExitCodeThread(w.handle(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    go.set();
    w.join();
    EXPECT_TRUE(GetExitCodeThread(w.handle(), &code));
    EXPECT_EQ(code, 7u);
  }
  // Closing the only handle of a running thread does not stop it.
  Event go2;
  Event finished2;
  // The thread reads this array, so it has to stay in scope until the second event is signalled.
  HANDLE events[] = {go2.handle(), finished2.handle()};
  HANDLE t = beginThreadEx(
      [](void* p) -> unsigned {
        auto* e = static_cast<HANDLE*>(p);
        WaitForSingleObject(e[0], INFINITE);
        SetEvent(e[1]);
        return 0;
      },
      events, 0, nullptr);
  EXPECT_TRUE(CloseHandle(t));
  go2.set();
  EXPECT_EQ(WaitForSingleObject(finished2.handle(), INFINITE), WAIT_OBJECT_0);
}

TEST(Sync, ThreadIdsAreSmallDistinctAndStable) {
  std::set<DWORD> ids{GetCurrentThreadId()};
  EXPECT_EQ(GetCurrentThreadId(), *ids.begin());
  for (int i = 0; i < 4; ++i) {
    DWORD inside = 0;
    Worker w([&] {
      inside = GetCurrentThreadId();
      return 0u;
    });
    w.join();
    EXPECT_EQ(inside, w.id());
    EXPECT_EQ(GetThreadId(w.handle()), w.id());
    ids.insert(inside);
  }
  // The caller and four workers make five ids. The workers run one after another, so this also
  // shows that the id of an ended thread is not handed out again at once.
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(ids.count(0), 0u);
  EXPECT_LT(*ids.rbegin(), 1u << 20);
}

// The update thread asks for the lowest priority: the weakest nice value (the
// idle priority goes to SCHED_IDLE), and the call never fails for lack of rights.
TEST(Sync, LowPrioritiesAreApplied) {
  struct Case {
    int priority;
    bool idleScheduling;
  };
  for (Case c : {Case{THREAD_PRIORITY_LOWEST, false}, Case{THREAD_PRIORITY_IDLE, true}}) {
    SCOPED_TRACE(c.priority);
    int policy = -1;
    int nice = -100;
    Worker w(
        [&] {
#if !defined(__EMSCRIPTEN__)
          policy = sched_getscheduler(0);
          nice = getpriority(PRIO_PROCESS, 0);
#endif
          return 0u;
        },
        CREATE_SUSPENDED);
    EXPECT_TRUE(SetThreadPriority(w.handle(), c.priority));
    EXPECT_EQ(GetThreadPriority(w.handle()), c.priority);
    ResumeThread(w.handle());
    w.join();
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "a WebAssembly thread is a browser worker, which has no scheduling priority";
#endif
    if (c.idleScheduling) {
      EXPECT_TRUE(policy == SCHED_IDLE || nice == 19);
    } else {
      EXPECT_EQ(policy, SCHED_OTHER);
      EXPECT_EQ(nice, 19);
    }
  }
}

TEST(Sync, RefusedPrioritiesAreStillReported) {
  Event go;
  // Declared after the event, so it is joined before the event is closed. That join returns only
  // once the event is set, so the checks in between must not leave the test early, as an ASSERT
  // would.
  Worker running([&] {
    go.wait();
    return 0u;
  });
  EXPECT_TRUE(SetThreadPriority(running.handle(), THREAD_PRIORITY_HIGHEST));  // likely refused by the system
  EXPECT_EQ(GetThreadPriority(running.handle()), THREAD_PRIORITY_HIGHEST);
  EXPECT_FALSE(SetThreadPriority(running.handle(), 7));
  go.set();
}

}  // namespace

namespace {

// What a thread of the idle tests does: wait for go, count to a million, then
// wait for done; or sit in a wait with a time-out.
struct IdleProbe {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> counted{0};
  bool timed = false;
  ~IdleProbe() {
    CloseHandle(go);
    CloseHandle(done);
  }
};

unsigned idleProbeMain(void* argument) {
  auto* probe = static_cast<IdleProbe*>(argument);
  if (probe->timed) {
    WaitForSingleObject(probe->done, 60000);
    return 0;
  }
  WaitForSingleObject(probe->go, INFINITE);
  for (int i = 0; i < 1000000; ++i) probe->counted.fetch_add(1, std::memory_order_relaxed);
  WaitForSingleObject(probe->done, INFINITE);
  return 0;
}

HANDLE startProbe(IdleProbe& probe, DWORD flags = 0) {
  HANDLE thread = beginThreadEx(&idleProbeMain, &probe, flags, nullptr);
  EXPECT_NE(thread, nullptr);
  return thread;
}

void finish(IdleProbe& probe, HANDLE thread) {
  SetEvent(probe.done);
  SetEvent(probe.go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

// Idle means asleep in an untimed wait nothing satisfies: a woken thread is
// reported idle again only once it has done its work and sleeps anew.
TEST(ThreadsIdle, AnsweredOnlyOnceEveryThreadSleepsUnsatisfied) {
  IdleProbe probe;
  HANDLE thread = startProbe(probe);
  EXPECT_EQ(waitForThreadsIdle(INFINITE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(probe.counted.load(), 0);
  SetEvent(probe.go);
  EXPECT_EQ(waitForThreadsIdle(INFINITE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(probe.counted.load(), 1000000);
  finish(probe, thread);
  // Ended threads and threads not yet resumed do nothing by themselves.
  EXPECT_EQ(waitForThreadsIdle(INFINITE, 0), WAIT_OBJECT_0);
  IdleProbe suspended;
  HANDLE held = startProbe(suspended, CREATE_SUSPENDED);
  EXPECT_EQ(waitForThreadsIdle(INFINITE, 0), WAIT_OBJECT_0);
  ResumeThread(held);
  finish(suspended, held);
}

// A thread woken by an auto-reset event takes the event as it wakes: from
// then until it sleeps again it is busy, although nothing it waits for is
// ready any more. More threads than cores and many rounds, so that a thread
// put aside between the take and its waking would be met.
TEST(ThreadsIdle, AThreadThatTookItsEventIsBusyUntilItSleepsAgain) {
  constexpr int kThreads = 12;
  constexpr int kRounds = 400;
  Event done(true);
  std::vector<std::unique_ptr<Event>> go;
  std::vector<std::atomic<int>> rounds(kThreads);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < kThreads; ++t) {
    go.push_back(std::make_unique<Event>(false));
    const HANDLE mine = go.back()->handle();
    workers.push_back(std::make_unique<Worker>([&, t, mine] {
      const HANDLE waits[2] = {done.handle(), mine};
      while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
        rounds[static_cast<std::size_t>(t)].fetch_add(1);
      return 0u;
    }));
  }
  EXPECT_EQ(waitForThreadsIdle(INFINITE, 0), WAIT_OBJECT_0);
  for (int i = 1; i <= kRounds; ++i) {
    for (const auto& event : go) SetEvent(event->handle());
    const DWORD idle = waitForThreadsIdle(INFINITE, 0);
    int behind = 0;
    for (const auto& r : rounds) behind += r.load() != i ? 1 : 0;
    if (idle != WAIT_OBJECT_0 || behind != 0) {
      ADD_FAILURE() << "round " << i << ": idle with " << behind << " threads still to run";
      break;
    }
  }
  // The workers end before they are joined, whatever happened above.
  SetEvent(done.handle());
  workers.clear();
}

// A thread in a wait with a time-out will run again by itself: never idle.
// Input for the caller ends the wait all the same.
TEST(ThreadsIdle, ATimedWaitIsNotIdleAndInputEndsTheWait) {
  IdleProbe probe;
  probe.timed = true;
  HANDLE thread = startProbe(probe);
  EXPECT_EQ(waitForThreadsIdle(20, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), 0x0400, 0, 0));
  EXPECT_EQ(waitForThreadsIdle(INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  finish(probe, thread);
}

}  // namespace
