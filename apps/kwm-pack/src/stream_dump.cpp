// --dump of a streamed animation file: the file is read by the module's own
// decoder into a streamed animation of a world that has none of the targets
// (so each target name is listed as the file gives it), then listed.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "codec/payload_types.h"
#include "loader/animation_stream_decoder.h"
#include "loader/animation_stream_format.h"
#include "pack.h"
#include "pack_internal.h"
#include "scene/animation_url.h"
#include "scene/channel_kinds.h"
#include "scene/world.h"

namespace kwm::pack {
namespace {

// %g keeps six significant digits and drops trailing zeros, so 0.1f is listed as 0.1 and 25.0f as
// 25. The 32 bytes hold the longest such text, for instance -1.17549e-38.
std::string num(float f) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(f));
  return b;
}

std::string vec(std::initializer_list<float> v) {
  std::string s = "[";
  // The string already holds "[", so its size exceeds 1 only from the second number on, and no
  // comma precedes the first: {1, 2} gives "[1, 2]".
  for (const float f : v) s += (s.size() > 1 ? ", " : "") + num(f);
  return s + "]";
}

// Key k's value as a description writes it.
std::string keyValue(const scene::AnimationChannel& c, size_t k) {
  // The channel's class decides the form, found by trying the casts in turn. k indexes the value
  // arrays unchecked, so it has to be below the channel's key count.
  if (const auto* f = dynamic_cast<const scene::FloatChannel*>(&c)) return num(f->values()[k]);
  if (const auto* v = dynamic_cast<const scene::Vec3Channel*>(&c)) {
    const Float4& p = v->values()[k];
    return vec({p.x, p.y, p.z});
  }
  if (const auto* v = dynamic_cast<const scene::Vec2Channel*>(&c))
    return vec({v->values()[k].x, v->values()[k].y});
  if (const auto* v = dynamic_cast<const scene::ColorChannel*>(&c)) {
    char b[16];
    // The mask leaves the low 24 bits, which %06X pads to six digits: a word of 0xFF00 is written
    // #00FF00.
    std::snprintf(b, sizeof b, "#%06X", v->values()[k].toFileWord() & 0xFFFFFFu);
    return b;
  }
  if (const auto* v = dynamic_cast<const scene::OrientationChannel*>(&c)) {
    const Float4& o = v->values()[k];
    return vec({o.x, o.y, o.z, o.w});
  }
  // A vertex key is a whole set of positions, so only its size is listed.
  if (const auto* v = dynamic_cast<const scene::VertexChannel*>(&c))
    return std::to_string(v->sets()[k].size()) + " positions";
  if (const auto* p = dynamic_cast<const scene::PathChannel*>(&c)) {
    const Float4& o = p->offsets()[k];
    std::string s = "offset " + vec({o.x, o.y, o.z});
    // The rotations are tested apart from the offsets: a path channel without any still gets its
    // offset listed.
    if (k < p->rotations().size()) {
      const Float4& r = p->rotations()[k];
      s += " rotation " + vec({r.x, r.y, r.z, r.w});
    }
    return s;
  }
  return "?";
}

const char* errorText(loader::StreamError e) {
  using E = loader::StreamError;
  // The switch has no default, so a compiler can warn when an enumerator is added without a text.
  // The "?" after it serves a value outside the enumeration.
  switch (e) {
    case E::none:
      return "no error";
    case E::badMagic:
      return "not a streamed animation file (no KWA10 header)";
    case E::dataAfterEnd:
      return "bytes after a key count of 0";
    case E::inflateInit:
      return "zlib could not be set up";
    case E::inflate:
      return "the compressed body is damaged";
    case E::emptyBlock:
      return "a block of length 0";
    case E::badLength:
      return "a length or count above 2^31 - 1";
    case E::badHeader:
      return "the header block is short";
    case E::badEvents:
      return "the event block is short or malformed";
    case E::badChannels:
      return "the channel block is short or malformed, or names no channel class";
    case E::badChannelIndex:
      return "a key names a channel the file does not have";
    case E::shortKey:
      return "a key block is shorter than its key";
    case E::outOfMemory:
      return "out of memory";
    case E::truncated:
      return "the file ends inside a block or before its announced keys";
  }
  return "?";
}

}  // namespace

