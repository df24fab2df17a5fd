// WorldStreamDecoder: the push decoder of the world container (container.h).
//
// Bytes arrive in chunks of any size and are consumed once; the decoder never
// seeks and never holds the file. The front end takes the 7-byte header (split
// anywhere across chunks), then either hands the body on as it is or inflates
// it in 256-byte steps; every body byte reaches the record state machine,
// which turns each completed record into a live object through the
// ObjectFactory and the object's readPayload. The world being filled is shown
// only after install(), which the subclasses time: HostWorldDecoder for the
// plug-in's own worlds (stream, built-in progress world, saved state),
// ClipartWorldDecoder for a clipart's sub-world.
//
// Record state machine (Mode; the numbers are part of the format's
// description, so they are kept):
//
//   0 -'K'-> 2 -'W'-> 3 -'M'-> 4 -'2'-> 5 -'2'-> 6 -0x1A-> (flag byte) -> 7
//        any other byte in 0, 2..6 -> 17
//   7 -leading byte-> 8 -tag with a class or 255-> 9     (other tag -> 18)
//   9 -low byte-> 10 -high byte-> 9 while the unit is not 0, else 11
//   11 -> 12 -> 13 -> 14 (four length bytes; at 14 the payload buffer is set up)
//   14 or 15 -last payload byte (or L = 0 at 14)-> tag 255: 16, else object -> 7
//   16 -any byte-> 19
//
// Errors are sticky and classified (DecodeError). The three structural ones
// park the machine in a terminal mode (17, 18, 19) that refuses every later
// byte; the others (zlib, a payload its class cannot read, the factory making
// nothing, a stream that ends early) keep the mode where it was and refuse
// every later byte through the recorded error. After any error nothing more is
// built, and consume() and finish() return false.
//
// Threads: the browser's thread only. consume() and finish() take no world
// lock (the world being filled is not shown); install() takes it around the
// rebuild.
//
// Lifetime: the decoder must go before its world and its tracker. Objects that
// were never filed in the world (everything, when the end was not reached) are
// released with it.
#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/wide_string.h"
#include "loader/container.h"
#include "loader/object_table.h"
#include "loader/world_record.h"
#include "scene/download_tracker.h"
#include "scene/object_factory.h"
#include "scene/world.h"

namespace kwm::loader {

enum class DecoderMode : int32_t {
  magic0 = 0,            // waiting for 'K'
  magic1 = 2,            // waiting for 'W'
  magic2 = 3,            // waiting for 'M'
  magic3 = 4,            // waiting for the first '2'
  magic4 = 5,            // waiting for the second '2'
  marker = 6,            // waiting for 0x1A (the flag byte after it goes to the front end)
  leadingByte = 7,       // waiting for a record's leading byte
  tag = 8,               // waiting for the record's tag
  nameLow = 9,           // waiting for the low byte of a name unit
  nameHigh = 10,         // waiting for the high byte of a name unit
  length0 = 11,          // waiting for the payload length, least significant byte
  length1 = 12,          // waiting for length byte 1
  length2 = 13,          // waiting for length byte 2
  length3 = 14,          // waiting for length byte 3, the most significant
  payload = 15,          // waiting for payload bytes (`remaining` of them)
  end = 16,              // the end record has been read; waiting for nothing
  badMagic = 17,         // terminal: the header was not "KWM22" 0x1A
  tagWithoutClass = 18,  // terminal: a record's tag has no class
  dataAfterEnd = 19,     // terminal: a byte followed the end record
};

// Every error is sticky. Structural errors (badMagic, tagWithoutClass,
// dataAfterEnd) also park the machine in the terminal mode of the same name.
enum class DecodeError : uint8_t {
  none,
  badMagic,
  tagWithoutClass,
  dataAfterEnd,
  inflateInit,  // zlib could not be set up
  inflate,      // zlib found corrupt data or ran out of memory
  badPayload,   // a record payload is malformed, or the world record is short
                // (an object payload cut short keeps its later defaults)
  treeTooDeep,  // a group's child would nest the tree deeper than scene::kMaxTreeDepth
  outOfMemory,  // the factory made no object, or a buffer could not be had
  endMissing,   // finish() came before the end record
};

// zlib's allocation functions, replaceable so that tests can make inflate's
// allocations fail.
struct InflateAllocator {
  alloc_func alloc = Z_NULL;
  free_func free = Z_NULL;
  void* opaque = Z_NULL;
};

// Why the window is 256 bytes: the format inflates in fixed 256-byte output
// steps, so the memory the decoder holds does not grow with the file.
inline constexpr std::size_t kInflateWindowSize = 256;

// Payload lengths up to this are reserved in one go when the length field
// arrives; a longer payload's buffer grows with the bytes that actually come.
// A reservation is address space only (no page is touched before bytes are
// written), so a length field that promises gigabytes costs nothing until
// they arrive, while every payload of an ordinary world (a mesh of a few
// hundred thousand vertices is a few MiB) is allocated once at its length.
inline constexpr std::size_t kPayloadReserveLimit = std::size_t{64} << 20;

// The current record's payload bytes. Unlike a vector it grows without
// filling the new room, so that inflate can write straight into it.
class PayloadBuffer {
 public:
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }
  operator std::span<const uint8_t>() const { return bytes(); }

