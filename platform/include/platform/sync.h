// Kernel objects: threads, mutexes, semaphores, events, and the two kinds of wait.
//
// A *dispatching* wait (MsgWaitForMultipleObjects with QS_SENDMESSAGE) returns
// when a message has been sent to the waiting thread, so the caller can deliver it
// with PeekMessageA(PM_NOREMOVE) and wait again; a *plain* wait
// (WaitForSingleObject) never runs sent messages. Both are built on a per-thread
// wake-up that "object signalled" and "message sent to me" both notify; nothing
// polls.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace plat {

// Wait results.
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Wake masks for MsgWaitForMultipleObjects. Only sent messages wake a
// QS_SENDMESSAGE wait; QS_POSTMESSAGE and QS_ALLINPUT also wake on posted ones.
constexpr DWORD QS_POSTMESSAGE = 0x0008u;
constexpr DWORD QS_PAINT = 0x0020u;
constexpr DWORD QS_SENDMESSAGE = 0x0040u;
constexpr DWORD QS_ALLINPUT = 0x04FFu;

// Thread priorities.
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;  // GetThreadPriority of a bad handle

constexpr DWORD CREATE_SUSPENDED = 0x00000004u;
constexpr DWORD STILL_ACTIVE = 259;

using ThreadStartRoutine = unsigned (*)(void* argument);

// Creates a thread (as _beginthreadex does). With CREATE_SUSPENDED the thread does
// not run its routine until ResumeThread. The handle is signalled when the thread
// ends. A stack size of 0 takes the system's default (which follows the process's
// stack limit); another size is rounded up to whole pages. Returns null when no
// thread can be made.
KWM_PLATFORM_API HANDLE beginThreadEx(ThreadStartRoutine routine, void* argument, DWORD flags,
                                      DWORD* threadId, std::size_t stackSize = 0);
KWM_PLATFORM_API DWORD ResumeThread(HANDLE thread);
// Best effort: a priority the system refuses (raising one needs rights) is
// remembered and reported, and the call still succeeds.
KWM_PLATFORM_API BOOL SetThreadPriority(HANDLE thread, int priority);
KWM_PLATFORM_API int GetThreadPriority(HANDLE thread);
KWM_PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
KWM_PLATFORM_API DWORD GetCurrentThreadId();
KWM_PLATFORM_API DWORD GetThreadId(HANDLE thread);

// Objects with the same non-empty name are one object (a later create returns a
// new handle to it and ignores its other arguments); a name in use by another
// kind of object fails.
//
// Mutexes are re-entrant for the owning thread; each acquisition needs one
// release, and only the owner may release. When the owner ends still holding a
// mutex, the mutex is abandoned: the next wait that takes it answers
// WAIT_ABANDONED_0 + its index and owns it.
KWM_PLATFORM_API HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, const char* name);
KWM_PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

KWM_PLATFORM_API HANDLE CreateSemaphoreA(void* securityAttributes, LONG initialCount, LONG maximumCount,
                                         const char* name);
// Fails (and changes nothing) when the count would pass the maximum.
KWM_PLATFORM_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

KWM_PLATFORM_API HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState,
                                     const char* name);
KWM_PLATFORM_API BOOL SetEvent(HANDLE event);
KWM_PLATFORM_API BOOL ResetEvent(HANDLE event);

// Closing a handle of a running thread does not stop the thread. An object lives
// while a handle or a wait still holds it.
KWM_PLATFORM_API BOOL CloseHandle(HANDLE object);

// Plain wait: never runs sent messages. Time-outs run on the monotonic clock,
// not on the virtual clock of timer.h. A bad handle answers WAIT_FAILED; with
// waitAll every object is taken at once or none is (the same object twice
// fails), and up to 64 objects may be named.
KWM_PLATFORM_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
KWM_PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll,
                                              DWORD milliseconds);
// Returns WAIT_OBJECT_0 + i when object i is signalled (acquired, for a mutex or
// semaphore), WAIT_OBJECT_0 + count when input of the wake mask is waiting for
// this thread (for QS_SENDMESSAGE: a message sent to it), WAIT_TIMEOUT or
// WAIT_FAILED. The sent message itself is not run here. Input counts while it
// is pending, whether or not an earlier call saw it; QS_POSTMESSAGE covers
// posted messages and a pending WM_QUIT. With waitAll the objects are waited
// for all at once, and input still ends the wait by itself. count may be 0.
KWM_PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll,
                                                 DWORD milliseconds, DWORD wakeMask);

// For a host that drives its threads on the virtual clock: waits until every
// thread made with beginThreadEx, other than the caller, is idle: ended, not
// yet resumed, or asleep in a wait without time-out that nothing satisfies (no
// object of it ready, no input of its wake mask waiting). Such threads do
// nothing more until the caller or the clock gives them something. Input of
// wakeMask for the caller also ends the wait (for it to deliver: a thread
// waiting on the caller's answer is not idle). WAIT_OBJECT_0 when idle,
// WAIT_OBJECT_0 + 1 for input, WAIT_TIMEOUT (on the monotonic clock). It
// checks the threads' states, not time: however slow the machine, it answers
// idle only when that holds.
KWM_PLATFORM_API DWORD waitForThreadsIdle(DWORD milliseconds, DWORD wakeMask);

}  // namespace plat
