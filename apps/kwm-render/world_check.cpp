#include "world_check.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>

#include <zlib.h>

#include "core/wide_string.h"
#include "images/register.h"
#include "loader/container.h"
#include "loader/record_factory.h"
#include "loader/world_stream_decoder.h"
#include "scene/animation_url.h"
#include "scene/download_tracker.h"
#include "scene/object_factory.h"
#include "scene/object_kind.h"
#include "scene/tree_depth.h"
#include "scene/world.h"

namespace kwm::render {
namespace {

using loader::DecodeError;
using loader::DecoderMode;

// The classes the module registers when it is attached, in a factory of our
// own so that nothing else in the process is touched.
const scene::ObjectFactory& checkFactory() {
  static const scene::ObjectFactory* factory = [] {
    auto* made = new scene::ObjectFactory();
    loader::registerRecordClasses(*made);
    images::registerImageClasses(*made);
    return made;
  }();
  return *factory;
}

bool inHeader(DecoderMode mode) {
  return static_cast<int>(mode) < static_cast<int>(DecoderMode::leadingByte);
}

// The module's decoder with every body byte passed through consumeByte (the
// fast path off: the same objects, byte by byte), counting body bytes and
// records and keeping the records' names. Nothing it decodes is installed.
class CheckingDecoder final : public loader::WorldStreamDecoder {
 public:
  CheckingDecoder(scene::World& world, scene::DownloadTracker& tracker)
      : WorldStreamDecoder(world, tracker, false, checkFactory()) {
    setFastPath(false);
  }

  bool consumeByte(uint8_t byte) override {
    const DecoderMode before = mode();
    lastByte_ = byte;
    if (before == DecoderMode::leadingByte) {
      ++records_;
      recordStart_ = bodyBytes_;
    }
    const bool ok = WorldStreamDecoder::consumeByte(byte);
    if (ok && before == DecoderMode::nameHigh && mode() == DecoderMode::length0)
      names_.insert(state().name.toUtf8());
    if (ok && !inHeader(before)) ++bodyBytes_;
    // A record just completed: its object is the last one made.
    if (ok && before != DecoderMode::leadingByte && mode() == DecoderMode::leadingByte)
      if (const auto* a = dynamic_cast<const scene::AnimationURL*>(state().lastObject))
        animationUrls_.push_back(a->url().toUtf8());
    return ok;
  }
  std::vector<std::string>& animationUrls() { return animationUrls_; }
  void install() override {}

  // Body bytes the machine took (the failing one not among them).
  uint64_t bodyBytes() const { return bodyBytes_; }
  uint32_t records() const { return records_; }
  uint64_t recordStart() const { return recordStart_; }
  std::set<std::string>& names() { return names_; }
  // The byte last offered to the machine.
  uint8_t lastByte() const { return lastByte_; }

