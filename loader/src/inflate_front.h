// The front end that the world container's decoder and the streamed animation
// decoder share: the header bytes ahead of the body (split anywhere across
// chunks), the compression flag that follows them, zlib's set-up, and the
// inflation of a chunk in steps whose output the decoder names and takes.
// Both formats start the same way ("magic, 0x1A, flag") and inflate the same
// way; what each does with a byte differs, so that is handed in. Everything
// is inline: the record machines' speed depends on it.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "loader/world_stream_decoder.h"

namespace kwm::loader::front {

// zlib set up afresh with the given allocation functions; false when it
// cannot be.
inline bool startInflate(z_stream& z, bool& ready, const InflateAllocator& allocator) {
  z = z_stream{};
  z.zalloc = allocator.alloc;
  z.zfree = allocator.free;
  z.opaque = allocator.opaque;
  if (inflateInit(&z) != Z_OK) return false;
  ready = true;
  return true;
}

enum class HeaderEnd {
  body,        // the header is complete (or still coming); `used` bytes were its
  refused,     // the machine refused a header byte (it recorded why)
  initFailed,  // zlib could not be set up at the flag byte
};

// Takes the header bytes at the front of a chunk while `headerLeft` >= 0:
// above 0 a byte goes to the machine through headerByte(b); at 0 it is the
// compression flag (any value but 0 means compressed), and zlib is set up
// through start() whatever the flag says, as both formats have it.
template <typename HeaderByte, typename Start>
HeaderEnd takeHeader(int32_t& headerLeft, bool& compressed, std::span<const uint8_t> bytes, std::size_t& used,
                     HeaderByte&& headerByte, Start&& start) {
  used = 0;
  if (headerLeft < 0) return HeaderEnd::body;
  compressed = false;
  while (used < bytes.size() && headerLeft >= 0) {
    const uint8_t byte = bytes[used];
    if (headerLeft > 0) {
      if (!headerByte(byte)) return HeaderEnd::refused;
    } else {
      compressed = byte != 0;
      if (!start()) return HeaderEnd::initFailed;
    }
    --headerLeft;
    ++used;
  }
  return HeaderEnd::body;
}

// Where one inflate step writes: a null place means that the decoder could
// not provide one (it recorded why).
struct Output {
  uint8_t* place = nullptr;
  std::size_t room = 0;
};

enum class InflateEnd {
  waiting,  // the chunk is used up, or the stream has ended: more may come
  refused,  // the decoder refused the output or could give no room
  corrupt,  // zlib found the data corrupt (or ran out of memory)
};

// Inflates a chunk: each step asks output() where to write, inflates with
// Z_SYNC_FLUSH and hands what was produced to take(place, count). A step that
// fills its room completely is followed by another; room left over means the
// chunk is used up. The stream's end, and a step that produced nothing for
// want of input (Z_BUF_ERROR), wait for more. The chunk is the caller's:
// zlib keeps no pointer into it.
template <typename NextOutput, typename Take>
InflateEnd inflateChunk(z_stream& z, std::span<const uint8_t> input, NextOutput&& output, Take&& take) {
  // zlib's input pointer is not const; it never writes through it.
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  InflateEnd end = InflateEnd::waiting;
  for (;;) {
    const Output out = output();
    if (out.place == nullptr) {
      end = InflateEnd::refused;
      break;
    }
    z.next_out = out.place;
    z.avail_out = static_cast<uInt>(out.room);
    const int result = inflate(&z, Z_SYNC_FLUSH);
    const std::size_t produced = out.room - z.avail_out;
    if (!take(out.place, produced)) {
      end = InflateEnd::refused;
      break;
    }
    if (result == Z_OK && z.avail_out == 0) continue;
    if (result != Z_OK && result != Z_STREAM_END && !(result == Z_BUF_ERROR && produced == 0))
      end = InflateEnd::corrupt;
    break;
  }
  z.next_in = Z_NULL;
  z.avail_in = 0;
  return end;
}

}  // namespace kwm::loader::front
