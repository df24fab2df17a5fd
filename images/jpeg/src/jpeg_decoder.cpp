#include "jpeg/jpeg_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "internal/colour_rows.h"
#include "internal/idct_kernel.h"
#include "internal/idct_sse2.h"
#include "internal/input_window.h"
#include "jpeg/memory_source.h"

namespace kwm::jpeg {
namespace {

using detail::InputWindow;

static_assert(sizeof(plat::BITMAPINFOHEADER) == 40);

// ---------------------------------------------------------------------------
// Module-wide state

// The decoder lock: readHeader and decode hold it for their whole run.
std::mutex gDecoderLock;

std::atomic<bool (*)(std::size_t)> gAllow{nullptr};

void* allocate(std::size_t bytes) {
  bool (*allow)(std::size_t) = gAllow.load(std::memory_order_relaxed);
  if (allow != nullptr && !allow(bytes)) return nullptr;
  // calloc: a large bitmap costs address space, not memory, until it is written.
  return std::calloc(bytes, 1);
}

struct FreeBlock {
  void operator()(uint8_t* p) const { std::free(p); }
};

// Codes of up to kFastBits bits are found with one lookup, and with them the
// value bits that follow when code and value together fit those bits; longer
// codes (up to 16) by walking the code lengths one bit at a time until the code
// read is at most the largest code of its length (T.81 F.2.2.3). With the usual
// tables ten bits resolve about nine coefficients in ten in one step, at 6 KiB a
// table; nine bits took about 4% longer in jpeg_bench.
constexpr int kFastBits = 10;

// What the next kFastBits bits of the data say.
enum class Lookahead : uint8_t {
  kLonger,  // a code longer than kFastBits bits: the slow walk
  kValue,   // code and value: consume `length`, place `value` after `run` zeros
  kCode,    // the code only: consume `length`, then receive `size` more bits
  kEnd,     // end of block (AC)
  kZeros,   // sixteen zeros (AC)
  kBad,     // a DC category above 15, which no value can follow
};

struct FastEntry {
  int16_t value;   // kValue: the coefficient before dequantisation (DC: the difference)
  uint8_t length;  // bits to consume
  uint8_t run;     // zeros before the coefficient (AC)
  uint8_t size;    // kCode: value bits still to receive
  Lookahead kind;
};

struct HuffmanTable {
  FastEntry fast[1 << kFastBits];
  // Per code length: the largest code of that length (-1 if none), and the
  // offset that turns a code of that length into an index into values.
  int32_t maxCode[17];
  int32_t valueOffset[17];
  uint8_t values[256];
  int count;
};

struct DecoderState {
  uint16_t quant[4][64];  // zig-zag order, as in the file
  bool quantPresent[4];
  HuffmanTable huffman[2][4];  // [0 DC, 1 AC][table number]
  bool huffmanPresent[2][4];
  // Coefficients of the block being decoded, natural order; all zero between
  // blocks. 16-bit: the scan clamps every dequantised coefficient to 16 bits.
  alignas(16) int16_t coef[64];
};

DecoderState gState;

constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ---------------------------------------------------------------------------
// Marker pass

struct TableSpan {
  std::size_t offset = 0;  // file offset of the table's first byte (Pq/Tq or Tc/Th)
  std::size_t length = 0;
  bool present = false;
};

struct MarkerPass {
  JpegHeader header;
  TableSpan quant[4];
  TableSpan huffman[2][4];
  // Frame component index of each scan component, in scan order.
  int scanOrder[4] = {-1, -1, -1, -1};
  std::size_t entropyStart = 0;
};

bool isFrameMarker(uint8_t m) { return (m >= 0xC0 && m <= 0xC3) || (m >= 0xC9 && m <= 0xCB); }

bool readFrame(const InputWindow& w, uint8_t marker, JpegHeader& h) {
  uint8_t precision = 0;
  uint16_t height = 0;
  uint16_t width = 0;
  uint8_t count = 0;
  if (!w.peek(4, precision) || !w.peek16(5, height) || !w.peek16(7, width) || !w.peek(9, count)) {
    return false;
  }
  h.frameType = marker & 0x0Fu;
  h.precision = precision;
  h.height = height;
  h.width = width;
  h.componentCount = count;
  h.bitDepth = count == 1 ? 8 : 24;
  for (int i = 0; i < 4; ++i) h.components[i] = JpegComponent{};
  for (int i = 0; i < std::min<int>(count, 4); ++i) {
    uint8_t id = 0;
    uint8_t hv = 0;
    uint8_t tq = 0;
    if (!w.peek(10 + 3 * i, id) || !w.peek(11 + 3 * i, hv) || !w.peek(12 + 3 * i, tq)) return false;
    h.components[i].id = id;
    h.components[i].h = hv >> 4;
    h.components[i].v = hv & 0x0Fu;
    h.components[i].quantTable = tq;
  }
  return true;
}

bool readScan(const InputWindow& w, MarkerPass& out) {
  JpegHeader& h = out.header;
  uint8_t count = 0;
  if (!w.peek(4, count)) return false;
  h.scanComponentCount = count;
  const int frameCount = static_cast<int>(std::min<uint32_t>(h.componentCount, 4));
  bool taken[4] = {};
  for (int i = 0; i < std::min<int>(count, 4); ++i) {
    uint8_t selector = 0;
    uint8_t tables = 0;
    if (!w.peek(5 + 2 * i, selector) || !w.peek(6 + 2 * i, tables)) return false;
    // A scan names each component by its frame id (the selector), and the id
    // decides the match, not the position; the usual file lists components in
    // frame order, and trying that position first keeps files with repeated ids
    // working.
    int match = -1;
    if (i < frameCount && !taken[i] && h.components[i].id == selector) {
      match = i;
    } else {
      for (int j = 0; j < frameCount && match < 0; ++j) {
        if (!taken[j] && h.components[j].id == selector) match = j;
      }
    }
    if (match < 0) continue;
    taken[match] = true;
    h.components[match].dcTable = tables >> 4;
    h.components[match].acTable = tables & 0x0Fu;
    out.scanOrder[i] = match;
  }
  return true;
}

// The tables of a DHT segment (body = the bytes after the length), located and
// sized but not read; malformed structure is a marker failure.
bool locateHuffmanTables(int slot, std::size_t body, std::size_t length, MarkerPass& out) {
  std::size_t at = 0;
  while (at < length) {
    uint8_t head[17];
    if (length - at < sizeof head || !MemorySource::seek(slot, body + at) ||
        MemorySource::read(slot, head, sizeof head) != static_cast<long>(sizeof head)) {
      return false;
    }
    const unsigned tableClass = head[0] >> 4;
    const unsigned number = head[0] & 0x0Fu;
    if (tableClass > 1 || number > 3) return false;
    std::size_t size = sizeof head;
    for (int i = 1; i <= 16; ++i) size += head[i];
    if (size > length - at) return false;
    out.huffman[tableClass][number] = TableSpan{body + at, size, true};
    at += size;
  }
  return true;
}

bool locateQuantTables(int slot, std::size_t body, std::size_t length, MarkerPass& out) {
  std::size_t at = 0;
  while (at < length) {
    uint8_t head = 0;
    if (!MemorySource::seek(slot, body + at) || MemorySource::read(slot, &head, 1) != 1) return false;
    const unsigned precision = head >> 4;
    const unsigned number = head & 0x0Fu;
    if (precision > 1 || number > 3) return false;
    const std::size_t size = 1 + 64 * (precision + 1);
    if (size > length - at) return false;
    out.quant[number] = TableSpan{body + at, size, true};
    at += size;
  }
  return true;
}

bool isJfif(const InputWindow& w, uint16_t length) {
  static constexpr uint8_t kId[5] = {'J', 'F', 'I', 'F', 0};
  if (length < 2 + sizeof kId) return false;
  for (std::size_t i = 0; i < sizeof kId; ++i) {
    uint8_t b = 0;
    if (!w.peek(4 + i, b) || b != kId[i]) return false;
  }
  return true;
}

// The header pass: from the start of the file to the start of the scan's data.
// 0 or kBadMarkers.
int markerPass(InputWindow& w, MarkerPass& out) {
  using Fill = InputWindow::Fill;
  out = MarkerPass{};
  if (w.refillAt(0) != Fill::kOk) return kBadMarkers;

  // Start of image first; fill bytes may precede it as they may any marker.
  for (;;) {
    uint8_t a = 0;
    uint8_t b = 0;
    if (!w.peek(0, a) || !w.peek(1, b) || a != 0xFF) return kBadMarkers;
    if (b == 0xD8) break;
    if (b != 0xFF) return kBadMarkers;
    w.advance(1);
    if (w.atLimit() && w.refill() != Fill::kOk) return kBadMarkers;
  }
  w.advance(2);

  bool sawApp0 = false;
  for (;;) {
    if (w.atLimit() && w.refill() != Fill::kOk) return kBadMarkers;
    uint8_t b = 0;
    if (!w.peek(0, b)) return kBadMarkers;
    if (b != 0xFF) {
      w.advance(1);
      continue;
    }
    uint8_t m = 0;
    if (!w.peek(1, m)) return kBadMarkers;
    if (m == 0xFF) {
      w.advance(1);
      continue;
    }
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      w.advance(2);
      continue;
    }
    if (m == 0xD9) return kBadMarkers;

    uint16_t length = 0;
    // The length counts itself; less than 2 would never move on.
    if (!w.peek16(2, length) || length < 2) return kBadMarkers;
    const std::size_t body = w.fileOffset() + 4;
    const std::size_t bodyLength = length - 2u;
    if (isFrameMarker(m)) {
      if (!readFrame(w, m, out.header)) return kBadMarkers;
    } else if (m == 0xE0) {
      if (!sawApp0 && !isJfif(w, length)) return kBadMarkers;
      sawApp0 = true;
    } else if (m == 0xC4) {
      if (!locateHuffmanTables(w.slot(), body, bodyLength, out)) return kBadMarkers;
    } else if (m == 0xDB) {
      if (!locateQuantTables(w.slot(), body, bodyLength, out)) return kBadMarkers;
    } else if (m == 0xDD) {
      uint16_t interval = 0;
      if (!w.peek16(4, interval)) return kBadMarkers;
      out.header.restartInterval = interval;
    } else if (m == 0xDA) {
      if (!readScan(w, out)) return kBadMarkers;
      out.entropyStart = w.fileOffset() + 2 + length;
      // A file cut inside the scan header ends before its scan.
      if (!MemorySource::seek(w.slot(), out.entropyStart)) return kBadMarkers;
      return kOk;
    }
    w.advance(2u + length);
  }
}

// Runs the marker pass on `bytes` under the caller's lock, with a source slot
// and a window of its own.
template <typename After>
int withMarkerPass(std::span<const uint8_t> bytes, MarkerPass& pass, After after) {
  const int slot = MemorySource::open(bytes);
  if (slot < 0) return kNoSourceSlot;
  struct Close {
    int slot;
    ~Close() { MemorySource::close(slot); }
  } close{slot};
  std::unique_ptr<uint8_t, FreeBlock> buffer(static_cast<uint8_t*>(allocate(InputWindow::kSize)));
  if (!buffer) return kNoWindowMemory;
  InputWindow window(slot, buffer.get());
  const int code = markerPass(window, pass);
  if (code != kOk) return code;
  return after(window);
}

// ---------------------------------------------------------------------------
// Tables

// The value of `size` bits read as category `size` (T.81 F.2.2.1): the upper
// half of the range as it is, the lower half as negative.
inline int32_t extend(int32_t bits, int size) {
  return bits < (int32_t{1} << (size - 1)) ? bits - (int32_t{1} << size) + 1 : bits;
}

// Code and value of one lookahead pattern. DC symbols are categories (a value
// of that many bits follows); AC symbols are a run of zeros and a size, with
// size 0 meaning end of block, or sixteen zeros for run 15.
FastEntry lookaheadEntry(bool dc, int length, uint8_t symbol, uint32_t pattern) {
  FastEntry e{0, static_cast<uint8_t>(length), 0, 0, Lookahead::kValue};
  const int size = dc ? symbol : symbol & 0x0F;
  if (dc && symbol > 15) {
    e.kind = Lookahead::kBad;
    return e;
  }
  if (!dc) {
    e.run = static_cast<uint8_t>(symbol >> 4);
    if (size == 0) {
      e.kind = e.run == 15 ? Lookahead::kZeros : Lookahead::kEnd;
      return e;
    }
  }
  if (size == 0) return e;  // DC difference 0
  if (length + size > kFastBits) {
    e.kind = Lookahead::kCode;
    e.size = static_cast<uint8_t>(size);
    return e;
  }
  const int32_t bits = static_cast<int32_t>(pattern >> (kFastBits - length - size)) & ((1 << size) - 1);
  e.value = static_cast<int16_t>(extend(bits, size));
  e.length = static_cast<uint8_t>(length + size);
  return e;
}

bool buildHuffman(const uint8_t* data, std::size_t length, bool dc, HuffmanTable& t) {
  const uint8_t* counts = data + 1;  // counts[l - 1]: codes of length l
  int total = 0;
  for (int l = 1; l <= 16; ++l) total += counts[l - 1];
  if (total > 256 || length != static_cast<std::size_t>(17 + total)) return false;
  std::memcpy(t.values, data + 17, static_cast<std::size_t>(total));
  t.count = total;
  std::fill(std::begin(t.fast), std::end(t.fast), FastEntry{0, 0, 0, 0, Lookahead::kLonger});
  // T.81 C.2: codes of each length are consecutive, the first one following the
  // last code of the length before, shifted by one.
  int32_t code = 0;
  int index = 0;
  for (int l = 1; l <= 16; ++l) {
    const int n = counts[l - 1];
    if (code + n > (int32_t{1} << l)) return false;  // more codes than l bits can hold
    t.valueOffset[l] = index - code;
    t.maxCode[l] = n > 0 ? code + n - 1 : -1;
    for (int i = 0; i < n; ++i, ++code, ++index) {
      if (l <= kFastBits) {
        const int shift = kFastBits - l;
        for (uint32_t j = static_cast<uint32_t>(code) << shift; j < static_cast<uint32_t>(code + 1) << shift;
             ++j) {
          t.fast[j] = lookaheadEntry(dc, l, t.values[index], j);
        }
      }
    }
    code <<= 1;
  }
  t.maxCode[0] = -1;
  t.valueOffset[0] = 0;
  return true;
}

// Table set-up of the scan: every located table read and built. kScanFailed
// when a table cannot be read or its code lengths overflow.
int loadTables(int slot, const MarkerPass& pass) {
  DecoderState& s = gState;
  uint8_t data[17 + 256];
  for (int n = 0; n < 4; ++n) {
    const TableSpan& span = pass.quant[n];
    s.quantPresent[n] = span.present;
    if (!span.present) continue;
    if (!MemorySource::seek(slot, span.offset) ||
        MemorySource::read(slot, data, span.length) != static_cast<long>(span.length)) {
      return kScanFailed;
    }
    const bool wide = (data[0] >> 4) != 0;
    for (int k = 0; k < 64; ++k) {
      s.quant[n][k] = wide ? static_cast<uint16_t>(data[1 + 2 * k] << 8 | data[2 + 2 * k]) : data[1 + k];
    }
  }
  for (int c = 0; c < 2; ++c) {
    for (int n = 0; n < 4; ++n) {
      const TableSpan& span = pass.huffman[c][n];
      s.huffmanPresent[c][n] = span.present;
      if (!span.present) continue;
      if (span.length > sizeof data || !MemorySource::seek(slot, span.offset) ||
          MemorySource::read(slot, data, span.length) != static_cast<long>(span.length) ||
          !buildHuffman(data, span.length, c == 0, s.huffman[c][n])) {
        return kScanFailed;
      }
    }
  }
  return kOk;
}

// ---------------------------------------------------------------------------
// Entropy-coded data

// Bits are kept left-aligned in a 64-bit word. Filling stops at a marker or at
// the end of the data; the word then reads as zeros past its real bits. The
// count of real bits may go negative: consuming bits that were never read is
// the failure that ends the scan with -62 (truncated data, or a marker inside
// an interval), and the scan checks for it after every unit instead of at every
// step. Until then decoding goes on over zeros, which is harmless: each block
// still ends within its 64 coefficients.
class BitReader {
 public:
  explicit BitReader(InputWindow& w) : w_(w) {}

