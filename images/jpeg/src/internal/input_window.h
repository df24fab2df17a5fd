// InputWindow: the decoder's 65536-byte window onto a MemorySource slot.
//
// A refill reads the next kSize bytes from the source at the current position.
// The parse limit sits kMargin bytes before the end of what was read (when more
// than kMargin bytes were read): a reader refills once its position reaches the
// limit, so that a marker segment that starts before the limit has its fixed
// fields (at most 22 bytes: a frame header with four components) in the window.
// Past the limit the window still holds the bytes up to `filled`; a short read
// means the file ends there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg/memory_source.h"

namespace kwm::jpeg::detail {

class InputWindow {
 public:
  static constexpr std::size_t kSize = 65536;
  static constexpr std::size_t kMargin = 32;

  enum class Fill {
    kOk,          // at least one byte read
    kEmpty,       // the source has no bytes at that position
    kReadFailed,  // the source refused the seek or the read
  };

  InputWindow(int slot, uint8_t* buffer) : slot_(slot), buf_(buffer) {}

  // The window from file offset `offset` on.
  Fill refillAt(std::size_t offset) {
    base_ = offset;
    pos_ = 0;
    filled_ = 0;
    limit_ = 0;
    if (!MemorySource::seek(slot_, offset)) return Fill::kReadFailed;
    const long n = MemorySource::read(slot_, buf_, kSize);
    if (n < 0) return Fill::kReadFailed;
    filled_ = static_cast<std::size_t>(n);
    limit_ = filled_ > kMargin ? filled_ - kMargin : filled_;
    return n == 0 ? Fill::kEmpty : Fill::kOk;
  }
  Fill refill() { return refillAt(base_ + pos_); }
  bool atLimit() const { return pos_ >= limit_; }

  // The byte k places after the position, if the window holds it.
  bool peek(std::size_t k, uint8_t& out) const {
    if (pos_ + k >= filled_) return false;
    out = buf_[pos_ + k];
    return true;
  }
  // Big-endian 16 bits at k.
  bool peek16(std::size_t k, uint16_t& out) const {
    uint8_t hi = 0;
    uint8_t lo = 0;
    if (!peek(k, hi) || !peek(k + 1, lo)) return false;
    out = static_cast<uint16_t>(hi << 8 | lo);
    return true;
  }
  // May move past what was read; the next refill then starts there.
  void advance(std::size_t n) { pos_ += n; }
  std::size_t fileOffset() const { return base_ + pos_; }
  int slot() const { return slot_; }

  // The scan's bit reader works on these directly.
  const uint8_t* data() const { return buf_; }
  std::size_t& position() { return pos_; }
  std::size_t limit() const { return limit_; }
  std::size_t filled() const { return filled_; }

 private:
  int slot_;
  uint8_t* buf_;
  std::size_t base_ = 0;    // file offset of buf_[0]
  std::size_t pos_ = 0;     // relative to buf_
  std::size_t filled_ = 0;  // bytes read by the last refill
  std::size_t limit_ = 0;
};

}  // namespace kwm::jpeg::detail
