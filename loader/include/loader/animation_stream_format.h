// The streamed animation file ("KWA10"), and its writer.
//
//   offset 0  "KWA10"            magic
//   offset 5  0x1A               marker
//   offset 6  compression flag   0: plain body; anything else: one zlib stream
//   offset 7  body
//
// The body, in order (little-endian; encodings of codec/payload_reader.h):
//   header     uint8 length, then: bool auto start, float32 animation start
//              time, varint loops, bool bounce only when loops is not 1,
//              float32 preload
//   events     int32 length, then: varint n, n x (string name, float32 time)
//   channels   int32 length, then: varint n, n channel descriptions
//   key count  int32 N, the key blocks that follow; 0 ends the file here
//   N keys     int32 length, then: varint channel index (position in the
//              channel list), uint16 time quantised in the channel's range
//              (codec dequantise()), the value in the channel kind's
//              single-key encoding (AnimationChannel::insertKey)
//
// A channel description: uint8 channel tag, string name, varint the channel's
// total number of keys, float32 range start, float32 range end, varint m, m
// string target names, then the kind's extra description
// (AnimationChannel::readStreamDescription: the vertex indices of a vertex
// channel, the followed channel and element of a path channel).
//
// The keys come one by one so that the animation can play before the file
// has ended; a writer puts them in the order they are wanted, usually by time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/payload_writer.h"
#include "core/wide_string.h"
#include "loader/container.h"
#include "scene/animation.h"
#include "scene/object_kind.h"

namespace kwm::loader {

inline constexpr std::array<uint8_t, 6> kAnimationStreamMagic = {'K', 'W', 'A', '1', '0', 0x1A};
// Magic, marker and the compression flag.
inline constexpr std::size_t kAnimationStreamHeaderSize = 7;

struct AnimationStreamHeader {
  bool autoStart = false;
  float animStart = 0.0f;
  int32_t loops = 1;
  // Written only when loops is not 1.
  bool bounce = false;
  float preload = 0.0f;
};

struct AnimationStreamChannel {
  scene::ObjectKind tag = scene::ObjectKind::positionChannel;
  WideString name;
  int32_t totalKeys = 0;
  float rangeStart = 0.0f;
  float rangeEnd = 0.0f;
  std::vector<WideString> targets;
  // The kind's extra description, encoded.
  std::vector<uint8_t> extra;
};

// Writes the blocks in the order they are called; the caller keeps the
// file's order (header, events, channels, key count, keys). Every block is
// written with its true length, so a file of any content can be made,
// including the malformed ones tests need.
class AnimationStreamWriter {
 public:
  void header(const AnimationStreamHeader& h);
  void events(std::span<const scene::AnimationEventMark> events);
  void channels(std::span<const AnimationStreamChannel> channels);
  void keyCount(int32_t n);
  void key(uint32_t channel, uint16_t quantisedTime, std::span<const uint8_t> value);
  // A block of any bytes behind an int32 length.
  void rawBlock(std::span<const uint8_t> bytes);
  // Bytes with no framing at all.
  void raw(std::span<const uint8_t> bytes);

  // The file: the 7-byte header, then the body as written, deflated when
  // asked. Empty when zlib fails.
  std::vector<uint8_t> file(Compression compression = Compression::deflate) const;
  std::span<const uint8_t> body() const { return body_.bytes(); }

 private:
  void block(const PayloadWriter& content);

  PayloadWriter body_;
};

struct AnimationStreamOptions {
  float preload = 0.0f;
  Compression compression = Compression::deflate;
};

// Writes `source` (its timing, events and channels with their keys; target
// names from the channels' targets) as a streamed animation file. Each
// channel's time range is its key times' range; the keys go in time order
// across all channels (channel order for equal times), the order in which
// playback needs them.
std::vector<uint8_t> writeAnimationStream(const scene::Animation& source,
                                          const AnimationStreamOptions& options);

}  // namespace kwm::loader