// Decodes the whole file first and lists afterwards, so a refused file throws PackError and yields
// no partial listing.
std::string dumpAnimationStream(const std::vector<uint8_t>& file) {
  engineClasses();
  scene::World world;
  std::unique_ptr<scene::WorldObject> made = world.createObject(scene::ObjectKind::animationUrl, {});
  // The cast rests on the kind asked for one line above. made keeps ownership, while a and the
  // decoder only refer to the object, so made has to outlive both.
  auto& a = static_cast<scene::AnimationURL&>(*made);
  loader::AnimationStreamDecoder decoder(a, false);
  // One byte at a time, so that a refusal names the file offset of the byte
  // refused (of the compressed bytes, for a compressed body).
  for (size_t at = 0; at < file.size(); ++at)
    if (!decoder.consume(&file[at], 1))
      throw PackError(kExitDataError,
                      "file offset " + std::to_string(at) + ": " + errorText(decoder.error()));
  // Some errors show only once no more bytes come, such as a file ending inside a block. The
  // offset given is then the file size, one past the last byte. An empty file skips the loop and
  // is judged here alone.
  if (!decoder.finish())
    throw PackError(kExitDataError,
                    "file offset " + std::to_string(file.size()) + ": " + errorText(decoder.error()));

  std::ostringstream out;
  // The last header byte tells a compressed body (not 0) from a plain one. The size test ensures
  // that this byte exists before it is read.
  const bool compressed = file.size() > loader::kAnimationStreamHeaderSize - 1 &&
                          file[loader::kAnimationStreamHeaderSize - 1] != 0;
  out << "animation stream: " << (compressed ? "compressed" : "plain") << ", " << file.size() << " bytes\n";
  out << "header: autoStart " << (a.autoStart() ? "true" : "false") << ", animStartTime "
      << num(a.animStartTime()) << ", loops " << a.loops();
  // bounce is listed only when the loop count differs from 1.
  if (a.loops() != 1) out << ", bounce " << (a.bounce() ? "true" : "false");
  out << ", preload " << num(a.preload()) << "\n";
  const auto events = a.events();
  out << "events: " << events.size() << "\n";
  for (const auto& e : events) out << "  \"" << e.name.toUtf8() << "\" at " << num(e.time) << "\n";
  out << "channels: " << a.channelCount() << "\n";
  for (int i = 0; i < a.channelCount(); ++i) {
    const scene::AnimationChannel& c = *a.channel(i);
    const scene::AnimationURL::StreamChannel* info = a.streamChannel(i);
    const char* cls = classOfKind(c.kind());
    // The first number counts the keys the channel now holds, the second is the total kept in its
    // stream record.
    out << "  [" << i << "] " << (cls ? cls : "channel") << " \"" << c.name().toUtf8() << "\", keys "
        << c.keyCount() << " of " << info->totalKeys << ", range " << num(info->rangeStart) << ".."
        << num(info->rangeEnd) << ", targets";
    // One list serves all channels as pairs of channel index and target name, so each channel
    // picks out its own entries, in list order. A channel may have several targets or none.
    const auto& deferred = decoder.state().deferred;
    bool any = false;
    for (const auto& [index, name] : deferred)
      if (index == i) {
        out << " \"" << name.toUtf8() << "\"";
        any = true;
      }
    if (!any) out << " none";
    if (const auto* v = dynamic_cast<const scene::VertexChannel*>(&c))
      out << ", vertices " << v->indices().size();
    if (const auto* p = dynamic_cast<const scene::PathChannel*>(&c))
      out << ", follows channel " << p->channelIndex() << " element " << p->elementIndex();
    out << "\n";
    for (int k = 0; k < c.keyCount(); ++k)
      out << "    " << num(c.keyTimes()[static_cast<size_t>(k)]) << ": "
          << keyValue(c, static_cast<size_t>(k)) << "\n";
  }
  return out.str();
}

}  // namespace kwm::pack
