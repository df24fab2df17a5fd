// PayloadReader: a read cursor over exactly L bytes of one record payload.
//
// Two ways to get bytes in:
//  - reset(L) then append(): the reader owns a buffer of L bytes and a fill
//    cursor, so a push decoder can collect a payload byte by byte and read it
//    once the last byte has arrived;
//  - the span constructor: the reader looks at bytes someone else keeps alive
//    (a payload that is already whole in memory, tests, fuzzing).
//
// Reads see only the bytes filled so far and never go past them.
//
// Failure is sticky. A read that needs more bytes than remain, or that finds
// malformed data (a string without its 0 unit, a varint longer than 5 bytes, a
// negative rgbarray count, a count that the remaining bytes cannot hold), sets
// failed() and returns false; so does every later read. A failed read leaves its
// output exactly as it was and does not move the cursor. An object can therefore
// read its fields straight into members that hold their defaults, in file
// order, and check failed() once: the fields after the cut keep their defaults.
//
// A failure is one of two kinds, and endedShort() tells them apart:
//  - the bytes stopped before a field did (a fixed-width field, an array or
//    list count, a string without its 0 unit, a varint, with too few bytes
//    left): the payload was cut, and what was read before the cut stands;
//  - the field's own bytes contradict the payload (a count that the remaining
//    bytes cannot hold, a negative count, a varint longer than 5 bytes, an
//    allocation that fails): the payload is malformed.
// Only the first failure counts; later reads fail without changing the kind.
//
// Array counts are checked against the remaining bytes before anything is
// allocated, so a hostile count can make an array no longer than the payload
// could encode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/payload_types.h"
#include "core/color.h"
#include "core/vec3.h"
#include "core/wide_string.h"

namespace kwm {

class PayloadReader {
 public:
  // An empty payload (L = 0); every read fails.
  PayloadReader() = default;
  // Reads the given bytes in place; they must outlive the reader's use of them.
  explicit PayloadReader(std::span<const uint8_t> bytes);

  // Owned mode: room for exactly `length` bytes, none filled, cursors at the
  // start, error cleared. False when the buffer cannot be allocated; the reader
  // is then empty.
  bool reset(uint32_t length);
  // Adds one byte at the fill cursor; false when the payload is already full
  // (or the reader is looking at outside bytes).
  bool append(uint8_t byte);
  // Adds as many of `bytes` as there is room for and returns how many.
  std::size_t append(std::span<const uint8_t> bytes);

  // L.
  std::size_t size() const { return size_; }
  std::size_t filled() const { return fill_; }
  bool complete() const { return fill_ == size_; }
  // The filled bytes (for checksums over a payload, such as the world's
  // content stamp).
  std::span<const uint8_t> bytes() const { return {data(), fill_}; }

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return fill_ - pos_; }
  bool atEnd() const { return pos_ == fill_; }
  bool failed() const { return failed_; }
  // The failure was the payload's end coming before a field's: a short
  // payload rather than a malformed one.
  bool endedShort() const { return failed_ && short_; }
  // Back to the first byte with the error cleared, to read the payload again.
  void rewind() {
    pos_ = 0;
    failed_ = false;
    short_ = false;
  }

  bool readUint8(uint8_t& out);
  bool readUint16(uint16_t& out);
  // 0 is false, any other byte true.
  bool readBool(bool& out);
  bool readInt32(int32_t& out);
  bool readFloat32(float& out);
  // Unsigned, 7 bits per byte, least significant group first. At most 5 bytes;
  // bits beyond the 32nd that a fifth byte carries are dropped.
  bool readVarint(uint32_t& out);
  // out.size() varints in a row, exactly as that many readVarint calls: returns
  // how many were read, and when that is fewer than out.size() the reader has
  // failed at the next one, with the ones before it in `out` and the cursor
  // past them. The bounds are checked once for the run of varints that cannot
  // reach the end of the bytes, not per byte.
  std::size_t readVarints(std::span<uint32_t> out);
  // UTF-16LE units up to and without the 0 unit that ends them.
  bool readString(WideString& out);
  // The raw int32 index; classifyRef() tells what it may be used for.
  bool readRef(int32_t& out);
  // 0xXXRRGGBB; the top byte is ignored.
  bool readRgb(ColorRGB& out);
  // 0xAARRGGBB.
  bool readArgb(ColorRGBA& out);
  bool readVec3(Vec3& out);

  // An int32 list length for lists that a caller reads element by element
  // (the world record's ref and string lists): fails when it is negative or
  // when n elements of at least minElementBytes each cannot fit in the bytes
  // that remain after it. minElementBytes must be at least 1.
  bool readCount(uint32_t& out, std::size_t minElementBytes);

  // The arrays replace `out` on success. The quantised forms are decoded with
  // dequantise(); vec3array elements get w = 0.
  bool readIntArray(std::vector<int32_t>& out);
  bool readFloatArray(std::vector<float>& out);
  bool readVec2Array(std::vector<Float2>& out);
  bool readVec3Array(std::vector<Float4>& out);
  // The same encoding into points, for callers that keep no w.
  bool readVec3Array(std::vector<Vec3>& out);
  bool readVec4Array(std::vector<Float4>& out);
  // A negative count is malformed.
  bool readRgbArray(std::vector<ColorRGB>& out);

 private:
  const uint8_t* data() const { return external_ != nullptr ? external_ : owned_.data(); }
  // The next n bytes, or null with the error set.
  const uint8_t* take(std::size_t n);
  bool fail() {
    failed_ = true;
    return false;
  }
  bool failShort() {
    if (!failed_) short_ = true;
    failed_ = true;
    return false;
  }
  // Shared by the float, vec2, vec3 and vec4 arrays: N components stored per
  // element of T.
  template <int N, typename T>
  bool readFloatTuples(std::vector<T>& out);

  std::vector<uint8_t> owned_;         // owned mode: the bytes filled so far
  const uint8_t* external_ = nullptr;  // span mode: the outside bytes
  std::size_t size_ = 0;
  std::size_t fill_ = 0;
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool short_ = false;  // the first failure was the end of the bytes
};

}  // namespace kwm
