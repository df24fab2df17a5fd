#include "loader/world_stream_decoder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <new>

#include "codec/payload_reader.h"
#include "inflate_front.h"
#include "loop/locks.h"

namespace kwm::loader {
namespace {

using scene::ObjectKind;

// A payload buffer left over from an earlier record is given back rather than
// kept for the decoder's life when it is larger than this and than the next
// payload.
constexpr std::size_t kKeptPayloadCapacity = std::size_t{1} << 20;

// The most one inflate call writes straight into a payload: large enough that
// inflate's fast loop runs, small enough to keep its output in the cache.
constexpr std::size_t kMaxDirectStep = std::size_t{256} << 10;

}  // namespace

bool PayloadBuffer::reserve(std::size_t n) {
  if (n <= capacity_) return true;
  std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[n]);
  if (!bigger) return false;
  if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  capacity_ = n;
  return true;
}

bool PayloadBuffer::makeRoom(std::size_t more, std::size_t limit) {
  if (more <= room()) return true;
  // Doubling, so that a payload longer than its first reservation is copied
  // a logarithmic number of times, but never past the payload's length.
  const std::size_t wanted = size_ + more;
  return reserve(std::clamp(2 * capacity_, wanted, std::max(wanted, limit)));
}

bool PayloadBuffer::append(const uint8_t* bytes, std::size_t count, std::size_t limit) {
  if (!makeRoom(count, limit)) return false;
  std::memcpy(tail(), bytes, count);
  size_ += count;
  return true;
}

void PayloadBuffer::release() {
  data_.reset();
  size_ = capacity_ = 0;
}

DecoderState::DecoderState(scene::World& target, scene::DownloadTracker& downloads, bool atOnce)
    : installAtOnce(atOnce), world(&target), tracker(&downloads), objectTable(&downloads) {}

WorldStreamDecoder::WorldStreamDecoder(scene::World& world, scene::DownloadTracker& tracker,
                                       bool installAtOnce, const scene::ObjectFactory& factory)
    : s_(world, tracker, installAtOnce), factory_(factory) {}

WorldStreamDecoder::~WorldStreamDecoder() {
  if (s_.mode == DecoderMode::dataAfterEnd) {
    loop::WorldLock lock(s_.world->lockHandle());
    s_.world->clear();
  }
  s_.objectTable.releaseOwned();
  if (s_.inflateReady) inflateEnd(&s_.zlib);
}

bool WorldStreamDecoder::fail(DecodeError error) {
  if (s_.error == DecodeError::none) s_.error = error;
  return false;
}

bool WorldStreamDecoder::failStructural(DecodeError error, DecoderMode terminal) {
  s_.mode = terminal;
  return fail(error);
}

bool WorldStreamDecoder::consume(std::span<const uint8_t> bytes) {
  if (failed()) return false;
  std::size_t used = 0;
  // Set up whatever the flag says, as the format has it; a plain body simply
  // never uses the stream.
  switch (front::takeHeader(
      s_.headerLeft, s_.compressed, bytes, used, [this](uint8_t b) { return consumeByte(b); },
      [this] { return startInflate(); })) {
    case front::HeaderEnd::body:
      break;
    case front::HeaderEnd::refused:
      return false;
    case front::HeaderEnd::initFailed:
      return fail(DecodeError::inflateInit);
  }
  const std::span<const uint8_t> body = bytes.subspan(used);
  if (body.empty()) return true;
  if (s_.compressed) return inflateBody(body);
  return feedBody(body.data(), body.size());
}

bool WorldStreamDecoder::startInflate() { return front::startInflate(s_.zlib, s_.inflateReady, allocator_); }

