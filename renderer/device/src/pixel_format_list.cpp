/*
 * Filters the pixel formats a device offers, orders them and picks one for a wanted depth. The
 * order of calls matters: configure sets the limits, accept takes each offered format, sort puts
 * the deepest first, and bestFormat searches that order. Two free functions turn a channel mask
 * into a width and a shift.
 */
#include "device/pixel_format_list.h"

#include <algorithm>
#include <bit>

namespace kwm::device {

const std::array<DeviceTypeEntry, kDeviceTypeCount>& deviceTypes() {
  static constexpr std::array<DeviceTypeEntry, kDeviceTypeCount> kTypes = {{
      {"TnLHal", DeviceType::tnlHal},
      {"HAL", DeviceType::hal},
      {"RGB", DeviceType::rgb},
      {"RefRast", DeviceType::refRast},
  }};
  return kTypes;
}

PixelFormatList::PixelFormatList() = default;

void PixelFormatList::configure(uint32_t minDepth, int32_t maxDepth, uint32_t required, uint32_t forbidden) {
  minDepth_ = minDepth;
  maxDepth_ = maxDepth;
  required_ = required;
  forbidden_ = forbidden;
}

// Returns true even for a rejected format, because false would end the device's enumeration early.
bool PixelFormatList::accept(const PixelFormat& f) {
  if ((f.flags & required_) != required_ || (f.flags & forbidden_) != 0) return true;
  // The minimum is unsigned and the maximum signed, as the list keeps them: a
  // depth above 2^31 fails the maximum.
  if (f.bitCount < minDepth_ || static_cast<int32_t>(f.bitCount) > maxDepth_) return true;
  // A minimum of exactly 32 admits one layout only, so a 32-bit format without alpha is dropped.
  if (minDepth_ == 32 && (f.redMask != 0x00FF0000u || f.greenMask != 0x0000FF00u ||
                          f.blueMask != 0x000000FFu || f.alphaMask != 0xFF000000u))
    return true;
  formats_.push_back(f);
  return true;
}

void PixelFormatList::sort() {
  const bool byAlpha = (required_ & kFormatAlphaPixels) != 0;
  // Stable, so formats that tie keep the device's order. With alpha required, a 16-bit format with
  // 4 alpha bits goes ahead of one with 1.
  std::stable_sort(formats_.begin(), formats_.end(), [byAlpha](const PixelFormat& a, const PixelFormat& b) {
    if (a.bitCount != b.bitCount) return a.bitCount > b.bitCount;
    return byAlpha && maskWidth(a.alphaMask) > maskWidth(b.alphaMask);
  });
}

// Relies on the descending order from sort. With depths 32, 24 and 16, asking for 20 stops at 16
// and steps back to 24, index 1; asking for 8 runs off the end and gives 0.
int32_t PixelFormatList::bestFormat(uint32_t bits) const {
  if (formats_.empty()) return -1;
  std::size_t i = 0;
  while (i < formats_.size() && formats_[i].bitCount > bits) ++i;
  if (i == 0 || i == formats_.size()) return 0;
  return static_cast<int32_t>(formats_[i].bitCount == bits ? i : i - 1);
}

uint32_t maskWidth(uint32_t mask) {
  switch (mask) {
    case 0x0:
      return 0;
    case 0xF:
    case 0xF0:
    case 0xF00:
    case 0xF000:
      return 4;
    case 0x1F:
    case 0x3E0:
    case 0x7C00:
    case 0xF800:
      return 5;
    case 0x7E0:
      return 6;
    case 0xFF:
    case 0xFF00:
    case 0xFF0000:
    case 0xFF000000:
      return 8;
    case 0x8000:
      return 1;
    default:
      return static_cast<uint32_t>(std::popcount(mask));
  }
}

uint32_t maskShift(uint32_t mask) {
  switch (mask) {
    // Zero needs its own case, since countr_zero would return 32 for it.
    case 0x0:
    case 0xF:
    case 0x1F:
    case 0xFF:
      return 0;
    case 0xF0:
      return 4;
    case 0x3E0:
    case 0x7E0:
      return 5;
    case 0xF00:
    case 0xFF00:
      return 8;
    case 0x7C00:
      return 10;
    case 0xF800:
      return 11;
    case 0xF000:
      return 12;
    case 0x8000:
      return 15;
    case 0xFF0000:
      return 16;
    case 0xFF000000:
      return 24;
    default:
      return static_cast<uint32_t>(std::countr_zero(mask));
  }
}

}  // namespace kwm::device
