#include "codec/payload_reader.h"

#include <cstring>
#include <exception>
#include <type_traits>

namespace kwm {
namespace {

// A larger buffer left over from an earlier record is given back rather than
// kept for the whole life of the decoder.
constexpr std::size_t kKeptCapacity = 64 * 1024;

uint16_t loadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t loadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t loadI32(const uint8_t* p) { return static_cast<int32_t>(loadU32(p)); }

float loadF32(const uint8_t* p) {
  const uint32_t bits = loadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The longest varint.
constexpr std::size_t kMaxVarintBytes = 5;

// Decodes one varint at p, which must have kMaxVarintBytes readable bytes;
// returns its length, or 0 when it is longer than 5 bytes. Unrolled so that
// the common one- to three-byte indices cost one predictable branch a byte.
inline std::size_t decodeVarint(const uint8_t* p, uint32_t& value) {
  uint32_t b = p[0];
  uint32_t v = b & 0x7F;
  if (b < 0x80) {
    value = v;
    return 1;
  }
  b = p[1];
  v |= (b & 0x7F) << 7;
  if (b < 0x80) {
    value = v;
    return 2;
  }
  b = p[2];
  v |= (b & 0x7F) << 14;
  if (b < 0x80) {
    value = v;
    return 3;
  }
  b = p[3];
  v |= (b & 0x7F) << 21;
  if (b < 0x80) {
    value = v;
    return 4;
  }
  b = p[4];
  // The bits of the fifth byte beyond the 32nd fall off the shift.
  v |= (b & 0x7F) << 28;
  if (b < 0x80) {
    value = v;
    return 5;
  }
  return 0;
}

// Scans one varint at p, at most `available` bytes; returns its length, or 0
// when it is cut off or longer than 5 bytes.
inline std::size_t scanVarint(const uint8_t* p, std::size_t available, uint32_t& value) {
  if (available >= kMaxVarintBytes) return decodeVarint(p, value);
  uint32_t v = 0;
  for (std::size_t i = 0; i < available; ++i) {
    v |= static_cast<uint32_t>(p[i] & 0x7F) << (7 * i);
    if ((p[i] & 0x80) == 0) {
      value = v;
      return i + 1;
    }
  }
  return 0;
}

// Allocation can fail only for payloads of hundreds of megabytes, but the
// engine does not let an exception out of a read.
template <typename T>
bool tryResize(std::vector<T>& v, std::size_t n) {
  try {
    v.resize(n);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Builds one element from its N decoded components; spelled out per N so that
// the compiler sees plain stores (the element types' operator[] is a chain of
// selects that keeps the loops from vectorising).
template <int N, typename T, typename Component>
T makeElement(Component component) {
  if constexpr (N == 1) {
    static_assert(std::is_same_v<T, float>);
    return component(0);
  } else if constexpr (N == 2) {
    return T{component(0), component(1)};
  } else if constexpr (N == 3 && std::is_same_v<T, Vec3>) {
    return T{component(0), component(1), component(2)};
  } else if constexpr (N == 3) {
    return T{component(0), component(1), component(2), 0.0f};
  } else {
    return T{component(0), component(1), component(2), component(3)};
  }
}

}  // namespace

PayloadReader::PayloadReader(std::span<const uint8_t> bytes)
    : external_(bytes.data()), size_(bytes.size()), fill_(bytes.size()) {}

bool PayloadReader::reset(uint32_t length) {
  external_ = nullptr;
  size_ = fill_ = pos_ = 0;
  failed_ = short_ = false;
  owned_.clear();
  if (owned_.capacity() > kKeptCapacity && owned_.capacity() > length) {
    std::vector<uint8_t>().swap(owned_);
  }
  // reserve, not resize: the memory is not touched until bytes arrive, so a
  // length field that promises more than the stream delivers costs no more
  // than the address space.
  try {
    owned_.reserve(length);
  } catch (const std::exception&) {
    return false;
  }
  size_ = length;
  return true;
}

bool PayloadReader::append(uint8_t byte) {
  if (external_ != nullptr || fill_ == size_) return false;
  owned_.push_back(byte);
  ++fill_;
  return true;
}

std::size_t PayloadReader::append(std::span<const uint8_t> bytes) {
  if (external_ != nullptr) return 0;
  const std::size_t n = std::min(bytes.size(), size_ - fill_);
  owned_.insert(owned_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  fill_ += n;
  return n;
}

const uint8_t* PayloadReader::take(std::size_t n) {
  if (failed_) return nullptr;
  if (n > remaining()) {
    failShort();
    return nullptr;
  }
  const uint8_t* p = data() + pos_;
  pos_ += n;
  return p;
}

bool PayloadReader::readUint8(uint8_t& out) {
  const uint8_t* p = take(1);
  if (p == nullptr) return false;
  out = p[0];
  return true;
}

bool PayloadReader::readUint16(uint16_t& out) {
  const uint8_t* p = take(2);
  if (p == nullptr) return false;
  out = loadU16(p);
  return true;
}

bool PayloadReader::readBool(bool& out) {
  const uint8_t* p = take(1);
  if (p == nullptr) return false;
  out = p[0] != 0;
  return true;
}

bool PayloadReader::readInt32(int32_t& out) {
  const uint8_t* p = take(4);
  if (p == nullptr) return false;
  out = loadI32(p);
  return true;
}

bool PayloadReader::readFloat32(float& out) {
  const uint8_t* p = take(4);
  if (p == nullptr) return false;
  out = loadF32(p);
  return true;
}

bool PayloadReader::readVarint(uint32_t& out) {
  if (failed_) return false;
  uint32_t v = 0;
  const std::size_t n = scanVarint(data() + pos_, remaining(), v);
  // No end byte among fewer than five: the data stopped inside the varint.
  if (n == 0) return remaining() < kMaxVarintBytes ? failShort() : fail();
  pos_ += n;
  out = v;
  return true;
}

std::size_t PayloadReader::readVarints(std::span<uint32_t> out) {
  if (failed_) return 0;
  const uint8_t* const start = data();
  const uint8_t* p = start + pos_;
  const uint8_t* const end = start + fill_;
  const std::size_t count = out.size();
  std::size_t i = 0;
  // While five bytes remain no varint can run past the end; the bounds are
  // then looked at once per varint, not per byte.
  while (i < count && static_cast<std::size_t>(end - p) >= kMaxVarintBytes) {
    const std::size_t n = decodeVarint(p, out[i]);
    if (n == 0) break;
    p += n;
    ++i;
  }
  while (i < count) {
    const std::size_t n = scanVarint(p, static_cast<std::size_t>(end - p), out[i]);
    if (n == 0) break;
    p += n;
    ++i;
  }
  pos_ = static_cast<std::size_t>(p - start);
  if (i < count) {
    if (static_cast<std::size_t>(end - p) < kMaxVarintBytes)
      failShort();
    else
      fail();
  }
  return i;
}

bool PayloadReader::readString(WideString& out) {
  if (failed_) return false;
  const uint8_t* p = data() + pos_;
  const std::size_t units = remaining() / 2;
  std::size_t n = 0;
  while (n < units && loadU16(p + 2 * n) != 0) ++n;
  if (n == units) return failShort();
  std::u16string s;
  try {
    s.resize(n);
  } catch (const std::exception&) {
    return fail();
  }
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(loadU16(p + 2 * i));
  out = WideString(s);
  pos_ += 2 * (n + 1);
  return true;
}

bool PayloadReader::readRef(int32_t& out) { return readInt32(out); }

bool PayloadReader::readRgb(ColorRGB& out) {
  const uint8_t* p = take(4);
  if (p == nullptr) return false;
  out = ColorRGB::fromFileWord(loadU32(p));
  return true;
}

bool PayloadReader::readArgb(ColorRGBA& out) {
  const uint8_t* p = take(4);
  if (p == nullptr) return false;
  out = ColorRGBA::fromFileWord(loadU32(p));
  return true;
}

bool PayloadReader::readVec3(Vec3& out) {
  const uint8_t* p = take(12);
  if (p == nullptr) return false;
  out = {loadF32(p), loadF32(p + 4), loadF32(p + 8)};
  return true;
}

bool PayloadReader::readCount(uint32_t& out, std::size_t minElementBytes) {
  if (failed_) return false;
  if (remaining() < 4) return failShort();
  const int32_t n = loadI32(data() + pos_);
  if (n < 0) return fail();
  // n < 2^31 and minElementBytes is small, so the product fits in 64 bits.
  if (static_cast<uint64_t>(n) * minElementBytes > remaining() - 4) return fail();
  pos_ += 4;
  out = static_cast<uint32_t>(n);
  return true;
}

bool PayloadReader::readIntArray(std::vector<int32_t>& out) {
  if (failed_) return false;
  if (remaining() < 4) return failShort();
  const uint8_t* p = data() + pos_;
  const int32_t n = loadI32(p);
  const std::size_t avail = remaining() - 4;
  p += 4;
  if (n >= 0) {
    const std::size_t count = static_cast<std::size_t>(n);
    if (count > avail / 4) return fail();
    if (!tryResize(out, count)) return fail();
    for (std::size_t i = 0; i < count; ++i) out[i] = loadI32(p + 4 * i);
    pos_ += 4 + 4 * count;
    return true;
  }
  // Every varint takes at least one byte. All of them are checked before `out`
  // is touched, so a cut or overlong one leaves it as it was.
  const std::size_t count = static_cast<std::size_t>(-static_cast<int64_t>(n));
  if (count > avail) return fail();
  std::size_t used = 0;
  for (std::size_t i = 0; i < count; ++i) {
    uint32_t v;
    const std::size_t len = scanVarint(p + used, avail - used, v);
    if (len == 0) return avail - used < kMaxVarintBytes ? failShort() : fail();
    used += len;
  }
  if (!tryResize(out, count)) return fail();
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    uint32_t v = 0;
    at += scanVarint(p + at, used - at, v);
    out[i] = static_cast<int32_t>(v);
  }
  pos_ += 4 + used;
  return true;
}

template <int N, typename T>
bool PayloadReader::readFloatTuples(std::vector<T>& out) {
  if (failed_) return false;
  if (remaining() < 4) return failShort();
  const uint8_t* p = data() + pos_;
  const int32_t n = loadI32(p);
  const std::size_t avail = remaining() - 4;
  p += 4;
  if (n >= 0) {
    const std::size_t count = static_cast<std::size_t>(n);
    if (count > avail / (4 * N)) return fail();
    if (!tryResize(out, count)) return fail();
    for (std::size_t i = 0; i < count; ++i) {
      const uint8_t* e = p + 4 * N * i;
      out[i] = makeElement<N, T>([e](int c) { return loadF32(e + 4 * c); });
    }
    pos_ += 4 + 4 * N * count;
    return true;
  }
  const std::size_t count = static_cast<std::size_t>(-static_cast<int64_t>(n));
  constexpr std::size_t kRangeBytes = 2 * 4 * N;
  if (avail < kRangeBytes || count > (avail - kRangeBytes) / (2 * N)) return fail();
  double lo[N];
  double step[N];
  for (int c = 0; c < N; ++c) {
    const float l = loadF32(p + 4 * c);
    const float h = loadF32(p + 4 * (N + c));
    lo[c] = l;
    step[c] = (static_cast<double>(h) - static_cast<double>(l)) * kQuantisedScale;
  }
  if (!tryResize(out, count)) return fail();
  // The same arithmetic as dequantise(), with the per-component step hoisted.
  const uint8_t* q = p + kRangeBytes;
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* e = q + 2 * N * i;
    out[i] = makeElement<N, T>([e, &lo, &step](int c) {
      return static_cast<float>(lo[c] + step[c] * static_cast<double>(loadU16(e + 2 * c)));
    });
  }
  pos_ += 4 + kRangeBytes + 2 * N * count;
  return true;
}

bool PayloadReader::readFloatArray(std::vector<float>& out) { return readFloatTuples<1>(out); }
bool PayloadReader::readVec2Array(std::vector<Float2>& out) { return readFloatTuples<2>(out); }
bool PayloadReader::readVec3Array(std::vector<Float4>& out) { return readFloatTuples<3>(out); }
bool PayloadReader::readVec3Array(std::vector<Vec3>& out) { return readFloatTuples<3>(out); }
bool PayloadReader::readVec4Array(std::vector<Float4>& out) { return readFloatTuples<4>(out); }

bool PayloadReader::readRgbArray(std::vector<ColorRGB>& out) {
  if (failed_) return false;
  if (remaining() < 4) return failShort();
  const uint8_t* p = data() + pos_;
  const int32_t n = loadI32(p);
  if (n < 0) return fail();
  const std::size_t count = static_cast<std::size_t>(n);
  if (count > (remaining() - 4) / 4) return fail();
  if (!tryResize(out, count)) return fail();
  for (std::size_t i = 0; i < count; ++i) out[i] = ColorRGB::fromFileWord(loadU32(p + 4 + 4 * i));
  pos_ += 4 + 4 * count;
  return true;
}

}  // namespace kwm
