/*
 * Turns a monochrome cursor resource into a cursor handle. A lookup by type and id finds the raw
 * bytes, whose header and sizes are checked before any pixel is read. The bottom-up bitmap rows
 * are then repacked as top-down AND and XOR planes for CreateCursor, which makes the handle. No
 * state is kept here, and a missing entry or refused data gives null.
 */
#include "platform/resource.h"

#include <vector>

#include "platform/gdi.h"

namespace plat {
namespace {

constexpr size_t kHotSpotBytes = 4;
constexpr uint32_t kMinHeaderBytes = 40;
constexpr int32_t kMaxSide = 256;

// Built byte by byte, so the data needs no alignment; the caller has checked the length.
uint32_t read16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t read32(const uint8_t* p) { return read16(p) | read16(p + 2) << 16; }

}  // namespace

// The first match wins if an id occurs twice. The result points into the table's own entries.
const ResourceEntry* findResource(const ResourceTable& table, uint32_t type, uint32_t id) {
  for (size_t i = 0; i < table.count; ++i) {
    const ResourceEntry& e = table.entries[i];
    if (e.type == type && e.id == id) return &e;
  }
  return nullptr;
}

HCURSOR createCursorFromResource(const void* data, size_t size) {
  // These 44 bytes cover every fixed header field read below.
  if (!data || size < kHotSpotBytes + kMinHeaderBytes) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const int xHot = static_cast<int>(read16(bytes));
  const int yHot = static_cast<int>(read16(bytes + 2));
  const uint8_t* header = bytes + kHotSpotBytes;
  const uint32_t headerBytes = read32(header);
  const auto width = static_cast<int32_t>(read32(header + 4));
  const auto doubleHeight = static_cast<int32_t>(read32(header + 8));
  const uint32_t planes = read16(header + 12);
  const uint32_t bitsPerPixel = read16(header + 14);
  const uint32_t compression = read32(header + 16);
  uint32_t colours = read32(header + 32);
  // Zero stands for the full table, two entries at 1 bit per pixel.
  if (colours == 0) colours = 2;
  if (headerBytes < kMinHeaderBytes || planes != 1 || bitsPerPixel != 1 || compression != 0 || colours > 2)
    return nullptr;
  if (width < 1 || width > kMaxSide || doubleHeight < 2 || doubleHeight > 2 * kMaxSide ||
      doubleHeight % 2 != 0)
    return nullptr;
  const int height = doubleHeight / 2;
  // Sizes are bounded above, so none of these sums can overflow.
  const size_t tableAt = kHotSpotBytes + headerBytes;
  // Bitmap rows are padded to 32 bits, so a width of 33 takes 8 bytes here but 6 in planeStride.
  const size_t stride = static_cast<size_t>(width + 31) / 32 * 4;
  const size_t xorAt = tableAt + size_t{colours} * 4;
  const size_t andAt = xorAt + stride * static_cast<size_t>(height);
  // A 32 x 32 cursor with a 40-byte header and two colours needs 4 + 40 + 8 + 128 + 128 = 308
  // bytes.
  if (headerBytes > size || andAt + stride * static_cast<size_t>(height) > size) return nullptr;

  bool white[2] = {false, true};
  // Any colour other than black counts as white. With one entry, index 1 keeps its default of
  // white.
  for (uint32_t i = 0; i < colours; ++i) white[i] = (read32(bytes + tableAt + 4 * i) & 0x00FFFFFFu) != 0;

  // CreateCursor's planes run top row first, rows padded to 16 bits.
  const size_t planeStride = static_cast<size_t>(width + 15) / 16 * 2;
  std::vector<uint8_t> andPlane(planeStride * static_cast<size_t>(height), 0);
  std::vector<uint8_t> xorPlane(planeStride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // For height 32, target row 0 comes from source row 31.
    const size_t source = stride * static_cast<size_t>(height - 1 - y);
    const size_t target = planeStride * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x) {
      const size_t byte = static_cast<size_t>(x >> 3);
      const auto bit = static_cast<uint8_t>(0x80u >> (x & 7));
      if (bytes[andAt + source + byte] & bit) andPlane[target + byte] |= bit;
      // XOR bits go through the colour table, so a table with white first flips them; AND bits are
      // copied unchanged.
      if (white[(bytes[xorAt + source + byte] & bit) ? 1 : 0]) xorPlane[target + byte] |= bit;
    }
  }
  // CreateCursor refuses a hot spot outside the picture.
  return CreateCursor(nullptr, xHot, yHot, width, height, andPlane.data(), xorPlane.data());
}

HCURSOR loadCursorResource(const ResourceTable& table, uint32_t id) {
  const ResourceEntry* entry = findResource(table, RT_CURSOR, id);
  return entry ? createCursorFromResource(entry->data, entry->size) : nullptr;
}

}  // namespace plat