  // Room for at least n bytes in all, the bytes held kept. False when the
  // memory cannot be had.
  bool reserve(std::size_t n);
  // Room for `more` bytes after the held ones, growing geometrically up to
  // `limit` bytes in all (the payload's length).
  bool makeRoom(std::size_t more, std::size_t limit);
  bool append(const uint8_t* bytes, std::size_t count, std::size_t limit);
  // Where the next bytes go, and how many fit before the buffer must grow.
  uint8_t* tail() { return data_.get() + size_; }
  std::size_t room() const { return capacity_ - size_; }
  // `count` bytes were written at tail().
  void grew(std::size_t count) { size_ += count; }
  void clear() { size_ = 0; }
  void release();

 private:
  std::unique_ptr<uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// All the decoder's state, so that a test can look at any of it between two
// bytes. Every loop counter of the machine lives here, never on the stack.
struct DecoderState {
  DecoderState(scene::World& world, scene::DownloadTracker& tracker, bool installAtOnce);

  z_stream zlib{};
  bool inflateReady = false;
  std::array<uint8_t, kInflateWindowSize> window{};
  // The body's compression flag.
  bool compressed = false;
  // Header bytes still expected by the front end: 6 at creation, -1 once the
  // flag byte has been read.
  int32_t headerLeft = 6;
  DecoderMode mode = DecoderMode::magic0;
  DecodeError error = DecodeError::none;
  bool installAtOnce;
  scene::World* world;
  scene::DownloadTracker* tracker;
  // Also holds the post-install actions that the payload readers queue.
  ObjectTable objectTable;
  // The record being read.
  int32_t tag = 0;
  WideString name;
  uint16_t unit = 0;
  uint32_t length = 0;
  uint32_t remaining = 0;
  PayloadBuffer payload;
  // The object built from the last completed record.
  scene::WorldObject* lastObject = nullptr;
  // The end record, read when its last byte arrived; filed at install.
  WorldRecord worldRecord;
  std::vector<uint8_t> worldRecordPayload;
  bool finished = false;
  bool installed = false;
};

class WorldStreamDecoder {
 public:
  WorldStreamDecoder(const WorldStreamDecoder&) = delete;
  WorldStreamDecoder& operator=(const WorldStreamDecoder&) = delete;

  // Pushes one chunk. False means the stream is bad; every later call is
  // refused.
  virtual bool consume(std::span<const uint8_t> bytes);
  bool consume(const uint8_t* bytes, std::size_t length) { return consume(std::span(bytes, length)); }
  // The stream has ended: true when the body ended with the end record. Then,
  // for a world installed at once, install() and the tracker's startAll();
  // otherwise the tracker's begin(), which installs when the important
  // downloads are done (at once when there are none). Only the first call
  // does anything. The decoder may have been destroyed by the time a true
  // result is returned (the host releases it when the world is complete).
  virtual bool finish();
  // On a stream that failed with data after the end record, clears the world;
  // releases every object that was never filed in the world.
  virtual ~WorldStreamDecoder();

  // One body byte into the record state machine.
  virtual bool consumeByte(uint8_t byte);
  // Makes the world show what was decoded; only the first call does anything.
  virtual void install() = 0;

  const DecoderState& state() const { return s_; }
  DecoderMode mode() const { return s_.mode; }
  DecodeError error() const { return s_.error; }
  bool failed() const { return s_.error != DecodeError::none; }
  bool installed() const { return s_.installed; }
  scene::World& world() const { return *s_.world; }
  scene::DownloadTracker& tracker() const { return *s_.tracker; }

  // The fast path (on by default) takes the payload bytes that a chunk or an
  // inflate window holds in one go, reads a record whose payload lies whole in
  // that memory straight from it without copying, and inflates the rest of a
  // payload of a window or more straight into the payload buffer instead of
  // through the window. Off, every body byte goes through the 256-byte window
  // and consumeByte(). Both build the same objects.
  void setFastPath(bool on) { fastPath_ = on; }
  // Takes effect for the inflateInit at the flag byte.
  void setInflateAllocator(const InflateAllocator& allocator) { allocator_ = allocator; }

 protected:
  // `factory` must outlive the decoder.
  WorldStreamDecoder(scene::World& world, scene::DownloadTracker& tracker, bool installAtOnce,
                     const scene::ObjectFactory& factory);

  // The common part of install: clears the world and files the end record's
  // objects and settings (when the end was reached), then runs and drops the
  // post-install actions.
  void installContent();
  // Clipart sub-worlds install at finish whatever the flag says.
  virtual bool installsAtFinish() const { return s_.installAtOnce; }

 private:
  bool fail(DecodeError error);
  bool failStructural(DecodeError error, DecoderMode terminal);
  bool startInflate();
  // Each inflate step writes into the window or, on the fast path in a long
  // payload, into the payload buffer; the produced bytes are taken.
  bool inflateBody(std::span<const uint8_t> input);
  // Body bytes into the machine, through the fast path where it applies.
  bool feedBody(const uint8_t* bytes, std::size_t count);
  // The length is complete: set up the payload, or complete an empty record.
  bool beginPayload();
  // The record whose payload is `payload` is complete.
  bool completeRecord(std::span<const uint8_t> payload);
  // False (out of memory) when the buffer cannot grow.
  bool appendPayload(const uint8_t* bytes, std::size_t count);

  DecoderState s_;
  const scene::ObjectFactory& factory_;
  InflateAllocator allocator_;
  bool fastPath_ = true;
};

}  // namespace kwm::loader
