// AnimationStreamDecoder: the push decoder of a streamed animation file
// (animation_stream_format.h), filling one AnimationURL as the file arrives.
//
// The same design as the world decoder: chunks of any size, each byte
// consumed once; a front end that takes the 7-byte header (split anywhere
// across chunks) and then hands the body on as it is or inflates it in
// 256-byte steps; one state machine that every body byte reaches. Each block
// is collected whole and acted on at its last byte: the header sets the
// animation's timing, the events are added, the channels are made through the
// ObjectFactory and bound to their targets, and each key block inserts one key
// into its channel under the channel's lock, so the animation can play what
// it has while the rest is still coming.
//
// State machine (Mode; the numbers are part of the format's description):
//
//   0 -'K'-> 1 -'W'-> 2 -'A'-> 3 -'1'-> 4 -'0'-> 5 -0x1A-> (flag byte) -> 6
//   6 -header length-> 7 -header bytes-> 8
//   8 -> 9 (three more length bytes) -> 10 -event block-> 11
//   11 -> 12 -> 13 -channel block-> 14
//   14 -> 15 (key count, four bytes) -> 16, or 19 when the count is 0
//   16 -> 17 (key block length) -> 18 -key block-> 16
//   19 -any byte-> fails (data after the end)
//
// Errors are sticky and classified (StreamError): the first one refuses that
// byte and every later one, consume() and finish() return false, and the
// animation keeps the channels and keys read before it. Every block is read
// within its own length: a block length of 0 cannot hold the block's first
// field and is refused (emptyBlock), as is a length above 2^31 - 1
// (badLength); a key block naming a channel the list does not have
// (badChannelIndex) or shorter than its channel's key value (shortKey) inserts
// nothing. Key blocks beyond the announced count are accepted; a file that
// ends before the announced keys (or inside any block) fails at finish()
// (truncated). Bytes that a block has after its fields are passed over.
//
// Targets: a channel's targets are looked up by name as its block arrives
// when the pass binds at once (the animation's world has its lists), and
// otherwise kept as (channel, name) until bindDeferredTargets(), which the
// animation calls from its world's post-install action. A name is a scene
// node under the scene root, else a material, else a new general transform
// of that name that the animation keeps.
//
// Threads: the browser's thread only. Channel blocks and deferred bindings
// take the world lock; keys take only their channel's lock (the update thread
// may be applying the channel) and the header the animation's.
#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/wide_string.h"
#include "loader/world_stream_decoder.h"
#include "scene/animation_stream_loader.h"
#include "scene/animation_url.h"
#include "scene/object_factory.h"

namespace kwm::loader {

enum class StreamMode : int32_t {
  magic0 = 0,           // waiting for 'K'
  magic1 = 1,           // waiting for 'W'
  magic2 = 2,           // waiting for 'A'
  magic3 = 3,           // waiting for '1'
  magic4 = 4,           // waiting for '0'
  marker = 5,           // waiting for 0x1A (the flag byte after it goes to the front end)
  headerLength = 6,     // waiting for the header block's uint8 length
  header = 7,           // waiting for header bytes
  eventLength0 = 8,     // waiting for the event block length's first byte
  eventLength = 9,      // waiting for its other three bytes
  events = 10,          // waiting for event block bytes
  channelLength0 = 11,  // waiting for the channel block length's first byte
  channelLength = 12,   // waiting for its other three bytes
  channels = 13,        // waiting for channel block bytes
  keyCount0 = 14,       // waiting for the key count's first byte
  keyCount = 15,        // waiting for its other three bytes
  keyLength0 = 16,      // waiting for a key block length's first byte (or the end)
  keyLength = 17,       // waiting for its other three bytes
  key = 18,             // waiting for key block bytes
  end = 19,             // a key count of 0 ended the file; waiting for nothing
};

// Every error is sticky; the mode stays where the error was found.
enum class StreamError : uint8_t {
  none,
  badMagic,         // the header was not "KWA10" 0x1A
  dataAfterEnd,     // a byte followed a key count of 0
  inflateInit,      // zlib could not be set up
  inflate,          // zlib found corrupt data or ran out of memory
  emptyBlock,       // a block length of 0
  badLength,        // a block length or key count above 2^31 - 1
  badHeader,        // the header block ended before its fields
  badEvents,        // the event block is short or malformed
  badChannels,      // the channel block is short or malformed, or a tag is no channel kind
  badChannelIndex,  // a key block names a channel the list does not have
  shortKey,         // a key block ended before its time or value
  outOfMemory,      // a block buffer could not be had, or the factory made nothing
  truncated,        // finish() came inside a block or before the announced keys
};

// All the decoder's state, in one place so that a test can look at any of it
// between two bytes; every counter of the machine lives here.
// The fast path's inflate window. zlib's fast loop runs only while its output
// has room for a longest match (258 bytes) and more; in a 256-byte window it
// never does, and inflation goes at about a third of its speed. A fixed 16 KiB
// keeps the decoder's memory independent of the file as well.
inline constexpr std::size_t kWideInflateWindowSize = std::size_t{16} << 10;

struct AnimationStreamState {
  z_stream zlib{};
  bool inflateReady = false;
  // The 256-byte steps of the format, which the careful path inflates in.
  std::array<uint8_t, kInflateWindowSize> window{};
  // The fast path's window (allocated at the flag byte of a compressed body).
  std::unique_ptr<uint8_t[]> wideWindow;
  bool compressed = false;
  // Header bytes still expected by the front end: 6 at creation, -1 once the
  // flag byte has been read.
  int32_t headerLeft = 6;
  StreamMode mode = StreamMode::magic0;
  StreamError error = StreamError::none;
  // A four-byte length or count being assembled, and its bytes so far.
  uint32_t word = 0;
  int32_t wordBytes = 0;
  // The block being collected: its length, the bytes still to come, and the
  // bytes so far (empty while the fast path reads a block in place).
  uint32_t length = 0;
  uint32_t remaining = 0;
  PayloadBuffer block;
  // Key blocks still announced; may go below 0 (extra blocks are accepted).
  int64_t keysLeft = 0;
  // Targets bound as channels arrive, or kept here for bindDeferredTargets.
  bool bindAtOnce = false;
  std::vector<std::pair<int, WideString>> deferred;
  bool finished = false;
};

class AnimationStreamDecoder final : public scene::AnimationStreamLoad {
 public:
  // Fills `animation`, whose stream the caller has reset; `factory` makes the
  // channels and targets and must outlive the decoder, which must go before
  // the animation.
  AnimationStreamDecoder(scene::AnimationURL& animation, bool bindAtOnce,
                         const scene::ObjectFactory& factory = scene::objectFactory());
  ~AnimationStreamDecoder() override;
  AnimationStreamDecoder(const AnimationStreamDecoder&) = delete;
  AnimationStreamDecoder& operator=(const AnimationStreamDecoder&) = delete;