 private:
  uint64_t bodyBytes_ = 0;
  uint32_t records_ = 0;
  uint64_t recordStart_ = 0;
  std::set<std::string> names_;
  std::vector<std::string> animationUrls_;
  uint8_t lastByte_ = 0;
};

// A decoder with the world and tracker it fills; the decoder goes first.
struct Decoding {
  scene::World world;
  scene::DownloadTracker tracker;
  std::unique_ptr<CheckingDecoder> decoder = std::make_unique<CheckingDecoder>(world, tracker);
  ~Decoding() { decoder.reset(); }
};

// "record 3 (tag 2 box, "Crate", from body byte 40)". The name is the
// object's once the record has made one (its payload then failed).
std::string recordText(const CheckingDecoder& d, bool objectMade = false) {
  const loader::DecoderState& s = d.state();
  const std::string from = ", from body byte " + std::to_string(d.recordStart()) + ")";
  if (s.mode == DecoderMode::tag) return "record " + std::to_string(d.records()) + " (before its tag" + from;
  std::string text = "record " + std::to_string(d.records()) + " (tag " + std::to_string(s.tag);
  if (s.tag == loader::kEndRecordTag) return text + ", the end record" + from;
  if (const scene::KindInfo* info = scene::kindInfo(static_cast<scene::ObjectKind>(s.tag));
      info && info->name)
    text += std::string(" ") + info->name;
  if (objectMade && s.lastObject) {
    text += ", \"" + s.lastObject->name().toUtf8() + "\"";
  } else if (s.mode >= DecoderMode::length0 && s.mode <= DecoderMode::payload) {
    text += ", \"" + s.name.toUtf8() + "\"";
  }
  return text + from;
}

// Where in the body the machine stands: inside a record or between two.
std::string placeText(const CheckingDecoder& d) {
  if (d.records() == 0) return "before the first record";
  if (d.mode() == DecoderMode::leadingByte) return "after record " + std::to_string(d.records());
  if (d.mode() == DecoderMode::end) return "after the end record";
  return "in " + recordText(d);
}

// Why the decoder refused the stream, in words.
std::string faultText(const CheckingDecoder& d, uint64_t fileByte) {
  const loader::DecoderState& s = d.state();
  const std::string body = "body byte " + std::to_string(d.bodyBytes());
  switch (d.error()) {
    case DecodeError::badMagic:
      return "the file does not start with the header \"KWM22\" and 0x1A (byte " + std::to_string(fileByte) +
             " differs)";
    case DecodeError::tagWithoutClass:
      return "record " + std::to_string(d.records()) + " has tag " + std::to_string(d.lastByte()) +
             ", which no object class has (" + body + ")";
    case DecodeError::dataAfterEnd:
      return "data follows the end record (" + body + ")";
    case DecodeError::inflateInit:
      return "zlib cannot be set up";
    case DecodeError::inflate:
      return std::string("the compressed body is corrupt (zlib: ") +
             (s.zlib.msg ? s.zlib.msg : "no message") + "), after " + std::to_string(d.bodyBytes()) +
             " bytes of the inflated body, " + placeText(d);
    case DecodeError::badPayload:
      if (s.tag == loader::kEndRecordTag) return "the end record's world settings cannot be read";
      return recordText(d, true) + " has a payload its class cannot read";
    case DecodeError::treeTooDeep:
      return recordText(d, true) + " would nest the scene tree deeper than " +
             std::to_string(scene::kMaxTreeDepth) + " levels, the most a world may have";
    case DecodeError::outOfMemory:
      return "memory ran out " + placeText(d);
    case DecodeError::endMissing:
    case DecodeError::none:
      break;
  }
  return "the decoder refused the stream";
}

// Why a file that decoded without a fault has no end.
std::string shortfallText(const CheckingDecoder& d, uint64_t size) {
  const std::string end = ": the file ends at byte " + std::to_string(size);
  if (inHeader(d.mode()) || d.state().headerLeft >= 0)
    return "the file ends at byte " + std::to_string(size) + ", inside its header";
  if (d.records() == 0) return "the body holds no record" + end;
  if (d.mode() == DecoderMode::leadingByte)
    return "the body ends after record " + std::to_string(d.records()) + ", without the end record" + end;
  return "the body ends inside " + recordText(d) + ", before the end record" + end;
}

// Bytes per consume call while nothing has failed yet.
constexpr size_t kStep = 16 * 1024;

}  // namespace

WorldCheck checkWorld(std::string_view file) {
  const std::span bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  WorldCheck check;
  size_t failedStep = bytes.size();
  {
    Decoding run;
    for (size_t at = 0; at < bytes.size(); at += kStep) {
      if (!run.decoder->consume(bytes.subspan(at, std::min(kStep, bytes.size() - at)))) {
        failedStep = at;
        break;
      }
    }
    if (failedStep == bytes.size()) {
      check.names = std::move(run.decoder->names());
      check.animationUrls = std::move(run.decoder->animationUrls());
      if (run.decoder->mode() == DecoderMode::end) {
        check.whole = true;
      } else {
        check.fault = shortfallText(*run.decoder, bytes.size());
        check.faultOffset = bytes.size();
      }
      return check;
    }
  }
  // Again, up to the step that failed, and through it a byte at a time: the
  // byte the decoder refuses is the fault's place.
  Decoding run;
  if (failedStep > 0) run.decoder->consume(bytes.first(failedStep));
  size_t at = failedStep;
  while (at < bytes.size() && run.decoder->consume(bytes.subspan(at, 1))) ++at;
  check.faultOffset = at;
  check.fault = faultText(*run.decoder, at) + ", at file byte " + std::to_string(at);
  check.names = std::move(run.decoder->names());
  return check;
}

namespace {

// The record framing as a state machine over body bytes.
class NameScanner {
 public:
  // False once the end record or a fault was met.
  bool feed(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const uint8_t byte = p[i];
      switch (state_) {
        case State::leading:
          state_ = State::tag;
          break;
        case State::tag:
          tag_ = byte;
          name_ = WideString();
          state_ = State::nameLow;
          break;
        case State::nameLow:
          unit_ = byte;
          state_ = State::nameHigh;
          break;
        case State::nameHigh:
          unit_ = static_cast<uint16_t>(unit_ | (byte << 8));
          if (unit_ != 0) {
            name_.append(static_cast<char16_t>(unit_));
            state_ = State::nameLow;
          } else {
            names_.insert(name_.toUtf8());
            length_ = 0;
            lengthBytes_ = 0;
            state_ = State::length;
          }
          break;
        case State::length:
          length_ |= static_cast<uint32_t>(byte) << (8 * lengthBytes_);
          if (++lengthBytes_ == 4) {
            remaining_ = length_;
            state_ = remaining_ > 0 ? State::payload : State::leading;
            if (remaining_ == 0 && tag_ == loader::kEndRecordTag) return stop();
          }
          break;
        case State::payload: {
          // Passed over whole where the piece holds it.
          const size_t skip = std::min<size_t>(remaining_, n - i);
          remaining_ -= skip;
          i += skip - 1;
          if (remaining_ == 0) {
            if (tag_ == loader::kEndRecordTag) return stop();
            state_ = State::leading;
          }
          break;
        }
        case State::done:
          return false;
      }
    }
    return true;
  }
  std::set<std::string>& names() { return names_; }

