// What the layer keeps per thread: the wake-up every wait sleeps on, the message
// queue, and the bookkeeping that an ending thread must undo.
//
// Locks: the window system's lock and the kernel lock are never held together;
// a thread's mutex may be taken under either and is a leaf (nothing else is
// taken while it is held). No window procedure runs under any of them; the GDI
// lock may be taken under the window system's lock, as GDI never calls back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/window.h"

namespace plat::detail {

struct ThreadState;
struct KernelObject;

// A message sent to a window of another thread, or a request that the owner
// destroy its window (a parent's DestroyWindow reaching a child that another
// thread owns).
struct SentMessage {
  enum class Kind { Message, Destroy };
  Kind kind = Kind::Message;
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // Null for a request nobody waits for (from a thread that is ending).
  std::shared_ptr<ThreadState> sender;
  // Guarded by sender->mutex.
  bool done = false;
  LRESULT result = 0;
};

struct ThreadState {
  explicit ThreadState(DWORD threadId) : id(threadId) {}

  const DWORD id;

  // The wake-up. Whoever changes something a sleeping thread may be waiting for
  // (an object it registered with, a message sent or posted to it, the answer
  // to its own send, a window of it becoming invalid) bumps wakeCount under this
  // mutex and notifies. A sleeper reads wakeCount before it checks its
  // conditions and sleeps only while the count is unchanged, so a change that
  // lands between the check and the sleep is never lost.
  std::mutex mutex;
  std::condition_variable wake;
  uint64_t wakeCount = 0;

  // The queue, guarded by mutex. A closed queue (its thread has ended) takes
  // nothing new: sends to it answer 0, posts fail.
  bool closed = false;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<MSG> posted;
  bool quitPending = false;
  int quitCode = 0;
  int invalidWindows = 0;  // windows of this thread with an update region

  // Guarded by the window system's lock: this thread's windows, oldest first.
  std::vector<HWND> windows;

  // Touched only by this thread: the last handle it waited on or released and
  // the object behind it (sync.cpp, cachedObject).
  struct HandleCache {
    HANDLE handle = nullptr;
    uint64_t closes = ~uint64_t{0};
    std::shared_ptr<KernelObject> object;
  };
  HandleCache handleCache;

  // Touched only by this thread: the mutexes it owns (and a few it owned
  // lately), so that those still owned can be abandoned when it ends.
  std::vector<std::shared_ptr<KernelObject>> ownedMutexes;

  // Guarded by the kernel lock: the wait this thread sleeps in, if any, so that
  // another thread can tell whether it is idle (sync.h, waitForThreadsIdle).
  struct Sleep {
    bool active = false;
    bool forever = false;  // no time-out
    bool all = false;
    bool dispatching = false;
    DWORD wakeMask = 0;
    std::vector<KernelObject*> objects;
  } sleep;

  // Touched only by the thread itself.
  int inSendMessage = 0;  // depth of messages from other threads being handled
  bool ending = false;    // endThread is running
  bool ended = false;     // endThread has run
};

// The calling thread's state, made on first use.
// The calling thread's state as a plain pointer, null until the thread first
// touches the layer (and again once it has ended). It is of the initial-exec
// model: a single load off the thread pointer, where a thread_local with a
// destructor goes through the dynamic loader's lookup on every use, and every
// wait and release reads it. The module is loaded by a host process, so this
// takes one pointer of the static TLS space the loader keeps for such libraries.
extern __thread ThreadState* tCurrentState __attribute__((tls_model("initial-exec")));
ThreadState& currentThreadSlow();
inline ThreadState& currentThread() {
  if (ThreadState* s = tCurrentState) return *s;
  return currentThreadSlow();
}
std::shared_ptr<ThreadState> currentThreadShared();
// A live thread by id; null when no such thread runs (or has ended).
std::shared_ptr<ThreadState> findThread(DWORD id);
// A state with a fresh id for a thread that beginThreadEx is about to start.
std::shared_ptr<ThreadState> newThreadState();
// Makes the state the calling thread's own; the first thing a started thread does.
void adoptThreadState(std::shared_ptr<ThreadState> state);
// Undoes everything the layer holds for an ending thread, on that thread: its
// windows are destroyed, messages still sent to it answer 0, its queue closes
// and its mutexes become abandoned. Runs once; later calls do nothing.
void endThread(ThreadState& state);

// Bumps the thread's wake count and wakes it.
void notify(ThreadState& thread);
// The same, for a caller that holds thread.mutex.
void notifyLocked(ThreadState& thread);

// Keys for kernel objects and windows come from one counter and are never
// reused, so a key names at most one object for the life of the process and a
// stale or forged value finds nothing.
uintptr_t newHandleKey();

// sync.cpp: the ending thread's mutexes become abandoned.
void abandonMutexes(ThreadState& thread);

// thread_queue.cpp
// Runs the oldest message sent to the calling thread; false when none waits.
bool deliverOneSentMessage(ThreadState& me);
void deliverSentMessages(ThreadState& me);
// Whether input of the wake mask waits for the thread; the caller holds its mutex.
bool hasInputLocked(const ThreadState& thread, DWORD wakeMask);
// Answers a sent message (or request) and wakes its sender.
void completeSent(SentMessage& message, LRESULT result);
// Closes the queue of an ending thread; every send still waiting for it gets 0.
void closeQueue(ThreadState& me);
// Asks the owner of another thread's window to destroy it, waiting for it to be
// done or (from an ending thread, whose owner may be waiting for it) not.
void requestDestroy(HWND window, bool wait);

// window.cpp
// Destroys every window the ending thread still owns.
void destroyThreadWindows(ThreadState& me);
// Runs a destroy request on the owning thread.
LRESULT destroyOnRequest(ThreadState& me, HWND window);

}  // namespace plat::detail
