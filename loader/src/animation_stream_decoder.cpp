/*
 * Decodes an animation stream pushed in chunks of any size and applies each piece to its
 * AnimationURL as soon as it is whole. consume() takes the magic and the compression flag, then
 * passes the body, inflated if need be, through feedBody() to the state machine. The body is a run
 * of length-prefixed blocks (header, events, channels), a key count and then one block per key;
 * completeBlock() hands each to its reader and moves the mode on. The first error is kept and
 * refuses all later bytes. finish() ends the stream once and decides whether it was whole.
 */
#include "loader/animation_stream_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "codec/payload_reader.h"
#include "inflate_front.h"
#include "loader/animation_stream_format.h"
#include "loop/locks.h"
#include "scene/channel.h"
#include "scene/world.h"

namespace kwm::loader {
namespace {

using scene::ObjectKind;

// The key count modes are left out on purpose: the count is completed before feedBody() would take
// the animation's lock, so streamKeysAnnounced() is called without that lock being held here.
bool isKeyMode(StreamMode mode) {
  return mode == StreamMode::keyLength0 || mode == StreamMode::keyLength || mode == StreamMode::key;
}

// The fewest bytes one channel description can take: tag, an empty name (its
// 0 unit), the key count, the range, the target count. A channel count that
// the block cannot hold is refused before anything is made.
constexpr std::size_t kMinChannelBytes = 1 + 2 + 1 + 4 + 4 + 1;
// The same for one event: an empty name and its time.
constexpr std::size_t kMinEventBytes = 2 + 4;

// Block lengths up to this are reserved at once; a longer block's buffer
// grows with the bytes that actually come, as for the world decoder's
// payloads.
constexpr std::size_t kBlockReserveLimit = kPayloadReserveLimit;

// Holds no state of its own, so one instance can serve every load; each load gets its own decoder,
// owned by the caller. The decoder keeps a reference to the animation, which must therefore
// outlive it.
class StreamLoader final : public scene::AnimationStreamLoader {
 public:
  std::unique_ptr<scene::AnimationStreamLoad> beginLoad(scene::AnimationURL& animation,
                                                        bool bindAtOnce) override {
    return std::make_unique<AnimationStreamDecoder>(animation, bindAtOnce);
  }
};

}  // namespace

void installAnimationStreamLoader() {
  // A function-local static, because only its address is registered: it has to stay valid after
  // this function returns. Calling again registers the same object.
  static StreamLoader loader;
  scene::setAnimationStreamLoader(&loader);
}

AnimationStreamDecoder::AnimationStreamDecoder(scene::AnimationURL& animation, bool bindAtOnce,
                                               const scene::ObjectFactory& factory)
    : animation_(animation), factory_(factory) {
  s_.bindAtOnce = bindAtOnce;
}

AnimationStreamDecoder::~AnimationStreamDecoder() {
  // Needed only for a load dropped before finish(), which ends zlib itself and clears the flag so
  // that it is not ended twice.
  if (s_.inflateReady) inflateEnd(&s_.zlib);
}

// Keeps the first error, so a later failure caused by it cannot hide the real reason. It returns
// false so that callers can record and refuse in one statement.
bool AnimationStreamDecoder::fail(StreamError error) {
  if (s_.error == StreamError::none) s_.error = error;
  return false;
}

bool AnimationStreamDecoder::consume(std::span<const uint8_t> bytes) {
  if (failed() || s_.finished) return false;
  std::size_t used = 0;
  // Set up whatever the flag says, as for the world container.
  switch (front::takeHeader(
      s_.headerLeft, s_.compressed, bytes, used, [this](uint8_t b) { return consumeByte(b); },
      [this] { return startInflate(); })) {
    case front::HeaderEnd::body:
      break;
    case front::HeaderEnd::refused:
      return false;
    case front::HeaderEnd::initFailed:
      return fail(StreamError::inflateInit);
  }
  // The header may end in the middle of a chunk; `used` says how many bytes it took, and whatever
  // follows is already body.
  const std::span<const uint8_t> body = bytes.subspan(used);
  if (body.empty()) return true;
  if (s_.compressed) return inflateBody(body);
  return feedBody(body.data(), body.size());
}

bool AnimationStreamDecoder::startInflate() {
  if (!front::startInflate(s_.zlib, s_.inflateReady, allocator_)) return false;
  // The wide window is worth its memory only when there is something to inflate, so a plain body
  // never allocates it. The allocation does not throw; a null pointer is a valid outcome that
  // inflateBody() checks.
  if (fastPath_ && s_.compressed) {
    s_.wideWindow.reset(new (std::nothrow) uint8_t[kWideInflateWindowSize]);
    // Without it, the format's own window does.
  }
  return true;
}

bool AnimationStreamDecoder::inflateBody(std::span<const uint8_t> input) {
  // Pointer and size are chosen by the same condition, so zlib is never told of more room than the
  // chosen window has.
  uint8_t* const window = fastPath_ && s_.wideWindow ? s_.wideWindow.get() : s_.window.data();
  const std::size_t room = fastPath_ && s_.wideWindow ? kWideInflateWindowSize : s_.window.size();
  // Bytes after the zlib stream are not part of the body.
  switch (front::inflateChunk(
      s_.zlib, input,
      [&] {
        return front::Output{window, room};
      },
      [this](const uint8_t* bytes, std::size_t produced) {
        return produced == 0 || feedBody(bytes, produced);
      })) {
    case front::InflateEnd::waiting:
      return true;
    case front::InflateEnd::refused:
      // Whoever refused the bytes has already recorded why, so no error is set here.
      return false;
    case front::InflateEnd::corrupt:
      return fail(StreamError::inflate);
  }
  return false;
}

bool AnimationStreamDecoder::feedBody(const uint8_t* bytes, std::size_t count) {
  // Past the channel block only keys follow, which need the animation's lock
  // and no other (the channel block takes the world lock, which goes before
  // it): it is taken once for the run of keys this call holds.
  std::optional<loop::ScopedMutexLock> keysLock;
  if (!keysLocked_ && isKeyMode(s_.mode)) {
    keysLock.emplace(animation_.lockHandle());
    keysLocked_ = true;
  }
  const bool ok = feedBlocks(bytes, count);
  // Only the call that took the lock clears the flag. The lock itself goes at the end of this
  // scope, whether the bytes were accepted or not.
  if (keysLock) keysLocked_ = false;
  return ok;
}

bool AnimationStreamDecoder::feedBlocks(const uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  while (i < count) {
    const bool collecting = s_.mode == StreamMode::header || s_.mode == StreamMode::events ||
                            s_.mode == StreamMode::channels || s_.mode == StreamMode::key;
    if (fastPath_ && collecting && !failed()) {
      // Entered only in a collecting mode with remaining > 0, which the
      // machine guarantees (beginBlock refuses a length of 0).
      const std::size_t available = count - i;
      // Nothing is collected yet and the whole block lies in this memory, so it is parsed in place
      // without a copy. With 40 bytes remaining and 100 available, the reader gets those 40 and
      // the loop goes on with the other 60. With only 30 available, they are appended below and
      // the last 10 complete the block on a later call.
      if (s_.block.empty() && s_.remaining <= available) {
        const std::size_t length = s_.remaining;
        s_.remaining = 0;
        if (!completeBlock(std::span(bytes + i, length))) return false;
        i += length;
        continue;
      }
      const std::size_t take = std::min<std::size_t>(available, s_.remaining);
      if (!appendBlock(bytes + i, take)) return false;
      i += take;
      s_.remaining -= static_cast<uint32_t>(take);
      if (s_.remaining == 0 && !completeBlock(s_.block)) return false;
      continue;
    }
    if (!consumeByte(bytes[i++])) return false;
  }
  return true;
}

bool AnimationStreamDecoder::consumeByte(uint8_t byte) {
  if (failed()) return false;
  switch (s_.mode) {
    case StreamMode::magic0:
    case StreamMode::magic1:
    case StreamMode::magic2:
    case StreamMode::magic3:
    case StreamMode::magic4:
    case StreamMode::marker: {
      // The mode's number doubles as the index into the magic, so these modes must stay
      // consecutive from 0, and the one after `marker` must be `headerLength`.
      const auto index = static_cast<std::size_t>(s_.mode);
      if (byte != kAnimationStreamMagic[index]) return fail(StreamError::badMagic);
      s_.mode = static_cast<StreamMode>(index + 1);
      return true;
    }
    case StreamMode::headerLength:
      // The header's length is a single byte, unlike the four-byte lengths of the other blocks, so
      // a header holds at most 255 bytes.
      return beginBlock(byte, StreamMode::header);
    case StreamMode::eventLength0:
    case StreamMode::channelLength0:
    case StreamMode::keyCount0:
    case StreamMode::keyLength0:
      s_.word = byte;
      s_.wordBytes = 1;
      // Each first-byte mode must be numbered directly before the mode that collects its other
      // three bytes.
      s_.mode = static_cast<StreamMode>(static_cast<int32_t>(s_.mode) + 1);
      return true;
    case StreamMode::eventLength:
    case StreamMode::channelLength:
    case StreamMode::keyCount:
    case StreamMode::keyLength:
      // Least significant byte first: wordBytes is 1, 2 and 3 here, giving shifts of 8, 16 and 24.
      // The bytes 01 02 00 00 make 1 + 2 * 256 = 513.
      s_.word |= static_cast<uint32_t>(byte) << (8 * s_.wordBytes);
      if (++s_.wordBytes < 4) return true;
      return wordComplete();
    case StreamMode::header:
    case StreamMode::events:
    case StreamMode::channels:
    case StreamMode::key:
      if (!appendBlock(&byte, 1)) return false;
      if (--s_.remaining > 0) return true;
      return completeBlock(s_.block);
    case StreamMode::end:
      return fail(StreamError::dataAfterEnd);
  }
  return false;
}

bool AnimationStreamDecoder::wordComplete() {
  const uint32_t word = s_.word;
  // Lengths and the count are int32 in the file; a negative one has no
  // meaning.
  if (word > static_cast<uint32_t>(INT32_MAX)) return fail(StreamError::badLength);
  switch (s_.mode) {
    case StreamMode::eventLength:
      return beginBlock(word, StreamMode::events);
    case StreamMode::channelLength:
      return beginBlock(word, StreamMode::channels);
    case StreamMode::keyLength:
      return beginBlock(word, StreamMode::key);
    case StreamMode::keyCount:
      s_.keysLeft = word;
      // With no keys announced the stream is over, and any further byte is an error. Otherwise the
      // machine returns to keyLength0 after each key.
      s_.mode = word == 0 ? StreamMode::end : StreamMode::keyLength0;
      animation_.streamKeysAnnounced();
      return true;
    default:
      return false;
  }
}

bool AnimationStreamDecoder::beginBlock(uint32_t length, StreamMode next) {
  // Every block starts with a field of at least one byte.
  if (length == 0) return fail(StreamError::emptyBlock);
  // `remaining` counts down as bytes arrive, while `length` stays as the limit up to which the
  // buffer may grow.
  s_.length = s_.remaining = length;
  s_.block.clear();
  // A buffer above 1 MiB that is larger than this block needs is given back, so one huge channel
  // block does not hold its memory through thousands of small keys. Smaller buffers are kept and
  // reused.
  if (s_.block.capacity() > (std::size_t{1} << 20) && s_.block.capacity() > length) s_.block.release();
  if (!s_.block.reserve(std::min<std::size_t>(length, kBlockReserveLimit)))
    return fail(StreamError::outOfMemory);
  s_.mode = next;
  return true;
}

bool AnimationStreamDecoder::appendBlock(const uint8_t* bytes, std::size_t count) {
  return s_.block.append(bytes, count, s_.length) || fail(StreamError::outOfMemory);
}

bool AnimationStreamDecoder::completeBlock(std::span<const uint8_t> block) {
  bool ok = false;
  StreamMode next = StreamMode::keyLength0;
  switch (s_.mode) {
    case StreamMode::header:
      ok = readHeader(block);
      next = StreamMode::eventLength0;
      break;
    case StreamMode::events:
      ok = readEvents(block);
      next = StreamMode::channelLength0;
      break;
    case StreamMode::channels:
      ok = readChannels(block);
      next = StreamMode::keyCount0;
      break;
    case StreamMode::key:
      ok = readKey(block);
      break;
    default:
      break;
  }
  // Cleared only after the reader has run, since `block` may be a view of this very buffer. The
  // mode moves on only on success, so after a failure it still tells which block was bad.
  s_.block.clear();
  if (!ok) return false;
  s_.mode = next;
  return true;
}

bool AnimationStreamDecoder::readHeader(std::span<const uint8_t> block) {
  PayloadReader in(block);
  bool autoStart = false;
  float animStart = 0.0f;
  uint32_t loops = 0;
  // The reads are not checked one by one; a failure stays set in the reader and is tested once
  // before anything reaches the animation.
  in.readBool(autoStart);
  in.readFloat32(animStart);
  in.readVarint(loops);
  std::optional<bool> bounce;
  // The bounce flag is in the file only when the loop count is not 1, so 0 has one too. Reading it
  // unconditionally would shift the preload field. The optional lets the animation tell an absent
  // flag from a false one.
  if (!in.failed() && loops != 1) {
    bool b = false;
    if (in.readBool(b)) bounce = b;
  }
  float preload = 0.0f;
  in.readFloat32(preload);
  if (in.failed()) return fail(StreamError::badHeader);
  // A count beyond int32 is as endless as the largest one.
  const auto n = static_cast<int32_t>(std::min<uint32_t>(loops, INT32_MAX));
  animation_.applyStreamHeader(autoStart, animStart, n, bounce, preload);
  return true;
}

bool AnimationStreamDecoder::readEvents(std::span<const uint8_t> block) {
  PayloadReader in(block);
  uint32_t n = 0;
  // Dividing the bytes left avoids the overflow that multiplying an untrusted count could cause:
  // 20 bytes left allow at most 3 events of 6 bytes. Events added before a bad one stay in the
  // animation.
  if (!in.readVarint(n) || n > in.remaining() / kMinEventBytes) return fail(StreamError::badEvents);
  for (uint32_t i = 0; i < n; ++i) {
    WideString name;
    float time = 0.0f;
    if (!in.readString(name) || !in.readFloat32(time)) return fail(StreamError::badEvents);
    animation_.addEvent(std::move(name), time);
  }
  return true;
}

bool AnimationStreamDecoder::readChannels(std::span<const uint8_t> block) {
  PayloadReader in(block);
  uint32_t n = 0;
  if (!in.readVarint(n) || n > in.remaining() / kMinChannelBytes) return fail(StreamError::badChannels);
  scene::World* world = animation_.world();
  std::optional<loop::WorldLock> lock;
  // Held for the whole block, because creating channels and binding targets both work on the
  // world. An animation without a world is still read, with no lock and nothing bound.
  if (world) lock.emplace(world->lockHandle());
  s_.deferred.clear();
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t tag = 0;
    WideString name;
    uint32_t total = 0;
    scene::AnimationURL::StreamChannel info;
    uint32_t m = 0;
    in.readUint8(tag);
    in.readString(name);
    in.readVarint(total);
    in.readFloat32(info.rangeStart);
    in.readFloat32(info.rangeEnd);
    // Each target name is at least its 0 unit.
    if (!in.readVarint(m) || m > in.remaining() / 2) return fail(StreamError::badChannels);
    // Only a tag whose class is a channel makes one.
    if (!factory_.has(static_cast<ObjectKind>(tag))) return fail(StreamError::badChannels);
    info.totalKeys = static_cast<int32_t>(std::min<uint32_t>(total, INT32_MAX));
    std::vector<WideString> targets(m);
    for (auto& target : targets)
      if (!in.readString(target)) return fail(StreamError::badChannels);
    std::unique_ptr<scene::WorldObject> made =
        factory_.create(static_cast<ObjectKind>(tag), std::move(name), world);
    auto* channel = dynamic_cast<scene::AnimationChannel*>(made.get());
    // A null `made` means the factory produced nothing; a non-null one is an object of another
    // class, which `made` still owns and frees on return.
    if (!channel) return fail(made ? StreamError::badChannels : StreamError::outOfMemory);
    made.release();
    std::unique_ptr<scene::AnimationChannel> owned(channel);
    if (!channel->readStreamDescription(in)) return fail(StreamError::badChannels);
    // Taken before the channel is added, so it is the new channel's index. Binding has to wait
    // until after the add, because bindTarget() looks the channel up by this index.
    const int index = animation_.channelCount();
    animation_.addStreamChannel(std::move(owned), info);
    for (auto& target : targets) {
      if (s_.bindAtOnce) {
        bindTarget(index, target);
      } else {
        s_.deferred.emplace_back(index, std::move(target));
      }
    }
  }
  return true;
}

