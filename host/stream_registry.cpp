/*
 * Keeps the open streams in a vector in registration order and matches them by stored pointers
 * alone. New entries go to the end, so the two lookups that return streams walk backwards to meet
 * the latest first.
 */
#include "stream_registry.h"

#include <new>

namespace kwm::host {

bool StreamRegistry::add(NPP instance, NPStream* stream, void* notifyData) {
  if (!stream) return false;
  // The module reports failure by value: an allocation that fails leaves the
  // stream unregistered rather than throwing through a browser call.
  try {
    entries_.push_back(Entry{instance, stream, notifyData});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void StreamRegistry::remove(const NPStream* stream) {
  if (!stream) return;
  std::erase_if(entries_, [stream](const Entry& entry) { return entry.stream == stream; });
}

void StreamRegistry::removeByNotifyData(const void* notifyData) {
  if (!notifyData) return;
  std::erase_if(entries_, [notifyData](const Entry& entry) { return entry.notifyData == notifyData; });
}

NPStream* StreamRegistry::findByNotifyData(NPP instance, const void* notifyData) const {
  // Entries may hold null notify data, since add takes it unchecked, but null never serves as a
  // key: it would match unrelated streams.
  if (!notifyData) return nullptr;
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
    if (entry->instance == instance && entry->notifyData == notifyData) return entry->stream;
  return nullptr;
}

std::vector<NPStream*> StreamRegistry::takeStreamsOf(NPP instance) {
  std::vector<NPStream*> streams;
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
    if (entry->instance == instance) streams.push_back(entry->stream);
  // Erased before the caller sees the list, so ending those streams cannot find them registered
  // again.
  std::erase_if(entries_, [instance](const Entry& entry) { return entry.instance == instance; });
  return streams;
}

StreamRegistry& streamRegistry() {
  static StreamRegistry registry;
  return registry;
}

}  // namespace kwm::host
