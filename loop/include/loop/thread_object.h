// A thread owned by an object: the object's run() is the thread's body.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/sync.h"

namespace kwm::loop {

class ThreadObject {
 public:
  // Ends a thread that is still held with joins of 15000 ms slices. A derived class
  // must end its thread in its own destructor: by the time this one runs, the
  // derived part that run() uses is already gone.
  virtual ~ThreadObject();

  ThreadObject(const ThreadObject&) = delete;
  ThreadObject& operator=(const ThreadObject&) = delete;

  // Creates the thread suspended, applies the priority, then lets it run. Does not
  // check for a thread that already runs: callers that can meet one test
  // isRunning() first. False when no thread could be made.
  bool start();

  // Waits for the thread to end, however long it takes. While waiting it delivers
  // messages sent to the calling thread, so a thread blocked sending to the caller
  // can finish; the slice only bounds how long such a message may wait. Returns at
  // once when no thread runs.
  void join(plat::DWORD sliceMilliseconds);

  bool isRunning() const { return threadId_.load(std::memory_order_acquire) != 0; }
  plat::DWORD threadId() const { return threadId_.load(std::memory_order_acquire); }
  // Null when no thread runs; for the owner's thread only.
  plat::HANDLE handle() const { return thread_; }
  int priority() const { return priority_; }
  void setPriority(int priority) { priority_ = priority; }
  // Bytes of stack for the thread; 0 (the default) takes the system's. Set
  // before start().
  std::size_t stackSize() const { return stackSize_; }
  void setStackSize(std::size_t bytes) { stackSize_ = bytes; }

 protected:
  ThreadObject() = default;

  // The thread's body.
  virtual void run() = 0;

 private:
  static unsigned entry(void* self);

  plat::HANDLE thread_ = nullptr;
  // Read by other threads (isRunning) while the owner starts or joins.
  std::atomic<plat::DWORD> threadId_{0};
  int priority_ = plat::THREAD_PRIORITY_LOWEST;
  std::size_t stackSize_ = 0;
};

}  // namespace kwm::loop