// Looks for a scene node first, then a material, so a node wins when both share the name. If
// neither exists, a general transform of that name is made and the animation keeps it, giving the
// channel something to drive. The caller holds the world lock whenever there is a world.
void AnimationStreamDecoder::bindTarget(int index, const WideString& name) {
  scene::AnimationChannel* channel = animation_.channel(index);
  scene::World* world = animation_.world();
  if (!channel || !world) return;
  scene::WorldObject* target = world->findSceneNode(name);
  if (!target) target = world->findMaterial(name);
  if (!target) {
    std::unique_ptr<scene::WorldObject> made = factory_.create(ObjectKind::generalTransform, name, world);
    target = made.get();
    animation_.keepMadeTarget(std::move(made));
  }
  // A target of a kind the channel cannot animate is passed over.
  if (target) channel->addTarget(target);
}

void AnimationStreamDecoder::bindDeferredTargets() {
  // Set first, so a channel block that arrives after this call binds its targets directly. The
  // waiting list is moved out, which makes a second call do nothing.
  s_.bindAtOnce = true;
  std::vector<std::pair<int, WideString>> deferred = std::move(s_.deferred);
  s_.deferred.clear();
  if (deferred.empty()) return;
  std::optional<loop::WorldLock> lock;
  if (scene::World* world = animation_.world()) lock.emplace(world->lockHandle());
  for (const auto& [index, name] : deferred) bindTarget(index, name);
}