 private:
  enum class State { leading, tag, nameLow, nameHigh, length, payload, done };
  bool stop() {
    state_ = State::done;
    return false;
  }
  State state_ = State::leading;
  uint8_t tag_ = 0;
  uint16_t unit_ = 0;
  WideString name_;
  uint32_t length_ = 0;
  int lengthBytes_ = 0;
  uint64_t remaining_ = 0;
  std::set<std::string> names_;
};

}  // namespace

std::set<std::string> recordNames(std::string_view file) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  NameScanner scan;
  if (file.size() < loader::kContainerHeaderSize ||
      !std::equal(loader::kContainerMagic.begin(), loader::kContainerMagic.end(), bytes))
    return {};
  const uint8_t* body = bytes + loader::kContainerHeaderSize;
  const size_t bodySize = file.size() - loader::kContainerHeaderSize;
  if (bytes[loader::kContainerHeaderSize - 1] == 0) {
    scan.feed(body, bodySize);
    return std::move(scan.names());
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  std::vector<uint8_t> out(64 * 1024);
  size_t at = 0;
  bool going = true;
  while (going) {
    if (z.avail_in == 0 && at < bodySize) {
      const size_t piece = std::min<size_t>(bodySize - at, 1u << 20);
      z.next_in = const_cast<uint8_t*>(body + at);
      z.avail_in = static_cast<uInt>(piece);
      at += piece;
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_NO_FLUSH);
    const size_t got = out.size() - z.avail_out;
    if (got > 0 && !scan.feed(out.data(), got)) break;
    going = r == Z_OK && (z.avail_in > 0 || at < bodySize || got > 0);
  }
  inflateEnd(&z);
  return std::move(scan.names());
}

}  // namespace kwm::render
