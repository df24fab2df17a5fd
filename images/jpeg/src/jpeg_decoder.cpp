#include "jpeg/jpeg_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "internal/idct_kernel.h"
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

// Codes of up to kFastBits bits are found with one lookup; longer ones (up to
// 16) by the canonical-code walk of T.81 F.2.2.3. Nine bits cover nearly every
// code the usual tables assign while keeping a table at 1 KiB.
constexpr int kFastBits = 9;

struct HuffmanTable {
  // Indexed by the next kFastBits bits: length << 8 | value, 0 for "longer code".
  uint16_t fast[1 << kFastBits];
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
  int32_t tr[256], tb[256], tgr[256], tgb[256];
  // clamp[v + kClampBias] = v clamped to 0..255, for every sum the colour
  // tables can give: Y 0..255 plus TB -225..226, TR -178..179, G within +-135.
  uint8_t clamp[768];
  // Coefficients of the block being decoded; all zero between blocks.
  int32_t coef[64];
  // One unit's samples per frame component, 8H x 8V of them, row by row.
  uint8_t unit[3][32 * 32];
};

constexpr int kClampBias = 256;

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
    // By selector, as T.81 wants; the usual file lists components in frame
    // order, and trying that position first keeps files with repeated ids working.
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

bool buildHuffman(const uint8_t* data, std::size_t length, HuffmanTable& t) {
  const uint8_t* counts = data + 1;  // counts[l - 1]: codes of length l
  int total = 0;
  for (int l = 1; l <= 16; ++l) total += counts[l - 1];
  if (total > 256 || length != static_cast<std::size_t>(17 + total)) return false;
  std::memcpy(t.values, data + 17, static_cast<std::size_t>(total));
  t.count = total;
  std::fill(std::begin(t.fast), std::end(t.fast), uint16_t{0});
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
        const uint16_t entry = static_cast<uint16_t>(l << 8 | t.values[index]);
        for (int j = code << shift; j < (code + 1) << shift; ++j) t.fast[j] = entry;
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
          !buildHuffman(data, span.length, s.huffman[c][n])) {
        return kScanFailed;
      }
    }
  }
  return kOk;
}

// R = Y + TR[Cr], B = Y + TB[Cb], G = Y + ((TGr[Cr] + TGb[Cb]) >> 14): the
// chroma centre is 127.5 (5857350 = 45940 * 127.5, and so on). The divisions
// truncate toward zero and >> is arithmetic, both as C++ defines them.
void buildColourTables(DecoderState& s) {
  for (int32_t v = 0; v < 256; ++v) {
    s.tr[v] = ((45940 * v - 5857350) / 2 + 8192) / 16384;
    s.tb[v] = ((58064 * v - 7403160) / 2 + 8192) / 16384;
    s.tgr[v] = 8192 - (23400 * v - 2983500) / 2;
    s.tgb[v] = (1437690 - 11276 * v) / 2;
  }
  for (int i = 0; i < 768; ++i) s.clamp[i] = static_cast<uint8_t>(std::clamp(i - kClampBias, 0, 255));
}

// ---------------------------------------------------------------------------
// Entropy-coded data

// Bits are kept left-aligned in a 64-bit word. Filling stops at a marker or at
// the end of the data; the word then reads as zeros past its real bits, which
// lets a lookup peek ahead, but consuming any of those zeros is the failure that
// ends the scan with -62 (truncated data, or a marker inside an interval). A
// failed reader returns 0 from then on, which every loop of the scan treats as
// "end of block", so the scan winds down and reports the failure once per unit.
class BitReader {
 public:
  explicit BitReader(InputWindow& w) : w_(w) {}

  bool failed() const { return failed_; }
  // Data that no valid file holds: fails the scan like missing data does.
  void markCorrupt() { (void)fail(); }