bool AnimationStreamDecoder::readKey(std::span<const uint8_t> block) {
  PayloadReader in(block);
  uint32_t index = 0;
  uint16_t q = 0;
  if (!in.readVarint(index) || !in.readUint16(q)) return fail(StreamError::shortKey);
  std::optional<loop::ScopedMutexLock> lock;
  // Keys can arrive without feedBody()'s lock, for instance when the chunk also held the key count
  // and so began in an earlier mode. The lock is then taken for each key; taking it while
  // keysLocked_ is set would lock it twice.
  if (!keysLocked_) lock.emplace(animation_.lockHandle());
  // The reader now stands after the index and `q`; the channel's value is read from the rest of
  // the block.
  switch (animation_.insertStreamKey(index, q, in)) {
    case scene::AnimationURL::KeyResult::inserted:
      --s_.keysLeft;
      return true;
    case scene::AnimationURL::KeyResult::noChannel:
      return fail(StreamError::badChannelIndex);
    case scene::AnimationURL::KeyResult::badValue:
      return fail(StreamError::shortKey);
  }
  return false;
}

bool AnimationStreamDecoder::finish() {
  if (s_.finished) return false;
  // Set before anything can fail, so that consume() and a second finish() are refused whatever the
  // result.
  s_.finished = true;
  if (s_.inflateReady) {
    inflateEnd(&s_.zlib);
    s_.inflateReady = false;
  }
  s_.wideWindow.reset();
  s_.block.release();
  if (failed()) return false;
  // A stream with keys ends in keyLength0, waiting for a length that does not come, and is whole
  // only once all announced keys are in. The `end` mode is reached only when the count was 0.
  const bool whole = s_.mode == StreamMode::end || (s_.mode == StreamMode::keyLength0 && s_.keysLeft <= 0);
  return whole || fail(StreamError::truncated);
}

}  // namespace kwm::loader
