// PayloadWriter: the encodings of PayloadReader, appended to a growable buffer.
//
// The writer applies the file format's choice of form:
//  - float, vec2, vec3 and vec4 arrays of more than kMaxPlainArrayLength
//    elements are quantised, with lo and hi the per-component minimum and
//    maximum and each value stored as quantise(value, lo, hi); shorter ones are
//    written plainly. Non-finite values do not take part in lo and hi (a
//    component with no finite value gets lo = hi = 0) and quantise to lo (NaN,
//    -inf) or hi (+inf), so an array holding them still reads back finite;
//  - an intarray is written as varints when it is not empty and every value
//    lies in 0..32768, else plainly;
//  - bool as 0 or 1, rgb with the top byte 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "codec/payload_types.h"
#include "core/color.h"
#include "core/vec3.h"
#include "core/wide_string.h"

namespace kwm {

class PayloadWriter {
 public:
  // Empties the buffer for the next payload (its capacity is kept).
  void clear() { bytes_.clear(); }
  std::span<const uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  // Hands the buffer over and leaves the writer empty.
  std::vector<uint8_t> take() { return std::move(bytes_); }

  void writeUint8(uint8_t v) { bytes_.push_back(v); }
  void writeUint16(uint16_t v);
  void writeBool(bool v) { bytes_.push_back(v ? 1 : 0); }
  void writeInt32(int32_t v);
  void writeFloat32(float v);
  void writeVarint(uint32_t v);
  // The units, then a 0 unit. The encoding has no room for a 0 unit inside a
  // string (the reader would stop there and take the rest for the next
  // fields), so the string is written only up to its first 0 unit.
  void writeString(const WideString& s);
  // A position in the written-object list; 0 for none.
  void writeRef(int32_t index) { writeInt32(index); }
  void writeRgb(const ColorRGB& c) { writeU32(c.toFileWord()); }
  void writeArgb(const ColorRGBA& c) { writeU32(c.toFileWord()); }
  void writeVec3(const Vec3& v);

  // Array lengths must fit in an int32 (a longer one is a programming error).
  void writeIntArray(std::span<const int32_t> values);
  void writeFloatArray(std::span<const float> values);
  void writeVec2Array(std::span<const Float2> values);
  // Only x, y and z of each element are written.
  void writeVec3Array(std::span<const Float4> values);
  void writeVec4Array(std::span<const Float4> values);
  void writeRgbArray(std::span<const ColorRGB> values);

 private:
  void writeU32(uint32_t v);
  void writeCount(std::size_t n);
  template <int N, typename T>
  void writeFloatTuples(std::span<const T> values);

  std::vector<uint8_t> bytes_;
};

}  // namespace kwm
