/*
 * Serves in-memory bytes through integer handles that index a fixed, process-wide slot table. A
 * caller opens a span, seeks and reads by handle, then closes it to free the slot. The bytes are
 * borrowed, not copied, so they must outlive the open slot.
 */
#include "jpeg/memory_source.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kwm::jpeg {
namespace {

struct Slot {
  bool inUse = false;
  const uint8_t* base = nullptr;
  std::size_t length = 0;
  std::size_t position = 0;
};

// Guards the in-use flags only: the fields of an open slot belong to its owner.
std::mutex gSlotLock;
Slot gSlots[MemorySource::kSlots];

Slot* openSlot(int slot) {
  if (slot < 0 || slot >= MemorySource::kSlots) return nullptr;
  std::lock_guard<std::mutex> hold(gSlotLock);
  return gSlots[slot].inUse ? &gSlots[slot] : nullptr;
}

}  // namespace

// Takes the lowest free slot, or returns -1 when the table is full.
int MemorySource::open(std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> hold(gSlotLock);
  for (int i = 0; i < kSlots; ++i) {
    if (!gSlots[i].inUse) {
      gSlots[i] = Slot{true, bytes.data(), bytes.size(), 0};
      return i;
    }
  }
  return -1;
}

void MemorySource::close(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::mutex> hold(gSlotLock);
  gSlots[slot] = Slot{};
}

bool MemorySource::seek(int slot, std::size_t position) {
  Slot* s = openSlot(slot);
  // A position equal to length is accepted; the next read then returns 0.
  if (s == nullptr || position > s->length) return false;
  s->position = position;
  return true;
}

long MemorySource::read(int slot, uint8_t* out, std::size_t count) {
  Slot* s = openSlot(slot);
  if (s == nullptr) return -1;
  // Position never exceeds length, so the subtraction cannot wrap: length 10, position 8, count 4
  // gives 2.
  const std::size_t n = std::min(count, s->length - s->position);
  // An empty span may have a null base, which memcpy must not receive even for zero bytes.
  if (n > 0) std::memcpy(out, s->base + s->position, n);
  s->position += n;
  return static_cast<long>(n);
}

int MemorySource::slotsInUse() {
  std::lock_guard<std::mutex> hold(gSlotLock);
  return static_cast<int>(
      std::count_if(std::begin(gSlots), std::end(gSlots), [](const Slot& s) { return s.inUse; }));
}

}  // namespace kwm::jpeg