  void fill() {
    std::size_t& pos = w_.position();
    while (bits_ <= 56 && !stopped_) {
      if (pos >= w_.limit()) {
        const InputWindow::Fill f = w_.refill();
        if (f != InputWindow::Fill::kOk) {
          stopped_ = true;
          if (f == InputWindow::Fill::kReadFailed) fail();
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

  // One Huffman-coded value.
  int decode(const HuffmanTable& t) {
    if (bits_ < 16) fill();
    const uint16_t entry = t.fast[acc_ >> (64 - kFastBits)];
    if (entry != 0) {
      const int length = entry >> 8;
      if (!consume(length)) return 0;
      return entry & 0xFF;
    }
    const int32_t top = static_cast<int32_t>(acc_ >> 48);
    for (int l = kFastBits + 1; l <= 16; ++l) {
      const int32_t code = top >> (16 - l);
      if (code <= t.maxCode[l]) {
        const int32_t index = t.valueOffset[l] + code;
        if (index < 0 || index >= t.count || !consume(l)) return fail();
        return t.values[index];
      }
    }
    return fail();  // no code of any length matches
  }

  // `s` (0..15) further bits as the signed value of category s (T.81 F.2.2.1).
  int32_t receiveExtend(int s) {
    if (s == 0) return 0;
    if (bits_ < s) fill();
    const int32_t v = static_cast<int32_t>(acc_ >> (64 - s));
    if (!consume(s)) return 0;
    return v < (int32_t{1} << (s - 1)) ? v - (int32_t{1} << s) + 1 : v;
  }

  // End of a restart interval: drop the interval's last bits, then skip to just
  // after the next marker (0xFF then a byte that is neither 0 nor 0xFF).
  void restart() {
    if (failed_) return;
    acc_ = 0;
    bits_ = 0;
    stopped_ = false;
    std::size_t& pos = w_.position();
    for (;;) {
      if (pos >= w_.limit() && w_.refill() != InputWindow::Fill::kOk) {
        fail();
        return;
      }
      const uint8_t* data = w_.data();
      if (data[pos] != 0xFF) {
        ++pos;
        continue;
      }
      if (pos + 1 >= w_.filled()) {
        fail();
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
  bool consume(int n) {
    if (n > bits_) {
      (void)fail();
      return false;
    }
    acc_ <<= n;
    bits_ -= n;
    return true;
  }
  int fail() {
    failed_ = true;
    stopped_ = true;
    acc_ = 0;
    bits_ = 0;
    return 0;
  }

  InputWindow& w_;
  uint64_t acc_ = 0;
  int bits_ = 0;          // real bits at the top of acc_
  bool stopped_ = false;  // at a marker or the end: no more bytes until restart()
  bool failed_ = false;
};

int32_t clampCoefficient(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

uint8_t levelShift(int32_t v) { return static_cast<uint8_t>(std::clamp(v + 128, 0, 255)); }

// One block: Huffman decoding (T.81 F.2.2), dequantisation, zig-zag, inverse
// transform and level shift into `out` (8 x 8 at the given row stride).
void decodeBlock(BitReader& bits, const HuffmanTable& dc, const HuffmanTable& ac, const uint16_t* q,
                 int32_t& prediction, uint8_t* out, int stride) {
  int32_t* coef = gState.coef;
  uint8_t placed[64];  // natural positions written, cleared again before returning
  int placedCount = 0;
  const int category = bits.decode(dc);
  // Categories above 15 cannot be received; 8-bit data uses at most 11.
  if (category > 15) {
    bits.markCorrupt();
    return;
  }
  // (coef is all zero here: every path below clears what it wrote.)
  // Wrapping addition: a hostile run of differences must not overflow.
  prediction = static_cast<int32_t>(static_cast<uint32_t>(prediction) +
                                    static_cast<uint32_t>(bits.receiveExtend(category)));
  coef[0] = clampCoefficient(int64_t{prediction} * q[0]);
  for (int k = 1;;) {
    const int rs = bits.decode(ac);
    const int run = rs >> 4;
    const int size = rs & 0x0F;
    if (size == 0) {
      if (run != 15) break;      // end of block
      k = std::min(k + 16, 64);  // sixteen zeros; a coefficient must still follow
      continue;
    }
    k += run;
    if (k > 63) {
      bits.markCorrupt();
      coef[0] = 0;
      for (int i = 0; i < placedCount; ++i) coef[placed[i]] = 0;
      return;
    }
    const int32_t value = bits.receiveExtend(size);
    coef[kZigZag[k]] = clampCoefficient(int64_t{value} * q[k]);
    placed[placedCount++] = kZigZag[k];
    if (k == 63) break;
    ++k;
  }
  if (placedCount == 0) {
    const uint8_t v = levelShift(detail::idctDcOnly(coef[0]));
    coef[0] = 0;
    for (int y = 0; y < 8; ++y) std::memset(out + y * stride, v, 8);
    return;
  }
  detail::idct8x8ToBytes(coef, out, stride);
  coef[0] = 0;
  for (int i = 0; i < placedCount; ++i) coef[placed[i]] = 0;
}

struct Layout {
  int count = 0;  // frame components
  int h[3] = {}, v[3] = {};
  int maxH = 1, maxV = 1;
  int unitWidth = 8, unitHeight = 8;  // pixels per minimum coded unit
  // Sample of component c that pixel (x, y) of a unit takes: repetition, and
  // for ratios that are not whole numbers the nearest sample to the left/above.
  uint8_t column[3][32] = {}, row[3][32] = {};
  // Luma at full resolution, Cb and Cr sampled alike; then chromaStep is the
  // pixels per chroma sample across when that is 1 or 2, else 0.
  bool chromaShared = false;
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
  l.chromaShared =
      l.count == 3 && l.h[0] == l.maxH && l.v[0] == l.maxV && l.h[1] == l.h[2] && l.v[1] == l.v[2];
  if (l.chromaShared && (l.h[1] == l.maxH || 2 * l.h[1] == l.maxH)) l.chromaStep = l.maxH / l.h[1];
  return l;
}

// Writes the unit at pixel (x0, y0) into the bitmap, clipped to `width` x `height`.
void writeUnit(const Layout& l, const DecoderState& s, int x0, int y0, int width, int height,
               DibTarget& dib) {
  const int columns = std::min(l.unitWidth, width - x0);
  const int rows = std::min(l.unitHeight, height - y0);
  auto bitmapRow = [&](int y) {
    return dib.pixels + static_cast<std::size_t>(dib.height - 1 - static_cast<uint32_t>(y0 + y)) * dib.stride;
  };
  if (l.count == 1) {
    for (int y = 0; y < rows; ++y) {
      std::memcpy(bitmapRow(y) + x0, s.unit[0] + y * 8, static_cast<std::size_t>(columns));
    }
    return;
  }
  const uint8_t* clamp = s.clamp + kClampBias;
  if (l.chromaShared) {
    // The usual layout (4:4:4, 4:2:2, 4:2:0, ...): the colour terms of one chroma
    // row are looked up once and serve every pixel that repeats them.
    int32_t blue[32], green[32], red[32];
    const int chromaWidth = 8 * l.h[1];
    int chromaRow = -1;
    for (int y = 0; y < rows; ++y) {
      if (l.row[1][y] != chromaRow) {
        chromaRow = l.row[1][y];
        const uint8_t* cbs = s.unit[1] + chromaRow * chromaWidth;
        const uint8_t* crs = s.unit[2] + chromaRow * chromaWidth;
        for (int cx = 0; cx < chromaWidth; ++cx) {
          blue[cx] = s.tb[cbs[cx]];
          green[cx] = (s.tgr[crs[cx]] + s.tgb[cbs[cx]]) >> 14;
          red[cx] = s.tr[crs[cx]];
        }
      }
      const uint8_t* ys = s.unit[0] + y * l.unitWidth;
      uint8_t* dst = bitmapRow(y) + static_cast<std::size_t>(x0) * 3;
      auto put = [&](int x, int cx) {
        const int32_t luma = ys[x];
        dst[3 * x + 0] = clamp[luma + blue[cx]];
        dst[3 * x + 1] = clamp[luma + green[cx]];
        dst[3 * x + 2] = clamp[luma + red[cx]];
      };
      if (l.chromaStep == 1) {
        for (int x = 0; x < columns; ++x) put(x, x);
      } else if (l.chromaStep == 2) {
        int x = 0;
        for (; x + 1 < columns; x += 2) {
          put(x, x >> 1);
          put(x + 1, x >> 1);
        }
        if (x < columns) put(x, x >> 1);
      } else {
        for (int x = 0; x < columns; ++x) put(x, l.column[1][x]);
      }
    }
    return;
  }
  for (int y = 0; y < rows; ++y) {
    uint8_t* dst = bitmapRow(y) + static_cast<std::size_t>(x0) * 3;
    const uint8_t* ys = s.unit[0] + l.row[0][y] * 8 * l.h[0];
    const uint8_t* cbs = s.unit[1] + l.row[1][y] * 8 * l.h[1];
    const uint8_t* crs = s.unit[2] + l.row[2][y] * 8 * l.h[2];
    for (int x = 0; x < columns; ++x) {
      const int32_t luma = ys[l.column[0][x]];
      const uint8_t cb = cbs[l.column[1][x]];
      const uint8_t cr = crs[l.column[2][x]];
      dst[3 * x + 0] = clamp[luma + s.tb[cb]];
      dst[3 * x + 1] = clamp[luma + ((s.tgr[cr] + s.tgb[cb]) >> 14)];
      dst[3 * x + 2] = clamp[luma + s.tr[cr]];
    }
  }
}

int scan(InputWindow& w, const MarkerPass& pass, DibTarget& dib) {
  DecoderState& s = gState;
  const JpegHeader& h = pass.header;
  const Layout l = makeLayout(h);
  buildColourTables(s);

  if (w.refillAt(pass.entropyStart) == InputWindow::Fill::kReadFailed) return kScanFailed;
  BitReader bits(w);

  const int width = static_cast<int>(std::min(h.width, dib.width));
  const int height = static_cast<int>(std::min(h.height, dib.height));
  const uint32_t unitsAcross = (h.width + static_cast<uint32_t>(l.unitWidth) - 1) / l.unitWidth;
  const uint32_t unitsDown = (h.height + static_cast<uint32_t>(l.unitHeight) - 1) / l.unitHeight;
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
        const int stride = 8 * l.h[c];
        for (int by = 0; by < l.v[c]; ++by) {
          for (int bx = 0; bx < l.h[c]; ++bx) {
            decodeBlock(bits, dc, ac, q, prediction[c], s.unit[c] + by * 8 * stride + bx * 8, stride);
          }
        }
      }
      if (bits.failed()) return kScanFailed;
      const int x0 = static_cast<int>(ux) * l.unitWidth;
      const int y0 = static_cast<int>(uy) * l.unitHeight;
      if (x0 < width && y0 < height) writeUnit(l, s, x0, y0, width, height, dib);
    }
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
