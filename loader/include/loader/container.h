// The world container's fixed parts, shared by the decoder and the writers.
//
//   offset 0  "KWM22"            magic
//   offset 5  0x1A               marker
//   offset 6  compression flag   0: plain body; anything else: one zlib stream
//   offset 7  body               records, the last with tag 255
//
// A record: leading byte (never interpreted), tag, name as UTF-16LE units with
// a 0 unit after them, uint32 payload length L (little-endian), L payload bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kwm::loader {

// The magic and the marker: the bytes the record state machine checks.
inline constexpr std::array<uint8_t, 6> kContainerMagic = {'K', 'W', 'M', '2', '2', 0x1A};
// Magic, marker and the compression flag.
inline constexpr std::size_t kContainerHeaderSize = 7;

// The tag of the record that ends the body and carries the world record.
inline constexpr uint8_t kEndRecordTag = 255;

// What the writers put in a record's leading byte (readers pass over it).
inline constexpr uint8_t kLeadingByte = 0;

enum class Compression : uint8_t {
  none,     // flag 0: the saved state
  deflate,  // flag 1: what the authoring tool writes by default
};

}  // namespace kwm::loader
