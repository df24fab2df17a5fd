// The module's own decoder for sequential Huffman-coded JPEG files (T.81
// baseline and extended sequential, 8-bit samples, JFIF colour).
//
// It reads a whole file from memory and writes the picture into a
// device-independent bitmap of 8 bits (greyscale) or 24 bits (blue, green, red)
// per pixel, bottom row first. The image code uses it in four steps:
//
//   readHeader(bytes, header)            marker pass: size, components, depth
//   createDib(width, height, depth, dib) the bitmap, sized from the header
//   decode(bytes, dib)                   marker pass again, tables, the scan
//   freeDib(dib)
//
// (jpeg/dib_pixels.h bundles the four with the copy into a 4-byte pixel store.)
//
// The decoder's tables and buffers are module-wide: readHeader and decode each
// hold one module-wide lock for their whole run, so any number of threads may
// call them and decodes simply take turns. Callers that hold a world lock take
// it first. Nothing here throws or logs; every operation returns a code.
//
// Input is hostile: every read is checked against the bytes given, and nothing
// that grows with the picture is allocated until the frame has been checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi.h"

namespace kwm::jpeg {

// Result codes.
inline constexpr int kOk = 0;
inline constexpr int kBadSize = -1;          // width or height out of range
inline constexpr int kNoSourceSlot = -4;     // all MemorySource slots in use
inline constexpr int kOutOfMemory = -14;     // the bitmap could not be allocated
inline constexpr int kBadDepth = -26;        // unsupported depth, or not the component count's
inline constexpr int kUnsupported = -43;     // progressive, lossless, arithmetic, 12-bit, ...
inline constexpr int kScanFailed = -62;      // entropy data ran out or is corrupt, bad table data
inline constexpr int kBadMarkers = 213;      // no SOI, first APP0 not JFIF, ends before its scan
inline constexpr int kNoWindowMemory = 242;  // no memory for the input window

// Marks a table number, or the frame type, that the file never gave.
inline constexpr uint32_t kNone = 0xFFFFFFFFu;

struct JpegComponent {
  uint32_t id = 0;
  uint32_t h = 0;  // sampling factors as the frame gives them
  uint32_t v = 0;
  uint32_t quantTable = kNone;
  // From the scan component whose selector names this component; kNone when
  // the scan does not name it (such a file is refused).
  uint32_t dcTable = kNone;
  uint32_t acTable = kNone;
};

// The result of the marker pass. Only the first four frame components are
// recorded; componentCount is what the frame says.
struct JpegHeader {
  uint32_t frameType = kNone;  // low four bits of the frame marker: 0 baseline, 1 extended, 2 progressive...
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t componentCount = 0;
  uint32_t precision = 0;
  uint32_t bitDepth = 0;         // 8 for one component, else 24
  uint32_t restartInterval = 0;  // minimum coded units per restart interval, 0 = none
  uint32_t scanComponentCount = 0;
  JpegComponent components[4];
};

// The bitmap being filled: one block holding a 40-byte BITMAPINFOHEADER (planes
// 1, the depth, BI_RGB, positive height, i.e. bottom row first) followed by the
// pixel rows. The palette size is recorded for depths below 16; no colour table
// is stored, since the block only carries pixels to the image code.
struct DibTarget {
  uint8_t* block = nullptr;  // header then pixels; owned, released by freeDib
  plat::BITMAPINFOHEADER* info = nullptr;
  uint8_t* pixels = nullptr;  // row 0 is the bottom row of the picture
  plat::RECT clip{};          // 0, 0, width - 1, height - 1
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
  uint32_t stride = 0;  // (width * depth + 31) / 32 * 4
  uint32_t paletteSize = 0;
  std::size_t size = 0;  // bytes in the block
};

// The marker pass over `bytes`; fills `header` with what it saw (also on failure).
// 0, 213, 242 or -4.
int readHeader(std::span<const uint8_t> bytes, JpegHeader& header);

// The frame checks that need only the header: frame type, size, component
// count, precision, units of at most 10 blocks, sampling factors 1 to 4, table
// numbers 0 to 3, and a scan that names every component once. 0, -1 or -43.
// decode repeats them and also checks that the named tables are present.
int checkFrame(const JpegHeader& header);

// A bitmap of the given size. Accepted depths 1, 4, 8, 16 and 24 (4 becomes 8);
// others -26; width or height 0, or beyond a LONG, -1; no memory -14. Pixels start
// zeroed. On failure `dib` is left empty.
int createDib(uint32_t width, uint32_t height, uint32_t depth, DibTarget& dib);

// Decodes `bytes` into `dib`, which must come from createDib: 8 bits for one
// component, 24 for three (else -26). Rows and columns beyond the bitmap are
// dropped. Codes as listed above; after a failure the pixels are unspecified.
int decode(std::span<const uint8_t> bytes, DibTarget& dib);

// Releases the block and empties `dib`; an empty one is left alone.
void freeDib(DibTarget& dib);

// Test hook: every allocation of the decoder (input window, bitmap) first asks
// `allow` with the byte count and fails when it returns false. nullptr restores
// plain allocation. Not for concurrent use with decoding.
void setAllocationFilterForTesting(bool (*allow)(std::size_t bytes));

}  // namespace kwm::jpeg
