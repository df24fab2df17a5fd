/*
 * Checks the framing of a world file up to its first fault and gathers the record names on the
 * way. checkContainer matches the header, then feeds the body to one RecordWalk, either directly
 * through walkBytes or through walkCompressed, which inflates it window by window. The walk keeps
 * its state between calls, so a record may be split anywhere across two windows. A body that
 * merely stops is no fault to the walk, so ended() has to be asked once the bytes are used up.
 * Names go straight into the report and stay there when a later byte is at fault.
 */
#include "container_check.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace kwm::render {
namespace {

constexpr std::array<uint8_t, 6> kMagic = {'K', 'W', 'M', '2', '2', 0x1A};
// The six magic bytes and one more, which tells a plain body (0) from a zlib one (anything else).
constexpr size_t kHeaderSize = 7;
constexpr uint8_t kEndTag = 255;

// The file's kinds 0..70 less 11..26, which have no class in any build.
bool tagHasClass(uint8_t tag) { return tag == kEndTag || tag <= 10 || (tag >= 27 && tag <= 70); }

// Takes one UTF-16 unit, at most 0xFFFF, so three bytes are enough: 0x20AC becomes E2 82 AC. Units
// are converted singly, so a surrogate pair gives two U+FFFD.
void appendUtf8(std::string& to, uint32_t unit) {
  // A lone surrogate becomes U+FFFD: enough for a message and for comparing names.
  if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
  if (unit < 0x80) {
    to += static_cast<char>(unit);
  } else if (unit < 0x800) {
    to += static_cast<char>(0xC0 | (unit >> 6));
    to += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    to += static_cast<char>(0xE0 | (unit >> 12));
    to += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    to += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

// The records of a body, byte by byte, framed as the module's record machine
// frames them. Offsets are body bytes.
class RecordWalk {
 public:
  explicit RecordWalk(std::set<std::string>& names) : names_(names) {}

  // False at the first fault (fault(), at()).
  bool take(uint8_t byte) {
    switch (mode_) {
      case Mode::leading:
        // The leading byte's value is not looked at: it only opens a record, and at_ is still its
        // own offset here.
        ++records_;
        recordStart_ = at_;
        name_.clear();
        mode_ = Mode::tag;
        break;
      case Mode::tag:
        tag_ = byte;
        if (!tagHasClass(byte))
          return fail("record " + std::to_string(records_) + " has tag " + std::to_string(byte) +
                      ", which no object class has");
        mode_ = Mode::nameLow;
        break;
      case Mode::nameLow:
        unit_ = byte;
        mode_ = Mode::nameHigh;
        break;
      case Mode::nameHigh:
        unit_ |= static_cast<uint32_t>(byte) << 8;
        // A zero unit ends the name, so a record may have an empty one, which is inserted like the
        // rest.
        if (unit_ != 0) {
          appendUtf8(name_, unit_);
          mode_ = Mode::nameLow;
        } else {
          names_.insert(name_);
          lengthBytes_ = 0;
          remaining_ = 0;
          mode_ = Mode::length;
        }
        break;
      case Mode::length:
        // The length comes low byte first: 2C 01 00 00 is 300.
        remaining_ |= static_cast<uint32_t>(byte) << (8 * lengthBytes_);
        if (++lengthBytes_ == 4) {
          // An empty payload must end the record here: in payload mode the countdown would wrap
          // below zero.
          if (remaining_ == 0) endRecord();
          else mode_ = Mode::payload;
        }
        break;
      case Mode::payload:
        if (--remaining_ == 0) endRecord();
        break;
      case Mode::end:
        return fail("data follows the end record");
    }
    // Not reached on a fault, so at() then gives the offset of the refused byte.
    ++at_;
    return true;
  }

  // Passes over payload bytes in bulk, short of a record's last one: the count taken.
  size_t skip(size_t count) {
    // The last payload byte is left to take(), whose countdown to zero ends the record. With 300
    // bytes remaining and 4096 on offer, 299 are skipped.
    if (mode_ != Mode::payload || remaining_ <= 1) return 0;
    const size_t n = std::min<size_t>(count, remaining_ - 1);
    remaining_ -= static_cast<uint32_t>(n);
    at_ += n;
    return n;
  }

  bool ended() const { return mode_ == Mode::end; }
  const std::string& fault() const { return fault_; }
  uint64_t at() const { return at_; }

  // Why the body stopped short of its end record.
  std::string shortfall() const {
    if (records_ == 0) return "the body holds no record";
    if (mode_ == Mode::leading)
      return "the body ends after record " + std::to_string(records_) + ", without the end record";
    return "the body ends inside record " + std::to_string(records_) + " (" + recordText() +
           "), before the end record";
  }

  bool fail(std::string why) {
    fault_ = std::move(why);
    if (mode_ != Mode::tag && mode_ != Mode::end) fault_ += " (" + recordText() + ")";
    return false;
  }

 private:
  enum class Mode { leading, tag, nameLow, nameHigh, length, payload, end };

  // The end record is read like the others, name, length and payload included, before the walk
  // counts as ended.
  void endRecord() { mode_ = tag_ == kEndTag ? Mode::end : Mode::leading; }

  std::string recordText() const {
    std::string text = "tag " + std::to_string(tag_);
    // Before the length is reached the name may be incomplete, so it is left out.
    if (mode_ == Mode::length || mode_ == Mode::payload) text += ", \"" + name_ + "\"";
    return text + ", from body byte " + std::to_string(recordStart_);
  }

  std::set<std::string>& names_;
  std::string fault_;
  Mode mode_ = Mode::leading;
  uint64_t at_ = 0;
  uint64_t recordStart_ = 0;
  uint32_t records_ = 0;
  uint8_t tag_ = 0;
  uint32_t unit_ = 0;
  std::string name_;
  int lengthBytes_ = 0;
  uint32_t remaining_ = 0;
};

bool walkBytes(RecordWalk& walk, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count;) {
    // skip() may use up the rest of the bytes, hence the second test of i. When it takes none,
    // take() moves on by one, so the loop cannot stall.
    i += walk.skip(count - i);
    if (i < count && !walk.take(bytes[i++])) return false;
  }
  return true;
}

// Inflates the body into the walk as the module does, in one pass. False at a
// fault, with why. read: the file bytes zlib has taken.
bool walkCompressed(RecordWalk& walk, const uint8_t* body, size_t size, std::string& why, uint64_t& read) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    why = "zlib cannot be set up";
    return false;
  }
  // zlib counts its input in 32 bits: a larger body is handed over in parts.
  constexpr size_t kPart = size_t{1} << 30;
  size_t handed = 0;
  std::array<uint8_t, 4096> window;
  bool ok = true;
  for (;;) {
    if (z.avail_in == 0 && handed < size) {
      const size_t part = std::min(size - handed, kPart);
      z.next_in = const_cast<Bytef*>(body + handed);
      z.avail_in = static_cast<uInt>(part);
      handed += part;
    }
    z.next_out = window.data();
    z.avail_out = static_cast<uInt>(window.size());
    const int result = inflate(&z, Z_SYNC_FLUSH);
    // The output is walked before the result is looked at: bytes inflated ahead of a zlib error
    // still count, and a framing fault in them is the one reported.
    if (!walkBytes(walk, window.data(), window.size() - z.avail_out)) {
      why = walk.fault();
      ok = false;
      break;
    }
    // Bytes after the zlib stream's end are never read, by the module either.
    if (result == Z_STREAM_END) break;
    if (result == Z_OK || result == Z_BUF_ERROR) {
      const bool inputUsedUp = z.avail_in == 0 && handed == size;
      // With the input used up, a full window may mean that zlib holds more output, so the loop
      // goes round again. Room left in the window, or Z_BUF_ERROR, means nothing more will come.
      // That is no fault here: checkContainer finds the missing end record.
      if (inputUsedUp && (result == Z_BUF_ERROR || z.avail_out != 0)) break;
      continue;
    }
    why = std::string("the compressed body is corrupt (zlib: ") + (z.msg ? z.msg : "error " + std::to_string(result)) +
          ")";
    ok = false;
    break;
  }
  read = z.total_in;
  inflateEnd(&z);
  return ok;
}

}  // namespace

