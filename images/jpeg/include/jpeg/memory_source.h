// MemorySource: the decoder's view of an image's bytes in memory.
//
// A module-wide table of four slots, each {in use, base, length, position}. The
// decoder opens the byte buffer it is given as a slot, seeks and reads it, and
// closes the slot before it returns; reads stop at the buffer's end. Four slots
// is the table's fixed size: a decode needs one, and a caller that holds all
// four makes the decoder refuse with code -4 instead of sharing a slot.
//
// open and close may be called from any thread; a slot's seek and read belong
// to whoever opened it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kwm::jpeg {

class MemorySource {
 public:
  static constexpr int kSlots = 4;

  // The slot now reading `bytes` from position 0, or -1 when all are in use.
  // The bytes must stay alive until the slot is closed.
  static int open(std::span<const uint8_t> bytes);
  // Frees the slot; an index that is not an open slot is ignored.
  static void close(int slot);
  // Moves the slot's position; false (position unchanged) for a position past
  // the end or a slot that is not open. The end itself is a valid position.
  static bool seek(int slot, std::size_t position);
  // Copies up to `count` bytes from the position on and advances past them:
  // the number copied (0 at the end), or -1 for a slot that is not open.
  static long read(int slot, uint8_t* out, std::size_t count);
  // Open slots, for tests.
  static int slotsInUse();
};

}  // namespace kwm::jpeg