bool WorldStreamDecoder::inflateBody(std::span<const uint8_t> input) {
  // On the fast path a payload of a window or more is inflated straight into
  // its buffer, at most up to its end, so no byte of the next record lands
  // there; every other byte goes through the window.
  bool direct = false;
  auto output = [&]() -> front::Output {
    direct = fastPath_ && s_.mode == DecoderMode::payload && s_.remaining >= s_.window.size();
    if (!direct) return {s_.window.data(), s_.window.size()};
    const std::size_t step = std::min<std::size_t>(s_.remaining, kMaxDirectStep);
    if (!s_.payload.makeRoom(step, s_.length)) {
      fail(DecodeError::outOfMemory);
      return {};
    }
    return {s_.payload.tail(), std::min<std::size_t>({s_.payload.room(), s_.remaining, kMaxDirectStep})};
  };
  auto take = [&](uint8_t* bytes, std::size_t produced) {
    if (!direct) return produced == 0 || feedBody(bytes, produced);
    s_.payload.grew(produced);
    s_.remaining -= static_cast<uint32_t>(produced);
    return s_.remaining != 0 || completeRecord(s_.payload);
  };
  switch (front::inflateChunk(s_.zlib, input, output, take)) {
    case front::InflateEnd::waiting:
      return true;
    case front::InflateEnd::refused:
      return false;
    case front::InflateEnd::corrupt:
      return fail(DecodeError::inflate);
  }
  return false;
}

bool WorldStreamDecoder::feedBody(const uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  while (i < count) {
    if (fastPath_ && s_.mode == DecoderMode::payload && !failed()) {
      // Entered only in the payload mode with remaining > 0, which the
      // machine guarantees (an empty payload completes at length3).
      const std::size_t available = count - i;
      if (s_.payload.empty() && s_.remaining <= available) {
        const std::size_t length = s_.remaining;
        s_.remaining = 0;
        if (!completeRecord(std::span(bytes + i, length))) return false;
        i += length;
        continue;
      }
      const std::size_t take = std::min<std::size_t>(available, s_.remaining);
      if (!appendPayload(bytes + i, take)) return false;
      i += take;
      s_.remaining -= static_cast<uint32_t>(take);
      if (s_.remaining == 0 && !completeRecord(s_.payload)) return false;
      continue;
    }
    if (!consumeByte(bytes[i++])) return false;
  }
  return true;
}

bool WorldStreamDecoder::consumeByte(uint8_t byte) {
  if (failed()) return false;
  switch (s_.mode) {
    case DecoderMode::magic0:
    case DecoderMode::magic1:
    case DecoderMode::magic2:
    case DecoderMode::magic3:
    case DecoderMode::magic4:
    case DecoderMode::marker: {
      // Mode 0 checks magic byte 0; modes 2..6 check bytes 1..5.
      const int index = s_.mode == DecoderMode::magic0 ? 0 : static_cast<int>(s_.mode) - 1;
      if (byte != kContainerMagic[static_cast<std::size_t>(index)])
        return failStructural(DecodeError::badMagic, DecoderMode::badMagic);
      s_.mode =
          s_.mode == DecoderMode::marker ? DecoderMode::leadingByte : static_cast<DecoderMode>(index + 2);
      return true;
    }
    case DecoderMode::leadingByte:
      s_.mode = DecoderMode::tag;
      return true;
    case DecoderMode::tag:
      if (byte != kEndRecordTag && !factory_.has(static_cast<ObjectKind>(byte)))
        return failStructural(DecodeError::tagWithoutClass, DecoderMode::tagWithoutClass);
      s_.tag = byte;
      s_.name = WideString();
      s_.mode = DecoderMode::nameLow;
      return true;
    case DecoderMode::nameLow:
      s_.unit = byte;
      s_.mode = DecoderMode::nameHigh;
      return true;
    case DecoderMode::nameHigh:
      s_.unit = static_cast<uint16_t>(s_.unit | (byte << 8));
      if (s_.unit != 0) {
        // A name is as long as the stream makes it; only memory bounds it.
        try {
          s_.name.append(static_cast<char16_t>(s_.unit));
        } catch (const std::exception&) {
          return fail(DecodeError::outOfMemory);
        }
        s_.mode = DecoderMode::nameLow;
      } else {
        s_.length = 0;
        s_.mode = DecoderMode::length0;
      }
      return true;
    case DecoderMode::length0:
    case DecoderMode::length1:
    case DecoderMode::length2:
    case DecoderMode::length3: {
      const int shift = 8 * (static_cast<int>(s_.mode) - static_cast<int>(DecoderMode::length0));
      s_.length |= static_cast<uint32_t>(byte) << shift;
      if (s_.mode != DecoderMode::length3) {
        s_.mode = static_cast<DecoderMode>(static_cast<int>(s_.mode) + 1);
        return true;
      }
      return beginPayload();
    }
    case DecoderMode::payload:
      if (!appendPayload(&byte, 1)) return false;
      if (--s_.remaining > 0) return true;
      return completeRecord(s_.payload);
    case DecoderMode::end:
      return failStructural(DecodeError::dataAfterEnd, DecoderMode::dataAfterEnd);
    case DecoderMode::badMagic:
    case DecoderMode::tagWithoutClass:
    case DecoderMode::dataAfterEnd:
      return false;
  }
  return false;
}

