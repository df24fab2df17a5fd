/*
 * Builds a streamed animation file in memory. writeAnimationStream turns a scene animation into
 * calls on AnimationStreamWriter, which appends each part to one shared body; file() then puts the
 * magic and flag byte in front and compresses the body if asked. The writer checks no order, so
 * the body lies just as the calls were made: header, events, channel descriptions, key count, keys
 * by rising time. Keys come after the descriptions because they name their channel by index.
 */
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "codec/payload_types.h"
#include "loader/animation_stream_format.h"
#include "scene/channel.h"

namespace kwm::loader {

void AnimationStreamWriter::block(const PayloadWriter& content) {
  body_.writeInt32(static_cast<int32_t>(content.size()));
  raw(content.bytes());
}

void AnimationStreamWriter::raw(std::span<const uint8_t> bytes) {
  for (const uint8_t b : bytes) body_.writeUint8(b);
}

void AnimationStreamWriter::rawBlock(std::span<const uint8_t> bytes) {
  body_.writeInt32(static_cast<int32_t>(bytes.size()));
  raw(bytes);
}

void AnimationStreamWriter::header(const AnimationStreamHeader& h) {
  PayloadWriter out;
  out.writeBool(h.autoStart);
  out.writeFloat32(h.animStart);
  out.writeVarint(static_cast<uint32_t>(h.loops));
  // The bounce flag is there only when loops differs from 1, so a reader has to take loops first
  // to know whether the flag follows.
  if (h.loops != 1) out.writeBool(h.bounce);
  out.writeFloat32(h.preload);
  // Unlike in block(), the length is a single byte, so the encoded header must stay within 255
  // bytes.
  body_.writeUint8(static_cast<uint8_t>(out.size()));
  raw(out.bytes());
}

void AnimationStreamWriter::events(std::span<const scene::AnimationEventMark> events) {
  PayloadWriter out;
  out.writeVarint(static_cast<uint32_t>(events.size()));
  for (const auto& e : events) {
    out.writeString(e.name);
    out.writeFloat32(e.time);
  }
  block(out);
}

void AnimationStreamWriter::channels(std::span<const AnimationStreamChannel> channels) {
  PayloadWriter out;
  out.writeVarint(static_cast<uint32_t>(channels.size()));
  for (const auto& c : channels) {
    out.writeUint8(static_cast<uint8_t>(c.tag));
    out.writeString(c.name);
    out.writeVarint(static_cast<uint32_t>(c.totalKeys));
    out.writeFloat32(c.rangeStart);
    out.writeFloat32(c.rangeEnd);
    out.writeVarint(static_cast<uint32_t>(c.targets.size()));
    for (const auto& t : c.targets) out.writeString(t);
    // These bytes go out without a count of their own, so the tag or the bytes themselves must
    // tell a reader where they end.
    for (const uint8_t b : c.extra) out.writeUint8(b);
  }
  block(out);
}

void AnimationStreamWriter::keyCount(int32_t n) { body_.writeInt32(n); }

void AnimationStreamWriter::key(uint32_t channel, uint16_t quantisedTime, std::span<const uint8_t> value) {
  PayloadWriter out;
  out.writeVarint(channel);
  out.writeUint16(quantisedTime);
  for (const uint8_t b : value) out.writeUint8(b);
  block(out);
}

std::vector<uint8_t> AnimationStreamWriter::file(Compression compression) const {
  std::vector<uint8_t> out(kAnimationStreamMagic.begin(), kAnimationStreamMagic.end());
  out.push_back(static_cast<uint8_t>(compression));
  const std::span<const uint8_t> body = body_.bytes();
  if (compression == Compression::none) {
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  // compress2 takes size as the room available and overwrites it with the length produced, so out
  // is grown to the worst case and cut back afterwards. A failure gives an empty vector.
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  const std::size_t start = out.size();
  out.resize(start + size);
  if (compress2(out.data() + start, &size, body.data(), static_cast<uLong>(body.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.resize(start + size);
  return out;
}

std::vector<uint8_t> writeAnimationStream(const scene::Animation& source,
                                          const AnimationStreamOptions& options) {
  AnimationStreamWriter w;
  w.header({source.autoStart(), source.animStartTime(), source.loops(), source.bounce(), options.preload});
  const std::vector<scene::AnimationEventMark> events = source.events();
  w.events(events);

  struct PendingKey {
    float time;
    uint32_t channel;
    int key;
  };
  std::vector<AnimationStreamChannel> channels;
  std::vector<PendingKey> keys;
  const int n = source.channelCount();
  for (int i = 0; i < n; ++i) {
    const scene::AnimationChannel& c = *source.channel(i);
    AnimationStreamChannel d;
    d.tag = c.kind();
    d.name = c.name();
    d.totalKeys = c.keyCount();
    const std::vector<float>& times = c.keyTimes();
    for (int k = 0; k < d.totalKeys; ++k) {
      const float t = times[static_cast<size_t>(k)];
      // The first key sets both ends, so the defaults do not widen the range: times 0.5, 2 and 1
      // give 0.5 to 2. A channel without keys keeps the defaults.
      d.rangeStart = k == 0 ? t : std::min(d.rangeStart, t);
      d.rangeEnd = k == 0 ? t : std::max(d.rangeEnd, t);
      // i indexes the source's channels and the descriptions alike, as each pass pushes exactly
      // one description.
      keys.push_back({t, static_cast<uint32_t>(i), k});
    }
    for (int t = 0; t < c.targetCount(); ++t)
      if (const scene::WorldObject* target = c.target(t)) d.targets.push_back(target->name());
    PayloadWriter extra;
    c.writeStreamDescription(extra);
    d.extra = extra.take();
    channels.push_back(std::move(d));
  }
  w.channels(channels);
  // Stable, so keys of equal time keep channel order: two channels with keys at 0 and 1 come out
  // as channels 0, 1 at time 0, then 0, 1 at time 1.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const PendingKey& a, const PendingKey& b) { return a.time < b.time; });
  w.keyCount(static_cast<int32_t>(keys.size()));
  PayloadWriter value;
  for (const PendingKey& k : keys) {
    const AnimationStreamChannel& d = channels[k.channel];
    value.clear();
    source.channel(static_cast<int>(k.channel))->writeStreamKey(k.key, value);
    w.key(k.channel, quantise(k.time, d.rangeStart, d.rangeEnd), value.bytes());
  }
  return w.file(options.compression);
}

}  // namespace kwm::loader
