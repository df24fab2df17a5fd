// Reads a sequence of encodings chosen by the input from the rest of the input.
//
// Input: byte 0 = op count (low 7 bits) and input mode (top bit: owned buffer
// filled byte by byte, else a view); then that many op bytes; the rest is the
// payload, copied to a heap block of exactly its size so that any overread is
// caught. Checked: reads stay within the payload, failure is sticky and leaves
// outputs alone, arrays are never longer than the bytes they came from could
// encode, and what the writer re-encodes from exact encodings reads back equal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

template <typename T, typename Read, typename Write>
void exact(kwm::PayloadReader& r, const T& sentinel, Read read, Write write) {
  T v = sentinel;
  const bool failedBefore = r.failed();
  const std::size_t at = r.position();
  if (!read(r, v)) {
    check(v == sentinel);
    check(r.failed() && r.position() == at);
    return;
  }
  check(!failedBefore);
  kwm::PayloadWriter w;
  write(w, v);
  kwm::PayloadReader again(w.bytes());
  T back = sentinel;
  check(read(again, back) && again.atEnd() && back == v);
}

// Array element counts against the bytes consumed: minBytes is the smallest
// stored size of one element in either form.
template <typename T, typename Read>
void bounded(kwm::PayloadReader& r, std::size_t minBytes, Read read) {
  std::vector<T> v(1);
  const std::size_t at = r.position();
  if (!read(r, v)) {
    check(v.size() == 1 && r.failed() && r.position() == at);
    return;
  }
  check(v.size() * minBytes <= r.position() - at - 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t ops = std::min<std::size_t>(data[0] & 0x7F, size - 1);
  const bool owned = (data[0] & 0x80) != 0;
  const uint8_t* op = data + 1;
  const std::vector<uint8_t> payload(data + 1 + ops, data + size);

  kwm::PayloadReader r(payload);
  if (owned) {
    if (!r.reset(static_cast<uint32_t>(payload.size()))) return 0;
    for (uint8_t b : payload) check(r.append(b));
    check(!r.append(0) && r.complete());
  }

  using R = kwm::PayloadReader;
  using W = kwm::PayloadWriter;
  for (std::size_t i = 0; i < ops; ++i) {
    switch (op[i] % 19) {
      case 0: {
        uint8_t v = 0x5A;
        if (!r.readUint8(v)) check(v == 0x5A);
        break;
      }
      case 1: {
        uint16_t v = 0x5A5A;
        if (!r.readUint16(v)) check(v == 0x5A5A);
        break;
      }
      case 2: {
        bool v = true;
        if (!r.readBool(v)) check(v);
        break;
      }
      case 3: {
        int32_t v = 77;
        if (!r.readInt32(v)) check(v == 77);
        break;
      }
      case 4: {
        float v = 0.5f;
        if (!r.readFloat32(v)) check(v == 0.5f);
        break;
      }
      case 5:
        exact(
            r, uint32_t{123}, [](R& x, uint32_t& v) { return x.readVarint(v); },
            [](W& w, uint32_t v) { w.writeVarint(v); });
        break;
      case 6:
        exact(
            r, kwm::WideString::fromUtf8("s"), [](R& x, kwm::WideString& v) { return x.readString(v); },
            [](W& w, const kwm::WideString& v) { w.writeString(v); });
        break;
      case 7: {
        int32_t v = 0;
        if (r.readRef(v)) (void)kwm::classifyRef(v, op[i]);
        break;
      }
      case 8:
        exact(
            r, kwm::ColorRGB{}, [](R& x, kwm::ColorRGB& v) { return x.readRgb(v); },
            [](W& w, const kwm::ColorRGB& v) { w.writeRgb(v); });
        break;
      case 9:
        exact(
            r, kwm::ColorRGBA{}, [](R& x, kwm::ColorRGBA& v) { return x.readArgb(v); },
            [](W& w, const kwm::ColorRGBA& v) { w.writeArgb(v); });
        break;
      case 10: {
        kwm::Vec3 v;
        (void)r.readVec3(v);
        break;
      }
      case 11:
        exact(
            r, std::vector<int32_t>{-5}, [](R& x, std::vector<int32_t>& v) { return x.readIntArray(v); },
            [](W& w, const std::vector<int32_t>& v) { w.writeIntArray(v); });
        break;
      case 12:
        bounded<int32_t>(r, 1, [](R& x, std::vector<int32_t>& v) { return x.readIntArray(v); });
        break;
      case 13:
        bounded<float>(r, 2, [](R& x, std::vector<float>& v) { return x.readFloatArray(v); });
        break;
      case 14:
        bounded<kwm::Float2>(r, 4, [](R& x, std::vector<kwm::Float2>& v) { return x.readVec2Array(v); });
        break;
      case 15:
        bounded<kwm::Float4>(r, 6, [](R& x, std::vector<kwm::Float4>& v) { return x.readVec3Array(v); });
        break;
      case 16:
        bounded<kwm::Float4>(r, 8, [](R& x, std::vector<kwm::Float4>& v) { return x.readVec4Array(v); });
        break;
      case 17:
        exact(
            r, std::vector<kwm::ColorRGB>{},
            [](R& x, std::vector<kwm::ColorRGB>& v) { return x.readRgbArray(v); },
            [](W& w, const std::vector<kwm::ColorRGB>& v) { w.writeRgbArray(v); });
        break;
      case 18: {
        uint32_t n = 9;
        const std::size_t minBytes = 1 + op[i] % 8;
        if (r.readCount(n, minBytes))
          check(n * minBytes <= r.remaining());
        else
          check(n == 9);
        break;
      }
    }
    check(r.position() <= r.filled() && r.filled() == payload.size());
  }
  return 0;
}