ContainerReport checkContainer(std::string_view file) {
  ContainerReport report;
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  // The size is tested before each byte is read, so "KWM" alone ends at byte 3, while "KWX"
  // differs at byte 2. Getting through the loop also proves that the subtraction for bodySize
  // cannot wrap.
  for (size_t i = 0; i < kHeaderSize; ++i) {
    if (i == file.size()) {
      report.fault = "the file ends at byte " + std::to_string(i) + ", inside its header";
      report.faultOffset = i;
      return report;
    }
    if (i < kMagic.size() && bytes[i] != kMagic[i]) {
      report.fault = "the file does not start with the header \"KWM22\" and 0x1A (byte " + std::to_string(i) +
                     " differs)";
      report.faultOffset = i;
      return report;
    }
  }
  RecordWalk walk(report.names);
  const uint8_t* body = bytes + kHeaderSize;
  const size_t bodySize = file.size() - kHeaderSize;
  if (bytes[6] == 0) {
    if (!walkBytes(walk, body, bodySize)) {
      report.faultOffset = kHeaderSize + walk.at();
      report.fault = walk.fault() + ", at file byte " + std::to_string(report.faultOffset);
      return report;
    }
  } else {
    std::string why;
    uint64_t read = 0;
    if (!walkCompressed(walk, body, bodySize, why, read)) {
      report.faultOffset = kHeaderSize + read;
      report.fault = why + ", at byte " + std::to_string(walk.at()) + " of the inflated body (zlib had read " +
                     std::to_string(report.faultOffset) + " bytes of the file)";
      return report;
    }
  }
  if (!walk.ended()) {
    report.faultOffset = file.size();
    report.fault = walk.shortfall() + ": the file ends at byte " + std::to_string(file.size());
    return report;
  }
  report.whole = true;
  return report;
}

}  // namespace kwm::render
