// Helpers for the loader tests: hand-made records and containers, a walker
// over plain containers, chunked feeding, and a listener that records what a
// host hears.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/payload_writer.h"
#include "loader/container.h"
#include "loader/host_world_decoder.h"
#include "loader/world_stream_decoder.h"
#include "loader_fixtures.h"

namespace kwm::loader::testing {

using namespace kwm::loader::fixtures;
using Bytes = std::vector<uint8_t>;

inline void putU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes header(uint8_t flag = 0) {
  Bytes b(kContainerMagic.begin(), kContainerMagic.end());
  b.push_back(flag);
  return b;
}

// One record as the format lays it out; `length` overrides the payload length
// field when given.
inline Bytes record(uint8_t tag, std::u16string_view name, std::span<const uint8_t> payload,
                    int64_t length = -1) {
  Bytes b{kLeadingByte, tag};
  for (char16_t u : name) {
    b.push_back(static_cast<uint8_t>(u));
    b.push_back(static_cast<uint8_t>(u >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  putU32(b, length < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(length));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

inline Bytes payloadOf(const PayloadWriter& w) { return Bytes(w.bytes().begin(), w.bytes().end()); }

inline Bytes endRecord(const WorldRecord& r) {
  PayloadWriter w;
  r.write(w);
  return record(kEndRecordTag, u"", payloadOf(w));
}

// A general transform's payload with the given child refs and default fields.
inline Bytes transformPayload(std::initializer_list<int32_t> children, float visibility = 1.0f) {
  PayloadWriter w;
  w.writeFloat32(visibility);
  w.writeInt32(static_cast<int32_t>(children.size()));
  for (int32_t c : children) w.writeRef(c);
  w.writeVec3({0, 0, 0});
  w.writeVec3({0, 0, 0});
  w.writeVec3({0, 1, 0});
  w.writeFloat32(0);
  w.writeVec3({0, 0, 0});
  w.writeVec3({0, 1, 0});
  w.writeFloat32(0);
  w.writeVec3({1, 1, 1});
  return payloadOf(w);
}

inline Bytes downloadPayload(bool important, const char* url) {
  PayloadWriter w;
  w.writeBool(important);
  w.writeString(W(url));
  return payloadOf(w);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

constexpr uint8_t tagOf(scene::ObjectKind kind) { return static_cast<uint8_t>(kind); }

// One record of a plain container.
struct RawRecord {
  uint8_t tag = 0;
  std::u16string name;
  Bytes payload;
};

// The records of a plain container (flag 0), in order; stops at a record
// that does not fit.
inline std::vector<RawRecord> parseRecords(const Bytes& file) {
  std::vector<RawRecord> out;
  std::size_t p = kContainerHeaderSize;
  while (p + 2 <= file.size()) {
    RawRecord r;
    r.tag = file[p + 1];
    p += 2;
    for (;;) {
      if (p + 2 > file.size()) return out;
      const char16_t u = static_cast<char16_t>(file[p] | (file[p + 1] << 8));
      p += 2;
      if (u == 0) break;
      r.name.push_back(u);
    }
    if (p + 4 > file.size()) return out;
    const uint32_t length = static_cast<uint32_t>(file[p] | (file[p + 1] << 8) | (file[p + 2] << 16)) |
                            (static_cast<uint32_t>(file[p + 3]) << 24);
    p += 4;
    if (p + length > file.size()) return out;
    r.payload.assign(file.begin() + static_cast<std::ptrdiff_t>(p),
                     file.begin() + static_cast<std::ptrdiff_t>(p + length));
    p += length;
    out.push_back(std::move(r));
  }
  return out;
}

// Feeds the file in chunks of `chunk` bytes (0: whole); false at the first
// refused chunk.
inline bool feed(WorldStreamDecoder& decoder, const Bytes& file, std::size_t chunk) {
  if (chunk == 0) chunk = std::max<std::size_t>(file.size(), 1);
  for (std::size_t at = 0; at < file.size(); at += chunk) {
    const std::size_t n = std::min(chunk, file.size() - at);
    if (!decoder.consume(file.data() + at, n)) return false;
  }
  return true;
}

enum class Heard { ready, complete };

class RecordingListener final : public WorldLoadListener {
 public:
  void worldReady(scene::World& w) override {
    heard.push_back(Heard::ready);
    readyWorld = &w;
  }
  void worldComplete(scene::World&) override {
    heard.push_back(Heard::complete);
    if (onComplete) onComplete();
  }
  std::vector<Heard> heard;
  scene::World* readyWorld = nullptr;
  std::function<void()> onComplete;
};

// Decodes into `world` with a host decoder in chunks, finishes, and gives the
// world as the state writer writes it (empty when decoding failed).
struct DecodeResult {
  bool consumed = false;
  bool finished = false;
  DecodeError error = DecodeError::none;
  Bytes rewritten;
};

inline DecodeResult decodeFile(const Bytes& file, std::size_t chunk, bool fastPath) {
  scene::World world;
  DecodeResult r;
  {
    HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtureFactory());
    decoder.setFastPath(fastPath);
    r.consumed = feed(decoder, file, chunk);
    r.finished = decoder.finish();
    r.error = decoder.error();
  }
  if (r.finished) r.rewritten = writeWorld(world);
  return r;
}

}  // namespace kwm::loader::testing
