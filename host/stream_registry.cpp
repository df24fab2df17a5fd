/*
 * Keeps open streams in a fixed array where a null stream pointer marks a free slot, so freeing is
 * just resetting the slot. Searches that pick one slot run from the last index down.
 */
#include "stream_registry.h"

namespace kwm::host {

bool StreamRegistry::add(NPP instance, NPStream* stream, void* notifyData) {
  for (int i = kSlots - 1; i >= 0; --i) {
    if (slots_[i].stream) continue;
    slots_[i] = Slot{instance, stream, notifyData};
    return true;
  }
  return false;
}

void StreamRegistry::remove(const NPStream* stream) {
  if (!stream) return;
  for (Slot& slot : slots_) {
    if (slot.stream == stream) slot = Slot{};
  }
}

void StreamRegistry::removeByNotifyData(const void* notifyData) {
  // Streams may be registered with null notify data; without this test a null argument would free
  // all of those at once.
  if (!notifyData) return;
  for (Slot& slot : slots_) {
    if (slot.stream && slot.notifyData == notifyData) slot = Slot{};
  }
}

NPStream* StreamRegistry::findByNotifyData(NPP instance, const void* notifyData) const {
  if (!notifyData) return nullptr;
  for (int i = kSlots - 1; i >= 0; --i) {
    const Slot& slot = slots_[i];
    // The stream test skips free slots, and the instance must match too, so one instance never
    // gets another's stream.
    if (slot.stream && slot.instance == instance && slot.notifyData == notifyData) return slot.stream;
  }
  return nullptr;
}

std::vector<NPStream*> StreamRegistry::takeStreamsOf(NPP instance) {
  std::vector<NPStream*> streams;
  for (int i = kSlots - 1; i >= 0; --i) {
    if (!slots_[i].stream || slots_[i].instance != instance) continue;
    streams.push_back(slots_[i].stream);
    slots_[i] = Slot{};
  }
  return streams;
}

int StreamRegistry::count() const {
  int n = 0;
  for (const Slot& slot : slots_) n += slot.stream ? 1 : 0;
  return n;
}

StreamRegistry& streamRegistry() {
  static StreamRegistry registry;
  return registry;
}

}  // namespace kwm::host
