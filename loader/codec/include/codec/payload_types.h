// Values shared by PayloadReader and PayloadWriter: the array element types,
// the quantisation rule and the reference check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kwm {

// Element of a vec2array.
struct Float2 {
  float x = 0.0f;
  float y = 0.0f;

  float operator[](int i) const { return i == 0 ? x : y; }
  float& operator[](int i) { return i == 0 ? x : y; }
  friend bool operator==(const Float2&, const Float2&) = default;
};

// Element of a vec4array, and of a vec3array: vec3 elements are kept in memory
// with a fourth float so that vertex and key arrays have a 16-byte stride. The
// reader sets that fourth float to 0 and the writer ignores it.
struct alignas(16) Float4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  friend bool operator==(const Float4&, const Float4&) = default;
};

// Arrays of more than this many elements are written in the quantised form.
inline constexpr std::size_t kMaxPlainArrayLength = 3;

// intarray values that allow the varint form.
inline constexpr int32_t kMaxVarintArrayValue = 32768;

// The quantised step factor, kept as the file format states it rather than as
// 1 / 65535: the two differ by about 2^-32 relative, and files written by other
// tools decode to the values those tools expect only with this one. Both
// numbers are exact in float and double.
inline constexpr double kQuantisedScale = 65537.0 / 4294967296.0;

// value = lo + (hi - lo) * 65537 / 4294967296 * q, evaluated in double and
// rounded to float once, so that the result depends on the formula and not on
// the order of float roundings. For finite lo <= hi the result lies in lo..hi
// (q = 65535 gives hi less (hi - lo) * 2^-32). Non-finite lo or hi give a
// non-finite result, never undefined behaviour.
inline float dequantise(float lo, float hi, uint16_t q) {
  const double step = (static_cast<double>(hi) - static_cast<double>(lo)) * kQuantisedScale;
  return static_cast<float>(static_cast<double>(lo) + step * static_cast<double>(q));
}

// The fraction of a step below the next integer within which quantise()
// takes that integer. 1/64 of a step is far above the error of a value read
// back from its step (2^-32 relative from the format's step factor, and one
// float rounding of the value, which stays below 1/64 of a step while |value|
// is under about four times hi - lo; beyond that a float cannot hold a step
// apart anyway) and far below the step itself.
inline constexpr double kQuantiseSnap = 1.0 / 64.0;

// q = integer part of (value - lo) * 65535 / (hi - lo), or of (value - lo) * 1
// when hi = lo, taken as the next integer when it falls within kQuantiseSnap
// below it, so that quantise(dequantise(lo, hi, q), lo, hi) == q; evaluated in
// double so that hi - lo cannot overflow. The result is clamped to 0..65535,
// which only matters for values outside lo..hi. Non-finite values: NaN and
// -inf give 0 (lo), +inf gives 65535 (hi).
uint16_t quantise(float value, float lo, float hi);

// How a `ref` field relates to the decoder's object table. The table's slot 0
// is the null object, so tableSize is the number of objects read so far plus 1
// and valid indices are 1 .. tableSize - 1.
enum class RefKind {
  None,     // index 0: no object
  Object,   // an object of an earlier record
  Invalid,  // negative, or not read yet: must not be followed
};

constexpr RefKind classifyRef(int32_t index, std::size_t tableSize) {
  if (index == 0) return RefKind::None;
  if (index < 0 || static_cast<std::size_t>(index) >= tableSize) return RefKind::Invalid;
  return RefKind::Object;
}

}  // namespace kwm