  // Data that ran out (or was never there) or that no valid file holds.
  bool failed() const { return failed_ || bits_ < 0; }
  void markCorrupt() {
    failed_ = true;
    stopped_ = true;
  }

  // At least 32 real bits in the word unless the data has stopped: enough for
  // any code (16 bits) with its value (15).
  void ensure() {
    if (bits_ < 32) fill();
  }

  const FastEntry& lookahead(const HuffmanTable& t) const { return t.fast[acc_ >> (64 - kFastBits)]; }
  void skip(int n) {
    acc_ <<= n;
    bits_ -= n;
  }
  // `s` (1..15) further bits as the signed value of category s.
  int32_t receive(int s) {
    const int32_t v = static_cast<int32_t>(acc_ >> (64 - s));
    skip(s);
    return extend(v, s);
  }

  // A code longer than kFastBits bits, by the canonical walk; -1 (and marked
  // corrupt) when no code of any length matches.
  int decodeLonger(const HuffmanTable& t) {
    const int32_t top = static_cast<int32_t>(acc_ >> 48);
    for (int l = kFastBits + 1; l <= 16; ++l) {
      const int32_t code = top >> (16 - l);
      if (code <= t.maxCode[l]) {
        const int32_t index = t.valueOffset[l] + code;
        if (index < 0 || index >= t.count) break;
        skip(l);
        return t.values[index];
      }
    }
    markCorrupt();
    return -1;
  }