  // Pushes one chunk. False means the file is bad; every later call is
  // refused.
  bool consume(std::span<const uint8_t> bytes);
  bool consume(const uint8_t* bytes, std::size_t count) override { return consume(std::span(bytes, count)); }
  // The file has ended: true when it ended after a key count of 0 or at a key
  // block boundary with every announced key block read. Only the first call
  // does anything; zlib's state is released.
  bool finish() override;
  // Binds the kept (channel, name) pairs and binds later channels at once.
  void bindDeferredTargets() override;

  // One body byte into the state machine.
  bool consumeByte(uint8_t byte);

  // The fast path (on by default) inflates into a wider window
  // (kWideInflateWindowSize), collects a block's bytes from a chunk or the
  // window in one go, and reads a block that lies whole there in place; off,
  // every body byte goes through the 256-byte window and consumeByte(). Both
  // give the same animation. Set before the first byte.
  void setFastPath(bool on) { fastPath_ = on; }
  // Takes effect for the inflateInit at the flag byte.
  void setInflateAllocator(const InflateAllocator& allocator) { allocator_ = allocator; }

  const AnimationStreamState& state() const { return s_; }
  StreamMode mode() const { return s_.mode; }
  StreamError error() const { return s_.error; }
  bool failed() const { return s_.error != StreamError::none; }

 private:
  bool fail(StreamError error);
  bool startInflate();
  bool inflateBody(std::span<const uint8_t> input);
  bool feedBody(const uint8_t* bytes, std::size_t count);
  bool feedBlocks(const uint8_t* bytes, std::size_t count);
  // A four-byte length or count is complete.
  bool wordComplete();
  // Sets up the collection of a block of `length` bytes that follows in
  // `next`; `emptyBlock` for a length of 0.
  bool beginBlock(uint32_t length, StreamMode next);
  bool appendBlock(const uint8_t* bytes, std::size_t count);
  // The block being collected is complete: act on it.
  bool completeBlock(std::span<const uint8_t> block);
  bool readHeader(std::span<const uint8_t> block);
  bool readEvents(std::span<const uint8_t> block);
  bool readChannels(std::span<const uint8_t> block);
  bool readKey(std::span<const uint8_t> block);
  // Looks up or makes the target `name` and binds it to channel `index`;
  // under the world lock.
  void bindTarget(int index, const WideString& name);

  AnimationStreamState s_;
  scene::AnimationURL& animation_;
  const scene::ObjectFactory& factory_;
  InflateAllocator allocator_;
  bool fastPath_ = true;
  // feedBody holds the animation's lock for a run of keys.
  bool keysLocked_ = false;
};

// The decoder as the process's animation stream loader
// (scene/animation_stream_loader.h); called once at module start.
void installAnimationStreamLoader();

}  // namespace kwm::loader
