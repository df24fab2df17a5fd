#include "codec/payload_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/assert.h"

namespace kwm {
namespace {

template <typename T>
float component(const T& element, int c) {
  // Must be resolved at compile time, since a plain float has no operator[] to instantiate.
  if constexpr (std::is_same_v<T, float>) {
    (void)c;
    return element;
  } else {
    return element[c];
  }
}

}  // namespace

uint16_t quantise(float value, float lo, float hi) {
  if (std::isnan(value)) return 0;
  if (std::isinf(value)) return value > 0 ? 65535 : 0;
  const double offset = static_cast<double>(value) - static_cast<double>(lo);
  const double range = static_cast<double>(hi) - static_cast<double>(lo);
  const double t = hi == lo ? offset : offset * 65535.0 / range;
  // Also catches a NaN t from non-finite lo or hi.
  if (!(t > 0.0)) return 0;
  if (t >= 65535.0) return 65535;
  // The integer part, except that a t a hair below the next integer counts as
  // that integer. A value read back from q decodes a little below q steps (the
  // format's step is 65537 / 2^32, 2^-32 short of 1 / 65535, and the value is
  // rounded to float), so the plain integer part would give q - 1 for many
  // elements, and every save and restore would move them one step further.
  // The snap makes writing what was read give the same q; a fresh value it
  // moves goes to the nearer step, by at most kQuantiseSnap of a step.
  const double whole = std::floor(t);
  return static_cast<uint16_t>(t - whole >= 1.0 - kQuantiseSnap ? whole + 1.0 : whole);
}

void PayloadWriter::writeU32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  bytes_.insert(bytes_.end(), b, b + 4);
}

void PayloadWriter::writeUint16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void PayloadWriter::writeInt32(int32_t v) { writeU32(static_cast<uint32_t>(v)); }

void PayloadWriter::writeFloat32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  writeU32(bits);
}

void PayloadWriter::writeVarint(uint32_t v) {
  while (v >= 0x80) {
    // The top bit says more bytes follow; the bit it overwrites goes out with the next group. 300
    // becomes 0xAC, 0x02.
    bytes_.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  bytes_.push_back(static_cast<uint8_t>(v));
}

void PayloadWriter::writeString(const WideString& s) {
  for (char16_t unit : s.view()) {
    // An embedded zero would read as the terminator, so the text is cut there.
    if (unit == 0) break;
    writeUint16(static_cast<uint16_t>(unit));
  }
  writeUint16(0);
}

void PayloadWriter::writeVec3(const Vec3& v) {
  writeFloat32(v.x);
  writeFloat32(v.y);
  writeFloat32(v.z);
}

void PayloadWriter::writeCount(std::size_t n) {
  KWM_ASSERT(n <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()));
  writeInt32(static_cast<int32_t>(n));
}

void PayloadWriter::writeIntArray(std::span<const int32_t> values) {
  const bool varints = !values.empty() && std::all_of(values.begin(), values.end(), [](int32_t v) {
    return v >= 0 && v <= kMaxVarintArrayValue;
  });
  if (!varints) {
    writeCount(values.size());
    for (int32_t v : values) writeInt32(v);
    return;
  }
  KWM_ASSERT(values.size() <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()));
  writeInt32(-static_cast<int32_t>(values.size()));
  for (int32_t v : values) writeVarint(static_cast<uint32_t>(v));
}

template <int N, typename T>
void PayloadWriter::writeFloatTuples(std::span<const T> values) {
  if (values.size() <= kMaxPlainArrayLength) {
    writeCount(values.size());
    for (const T& e : values) {
      for (int c = 0; c < N; ++c) writeFloat32(component(e, c));
    }
    return;
  }
  KWM_ASSERT(values.size() <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()));
  float lo[N];
  float hi[N];
  for (int c = 0; c < N; ++c) {
    bool any = false;
    for (const T& e : values) {
      const float v = component(e, c);
      // Infinities and NaN would ruin the bounds; quantise maps them to an end of the range
      // instead.
      if (!std::isfinite(v)) continue;
      if (!any) {
        lo[c] = hi[c] = v;
        any = true;
      } else {
        lo[c] = std::min(lo[c], v);
        hi[c] = std::max(hi[c], v);
      }
    }
    if (!any) lo[c] = hi[c] = 0.0f;
  }
  writeInt32(-static_cast<int32_t>(values.size()));
  for (int c = 0; c < N; ++c) writeFloat32(lo[c]);
  for (int c = 0; c < N; ++c) writeFloat32(hi[c]);
  bytes_.reserve(bytes_.size() + 2 * N * values.size());
  for (const T& e : values) {
    for (int c = 0; c < N; ++c) writeUint16(quantise(component(e, c), lo[c], hi[c]));
  }
}

void PayloadWriter::writeFloatArray(std::span<const float> values) { writeFloatTuples<1>(values); }
void PayloadWriter::writeVec2Array(std::span<const Float2> values) { writeFloatTuples<2>(values); }
void PayloadWriter::writeVec3Array(std::span<const Float4> values) { writeFloatTuples<3>(values); }
void PayloadWriter::writeVec4Array(std::span<const Float4> values) { writeFloatTuples<4>(values); }

void PayloadWriter::writeRgbArray(std::span<const ColorRGB> values) {
  writeCount(values.size());
  for (const ColorRGB& c : values) writeRgb(c);
}

}  // namespace kwm