  // End of a restart interval: drop the interval's last bits, then skip to just
  // after the next marker (0xFF then a byte that is neither 0 nor 0xFF).
  void restart() {
    if (failed()) return;
    acc_ = 0;
    bits_ = 0;
    stopped_ = false;
    std::size_t& pos = w_.position();
    for (;;) {
      if (pos >= w_.limit() && w_.refill() != InputWindow::Fill::kOk) {
        markCorrupt();
        return;
      }
      const uint8_t* data = w_.data();
      if (data[pos] != 0xFF) {
        ++pos;
        continue;
      }
      if (pos + 1 >= w_.filled()) {
        markCorrupt();
        return;
      }
      const uint8_t next = data[pos + 1];
      if (next == 0x00 || next == 0xFF) {
        ++pos;
        continue;
      }
      pos += 2;
      return;
    }
  }

 private:
  void fill() {
    // Once overrun the scan has failed and only runs on to the end of its unit
    // over zeros; nothing more is read (the shifts below want 0..64 bits).
    if (stopped_ || bits_ < 0) return;
    std::size_t& pos = w_.position();
    // Eight bytes at once when none of them is 0xFF (no stuffing, no marker):
    // whole bytes are counted; the part of a byte that also lands in the word
    // is that byte's own top bits, which the next fill ORs in again.
    if (pos + 8 <= w_.limit()) {
      uint64_t next;
      std::memcpy(&next, w_.data() + pos, 8);
      // Some byte is 0xFF when its complement has a zero byte.
      const uint64_t inverted = ~next;
      if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
        const int bytes = (64 - bits_) >> 3;
        acc_ |= __builtin_bswap64(next) >> bits_;
        bits_ += 8 * bytes;
        pos += static_cast<std::size_t>(bytes);
        return;
      }
    }
    while (bits_ <= 56) {
      if (pos >= w_.limit()) {
        const InputWindow::Fill f = w_.refill();
        if (f != InputWindow::Fill::kOk) {
          stopped_ = true;
          if (f == InputWindow::Fill::kReadFailed) markCorrupt();
          return;
        }
      }
      const uint8_t* data = w_.data();
      const uint8_t b = data[pos];
      if (b == 0xFF) {
        // Below the limit the next byte is always in the window; at or past it
        // the window was a short read, so a lone 0xFF is the file's last byte.
        if (pos + 1 >= w_.filled() || data[pos + 1] != 0x00) {
          stopped_ = true;
          return;
        }
        pos += 2;  // stuffed 0xFF 0x00
      } else {
        pos += 1;
      }
      acc_ |= uint64_t{b} << (56 - bits_);
      bits_ += 8;
    }
  }

