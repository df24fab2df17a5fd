// Scoped acquisitions of the module's mutexes.
//
// The update thread sends to the UI thread while the UI thread waits for locks
// that an update thread may hold, so nearly every acquisition *dispatches*: while
// it waits, it delivers messages sent to the waiting thread. The *plain* mode is
// kept for the few places that must not be re-entered by a sent message (inside
// a paint or a browser call, frameConsumed, the world replacement); it is safe
// only because no lock holder ever waits for the UI thread.
//
// Order: world lock before state mutex; timer mutex before state mutex.
#pragma once

#include "platform/sync.h"

namespace kwm::loop {

enum class LockMode { dispatching, plain };

// Acquires a platform mutex. A mutex that its owner abandoned by ending is held
// from then on, as with any other successful wait.
void acquireMutex(plat::HANDLE mutex, LockMode mode);

// Holds a mutex for its lifetime; released with ReleaseMutex at scope end.
class ScopedMutexLock {
 public:
  explicit ScopedMutexLock(plat::HANDLE mutex, LockMode mode = LockMode::dispatching) : mutex_(mutex) {
    acquireMutex(mutex_, mode);
  }
  ~ScopedMutexLock() { plat::ReleaseMutex(mutex_); }

  ScopedMutexLock(const ScopedMutexLock&) = delete;
  ScopedMutexLock& operator=(const ScopedMutexLock&) = delete;

 private:
  plat::HANDLE mutex_;
};

// Distinct names for the three mutexes, so that a reader sees which one a scope
// holds and can check the lock order.
class WorldLock : public ScopedMutexLock {
 public:
  using ScopedMutexLock::ScopedMutexLock;
};

class StateLock : public ScopedMutexLock {
 public:
  using ScopedMutexLock::ScopedMutexLock;
};

class TimerLock : public ScopedMutexLock {
 public:
  using ScopedMutexLock::ScopedMutexLock;
};

}  // namespace kwm::loop