bool WorldStreamDecoder::beginPayload() {
  s_.remaining = s_.length;
  if (s_.payload.capacity() > kKeptPayloadCapacity && s_.payload.capacity() > s_.length) s_.payload.release();
  s_.payload.clear();
  if (s_.length == 0) return completeRecord({});
  if (!s_.payload.reserve(std::min<std::size_t>(s_.length, kPayloadReserveLimit)))
    return fail(DecodeError::outOfMemory);
  s_.mode = DecoderMode::payload;
  return true;
}

bool WorldStreamDecoder::appendPayload(const uint8_t* bytes, std::size_t count) {
  return s_.payload.append(bytes, count, s_.length) || fail(DecodeError::outOfMemory);
}

bool WorldStreamDecoder::completeRecord(std::span<const uint8_t> payload) {
  PayloadReader in(payload);
  if (s_.tag == kEndRecordTag) {
    if (!s_.worldRecord.read(in)) return fail(DecodeError::badPayload);
    s_.worldRecordPayload.assign(payload.begin(), payload.end());
    // Now, not at the install: the downloads that finish() starts resolve
    // their URLs against it.
    if (!s_.worldRecord.basePath.empty()) {
      loop::WorldLock lock(s_.world->lockHandle());
      s_.world->setBasePathFromUrl(s_.worldRecord.basePath);
    }
    s_.mode = DecoderMode::end;
    return true;
  }
  std::unique_ptr<scene::WorldObject> object =
      factory_.create(static_cast<ObjectKind>(s_.tag), std::move(s_.name), s_.world);
  s_.name = WideString();
  if (!object) return fail(DecodeError::outOfMemory);
  scene::WorldObject* raw = object.get();
  s_.objectTable.append(std::move(object));
  s_.lastObject = raw;
  // A group that refuses a child for the depth bound says so to the table.
  const bool read = raw->readPayload(in, s_.objectTable);
  if (s_.objectTable.treeTooDeep()) return fail(DecodeError::treeTooDeep);
  // A payload cut short leaves the fields after the cut at their defaults and
  // the object in the world; only a malformed one refuses the stream.
  if (!read && !in.endedShort()) return fail(DecodeError::badPayload);
  s_.payload.clear();
  s_.mode = DecoderMode::leadingByte;
  return true;
}

bool WorldStreamDecoder::finish() {
  if (s_.finished) return false;
  s_.finished = true;
  if (failed()) return false;
  if (s_.mode != DecoderMode::end) return fail(DecodeError::endMissing);
  scene::DownloadTracker& downloads = *s_.tracker;
  if (installsAtFinish()) {
    install();
    downloads.startAll();
  } else {
    // Installs through the tracker's readiness notification.
    downloads.begin();
  }
  // Nothing of the decoder is touched from here on: the notifications may have
  // released it.
  return true;
}

void WorldStreamDecoder::installContent() {
  if (s_.installed) return;
  s_.installed = true;
  if (s_.mode == DecoderMode::end) {
    loop::WorldLock lock(s_.world->lockHandle());
    s_.world->clear();
    applyWorldRecord(s_.worldRecord, s_.worldRecordPayload, s_.objectTable, *s_.world);
  }
  // Taken out first: an action may queue no further actions that would run.
  std::vector<std::function<void()>> actions = s_.objectTable.takePostInstall();
  for (auto& action : actions) action();
}

}  // namespace kwm::loader
