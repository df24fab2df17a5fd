#include "scene/peer_link.h"

#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#define KWM_LEAK_CHECKED 1
#include <sanitizer/lsan_interface.h>
#else
#define KWM_LEAK_CHECKED 0
#endif

namespace kwm::scene {
namespace {

struct HandleTable {
  std::recursive_mutex mutex;
  std::unordered_map<uint32_t, HandleTarget> live;
  // Handles count up and are never reused; 0 is never one.
  uint32_t next = 1;
  GlobalRefDisposer disposer = nullptr;
};

HandleTable& table() {
  // Never destroyed: objects ending during the process's exit still retire
  // their handles. The leak checker is told it is kept on purpose: once the
  // module is unloaded nothing mapped points at it any more.
  static HandleTable* t = [] {
    auto* made = new HandleTable;
#if KWM_LEAK_CHECKED
    __lsan_ignore_object(made);
#endif
    return made;
  }();
  return *t;
}

}  // namespace

std::recursive_mutex& handleTableMutex() { return table().mutex; }

HandleTarget lookUpHandle(uint32_t handle) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.live.find(handle);
  return it == t.live.end() ? HandleTarget{} : it->second;
}

size_t liveHandleCount() {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.live.size();
}

void setGlobalRefDisposer(GlobalRefDisposer disposer) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  t.disposer = disposer;
}

uint32_t PeerLink::handle(void* object, ObjectKind kind) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  if (handle_ != 0) return handle_;
  // After 2^32 - 1 handles the counter would wrap; skip 0 and any value still
  // live so that a handle always names one object.
  do {
    handle_ = t.next++;
  } while (handle_ == 0 || t.live.count(handle_) != 0);
  t.live[handle_] = HandleTarget{object, kind, this};
  return handle_;
}

PeerLink::~PeerLink() { retire(); }

void PeerLink::retire() {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  if (handle_ != 0) t.live.erase(handle_);
  if (globalRef_ && t.disposer) t.disposer(globalRef_);
  handle_ = 0;
  globalRef_ = nullptr;
}

}  // namespace kwm::scene