  InputWindow& w_;
  uint64_t acc_ = 0;
  int bits_ = 0;          // real bits at the top of acc_; negative once overrun
  bool stopped_ = false;  // at a marker or the end: no more bytes until restart()
  bool failed_ = false;
};

int16_t clampCoefficient(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The sample value of a block whose only coefficient is its DC term. With SSE2
// it is what the vector transform gives for such a block (the same products
// and roundings in one lane), so the shortcut changes no pixel.
uint8_t dcOnlySample(int16_t dc) {
#if defined(KWM_JPEG_SSE2)
  using K = detail::IdctFactors<16>;
  using K2 = detail::IdctFactors<15>;
  const int32_t column = std::clamp<int32_t>(
      (dc * K::k4 + (1 << (detail::kSsePass1Shift - 1))) >> detail::kSsePass1Shift, -32768, 32767);
  const int32_t v =
      (column * K2::k4 + (1 << (detail::kSsePass2Shift - 1)) + (128 << detail::kSsePass2Shift)) >>
      detail::kSsePass2Shift;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
#else
  return static_cast<uint8_t>(std::clamp(detail::idctDcOnly(dc) + 128, 0, 255));
#endif
}

void inverseTransform(int16_t* coef, uint8_t* out, std::ptrdiff_t stride) {
#if defined(KWM_JPEG_SSE2)
  detail::idctSse2ToBytes(coef, out, stride);
#else
  int32_t wide[64];
  for (int i = 0; i < 64; ++i) wide[i] = coef[i];
  detail::idct8x8ToBytes(wide, out, static_cast<int>(stride));
#endif
}

// One block: Huffman decoding (T.81 F.2.2), dequantisation, zig-zag, inverse
// transform and level shift into `out` (8 x 8 at the given row stride). The
// coefficient block is left all zero.
inline void decodeBlock(BitReader& bits, const HuffmanTable& dc, const HuffmanTable& ac, const uint16_t* q,
                        int32_t& prediction, uint8_t* out, std::ptrdiff_t stride) {
  int16_t* coef = gState.coef;
  bits.ensure();
  int32_t difference = 0;
  {
    const FastEntry& e = bits.lookahead(dc);
    int category = 0;
    if (e.kind == Lookahead::kValue) {
      bits.skip(e.length);
      difference = e.value;
    } else {
      if (e.kind == Lookahead::kCode) {
        bits.skip(e.length);
        category = e.size;
      } else if (e.kind == Lookahead::kLonger) {
        category = bits.decodeLonger(dc);
      } else {
        category = -1;
        bits.markCorrupt();
      }
      // Categories above 15 cannot be received; 8-bit data uses at most 11.
      if (category < 0 || category > 15) {
        bits.markCorrupt();
        return;
      }
      if (category > 0) difference = bits.receive(category);
    }
  }
  // Wrapping addition: a hostile run of differences must not overflow.
  prediction = static_cast<int32_t>(static_cast<uint32_t>(prediction) + static_cast<uint32_t>(difference));
  coef[0] = clampCoefficient(int64_t{prediction} * q[0]);
  bool anyAc = false;
  for (int k = 1;;) {
    bits.ensure();
    const FastEntry& e = bits.lookahead(ac);
    int run = e.run;
    int32_t value = e.value;
    if (e.kind == Lookahead::kValue) {
      bits.skip(e.length);
    } else if (e.kind == Lookahead::kEnd) {
      bits.skip(e.length);
      break;
    } else if (e.kind == Lookahead::kZeros) {
      bits.skip(e.length);
      // Sixteen zeros. Zeros that reach the end of the block end it, as the
      // last coefficient would: nothing is left for another code to fill (and
      // over the zeros read past the end of the data this would otherwise
      // repeat for ever).
      k += 16;
      if (k > 63) break;
      continue;
    } else {
      int size = e.size;
      if (e.kind == Lookahead::kCode) {
        bits.skip(e.length);
      } else {
        const int rs = bits.decodeLonger(ac);
        if (rs < 0) {
          std::memset(coef, 0, sizeof gState.coef);
          return;
        }
        run = rs >> 4;
        size = rs & 0x0F;
        if (size == 0) {
          if (run != 15) break;
          k += 16;
          if (k > 63) break;  // as above
          continue;
        }
      }
      value = bits.receive(size);
    }
    k += run;
    if (k > 63) {
      bits.markCorrupt();
      std::memset(coef, 0, sizeof gState.coef);
      return;
    }
    coef[kZigZag[k]] = clampCoefficient(int64_t{value} * q[k]);
    anyAc = true;
    if (k == 63) break;
    ++k;
  }
  if (!anyAc) {
    const uint8_t v = dcOnlySample(coef[0]);
    coef[0] = 0;
    for (int y = 0; y < 8; ++y) std::memset(out + y * stride, v, 8);
    return;
  }
  inverseTransform(coef, out, stride);
  std::memset(coef, 0, sizeof gState.coef);
}

struct Layout {
  int count = 0;  // frame components
  int h[3] = {}, v[3] = {};
  int maxH = 1, maxV = 1;
  int unitWidth = 8, unitHeight = 8;  // pixels per minimum coded unit
  // Sample of component c that pixel (x, y) of a unit takes: repetition, and
  // for ratios that are not whole numbers the nearest sample to the left/above.
  uint8_t column[3][32] = {}, row[3][32] = {};
  // Luma at full resolution, Cb and Cr sampled alike, and each chroma sample
  // serving 1 or 2 pixels across: the vector row conversion's layouts (4:4:4,
  // 4:4:0, 4:2:2, 4:2:0). Then chromaStep is that 1 or 2, else 0.
  int chromaStep = 0;
};

Layout makeLayout(const JpegHeader& h) {
  Layout l;
  l.count = static_cast<int>(h.componentCount);
  for (int c = 0; c < l.count; ++c) {
    // A one-component scan is not interleaved: its unit is a single block
    // whatever sampling factors the frame gives (T.81 A.2.2).
    l.h[c] = l.count == 1 ? 1 : static_cast<int>(h.components[c].h);
    l.v[c] = l.count == 1 ? 1 : static_cast<int>(h.components[c].v);
    l.maxH = std::max(l.maxH, l.h[c]);
    l.maxV = std::max(l.maxV, l.v[c]);
  }
  l.unitWidth = 8 * l.maxH;
  l.unitHeight = 8 * l.maxV;
  for (int c = 0; c < l.count; ++c) {
    for (int x = 0; x < l.unitWidth; ++x) l.column[c][x] = static_cast<uint8_t>(x * l.h[c] / l.maxH);
    for (int y = 0; y < l.unitHeight; ++y) l.row[c][y] = static_cast<uint8_t>(y * l.v[c] / l.maxV);
  }
  const bool chromaShared =
      l.count == 3 && l.h[0] == l.maxH && l.v[0] == l.maxV && l.h[1] == l.h[2] && l.v[1] == l.v[2];
  if (chromaShared && (l.h[1] == l.maxH || 2 * l.h[1] == l.maxH)) l.chromaStep = l.maxH / l.h[1];
  return l;
}

// One row of units, decoded: per component 8V rows of samples across the whole
// picture's units, plus kRowPad readable bytes per row for the row kernels;
// for the vector conversion, one chroma row's terms.
struct RowPlanes {
  uint8_t* plane[3] = {};
  std::size_t stride[3] = {};
  int16_t* terms[3] = {};  // blue, green, red
  std::unique_ptr<uint8_t, FreeBlock> block;

  // false when the memory is refused.
  bool make(const Layout& l, uint32_t unitsAcross) {
    std::size_t bytes = 0;
    for (int c = 0; c < l.count; ++c) {
      stride[c] = unitsAcross * 8u * static_cast<std::size_t>(l.h[c]) + detail::kRowPad;
      bytes += stride[c] * 8u * static_cast<std::size_t>(l.v[c]);
    }
    const std::size_t termCount = l.chromaStep != 0 ? stride[1] : 0;
    const std::size_t termBytes = termCount * sizeof(int16_t);
    block.reset(static_cast<uint8_t*>(allocate(bytes + 3 * termBytes + 16)));
    if (!block) return false;
    uint8_t* at = block.get();
    for (int c = 0; c < l.count; ++c) {
      plane[c] = at;
      at += stride[c] * 8u * static_cast<std::size_t>(l.v[c]);
    }
    // 2-byte alignment for the terms (the block itself is malloc-aligned).
    at += reinterpret_cast<uintptr_t>(at) & 1u;
    for (int16_t*& t : terms) {
      t = termCount != 0 ? reinterpret_cast<int16_t*>(at) : nullptr;
      at += termBytes;
    }
    return true;
  }
};

// Writes picture rows y0 .. y0 + rows - 1 from the decoded row of units into the
// bitmap, `width` pixels of each; the picture's top row is the bitmap's last.
void writeRows(const Layout& l, RowPlanes& p, int y0, int rows, int width, DibTarget& dib) {
  auto bitmapRow = [&](int y) {
    return dib.pixels + static_cast<std::size_t>(dib.height - 1 - static_cast<uint32_t>(y0 + y)) * dib.stride;
  };
  if (l.count == 1) {
    for (int y = 0; y < rows; ++y)
      std::memcpy(bitmapRow(y), p.plane[0] + y * p.stride[0], static_cast<std::size_t>(width));
    return;
  }
  if (l.chromaStep != 0) {
    const int chromaCount = (width + l.chromaStep - 1) / l.chromaStep;
    int chromaRow = -1;
    for (int y = 0; y < rows; ++y) {
      if (l.row[1][y] != chromaRow) {
        chromaRow = l.row[1][y];
        detail::chromaTerms(p.plane[1] + chromaRow * p.stride[1], p.plane[2] + chromaRow * p.stride[2],
                            chromaCount, p.terms[0], p.terms[1], p.terms[2]);
      }
      detail::lumaRowToBgr(p.plane[0] + y * p.stride[0], p.terms[0], p.terms[1], p.terms[2], l.chromaStep,
                           width, bitmapRow(y));
    }
    return;
  }
  // Any other sampling: pixel by pixel through the unit's sample maps.
  for (int y = 0; y < rows; ++y) {
    uint8_t* dst = bitmapRow(y);
    const uint8_t* ys = p.plane[0] + l.row[0][y] * p.stride[0];
    const uint8_t* cbs = p.plane[1] + l.row[1][y] * p.stride[1];
    const uint8_t* crs = p.plane[2] + l.row[2][y] * p.stride[2];
    for (int x = 0; x < width; ++x) {
      const int unit = x / l.unitWidth, within = x % l.unitWidth;
      const int32_t luma = ys[unit * 8 * l.h[0] + l.column[0][within]];
      const uint8_t cb = cbs[unit * 8 * l.h[1] + l.column[1][within]];
      const uint8_t cr = crs[unit * 8 * l.h[2] + l.column[2][within]];
      dst[3 * x + 0] = static_cast<uint8_t>(std::clamp(luma + detail::termBlue(cb), 0, 255));
      dst[3 * x + 1] = static_cast<uint8_t>(std::clamp(luma + detail::termGreen(cb, cr), 0, 255));
      dst[3 * x + 2] = static_cast<uint8_t>(std::clamp(luma + detail::termRed(cr), 0, 255));
    }
  }
}

int scan(InputWindow& w, const MarkerPass& pass, DibTarget& dib) {
  DecoderState& s = gState;
  const JpegHeader& h = pass.header;
  const Layout l = makeLayout(h);

  const int width = static_cast<int>(std::min(h.width, dib.width));
  const int height = static_cast<int>(std::min(h.height, dib.height));
  const uint32_t unitsAcross = (h.width + static_cast<uint32_t>(l.unitWidth) - 1) / l.unitWidth;
  const uint32_t unitsDown = (h.height + static_cast<uint32_t>(l.unitHeight) - 1) / l.unitHeight;
  RowPlanes planes;
  if (!planes.make(l, unitsAcross)) return kOutOfMemory;

  if (w.refillAt(pass.entropyStart) == InputWindow::Fill::kReadFailed) return kScanFailed;
  BitReader bits(w);
  std::memset(s.coef, 0, sizeof s.coef);

  int32_t prediction[3] = {};
  uint32_t untilRestart = h.restartInterval;
  for (uint32_t uy = 0; uy < unitsDown; ++uy) {
    for (uint32_t ux = 0; ux < unitsAcross; ++ux) {
      if (h.restartInterval != 0) {
        if (untilRestart == 0) {
          bits.restart();
          std::fill(std::begin(prediction), std::end(prediction), 0);
          untilRestart = h.restartInterval;
        }
        --untilRestart;
      }
      for (int i = 0; i < l.count; ++i) {
        const int c = pass.scanOrder[i];
        const JpegComponent& comp = h.components[c];
        const HuffmanTable& dc = s.huffman[0][comp.dcTable];
        const HuffmanTable& ac = s.huffman[1][comp.acTable];
        const uint16_t* q = s.quant[comp.quantTable];
        const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(planes.stride[c]);
        uint8_t* unit =
            planes.plane[c] + static_cast<std::size_t>(ux) * 8u * static_cast<std::size_t>(l.h[c]);
        for (int by = 0; by < l.v[c]; ++by) {
          for (int bx = 0; bx < l.h[c]; ++bx) {
            decodeBlock(bits, dc, ac, q, prediction[c], unit + by * 8 * stride + bx * 8, stride);
          }
        }
      }
      if (bits.failed()) return kScanFailed;
    }
    const int y0 = static_cast<int>(uy) * l.unitHeight;
    if (y0 < height && width > 0) writeRows(l, planes, y0, std::min(l.unitHeight, height - y0), width, dib);
  }
  return kOk;
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface

int readHeader(std::span<const uint8_t> bytes, JpegHeader& header) {
  std::lock_guard<std::mutex> hold(gDecoderLock);
  MarkerPass pass;
  const int code = withMarkerPass(bytes, pass, [](InputWindow&) { return kOk; });
  header = pass.header;
  return code;
}

int checkFrame(const JpegHeader& h) {
  if (h.frameType != 0 && h.frameType != 1) return kUnsupported;
  if (h.width > 32767) return kBadSize;
  if (h.height < 1 || h.height > 32767) return kBadSize;
  if (h.componentCount != 1 && h.componentCount != 3) return kUnsupported;
  if (h.precision != 8) return kUnsupported;
  uint32_t blocks = 1;
  if (h.componentCount == 3) {
    blocks = 0;
    for (int c = 0; c < 3; ++c) blocks += h.components[c].h * h.components[c].v;
  }
  if (blocks > 10) return kUnsupported;
  for (uint32_t c = 0; c < h.componentCount; ++c) {
    const JpegComponent& comp = h.components[c];
    if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4) return kUnsupported;
    if (comp.quantTable > 3 || comp.dcTable > 3 || comp.acTable > 3) return kUnsupported;
  }
  // One sequential scan must carry every component: each was matched to a
  // distinct scan component above, so equal counts make the scan a permutation.
  if (h.scanComponentCount != h.componentCount) return kUnsupported;
  return kOk;
}

int createDib(uint32_t width, uint32_t height, uint32_t depth, DibTarget& dib) {
  dib = DibTarget{};
  constexpr uint32_t kMaxLong = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  if (width == 0 || height == 0 || width > kMaxLong || height > kMaxLong) return kBadSize;
  if (depth == 4) depth = 8;
  if (depth != 1 && depth != 8 && depth != 16 && depth != 24) return kBadDepth;
  const uint64_t stride = (uint64_t{width} * depth + 31) / 32 * 4;
  // biSizeImage is a DWORD: a larger picture cannot be described, let alone held.
  const uint64_t pixelBytes = stride * height;
  if (pixelBytes > std::numeric_limits<uint32_t>::max()) return kOutOfMemory;
  const std::size_t size = sizeof(plat::BITMAPINFOHEADER) + static_cast<std::size_t>(pixelBytes);
  auto* block = static_cast<uint8_t*>(allocate(size));
  if (block == nullptr) return kOutOfMemory;

  auto* info = reinterpret_cast<plat::BITMAPINFOHEADER*>(block);
  info->biSize = sizeof(plat::BITMAPINFOHEADER);
  info->biWidth = static_cast<plat::LONG>(width);
  info->biHeight = static_cast<plat::LONG>(height);
  info->biPlanes = 1;
  info->biBitCount = static_cast<plat::WORD>(depth);
  info->biCompression = plat::BI_RGB;
  info->biSizeImage = static_cast<plat::DWORD>(pixelBytes);

  dib.block = block;
  dib.info = info;
  dib.pixels = block + sizeof(plat::BITMAPINFOHEADER);
  dib.clip = plat::RECT{0, 0, static_cast<plat::LONG>(width - 1), static_cast<plat::LONG>(height - 1)};
  dib.width = width;
  dib.height = height;
  dib.depth = depth;
  dib.stride = static_cast<uint32_t>(stride);
  dib.paletteSize = depth < 16 ? 1u << depth : 0u;
  dib.size = size;
  return kOk;
}

int decode(std::span<const uint8_t> bytes, DibTarget& dib) {
  std::lock_guard<std::mutex> hold(gDecoderLock);
  MarkerPass pass;
  return withMarkerPass(bytes, pass, [&](InputWindow& window) {
    if (const int code = loadTables(window.slot(), pass); code != kOk) return code;
    const JpegHeader& h = pass.header;
    if (const int code = checkFrame(h); code != kOk) return code;
    for (uint32_t c = 0; c < h.componentCount; ++c) {
      const JpegComponent& comp = h.components[c];
      if (!gState.quantPresent[comp.quantTable] || !gState.huffmanPresent[0][comp.dcTable] ||
          !gState.huffmanPresent[1][comp.acTable]) {
        return kUnsupported;
      }
    }
    if (dib.pixels == nullptr || dib.depth != (h.componentCount == 1 ? 8u : 24u)) return kBadDepth;
    return scan(window, pass, dib);
  });
}

void freeDib(DibTarget& dib) {
  std::free(dib.block);
  dib = DibTarget{};
}

void setAllocationFilterForTesting(bool (*allow)(std::size_t bytes)) {
  gAllow.store(allow, std::memory_order_relaxed);
}

}  // namespace kwm::jpeg
